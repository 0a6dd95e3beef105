// A PE32 (IA32) or PE32+ (X64) driver image as the firmware's loader takes
// it: the headers read from the file, the sections laid out at their
// addresses, the base relocations applied for the address it is loaded at.
// Any valid layout is taken as its headers give it (file alignment, section
// alignment, preferred base); what a loader cannot honour is refused with
// the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PeImage {
  enum class Machine { Ia32, X64 };
  Machine Arch = Machine::Ia32;
  uint64_t PreferredBase = 0;
  uint32_t EntryRva = 0;
  uint32_t SizeOfImage = 0; // rounded up to whole 4 KiB pages
  std::vector<uint8_t> File;
  // Where the executable sections lie in memory (offset, size).
  std::vector<std::pair<uint32_t, uint32_t>> Code;

  unsigned PointerSize () const { return Arch == Machine::X64 ? 8 : 4; }
};

// Reads the file; false with Why in one line when it is no image a loader
// of these firmwares takes.
bool ReadPeImage (const std::string &Path, PeImage &Image, std::string &Why);

// Lays the image out in Memory (SizeOfImage bytes) as loaded at Base:
// headers, sections, the rest zero, every base relocation applied.
bool LoadPeImage (const PeImage &Image, uint64_t Base, uint8_t *Memory, std::string &Why);
