// The packaging formats, read back at the byte offsets the PI firmware's
// volume driver reads them at; GUIDs are spelled out in their stored byte
// order.
#include "tools/fvtool/Edk2Module.h"
#include "tools/fvtool/FirmwareVolume.h"
#include "uefi/Guids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

using FirmwareVolume::Built;
using FirmwareVolume::Bytes;

// In a stored GUID the first three fields are little-endian and the last eight bytes stand as
// written, so these bytes read 301B114C-AABF-4CD3-8013-73C03B5DCA0B, the text expected of
// NvramFileGuid further down. Being literals, they do not follow the tool's constants: a changed
// GUID fails the tests.
const Bytes NvramFileNameBytes = {0x4C, 0x11, 0x1B, 0x30, 0xBF, 0xAA, 0xD3, 0x4C,
                                  0x80, 0x13, 0x73, 0xC0, 0x3B, 0x5D, 0xCA, 0x0B};
const Bytes DriverFileNameBytes = {0x18, 0x39, 0xAB, 0x3E, 0x3E, 0x68, 0xEB, 0x47,
                                   0x86, 0xB9, 0x58, 0x0D, 0x7C, 0x75, 0xBF, 0x02};
const Bytes VariableArchBytes = {0xE2, 0x68, 0x56, 0x1E, 0x81, 0x84, 0xD4, 0x11,
                                 0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81};
const Bytes VariableWriteArchBytes = {0x18, 0xF8, 0x41, 0x64, 0x62, 0x63, 0x44, 0x4E,
                                      0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53};
const Bytes Ffs2FileSystemBytes = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                   0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};

// Reads a little-endian field by taking its highest byte first: bytes 34 12 with Width 2 give
// 0x12, then 0x1234. Width may be at most 4, and 3 serves the 24-bit sizes of files and sections.
// A read past the end throws from at () and so fails the test.
std::uint32_t Le (const Bytes &Data, std::size_t Offset, std::size_t Width) {
  std::uint32_t Value = 0;
  // The test happens before the decrement, so the body sees Width - 1 down to 0 and the unsigned
  // index ends the loop without a negative value.
  for (std::size_t Index = Width; Index-- > 0;) {
    Value = Value << 8 | Data.at (Offset + Index);
  }
  return Value;
}

Bytes Slice (const Bytes &Data, std::size_t Offset, std::size_t Size) {
  EXPECT_LE (Offset + Size, Data.size ());
  // EXPECT_LE records the failure but lets the function go on, so this check has to return before
  // iterators past the end are formed.
  if (Offset + Size > Data.size ()) {
    return {};
  }
  return Bytes (Data.begin () + static_cast<std::ptrdiff_t> (Offset),
                Data.begin () + static_cast<std::ptrdiff_t> (Offset + Size));
}

// Adds modulo 256. A checksum byte is right when the bytes it covers, itself included, sum to 0
// here.
std::uint8_t Sum8 (const Bytes &Data) {
  std::uint8_t Sum = 0;
  for (std::uint8_t Byte : Data) {
    Sum = static_cast<std::uint8_t> (Sum + Byte);
  }
  return Sum;
}

// The step of 7 is odd, so all 256 byte values appear before the sequence repeats and neighbours
// always differ; a shifted, lost or doubled byte therefore shows up in a comparison. Seed 0x5A
// gives 5A, 61, 68 and so on.
Bytes Pattern (std::size_t Size, std::uint8_t Seed) {
  Bytes Data (Size);
  for (std::size_t Index = 0; Index < Size; ++Index) {
    Data[Index] = static_cast<std::uint8_t> (Seed + Index * 7);
  }
  return Data;
}

// The smallest thing that passes for a PE image: "MZ", the offset of the PE
// signature at 0x3C, and the signature.
Bytes FakePeImage (std::size_t Size) {
  Bytes Image = Pattern (Size, 0x31);
  Image[0] = 'M';
  Image[1] = 'Z';
  Image[0x3C] = 0x40;
  Image[0x3D] = Image[0x3E] = Image[0x3F] = 0;
  Image[0x40] = 'P';
  Image[0x41] = 'E';
  Image[0x42] = Image[0x43] = 0;
  return Image;
}

