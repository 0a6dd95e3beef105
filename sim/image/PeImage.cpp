/*
 * Parses a PE driver image and lays it out in memory as loaded at a given base. ReadPeImage keeps
 * the whole file in the PeImage and fills the rest from its headers; LoadPeImage parses those kept
 * bytes again for the section and relocation positions, copies the sections, then relocates the
 * copy in place. Both go through ReadHeaders, which checks the header ranges. A failure returns
 * false with the reason in Why, and may leave the output partly filled.
 */
#include "PeImage.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

constexpr uint16_t MachineI386 = 0x014C;
constexpr uint16_t MachineAmd64 = 0x8664;
constexpr uint16_t MagicPe32 = 0x10B;
constexpr uint16_t MagicPe32Plus = 0x20B;
constexpr unsigned BaseRelocationDirectory = 5;
constexpr uint32_t Page = 4096;
constexpr uint64_t ExecuteCharacteristic = 0x20000000; // IMAGE_SCN_MEM_EXECUTE

// Little-endian fields of the file, each read only inside it.
class Fields {
public:
  explicit Fields (const std::vector<uint8_t> &Bytes) : Bytes (Bytes) {}
  // Compares against what is left after Offset, since Offset + Size could wrap.
  bool Has (uint64_t Offset, uint64_t Size) const {
    return Offset <= Bytes.size () && Size <= Bytes.size () - Offset;
  }
  // Checks no bounds itself: the caller must have covered the range with Has. Going byte by byte
  // allows unaligned fields.
  uint64_t Get (uint64_t Offset, unsigned Size) const {
    uint64_t Value = 0;
    for (unsigned Index = 0; Index < Size; ++Index) {
      Value |= uint64_t{Bytes[Offset + Index]} << (8 * Index);
    }
    return Value;
  }

private:
  const std::vector<uint8_t> &Bytes;
};

// The file positions LoadPeImage needs beyond what PeImage keeps. A RelocationSize of zero means
// there is nothing to relocate.
struct Headers {
  uint64_t Optional = 0; // offset of the optional header
  uint64_t Sections = 0; // offset of the first section header
  unsigned SectionCount = 0;
  uint32_t HeadersSize = 0;
  uint32_t RelocationRva = 0;
  uint32_t RelocationSize = 0;
};

