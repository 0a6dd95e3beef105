#include "FirmwareVolume.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

static_assert (std::endian::native == std::endian::little,
               "the formats are written as the host lays out the PI structures");

namespace FirmwareVolume {
namespace {

// A volume's erased bytes; with erase polarity 1 they are all ones.
constexpr std::uint8_t ErasedByte = 0xFF;

constexpr std::uint32_t VolumeAttributes = EFI_FVB2_READ_DISABLED_CAP | EFI_FVB2_READ_ENABLED_CAP |
                                           EFI_FVB2_READ_STATUS | EFI_FVB2_MEMORY_MAPPED |
                                           EFI_FVB2_ERASE_POLARITY | EFI_FVB2_ALIGNMENT_8;

// A file becomes valid by going through these states; erase polarity 1 stores
// them inverted.
constexpr std::uint8_t ValidFileState = static_cast<std::uint8_t> (
    ~(EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID | EFI_FILE_DATA_VALID));

std::size_t AlignUp (std::size_t Value, std::size_t Alignment) {
  return (Value + Alignment - 1) / Alignment * Alignment;
}

void PutSize24 (std::uint8_t *Field, std::size_t Size) {
  Field[0] = static_cast<std::uint8_t> (Size);
  Field[1] = static_cast<std::uint8_t> (Size >> 8);
  Field[2] = static_cast<std::uint8_t> (Size >> 16);
}

std::size_t GetSize24 (const std::uint8_t *Field) {
  return Field[0] | (Field[1] << 8) | (static_cast<std::size_t> (Field[2]) << 16);
}

std::uint8_t Sum8 (const std::uint8_t *Data, std::size_t Size) {
  std::uint8_t Sum = 0;
  for (std::size_t Index = 0; Index < Size; ++Index) {
    Sum = static_cast<std::uint8_t> (Sum + Data[Index]);
  }
  return Sum;
}

std::uint16_t Sum16 (const std::uint8_t *Data, std::size_t Size) {
  std::uint16_t Sum = 0;
  for (std::size_t Index = 0; Index + 1 < Size; Index += 2) {
    Sum = static_cast<std::uint16_t> (Sum + (Data[Index] | (Data[Index + 1] << 8)));
  }
  return Sum;
}

// Grown, then copied into: inlined into a vector's insert of a range, gcc 12
// at -O3 loses the new buffer's size and warns (-Wstringop-overflow,
// -Warray-bounds) of a write past it that cannot happen.
template <typename T> void Append (Bytes &Out, const T &Value) {
  const std::size_t At = Out.size ();
  Out.resize (At + sizeof (T));
  std::memcpy (Out.data () + At, &Value, sizeof (T));
}

// A header and what follows it, in a buffer sized once for both (for the
// same reason as Append).
template <typename T> Bytes HeaderAndBody (const T &Header, const Bytes &Body) {
  Bytes Out (sizeof (T) + Body.size ());
  std::memcpy (Out.data (), &Header, sizeof (T));
  std::copy (Body.begin (), Body.end (), Out.begin () + sizeof (T));
  return Out;
}

Built Failure (std::string Error) {
  return Built{{}, std::move (Error)};
}

std::string Hex (std::uint64_t Value, int Digits) {
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%0*llX", Digits, static_cast<unsigned long long> (Value));
  return Text;
}

// Little-endian fields of an image, read only where the caller has checked
// that they lie inside it.
std::uint16_t Field16 (const Bytes &Image, std::size_t Offset) {
  return static_cast<std::uint16_t> (Image[Offset] | (Image[Offset + 1] << 8));
}
std::uint32_t Field32 (const Bytes &Image, std::size_t Offset) {
  return Field16 (Image, Offset) | static_cast<std::uint32_t> (Field16 (Image, Offset + 2)) << 16;
}

// Offsets and values of the PE fields the checks read.
constexpr std::size_t CoffHeaderSize = 20; // after the 4-byte signature
constexpr std::size_t SectionHeaderSize = 40;
constexpr std::uint16_t SubsystemBootServiceDriver = 11;

// The machines the driver is built for, each with the optional header it
// needs: where that header's fixed part ends and where it counts its data
// directories.
struct Machine {
  const char *Name;
  std::uint16_t Code;
  std::uint16_t Magic;
  const char *Format;
  std::size_t FixedSize;
  std::size_t DirectoryCount;
};
constexpr Machine Machines[] = {{"IA32", 0x014C, 0x010B, "PE32", 96, 92},
                                {"X64", 0x8664, 0x020B, "PE32+", 112, 108}};

// Why the image cannot be the driver, or empty, with the machine it is for:
// a PE image for IA32 (PE32) or X64 (PE32+) with the boot-service-driver
// subsystem, every header and section inside the file, data directories and
// entry point inside the image. Subject names the image in the reason.
std::string DriverImageProblem (const Bytes &Image, const std::string &Subject,
                                const Machine *&Target) {
  const std::size_t Size = Image.size ();
  const std::uint64_t Pe = PeSignatureOffset (Image);
  if (Pe == 0) {
    return Subject + " is not a PE image";
  }
  auto CutShort = [&] (std::uint64_t Needed, const char *What) {
    return Subject + " is cut short: its " + std::string (What) + " need " +
           std::to_string (Needed) + " bytes, the file has " + std::to_string (Size);
  };
  const std::uint64_t Coff = Pe + 4;
  const std::uint64_t Optional = Coff + CoffHeaderSize;
  if (Optional + 2 > Size) {
    return CutShort (Optional + 2, "headers");
  }
  const std::uint16_t Code = Field16 (Image, Coff);
  Target = nullptr;
  for (const Machine &Candidate : Machines) {
    Target = Candidate.Code == Code ? &Candidate : Target;
  }
  if (Target == nullptr) {
    return Subject + " is for machine " + Hex (Code, 4) +
           ", neither IA32 (0x014C) nor X64 (0x8664)";
  }
  const std::uint16_t Sections = Field16 (Image, Coff + 2);
  const std::uint16_t OptionalSize = Field16 (Image, Coff + 16);
  const std::uint16_t Magic = Field16 (Image, Optional);
  if (Magic != Target->Magic) {
    return Subject + " is for " + std::string (Target->Name) +
           " but its optional header's magic is " + Hex (Magic, 4) + ", not " + Target->Format +
           " (" + Hex (Target->Magic, 4) + ")";
  }
  const std::size_t OptionalFixedSize = Target->FixedSize;
  const std::uint64_t SectionTable = Optional + OptionalSize;
  const std::uint64_t HeadersEnd = SectionTable + std::uint64_t{Sections} * SectionHeaderSize;
  if (OptionalSize < OptionalFixedSize) {
    return Subject + "'s optional header is " + std::to_string (OptionalSize) +
           " bytes, too short for " + Target->Format;
  }
  if (HeadersEnd > Size) {
    return CutShort (HeadersEnd, "headers");
  }
  const std::uint16_t Subsystem = Field16 (Image, Optional + 68);
  if (Subsystem != SubsystemBootServiceDriver) {
    return Subject + " has subsystem " + std::to_string (Subsystem) +
           ", not EFI boot-service driver (11)";
  }
  const std::uint64_t EntryPoint = Field32 (Image, Optional + 16);
  const std::uint64_t ImageSize = Field32 (Image, Optional + 56);
  const std::uint64_t HeadersSize = Field32 (Image, Optional + 60);
  const std::uint64_t Directories = Field32 (Image, Optional + Target->DirectoryCount);
  if (HeadersSize < HeadersEnd || HeadersSize > Size || HeadersSize > ImageSize) {
    return Subject + "'s headers size " + std::to_string (HeadersSize) +
           " does not cover its headers (" + std::to_string (HeadersEnd) + " bytes) inside the " +
           "file and the image";
  }
  if (OptionalFixedSize + Directories * 8 > OptionalSize) {
    return Subject + " names " + std::to_string (Directories) +
           " data directories, more than its optional header holds";
  }
  for (std::uint64_t Index = 0; Index < Directories; ++Index) {
    const std::uint64_t Entry = Optional + OptionalFixedSize + 8 * Index;
    const std::uint64_t Address = Field32 (Image, Entry);
    const std::uint64_t Length = Field32 (Image, Entry + 4);
    if (Length != 0 && Address + Length > ImageSize) {
      return Subject + "'s data directory " + std::to_string (Index) + " lies outside the image";
    }
  }
  for (std::uint64_t Index = 0; Index < Sections; ++Index) {
    const std::uint64_t Header = SectionTable + SectionHeaderSize * Index;
    std::string Name (reinterpret_cast<const char *> (Image.data () + Header), 8);
    Name = Name.substr (0, Name.find ('\0'));
    for (char &Character : Name) {
      Character = Character >= 0x20 && Character < 0x7F ? Character : '?';
    }
    const std::uint64_t VirtualSize = Field32 (Image, Header + 8);
    const std::uint64_t Address = Field32 (Image, Header + 12);
    const std::uint64_t RawSize = Field32 (Image, Header + 16);
    const std::uint64_t RawOffset = Field32 (Image, Header + 20);
    const std::string What =
        Subject + "'s section " + std::to_string (Index + 1) + " (" + Name + ")";
    if (RawSize != 0 && (RawOffset < HeadersEnd || RawOffset + RawSize > Size)) {
      return What + " lies outside the file (bytes " + std::to_string (RawOffset) + " to " +
             std::to_string (RawOffset + RawSize) + " of " + std::to_string (Size) + ")";
    }
    if (Address < HeadersSize || Address + std::max (VirtualSize, RawSize) > ImageSize) {
      return What + " lies outside the image";
    }
  }
  if (EntryPoint < HeadersSize || EntryPoint >= ImageSize) {
    return Subject + "'s entry point " + Hex (EntryPoint, 8) + " lies outside the image (" +
           Hex (ImageSize, 8) + " bytes)";
  }
  return {};
}

// Why a file the volume is to hold is not a sound FFS2 file, or empty: its
// size, both checksums and its state as a finished file.
std::string FileProblem (const Bytes &File) {
  if (File.size () < sizeof (EFI_FFS_FILE_HEADER) ||
      GetSize24 (File.data () + __builtin_offsetof(EFI_FFS_FILE_HEADER, Size)) != File.size ()) {
    return "is not a whole FFS file: its header gives another size";
  }
  EFI_FFS_FILE_HEADER Header;
  std::memcpy (&Header, File.data (), sizeof Header);
  if (Header.Attributes & FFS_ATTRIB_LARGE_FILE) {
    return "has the large-file header, which this tool does not read";
  }
  if (Header.State != ValidFileState) {
    return "is not in the state of a finished file (state " + Hex (Header.State, 2) + ", not " +
           Hex (ValidFileState, 2) + ")";
  }
  // The header checksum is taken with the file checksum and the state zero.
  EFI_FFS_FILE_HEADER Summed = Header;
  Summed.FileChecksum = 0;
  Summed.State = 0;
  if (Sum8 (reinterpret_cast<const std::uint8_t *> (&Summed), sizeof Summed) != 0) {
    return "has a wrong header checksum";
  }
  const std::uint8_t *Data = File.data () + sizeof Header;
  const std::size_t DataSize = File.size () - sizeof Header;
  if (Header.Attributes & FFS_ATTRIB_CHECKSUM
          ? static_cast<std::uint8_t> (Sum8 (Data, DataSize) + Header.FileChecksum) != 0
          : Header.FileChecksum != FFS_FIXED_CHECKSUM) {
    return "has a wrong data checksum";
  }
  return {};
}

} // namespace

std::string CheckFile (const Bytes &File) {
  return FileProblem (File);
}

std::size_t PeSignatureOffset (const Bytes &Image) {
  constexpr std::size_t PeOffsetField = 0x3C;
  if (Image.size () < PeOffsetField + 4 || Image[0] != 'M' || Image[1] != 'Z') {
    return 0;
  }
  std::uint32_t PeOffset;
  std::memcpy (&PeOffset, Image.data () + PeOffsetField, sizeof (PeOffset));
  const bool Signed = PeOffset != 0 && PeOffset <= Image.size () - 4 &&
                      std::memcmp (Image.data () + PeOffset, "PE\0\0", 4) == 0;
  return Signed ? PeOffset : 0;
}

Built BuildSection (EFI_SECTION_TYPE Type, const Bytes &Content) {
  const std::size_t Size = sizeof (EFI_COMMON_SECTION_HEADER) + Content.size ();
  // A size field of all ones tells the reader that an extended size follows.
  if (Size >= EFI_FFS_MAX_SIZE) {
    return Failure ("section of " + std::to_string (Content.size ()) +
                    " bytes does not fit a 24-bit size");
  }
  EFI_COMMON_SECTION_HEADER Header{};
  PutSize24 (Header.Size, Size);
  Header.Type = Type;
  return Built{HeaderAndBody (Header, Content), {}};
}

Built BuildFile (const EFI_GUID &Name, EFI_FV_FILETYPE Type, const std::vector<Bytes> &Sections) {
  Bytes Data;
  for (const Bytes &Section : Sections) {
    // Offsets within the file and within its data agree on 4-byte alignment
    // because the header is a multiple of 4 long.
    Data.resize (AlignUp (Data.size (), EFI_SECTION_ALIGNMENT), 0);
    Data.insert (Data.end (), Section.begin (), Section.end ());
  }
  const std::size_t Size = sizeof (EFI_FFS_FILE_HEADER) + Data.size ();
  if (Size > EFI_FFS_MAX_SIZE) {
    return Failure ("file of " + std::to_string (Size) +
                    " bytes needs the large-file header, which this tool does not write");
  }

  EFI_FFS_FILE_HEADER Header{};
  Header.Name = Name;
  Header.Type = Type;
  Header.Attributes = FFS_ATTRIB_CHECKSUM;
  PutSize24 (Header.Size, Size);
  // The header checksum is taken with the file checksum and the state zero,
  // so that both can change later without touching it.
  Header.HeaderChecksum = static_cast<std::uint8_t> (
      0x100 - Sum8 (reinterpret_cast<const std::uint8_t *> (&Header), sizeof (Header)));
  Header.FileChecksum = static_cast<std::uint8_t> (0x100 - Sum8 (Data.data (), Data.size ()));
  Header.State = ValidFileState;

  return Built{HeaderAndBody (Header, Data), {}};
}

Bytes DriverDependency () {
  Bytes Expression;
  Expression.push_back (EFI_DEP_PUSH);
  Append (Expression, EFI_VARIABLE_ARCH_PROTOCOL_GUID);
  Expression.push_back (EFI_DEP_PUSH);
  Append (Expression, EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID);
  Expression.push_back (EFI_DEP_AND);
  Expression.push_back (EFI_DEP_END);
  return Expression;
}

Built BuildBlobFile (const Bytes &Blob) {
  if (Blob.empty ()) {
    return Failure ("the blob is empty: a variable cannot hold zero bytes, so the driver would "
                    "publish nothing");
  }
  Built Raw = BuildSection (EFI_SECTION_RAW, Blob);
  if (!Raw.Ok ()) {
    return Raw;
  }
  return BuildFile (NvramFileGuid, EFI_FV_FILETYPE_FREEFORM, {Raw.Data});
}

DriverImage CheckDriverImage (const Bytes &Image, const std::string &Subject) {
  const Machine *Target = nullptr;
  std::string Problem = DriverImageProblem (Image, Subject, Target);
  return {Problem.empty () ? Target->Name : nullptr, std::move (Problem)};
}

Built BuildDriverFile (const Bytes &Image) {
  if (DriverImage Checked = CheckDriverImage (Image); !Checked.Ok ()) {
    return Failure (std::move (Checked.Problem));
  }
  Built Pe32 = BuildSection (EFI_SECTION_PE32, Image);
  if (!Pe32.Ok ()) {
    return Pe32;
  }
  Built Depex = BuildSection (EFI_SECTION_DXE_DEPEX, DriverDependency ());
  return BuildFile (PmicNvramDxeFileGuid, EFI_FV_FILETYPE_DRIVER, {Pe32.Data, Depex.Data});
}

std::string VolumeFiles::Add (const Bytes &File) {
  const std::size_t Index = Names.size () + 1;
  // The volume driver walks from file to file by the size in each header
  // and skips or refuses a file whose checksums or state are wrong: such a
  // file would be lost, or lose the walk, in the firmware.
  if (std::string Problem = FileProblem (File); !Problem.empty ()) {
    return "file " + std::to_string (Index) + " " + Problem;
  }
  // A DXE core finds a file by its name and takes the first of a name;
  // a second one would never be found.
  EFI_GUID Name;
  std::memcpy (&Name, File.data (), sizeof Name);
  for (std::size_t Earlier = 0; Earlier < Names.size (); ++Earlier) {
    if (std::memcmp (&Names[Earlier], &Name, sizeof Name) == 0) {
      return "file " + std::to_string (Index) + " has the name of file " +
             std::to_string (Earlier + 1) + ": a volume holds one file of a name";
    }
  }
  Names.push_back (Name);
  const std::size_t Start = AlignUp (BodySize, EFI_FFS_FILE_ALIGNMENT);
  Placed = Bytes (Start - BodySize, ErasedByte);
  BodySize = Start + File.size ();
  return {};
}

Built VolumeFiles::Header () const {
  // A volume the tool is asked for without files is a build step gone
  // wrong, not a volume anyone loads.
  if (Names.empty ()) {
    return Failure ("a volume needs at least one file");
  }
  const std::size_t Length = VolumeLength ();
  EFI_FIRMWARE_VOLUME_HEADER Header{};
  Header.FileSystemGuid = EFI_FIRMWARE_FILE_SYSTEM2_GUID;
  Header.FvLength = Length;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = VolumeAttributes;
  Header.HeaderLength = VolumeHeaderLength;
  Header.Revision = EFI_FVH_REVISION;
  const EFI_FV_BLOCK_MAP_ENTRY BlockMap[2] = {
      {static_cast<std::uint32_t> (Length / VolumeBlockSize), VolumeBlockSize}, {0, 0}};

  Built Volume;
  Append (Volume.Data, Header);
  Append (Volume.Data, BlockMap);
  const std::uint16_t Sum = Sum16 (Volume.Data.data (), VolumeHeaderLength);
  const std::uint16_t Checksum = static_cast<std::uint16_t> (0x10000 - Sum);
  std::memcpy (Volume.Data.data () + __builtin_offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum),
               &Checksum, sizeof (Checksum));
  return Volume;
}

std::size_t VolumeFiles::VolumeLength () const {
  return AlignUp (VolumeHeaderLength + BodySize, VolumeBlockSize);
}

Built BuildVolume (const std::vector<Bytes> &Files) {
  VolumeFiles Volume;
  Bytes Body;
  for (const Bytes &File : Files) {
    if (std::string Problem = Volume.Add (File); !Problem.empty ()) {
      return Failure (std::move (Problem));
    }
    Body.insert (Body.end (), Volume.Padding ().begin (), Volume.Padding ().end ());
    Body.insert (Body.end (), File.begin (), File.end ());
  }
  Built Whole = Volume.Header ();
  if (Whole.Ok ()) {
    Whole.Data.insert (Whole.Data.end (), Body.begin (), Body.end ());
    Whole.Data.resize (Volume.VolumeLength (), ErasedByte);
  }
  return Whole;
}

} // namespace FirmwareVolume