Bytes RealDriverImage () {
  std::ifstream In (PMIC_IMAGE, std::ios::binary);
  EXPECT_TRUE (In) << PMIC_IMAGE;
  return Bytes (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
}

// Checks the 24-byte file header and both checksums; returns the file's data.
Bytes CheckFileHeader (const Bytes &File, const Bytes &Name, std::uint8_t Type) {
  EXPECT_EQ (Slice (File, 0, 16), Name);
  EXPECT_EQ (File.at (18), Type);
  EXPECT_EQ (File.at (19), 0x40) << "attributes: data checksum present, no large-file header";
  // The size is three bytes wide and counts the header too; the byte after it, at 23, is the
  // state.
  EXPECT_EQ (Le (File, 20, 3), File.size ());
  EXPECT_EQ (File.at (23), 0xF8) << "state: header and data valid, stored inverted";
  Bytes Header = Slice (File, 0, 24);
  // The header checksum is defined with the data checksum and the state taken as zero, so that
  // writing either later does not spoil it. Its own byte at 16 stays in, which makes the sum 0.
  Header[17] = 0;
  Header[23] = 0;
  EXPECT_EQ (Sum8 (Header), 0) << "header checksum";
  Bytes Data = Slice (File, 24, File.size () - 24);
  // The data checksum is kept in the header but covers only the bytes after it, so it is added to
  // their sum by hand.
  EXPECT_EQ (static_cast<std::uint8_t> (Sum8 (Data) + File.at (17)), 0) << "data checksum";
  return Data;
}

struct BlobCase {
  std::size_t Size;
};
// Sizes on and off a 4-byte boundary, an empty blob, and one whose section size, 1004 or 0x3EC,
// needs more than one byte.
constexpr BlobCase BlobCases[] = {{0}, {1}, {3}, {4}, {7}, {1000}};

TEST (FvToolBlobFile, HoldsTheBlobAsOneRawSection) {
  for (const auto &Case : BlobCases) {
    SCOPED_TRACE (Case.Size);
    const Bytes Blob = Pattern (Case.Size, 0x5A);
    const Built File = FirmwareVolume::BuildBlobFile (Blob);
    ASSERT_TRUE (File.Ok ()) << File.Error;
    // The last section gets no padding: a 1-byte blob makes a file of 29 bytes, not 32. The test
    // stops here on a mismatch because the reads below depend on this length.
    ASSERT_EQ (File.Data.size (), 24 + 4 + Case.Size);
    const Bytes Data = CheckFileHeader (File.Data, NvramFileNameBytes, 0x02);
    // A section's size includes its own 4-byte header, so an empty blob gives 4.
    EXPECT_EQ (Le (Data, 0, 3), 4 + Case.Size);
    EXPECT_EQ (Data.at (3), 0x19);
    EXPECT_EQ (Slice (Data, 4, Case.Size), Blob);
  }
}

TEST (FvToolBlobFile, RefusesWhatA24BitSizeCannotHold) {
  // The file's size field is the tighter limit. A blob of 0xFFFFE3 bytes makes a section of
  // 0xFFFFE7 and a file of 0xFFFFFF, which still fits; one byte more does not.
  constexpr std::size_t Largest = 0xFFFFFF - 24 - 4;
  struct {
    std::size_t Size;
    bool Fits;
  } const Cases[] = {{Largest, true}, {Largest + 1, false}, {0xFFFFFF, false}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Size);
    const Built File = FirmwareVolume::BuildBlobFile (Bytes (Case.Size, 0x11));
    EXPECT_EQ (File.Ok (), Case.Fits) << File.Error;
    if (Case.Fits) {
      EXPECT_EQ (Le (File.Data, 20, 3), 0xFFFFFFu);
    } else {
      EXPECT_TRUE (File.Data.empty ());
    }
  }
}