bool ReadHeaders (const std::vector<uint8_t> &File, PeImage &Image, Headers &Out,
                  std::string &Why) {
  Fields At (File);
  if (!At.Has (0, 0x40) || At.Get (0, 2) != 0x5A4D) {
    Why = "no MZ header";
    return false;
  }
  uint64_t Pe = At.Get (0x3C, 4);
  if (!At.Has (Pe, 24) || At.Get (Pe, 4) != 0x00004550) {
    Why = "no PE signature where the MZ header points";
    return false;
  }
  uint16_t Machine = static_cast<uint16_t> (At.Get (Pe + 4, 2));
  Out.SectionCount = static_cast<unsigned> (At.Get (Pe + 6, 2));
  uint64_t OptionalSize = At.Get (Pe + 20, 2);
  Out.Optional = Pe + 24;
  Out.Sections = Out.Optional + OptionalSize;
  if (!At.Has (Out.Optional, OptionalSize) || OptionalSize < 2) {
    Why = "optional header outside the file";
    return false;
  }
  uint16_t Magic = static_cast<uint16_t> (At.Get (Out.Optional, 2));
  bool Plus = Magic == MagicPe32Plus;
  if (Machine == MachineI386 && Magic == MagicPe32) {
    Image.Arch = PeImage::Machine::Ia32;
  } else if (Machine == MachineAmd64 && Plus) {
    Image.Arch = PeImage::Machine::X64;
  } else {
    Why = "neither an IA32 PE32 nor an X64 PE32+ image";
    return false;
  }
  // The directories start 16 bytes later in PE32+, whose base and stack and heap sizes are 8 bytes
  // wide.
  uint64_t Directories = Out.Optional + (Plus ? 112 : 96);
  if (OptionalSize < (Plus ? 112u : 96u)) {
    Why = "optional header too short";
    return false;
  }
  Image.EntryRva = static_cast<uint32_t> (At.Get (Out.Optional + 16, 4));
  // PE32 has another 4-byte field at offset 24, which PE32+ drops to make room for an 8-byte base.
  Image.PreferredBase = Plus ? At.Get (Out.Optional + 24, 8) : At.Get (Out.Optional + 28, 4);
  uint64_t ImageSize = At.Get (Out.Optional + 56, 4);
  Out.HeadersSize = static_cast<uint32_t> (At.Get (Out.Optional + 60, 4));
  uint64_t DirectoryCount = At.Get (Out.Optional + (Plus ? 108 : 92), 4);
  if (ImageSize == 0 || ImageSize > (64u << 20)) {
    Why = "image size " + std::to_string (ImageSize) + " out of range";
    return false;
  }
  // 0x5001 becomes 0x6000; a size already in whole pages is unchanged.
  Image.SizeOfImage = static_cast<uint32_t> ((ImageSize + Page - 1) / Page * Page);
  // The entry must be both counted and inside the optional header; otherwise the relocation fields
  // stay zero.
  if (DirectoryCount > BaseRelocationDirectory &&
      Directories + 8 * (BaseRelocationDirectory + 1) <= Out.Sections) {
    Out.RelocationRva =
        static_cast<uint32_t> (At.Get (Directories + 8 * BaseRelocationDirectory, 4));
    Out.RelocationSize =
        static_cast<uint32_t> (At.Get (Directories + 8 * BaseRelocationDirectory + 4, 4));
  }
  // Covers every section header field read below and again in LoadPeImage.
  if (!At.Has (Out.Sections, uint64_t{Out.SectionCount} * 40)) {
    Why = "section headers outside the file";
    return false;
  }
  // Both limits matter because LoadPeImage copies this many bytes from the file into the image's
  // memory.
  if (Out.HeadersSize > Image.SizeOfImage || !At.Has (0, Out.HeadersSize)) {
    Why = "headers larger than the file or the image";
    return false;
  }
  Image.Code.clear ();
  for (unsigned Index = 0; Index < Out.SectionCount; ++Index) {
    uint64_t Header = Out.Sections + 40ull * Index;
    if ((At.Get (Header + 36, 4) & ExecuteCharacteristic) != 0) {
      Image.Code.emplace_back (static_cast<uint32_t> (At.Get (Header + 12, 4)),
                               static_cast<uint32_t> (At.Get (Header + 8, 4)));
    }
  }
  if (Image.EntryRva >= Image.SizeOfImage) {
    Why = "entry point outside the image";
    return false;
  }
  return true;
}

} // namespace

