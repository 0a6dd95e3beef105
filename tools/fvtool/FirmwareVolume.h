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

// The same volume taken a file at a time, so that a writer holds one file
// in memory, not all of them: the header (VolumeHeaderLength bytes), then
// for each file the padding Add leaves and the file, then erased bytes
// (0xFF) up to VolumeLength. The header is known once the last file is.
inline constexpr std::size_t VolumeHeaderLength =
    sizeof (EFI_FIRMWARE_VOLUME_HEADER) + 2 * sizeof (EFI_FV_BLOCK_MAP_ENTRY);
static_assert (VolumeHeaderLength % EFI_FFS_FILE_ALIGNMENT == 0,
               "the first file follows the header");
class VolumeFiles {
public:
  // Why File cannot be the volume's next file, or empty once it is.
  std::string Add (const Bytes &File);
  // The erased bytes that go before the file Add last took.
  const Bytes &Padding () const { return Placed; }
  // The volume's header for the files taken, or why there is none.
  Built Header () const;
  std::size_t VolumeLength () const;

private:
  std::vector<EFI_GUID> Names;
  std::size_t BodySize = 0;
  Bytes Placed;
};

} // namespace FirmwareVolume