// A section's size field of all ones announces the extended header this
// tool does not write: the largest section it writes is one byte shorter.
TEST (FvToolSection, RefusesTheSizeThatAnnouncesAnExtendedHeader) {
  // The limit applies to the section with its header: 0xFFFFFA bytes of content give 0xFFFFFE and
  // pass, while one byte more gives 0xFFFFFF and is refused.
  struct {
    std::size_t Content;
    bool Fits;
  } const Cases[] = {{0xFFFFFE - 4, true}, {0xFFFFFF - 4, false}, {0xFFFFFF, false}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Content);
    const Built Section = FirmwareVolume::BuildSection (0x19, Bytes (Case.Content, 0x22));
    EXPECT_EQ (Section.Ok (), Case.Fits) << Section.Error;
    if (Case.Fits) {
      EXPECT_EQ (Le (Section.Data, 0, 3), 0xFFFFFEu);
    } else {
      EXPECT_TRUE (Section.Data.empty ());
    }
  }
}

struct DriverCase {
  const char *Name;
  Bytes Image;
};

TEST (FvToolDriverFile, HoldsTheImageAndItsDependency) {
  const Bytes Dependency = [] {
    Bytes Expression = {0x02};
    Expression.insert (Expression.end (), VariableArchBytes.begin (), VariableArchBytes.end ());
    Expression.push_back (0x02);
    Expression.insert (Expression.end (), VariableWriteArchBytes.begin (),
                       VariableWriteArchBytes.end ());
    Expression.push_back (0x03);
    Expression.push_back (0x08);
    return Expression;
  }();
  // Image sizes that leave 0 to 3 bytes of padding before the next section.
  const DriverCase Cases[] = {{"aligned", FakePeImage (0x80)},
                              {"pad 3", FakePeImage (0x81)},
                              {"pad 2", FakePeImage (0x82)},
                              {"pad 1", FakePeImage (0x83)},
                              {"the driver image", RealDriverImage ()}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built File = FirmwareVolume::BuildDriverFile (Case.Image);
    ASSERT_TRUE (File.Ok ()) << File.Error;
    const Bytes Data = CheckFileHeader (File.Data, DriverFileNameBytes, 0x07);

    const std::size_t Pe32Size = 4 + Case.Image.size ();
    EXPECT_EQ (Le (Data, 0, 3), Pe32Size);
    EXPECT_EQ (Data.at (3), 0x10);
    EXPECT_EQ (Slice (Data, 4, Case.Image.size ()), Case.Image);

    const std::size_t DepexOffset = (Pe32Size + 3) / 4 * 4;
    EXPECT_EQ (Slice (Data, Pe32Size, DepexOffset - Pe32Size),
               Bytes (DepexOffset - Pe32Size, 0x00));
    ASSERT_EQ (Data.size (), DepexOffset + 4 + Dependency.size ());
    EXPECT_EQ (Le (Data, DepexOffset, 3), 4 + Dependency.size ());
    EXPECT_EQ (Data.at (DepexOffset + 3), 0x13);
    EXPECT_EQ (Slice (Data, DepexOffset + 4, Dependency.size ()), Dependency);
  }
}

TEST (FvToolDriverFile, RefusesWhatIsNotAPeImage) {
  Bytes NoSignature = FakePeImage (0x80);
  NoSignature[0x41] = 'X';
  Bytes SignatureBeyondEnd = FakePeImage (0x80);
  SignatureBeyondEnd[0x3C] = 0x7E;
  Bytes HugeOffset = FakePeImage (0x80);
  HugeOffset[0x3F] = 0xFF;
  Bytes NotMz = FakePeImage (0x80);
  NotMz[1] = 'Y';
  const DriverCase Cases[] = {{"empty", {}},
                              {"too short for the PE offset", {'M', 'Z', 0, 0}},
                              {"no MZ", NotMz},
                              {"no PE signature", NoSignature},
                              {"signature past the end", SignatureBeyondEnd},
                              {"offset far past the end", HugeOffset}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built File = FirmwareVolume::BuildDriverFile (Case.Image);
    EXPECT_FALSE (File.Ok ());
    EXPECT_TRUE (File.Data.empty ());
  }
}

// A fake image the EDK II module takes for a driver of the given machine and
// subsystem: the COFF machine after the signature, the optional header's
// subsystem 92 bytes after it.
Bytes FakeDriverImage (std::uint16_t Machine, std::uint16_t Subsystem = 11) {
  Bytes Image = FakePeImage (0x40 + 96);
  Image[0x44] = static_cast<std::uint8_t> (Machine);
  Image[0x45] = static_cast<std::uint8_t> (Machine >> 8);
  Image[0x40 + 92] = static_cast<std::uint8_t> (Subsystem);
  Image[0x40 + 93] = static_cast<std::uint8_t> (Subsystem >> 8);
  return Image;
}

