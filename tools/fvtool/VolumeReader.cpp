/*
 * Scans an image for volume headers, walks the files of each sound volume and then the sections of
 * each file, going back to the scan for the content of a volume-image section. One FoundVolumes is
 * handed down by reference through the whole recursion, so nested volumes add to the same count,
 * files and problems. Damage is recorded as text and does not stop the scan for further volumes.
 * Offsets in those texts count from the start of the buffer being scanned, which for a nested
 * volume is its section's content.
 */
#include "VolumeReader.h"

#include <cstdio>
#include <cstring>

namespace FirmwareVolume {
namespace {

constexpr EFI_GUID FileSystem3Guid = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

constexpr std::uint8_t FileTypePad = 0xF0;
constexpr std::uint8_t SectionCompression = 0x01;
constexpr std::uint8_t SectionGuidDefined = 0x02;
constexpr std::uint8_t SectionVolumeImage = 0x17;
// A section whose 24-bit size is all ones carries its size in the 32 bits
// after its header.
constexpr std::size_t ExtendedSizeMark = 0xFFFFFF;

// Little-endian: the bytes 34 12 01 give 0x011234.
std::size_t Size24 (const std::uint8_t *Field) {
  return Field[0] | (Field[1] << 8) | (static_cast<std::size_t> (Field[2]) << 16);
}

std::uint32_t Read32 (const std::uint8_t *Field) {
  std::uint32_t Value;
  // Copied because the field may not be aligned for a 32-bit load.
  std::memcpy (&Value, Field, sizeof Value);
  return Value;
}

std::size_t AlignUp (std::size_t Value, std::size_t Alignment) {
  return (Value + Alignment - 1) / Alignment * Alignment;
}

std::string At (std::size_t Offset) {
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%zX", Offset);
  return Text;
}

// The length of the sound volume header at Offset, or 0.
std::size_t VolumeAt (const Bytes &Image, std::size_t Offset) {
  EFI_FIRMWARE_VOLUME_HEADER Header;
  // The subtraction relies on Offset not being past the end, or it would wrap; ReadVolumesIn's
  // loop condition ensures that.
  if (Image.size () - Offset < sizeof Header) {
    return 0;
  }
  std::memcpy (&Header, Image.data () + Offset, sizeof Header);
  const bool Ffs = std::memcmp (&Header.FileSystemGuid, &EFI_FIRMWARE_FILE_SYSTEM2_GUID,
                                sizeof (EFI_GUID)) == 0 ||
                   std::memcmp (&Header.FileSystemGuid, &FileSystem3Guid, sizeof (EFI_GUID)) == 0;
  if (Header.Signature != EFI_FVH_SIGNATURE || !Ffs || Header.HeaderLength < sizeof Header ||
      Header.HeaderLength % 2 != 0 || Header.FvLength < Header.HeaderLength ||
      Header.FvLength > Image.size () - Offset) {
    return 0;
  }
  std::uint16_t Sum = 0;
  // The header's 16-bit words, checksum included, must add up to zero modulo 0x10000. The checks
  // above keep the index in range: the length is even and no more than FvLength, which fits in the
  // image.
  for (std::size_t Index = 0; Index < Header.HeaderLength; Index += 2) {
    Sum =
        static_cast<std::uint16_t> (Sum + (Image[Offset + Index] | Image[Offset + Index + 1] << 8));
  }
  return Sum == 0 ? static_cast<std::size_t> (Header.FvLength) : 0;
}

// Declared ahead because ReadSections and ReadVolumesIn reach each other.
void ReadVolumesIn (const Bytes &Image, FoundVolumes &Found);

void ReadSections (const Bytes &Image, std::size_t Start, std::size_t End, FoundFile &File,
                   FoundVolumes &Found) {
  for (std::size_t Offset = Start; Offset + sizeof (EFI_COMMON_SECTION_HEADER) <= End;) {
    std::size_t Size = Size24 (Image.data () + Offset);
    std::size_t HeaderSize = sizeof (EFI_COMMON_SECTION_HEADER);
    // With fewer than 8 bytes left the mark stays as the size, and the check below rejects it as
    // an overrun.
    if (Size == ExtendedSizeMark && Offset + 8 <= End) {
      Size = Read32 (Image.data () + Offset + 4);
      HeaderSize = 8;
    }
    // A size below the header's would turn the Content range around, and a size of zero would keep
    // the loop in place.
    if (Size < HeaderSize || Size > End - Offset) {
      Found.Problems.push_back ("the section at " + At (Offset) + " overruns its file");
      return;
    }
    const std::uint8_t Type = Image[Offset + 3];
    const Bytes Content (Image.begin () + static_cast<long> (Offset + HeaderSize),
                         Image.begin () + static_cast<long> (Offset + Size));
    if (Type == SectionVolumeImage) {
      ReadVolumesIn (Content, Found);
    } else if (Type == SectionCompression || Type == SectionGuidDefined) {
      Found.Problems.push_back ("the encapsulated section at " + At (Offset) + " is not opened");
    }
    // Kept whatever its type, so an encapsulated section that is not opened is still listed with
    // its raw content.
    File.Sections.push_back ({Type, Content});
    Offset = AlignUp (Offset + Size, EFI_SECTION_ALIGNMENT);
  }
}

// The files of the volume of Length bytes at Offset.
void ReadFiles (const Bytes &Image, std::size_t Offset, std::size_t Length, FoundVolumes &Found) {
  // Needs no checks of its own, since VolumeAt has already accepted this header.
  EFI_FIRMWARE_VOLUME_HEADER Header;
  std::memcpy (&Header, Image.data () + Offset, sizeof Header);
  std::size_t First = Header.HeaderLength;
  // The extended header (the volume's name) lies before the first file.
  if (Header.ExtHeaderOffset != 0 && Header.ExtHeaderOffset + 20u <= Length) {
    // The 32-bit size follows the GUID: an extended header at 0x60 of size 0x14 ends at 0x74, so
    // the first file is at 0x78.
    First = Header.ExtHeaderOffset +
            Read32 (Image.data () + Offset + Header.ExtHeaderOffset + sizeof (EFI_GUID));
  }
  const std::size_t End = Offset + Length;
  for (std::size_t File = Offset + AlignUp (First, EFI_FFS_FILE_ALIGNMENT);
       File + sizeof (EFI_FFS_FILE_HEADER) <= End;) {
    const std::uint8_t *Raw = Image.data () + File;
    bool Erased = true;
    for (std::size_t Index = 0; Index < sizeof (EFI_FFS_FILE_HEADER); ++Index) {
      Erased = Erased && Raw[Index] == 0xFF;
    }
    // A header of nothing but 0xFF is erased flash, the free space after the last file.
    if (Erased) {
      return;
    }
    const std::size_t Size = Size24 (Raw + __builtin_offsetof(EFI_FFS_FILE_HEADER, Size));
    if (Size < sizeof (EFI_FFS_FILE_HEADER) || Size > End - File) {
      Found.Problems.push_back ("the file at " + At (File) + " overruns its volume");
      return;
    }
    const Bytes Data (Image.begin () + static_cast<long> (File),
                      Image.begin () + static_cast<long> (File + Size));
    // A file that fails the check is noted and stepped over by its size, while one that overruns
    // ends the walk, as no next offset can be derived from it.
    if (std::string Problem = CheckFile (Data); !Problem.empty ()) {
      Found.Problems.push_back ("the file at " + At (File) + " " + Problem);
    } else if (Raw[__builtin_offsetof(EFI_FFS_FILE_HEADER, Type)] != FileTypePad) {
      FoundFile Entry{};
      std::memcpy (&Entry.Name, Raw, sizeof (EFI_GUID));
      Entry.Type = Raw[__builtin_offsetof(EFI_FFS_FILE_HEADER, Type)];
      ReadSections (Image, File + sizeof (EFI_FFS_FILE_HEADER), File + Size, Entry, Found);
      // Added after its sections are read, so files of a volume nested in it come earlier in the
      // list.
      Found.Files.push_back (std::move (Entry));
    }
    File = AlignUp (File + Size, EFI_FFS_FILE_ALIGNMENT);
  }
}

void ReadVolumesIn (const Bytes &Image, FoundVolumes &Found) {
  for (std::size_t Offset = 0; Offset < Image.size ();) {
    if (const std::size_t Length = VolumeAt (Image, Offset); Length != 0) {
      ++Found.Volumes;
      ReadFiles (Image, Offset, Length, Found);
      // Steps over the whole volume, so one nested in it is reached only through its section and
      // not counted twice.
      Offset += AlignUp (Length, 8);
    } else {
      Offset += 8;
    }
  }
}

} // namespace

FoundVolumes ReadVolumes (const Bytes &Image) {
  FoundVolumes Found;
  ReadVolumesIn (Image, Found);
  return Found;
}

} // namespace FirmwareVolume
