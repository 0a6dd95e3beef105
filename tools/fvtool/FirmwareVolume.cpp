#include "FirmwareVolume.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <bit>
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

template <typename T> void Append (Bytes &Out, const T &Value) {
  const auto *Raw = reinterpret_cast<const std::uint8_t *> (&Value);
  Out.insert (Out.end (), Raw, Raw + sizeof (T));
}

Built Failure (std::string Error) {
  return Built{{}, std::move (Error)};
}

} // namespace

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
  Built Section;
  Append (Section.Data, Header);
  Section.Data.insert (Section.Data.end (), Content.begin (), Content.end ());
  return Section;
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

  Built File;
  Append (File.Data, Header);
  File.Data.insert (File.Data.end (), Data.begin (), Data.end ());
  return File;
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
  Built Raw = BuildSection (EFI_SECTION_RAW, Blob);
  if (!Raw.Ok ()) {
    return Raw;
  }
  return BuildFile (NvramFileGuid, EFI_FV_FILETYPE_FREEFORM, {Raw.Data});
}

Built BuildDriverFile (const Bytes &Image) {
  if (PeSignatureOffset (Image) == 0) {
    return Failure ("the driver image is not a PE image");
  }
  Built Pe32 = BuildSection (EFI_SECTION_PE32, Image);
  if (!Pe32.Ok ()) {
    return Pe32;
  }
  Built Depex = BuildSection (EFI_SECTION_DXE_DEPEX, DriverDependency ());
  return BuildFile (PmicNvramDxeFileGuid, EFI_FV_FILETYPE_DRIVER, {Pe32.Data, Depex.Data});
}

Built BuildVolume (const std::vector<Bytes> &Files) {
  constexpr std::size_t HeaderLength =
      sizeof (EFI_FIRMWARE_VOLUME_HEADER) + 2 * sizeof (EFI_FV_BLOCK_MAP_ENTRY);
  static_assert (HeaderLength % EFI_FFS_FILE_ALIGNMENT == 0, "the first file follows the header");

  Bytes Body;
  for (std::size_t Index = 0; Index < Files.size (); ++Index) {
    const Bytes &File = Files[Index];
    // The volume driver walks from file to file by the size in each header;
    // a file whose header disagrees with its length would lose the walk.
    if (File.size () < sizeof (EFI_FFS_FILE_HEADER) ||
        GetSize24 (File.data () + __builtin_offsetof(EFI_FFS_FILE_HEADER, Size)) != File.size ()) {
      return Failure ("file " + std::to_string (Index + 1) +
                      " is not a whole FFS file: its header gives another size");
    }
    Body.resize (AlignUp (Body.size (), EFI_FFS_FILE_ALIGNMENT), ErasedByte);
    Body.insert (Body.end (), File.begin (), File.end ());
  }

  const std::size_t Length = AlignUp (HeaderLength + Body.size (), VolumeBlockSize);
  EFI_FIRMWARE_VOLUME_HEADER Header{};
  Header.FileSystemGuid = EFI_FIRMWARE_FILE_SYSTEM2_GUID;
  Header.FvLength = Length;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = VolumeAttributes;
  Header.HeaderLength = HeaderLength;
  Header.Revision = EFI_FVH_REVISION;
  const EFI_FV_BLOCK_MAP_ENTRY BlockMap[2] = {
      {static_cast<std::uint32_t> (Length / VolumeBlockSize), VolumeBlockSize}, {0, 0}};

  Built Volume;
  Append (Volume.Data, Header);
  Append (Volume.Data, BlockMap);
  const std::uint16_t Sum = Sum16 (Volume.Data.data (), HeaderLength);
  const std::uint16_t Checksum = static_cast<std::uint16_t> (0x10000 - Sum);
  std::memcpy (Volume.Data.data () + __builtin_offsetof(EFI_FIRMWARE_VOLUME_HEADER, Checksum),
               &Checksum, sizeof (Checksum));
  Volume.Data.insert (Volume.Data.end (), Body.begin (), Body.end ());
  Volume.Data.resize (Length, ErasedByte);
  return Volume;
}

} // namespace FirmwareVolume
