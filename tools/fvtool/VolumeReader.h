// Reads the firmware volumes in a flash device image (or a volume file) as a
// DXE core finds the files in them: every volume's files with their
// sections, volumes held in a volume-image section included. An EDK II
// build's FD is checked with it against the files that went into it.
#pragma once

#include "FirmwareVolume.h"

#include <cstdint>
#include <string>
#include <vector>

namespace FirmwareVolume {

struct FoundSection {
  std::uint8_t Type;
  Bytes Content; // after the section's header
};

struct FoundFile {
  EFI_GUID Name;
  std::uint8_t Type;
  std::vector<FoundSection> Sections;
};

struct FoundVolumes {
  std::size_t Volumes = 0;
  std::vector<FoundFile> Files; // pad files left out
  // What could not be read: a damaged file, a section that overruns its
  // file, a compressed or GUID-defined section (not opened).
  std::vector<std::string> Problems;
};

// Every volume whose header (signature, FFS2 or FFS3 file system, header
// checksum, length) is sound, found at 8-byte steps through Image.
FoundVolumes ReadVolumes (const Bytes &Image);

} // namespace FirmwareVolume