// A path that is not in the module gives an empty string, not an error.
std::string ModuleText (const Edk2Module::Module &Module, const std::string &Path) {
  for (const auto &File : Module.Files) {
    if (File.Path == Path) {
      return std::string (File.Data.begin (), File.Data.end ());
    }
  }
  return "";
}

// Each image goes to the directory of its architecture, and the INF lists
// the architectures in the order the images came.
TEST (FvToolEdk2Module, PlacesEachImageByItsMachine) {
  const Bytes Ia32 = FakeDriverImage (0x014C);
  const Bytes X64 = FakeDriverImage (0x8664);
  const Edk2Module::Module Module = Edk2Module::Build (Pattern (40, 1), {X64, Ia32});
  ASSERT_TRUE (Module.Ok ()) << Module.Error;
  std::vector<std::string> Paths;
  for (const auto &File : Module.Files) {
    Paths.push_back (File.Path);
  }
  // The whole list is compared in order, as the checks below pick files by index: the images come
  // first, in the order they were given.
  EXPECT_EQ (Paths, (std::vector<std::string>{
                        "X64/PmicNvramDxe.efi", "IA32/PmicNvramDxe.efi", "PmicNvramDxe.depex",
                        "NvramBlob.bin", "NvramBlob.fdf.inc", "PmicNvramDxe.inf", "README.md"}));
  EXPECT_EQ (Module.Files[0].Data, X64);
  EXPECT_EQ (Module.Files[1].Data, Ia32);
  EXPECT_EQ (Module.Files[2].Data, FirmwareVolume::DriverDependency ());
  const std::string Inf = ModuleText (Module, "PmicNvramDxe.inf");
  EXPECT_LT (Inf.find ("[Binaries.X64]\n  PE32|X64/PmicNvramDxe.efi\n"),
             Inf.find ("[Binaries.IA32]\n  PE32|IA32/PmicNvramDxe.efi\n"));
  EXPECT_NE (Inf.find ("VALID_ARCHITECTURES           = X64 IA32\n"), std::string::npos);
  EXPECT_EQ (Edk2Module::GuidText (NvramFileGuid), "301B114C-AABF-4CD3-8013-73C03B5DCA0B");
}