bool ReadPeImage (const std::string &Path, PeImage &Image, std::string &Why) {
  std::ifstream In (Path, std::ios::binary);
  if (!In) {
    Why = Path + ": cannot open the image: " + std::strerror (errno);
    return false;
  }
  // Drops whatever an earlier read left. File has to be filled before ReadHeaders, which parses
  // it.
  Image = PeImage{};
  Image.File.assign (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
  Headers Parsed;
  if (!ReadHeaders (Image.File, Image, Parsed, Why)) {
    Why = Path + ": " + Why;
    return false;
  }
  return true;
}

bool LoadPeImage (const PeImage &Image, uint64_t Base, uint8_t *Memory, std::string &Why) {
  // Only a place for ReadHeaders to write, as Image is const; the load uses Parsed.
  PeImage Copy;
  Headers Parsed;
  if (!ReadHeaders (Image.File, Copy, Parsed, Why)) {
    return false;
  }
  Fields At (Image.File);
  // Gaps between sections and the part of a section without file data rely on this zero fill.
  std::memset (Memory, 0, Image.SizeOfImage);
  std::memcpy (Memory, Image.File.data (), Parsed.HeadersSize);
  for (unsigned Index = 0; Index < Parsed.SectionCount; ++Index) {
    uint64_t Header = Parsed.Sections + 40ull * Index;
    uint64_t VirtualSize = At.Get (Header + 8, 4);
    uint64_t Rva = At.Get (Header + 12, 4);
    uint64_t RawSize = At.Get (Header + 16, 4);
    uint64_t RawOffset = At.Get (Header + 20, 4);
    // Raw data past the section's size is the file alignment's padding.
    uint64_t Copied = VirtualSize != 0 && VirtualSize < RawSize ? VirtualSize : RawSize;
    // With a virtual size of 0x3000 and 0x200 raw bytes, 0x200 are copied but all 0x3000 must fit.
    // A virtual size of zero falls back to the raw size.
    uint64_t Extent = VirtualSize > Copied ? VirtualSize : Copied;
    if (Rva > Image.SizeOfImage || Extent > Image.SizeOfImage - Rva) {
      Why = "section " + std::to_string (Index) + " lies outside the image";
      return false;
    }
    // A section with no file data may carry any offset, so it is not tested.
    if (Copied != 0 && !At.Has (RawOffset, Copied)) {
      Why = "section " + std::to_string (Index) + "'s data lies outside the file";
      return false;
    }
    std::memcpy (Memory + Rva, Image.File.data () + RawOffset, Copied);
  }

  // Unsigned wrap-around makes a move downwards work: from 0x10000000 to 0x01000000, a 4-byte
  // 0x10001234 becomes 0x01001234 once only its low 4 bytes are stored.
  uint64_t Delta = Base - Image.PreferredBase;
  uint64_t Block = Parsed.RelocationRva;
  uint64_t End = uint64_t{Parsed.RelocationRva} + Parsed.RelocationSize;
  if (End > Image.SizeOfImage) {
    Why = "base relocations outside the image";
    return false;
  }
  // Reads the laid-out memory, not the file, so the sections must already be in place.
  auto Word = [&] (uint64_t Rva, unsigned Size) {
    uint64_t Value = 0;
    for (unsigned Byte = 0; Byte < Size; ++Byte) {
      Value |= uint64_t{Memory[Rva + Byte]} << (8 * Byte);
    }
    return Value;
  };
  while (Parsed.RelocationSize != 0 && Block + 8 <= End) {
    uint64_t PageRva = Word (Block, 4);
    uint64_t BlockSize = Word (Block + 4, 4);
    // The size includes the 8-byte block header; a size of zero would keep the loop on the same
    // block forever.
    if (BlockSize < 8 || BlockSize > End - Block) {
      Why = "a base relocation block of " + std::to_string (BlockSize) + " bytes";
      return false;
    }
    for (uint64_t Entry = Block + 8; Entry + 2 <= Block + BlockSize; Entry += 2) {
      uint64_t Item = Word (Entry, 2);
      unsigned Type = static_cast<unsigned> (Item >> 12);
      // The top 4 bits are the type, the low 12 the offset in the page: 0x3034 in page 0x1000 is
      // type 3 at 0x1034.
      uint64_t Rva = PageRva + (Item & 0xFFF);
      // Type 3 adjusts a 4-byte address, type 10 an 8-byte one.
      unsigned Size = Type == 3 ? 4 : Type == 10 ? 8 : 0;
      if (Type == 0) {
        continue; // padding
      }
      if (Size == 0) {
        Why = "base relocation type " + std::to_string (Type) + " is not applied here";
        return false;
      }
      if (Rva + Size > Image.SizeOfImage) {
        Why = "a base relocation outside the image";
        return false;
      }
      uint64_t Value = Word (Rva, Size) + Delta;
      for (unsigned Byte = 0; Byte < Size; ++Byte) {
        Memory[Rva + Byte] = static_cast<uint8_t> (Value >> (8 * Byte));
      }
    }
    Block += BlockSize;
  }
  return true;
}
