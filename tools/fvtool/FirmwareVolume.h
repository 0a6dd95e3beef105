// Builds the PI firmware-volume pieces the driver is delivered in: sections,
// FFS2 files and a memory-mapped volume of erase polarity 1, byte for byte as
// the firmware's volume driver reads them.
#pragma once

#include "uefi/UefiFfs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FirmwareVolume {

using Bytes = std::vector<std::uint8_t>;

// What a build step produced, or why it could not: Error is empty on success.
struct Built {
  Bytes Data;
  std::string Error;
  bool Ok () const { return Error.empty (); }
};

// Blocks of the volumes this tool writes.
inline constexpr std::uint32_t VolumeBlockSize = 0x1000;

// Where the "PE\0\0" signature of a PE image starts, as the DOS header's
// field at 0x3C gives it; 0 when Image is no PE image.
std::size_t PeSignatureOffset (const Bytes &Image);

// A driver image as the firmware loads it, or why it cannot be the driver
// (Problem names the image as Subject: "the driver image is cut short ...").
struct DriverImage {
  const char *Architecture = nullptr; // "IA32" or "X64" when sound
  std::string Problem;
  bool Ok () const { return Problem.empty (); }
};
DriverImage CheckDriverImage (const Bytes &Image, const std::string &Subject = "the driver image");

// Why File is not a sound FFS2 file as the volumes here are written (its
// size, both checksums, the state of a finished file in a volume of erase
// polarity 1, no large-file header), or empty.
std::string CheckFile (const Bytes &File);

Built BuildSection (EFI_SECTION_TYPE Type, const Bytes &Content);
// A file of the given sections, each placed 4-byte aligned; the header and
// data checksums are filled in and the state marks the file valid.
Built BuildFile (const EFI_GUID &Name, EFI_FV_FILETYPE Type, const std::vector<Bytes> &Sections);
// The dependency the driver's file carries: both variable architectural
// protocols installed.
Bytes DriverDependency ();
// The blob as the raw section of a free-form file named NvramFileGuid.
Built BuildBlobFile (const Bytes &Blob);
// The driver image as a DRIVER file with a PE32 and a DXE_DEPEX section.
Built BuildDriverFile (const Bytes &Image);
// A volume holding the given files, 8-byte aligned one after the other,
// padded with erased bytes to a whole number of blocks.
Built BuildVolume (const std::vector<Bytes> &Files);

} // namespace FirmwareVolume