TEST (FvToolEdk2Module, RefusesImagesItCannotPlace) {
  Bytes Truncated = FakeDriverImage (0x014C);
  Truncated.resize (0x40 + 93);
  const struct {
    const char *Name;
    std::vector<Bytes> Images;
    const char *Error;
  } Cases[] = {
      {"no image", {}, "no driver image"},
      {"no PE image", {Pattern (0x100, 2)}, "image 1 is not a PE image"},
      {"header ends before the subsystem", {Truncated}, "image 1 is not a PE image"},
      {"an application",
       {FakeDriverImage (0x014C, 10)},
       "image 1 is not an EFI boot-service driver"},
      {"a runtime driver",
       {FakeDriverImage (0x8664, 12)},
       "image 1 is not an EFI boot-service driver"},
      {"another machine",
       {FakeDriverImage (0x014C), FakeDriverImage (0xAA64)},
       "image 2 is for machine 0xAA64, neither IA32 nor X64"},
      {"two of one architecture",
       {FakeDriverImage (0x8664), FakeDriverImage (0x8664)},
       "image 2 is a second X64 image"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Edk2Module::Module Module = Edk2Module::Build (Pattern (8, 1), Case.Images);
    EXPECT_EQ (Module.Error, Case.Error);
    EXPECT_TRUE (Module.Files.empty ());
  }
  // A blob a RAW section cannot hold is refused as blob-file refuses it.
  EXPECT_FALSE (Edk2Module::Build (Bytes (0xFFFFFF), {FakeDriverImage (0x014C)}).Ok ());
}

struct VolumeCase {
  const char *Name;
  std::vector<Bytes> Files;
};

// The file is 28 bytes longer than Size. Every such file carries the same name, so a volume can
// hold only one of them; NamedFile supplies the others.
Bytes BlobFile (std::size_t Size) {
  return FirmwareVolume::BuildBlobFile (Pattern (Size, 3)).Data;
}

TEST (FvToolVolume, LaysOutTheFilesInAnFfs2Volume) {
  const VolumeCase Cases[] = {
      {"empty", {}},
      {"one file", {BlobFile (16)}},
      {"unaligned file first", {BlobFile (5), BlobFile (16)}},
      {"blob and driver",
       {BlobFile (301), FirmwareVolume::BuildDriverFile (RealDriverImage ()).Data}},
      {"exactly one block", {BlobFile (0x1000 - 0x48 - 28)}},
      {"one byte more", {BlobFile (0x1000 - 0x48 - 28 + 1)}},
      {"several blocks", {BlobFile (0x2345), BlobFile (0x1111), BlobFile (1)}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built Volume = FirmwareVolume::BuildVolume (Case.Files);
    ASSERT_TRUE (Volume.Ok ()) << Volume.Error;
    const Bytes &Fv = Volume.Data;

    EXPECT_EQ (Slice (Fv, 0, 16), Bytes (16, 0x00)) << "zero vector";
    EXPECT_EQ (Slice (Fv, 16, 16), Ffs2FileSystemBytes);
    EXPECT_EQ (Le (Fv, 32, 4), Fv.size ()) << "length, low word";
    EXPECT_EQ (Le (Fv, 36, 4), 0u) << "length, high word";
    EXPECT_EQ (Slice (Fv, 40, 4), (Bytes{'_', 'F', 'V', 'H'}));
    // Read enabled and disabled capability, read status, memory mapped, erase
    // polarity 1, 8-byte alignment.
    EXPECT_EQ (Le (Fv, 44, 4), 0x00030C07u);
    EXPECT_EQ (Le (Fv, 48, 2), 0x48u) << "header length";
    EXPECT_EQ (Le (Fv, 52, 2), 0u) << "no extended header";
    EXPECT_EQ (Fv.at (54), 0) << "reserved";
    EXPECT_EQ (Fv.at (55), 2) << "revision";
    EXPECT_EQ (Le (Fv, 56, 4) * Le (Fv, 60, 4), Fv.size ()) << "block map covers the volume";
    EXPECT_EQ (Le (Fv, 60, 4), 0x1000u) << "block size";
    EXPECT_EQ (Le (Fv, 64, 4), 0u) << "block map end";
    EXPECT_EQ (Le (Fv, 68, 4), 0u) << "block map end";
    std::uint16_t Sum = 0;
    for (std::size_t Offset = 0; Offset < 0x48; Offset += 2) {
      Sum = static_cast<std::uint16_t> (Sum + Le (Fv, Offset, 2));
    }
    EXPECT_EQ (Sum, 0) << "header checksum";

    std::size_t Offset = 0x48;
    for (const Bytes &File : Case.Files) {
      const std::size_t Start = (Offset + 7) / 8 * 8;
      EXPECT_EQ (Slice (Fv, Offset, Start - Offset), Bytes (Start - Offset, 0xFF));
      EXPECT_EQ (Slice (Fv, Start, File.size ()), File);
      Offset = Start + File.size ();
    }
    EXPECT_EQ (Fv.size () % 0x1000, 0u);
    EXPECT_LT (Fv.size () - Offset, 0x1000u) << "no more blocks than needed";
    EXPECT_EQ (Slice (Fv, Offset, Fv.size () - Offset), Bytes (Fv.size () - Offset, 0xFF))
        << "erased to the end";
  }
}

TEST (FvToolVolume, RefusesFilesWhoseHeaderGivesAnotherSize) {
  Bytes Truncated = BlobFile (40);
  Truncated.pop_back ();
  Bytes Extended = BlobFile (40);
  Extended.push_back (0xFF);
  const VolumeCase Cases[] = {{"shorter than a header", {Bytes (23, 0)}},
                              {"truncated", {BlobFile (8), Truncated}},
                              {"trailing bytes", {Extended}}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built Volume = FirmwareVolume::BuildVolume (Case.Files);
    EXPECT_FALSE (Volume.Ok ());
    EXPECT_TRUE (Volume.Data.empty ());
  }
}

} // namespace
