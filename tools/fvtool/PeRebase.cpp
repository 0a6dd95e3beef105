#include "PeRebase.h"

#include <cstring>

namespace FirmwareVolume {
namespace {

constexpr std::uint16_t MagicPe32 = 0x010B;
constexpr std::size_t BaseRelocationDirectory = 5;
// The base relocation types a PE32 or PE32+ driver carries.
constexpr unsigned RelocationAbsolute = 0; // padding
constexpr unsigned RelocationHighLow = 3;  // a 32-bit address
constexpr unsigned RelocationDir64 = 10;   // a 64-bit address

template <typename T> T Read (const Bytes &Image, std::size_t Offset) {
  T Value;
  std::memcpy (&Value, Image.data () + Offset, sizeof Value);
  return Value;
}

template <typename T> void Write (Bytes &Image, std::size_t Offset, T Value) {
  std::memcpy (Image.data () + Offset, &Value, sizeof Value);
}

// Where the fields of a sound image lie.
struct Layout {
  std::size_t Optional;    // the optional header
  std::size_t BaseField;   // ImageBase
  std::size_t BaseSize;    // 4 (PE32) or 8 (PE32+)
  std::size_t Directories; // the first data directory
  std::uint32_t Count;     // data directories
  std::size_t Sections;    // the section table
  std::uint16_t SectionCount;
};

Layout LayoutOf (const Bytes &Image) {
  const std::size_t Coff = PeSignatureOffset (Image) + 4;
  Layout Where{};
  Where.Optional = Coff + 20;
  const bool Pe32 = Read<std::uint16_t> (Image, Where.Optional) == MagicPe32;
  Where.BaseField = Where.Optional + (Pe32 ? 28 : 24);
  Where.BaseSize = Pe32 ? 4 : 8;
  Where.Directories = Where.Optional + (Pe32 ? 96 : 112);
  Where.Count = Read<std::uint32_t> (Image, Where.Directories - 4);
  Where.Sections = Where.Optional + Read<std::uint16_t> (Image, Coff + 16);
  Where.SectionCount = Read<std::uint16_t> (Image, Coff + 2);
  return Where;
}

std::uint64_t BaseOf (const Bytes &Image, const Layout &Where) {
  return Where.BaseSize == 4 ? Read<std::uint32_t> (Image, Where.BaseField)
                             : Read<std::uint64_t> (Image, Where.BaseField);
}

// The file offset of Length bytes at the image address Rva, or SIZE_MAX
// when they do not lie in the file's headers or one section's raw data.
std::size_t FileOffset (const Bytes &Image, const Layout &Where, std::uint64_t Rva,
                        std::uint64_t Length) {
  const std::uint64_t HeadersSize = Read<std::uint32_t> (Image, Where.Optional + 60);
  if (Rva + Length <= HeadersSize) {
    return static_cast<std::size_t> (Rva);
  }
  for (std::size_t Index = 0; Index < Where.SectionCount; ++Index) {
    const std::size_t Header = Where.Sections + 40 * Index;
    const std::uint64_t Address = Read<std::uint32_t> (Image, Header + 12);
    const std::uint64_t RawSize = Read<std::uint32_t> (Image, Header + 16);
    const std::uint64_t RawOffset = Read<std::uint32_t> (Image, Header + 20);
    if (Rva >= Address && Rva + Length <= Address + RawSize) {
      return static_cast<std::size_t> (RawOffset + (Rva - Address));
    }
  }
  return SIZE_MAX;
}

} // namespace

std::uint64_t ImageBaseOf (const Bytes &Image) {
  return CheckDriverImage (Image).Ok () ? BaseOf (Image, LayoutOf (Image)) : 0;
}

std::size_t ClearSectionTails (Bytes &Image) {
  if (!CheckDriverImage (Image).Ok ()) {
    return 0;
  }
  const Layout Where = LayoutOf (Image);
  std::size_t Cleared = 0;
  for (std::size_t Index = 0; Index < Where.SectionCount; ++Index) {
    const std::size_t Header = Where.Sections + 40 * Index;
    const std::uint32_t VirtualSize = Read<std::uint32_t> (Image, Header + 8);
    const std::uint32_t RawSize = Read<std::uint32_t> (Image, Header + 16);
    const std::uint32_t RawOffset = Read<std::uint32_t> (Image, Header + 20);
    for (std::size_t At = RawOffset + std::size_t{VirtualSize};
         At < RawOffset + std::size_t{RawSize}; ++At) {
      Cleared += Image[At] != 0;
      Image[At] = 0;
    }
  }
  return Cleared;
}

Unrebased UndoRebase (const Bytes &Image, std::uint64_t OriginalBase) {
  Unrebased Result;
  if (DriverImage Checked = CheckDriverImage (Image); !Checked.Ok ()) {
    Result.Problem = Checked.Problem;
    return Result;
  }
  Result.Image = Image;
  const Layout Where = LayoutOf (Image);
  Result.FoundBase = BaseOf (Image, Where);
  const std::uint64_t Delta = OriginalBase - Result.FoundBase;
  if (Delta == 0) {
    return Result;
  }
  if (Where.Count <= BaseRelocationDirectory) {
    Result.Problem = "the image has no base relocation directory";
    return Result;
  }
  const std::size_t Entry = Where.Directories + 8 * BaseRelocationDirectory;
  const std::uint64_t Rva = Read<std::uint32_t> (Image, Entry);
  const std::uint64_t Length = Read<std::uint32_t> (Image, Entry + 4);
  const std::size_t Table = FileOffset (Image, Where, Rva, Length);
  if (Length == 0 || Table == SIZE_MAX) {
    Result.Problem = "the image's base relocations are not in its file";
    return Result;
  }
  // Blocks of a page address, a block size and 16-bit entries (type in the
  // top four bits, offset in the page below).
  for (std::size_t Block = Table; Block < Table + Length;) {
    const std::uint32_t Page = Read<std::uint32_t> (Image, Block);
    const std::uint32_t Size = Read<std::uint32_t> (Image, Block + 4);
    if (Size < 8 || Size % 2 != 0 || Size > Table + Length - Block) {
      Result.Problem = "a base relocation block overruns the relocations";
      return Result;
    }
    for (std::size_t At = Block + 8; At + 2 <= Block + Size; At += 2) {
      const std::uint16_t Item = Read<std::uint16_t> (Image, At);
      const unsigned Type = Item >> 12;
      const std::uint64_t Target = std::uint64_t{Page} + (Item & 0x0FFFu);
      const std::size_t Width = Type == RelocationHighLow ? 4 : Type == RelocationDir64 ? 8 : 0;
      if (Type == RelocationAbsolute) {
        continue;
      }
      const std::size_t Field = Width == 0 ? SIZE_MAX : FileOffset (Image, Where, Target, Width);
      if (Field == SIZE_MAX) {
        Result.Problem = Width == 0 ? "base relocation type " + std::to_string (Type) +
                                          " is not one a driver carries"
                                    : "a base relocation lies outside the file";
        return Result;
      }
      if (Width == 4) {
        Write<std::uint32_t> (
            Result.Image, Field,
            static_cast<std::uint32_t> (Read<std::uint32_t> (Result.Image, Field) + Delta));
      } else {
        Write<std::uint64_t> (Result.Image, Field,
                              Read<std::uint64_t> (Result.Image, Field) + Delta);
      }
      ++Result.Relocations;
    }
    Block += Size;
  }
  if (Where.BaseSize == 4) {
    Write<std::uint32_t> (Result.Image, Where.BaseField, static_cast<std::uint32_t> (OriginalBase));
  } else {
    Write<std::uint64_t> (Result.Image, Where.BaseField, OriginalBase);
  }
  return Result;
}

} // namespace FirmwareVolume
