// The packaging formats, read back at the byte offsets the PI firmware's
// volume driver reads them at; GUIDs are spelled out in their stored byte
// order.
#include "tools/fvtool/Edk2Module.h"
#include "tools/fvtool/FirmwareVolume.h"
#include "uefi/Guids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using FirmwareVolume::Built;
using FirmwareVolume::Bytes;

// Stored order puts the first three GUID fields low byte first: the array begins 4C 11 1B 30 where
// the text form checked in PlacesEachImageByItsMachine begins 301B114C. The last eight bytes keep
// their order.
const Bytes NvramFileNameBytes = {0x4C, 0x11, 0x1B, 0x30, 0xBF, 0xAA, 0xD3, 0x4C,
                                  0x80, 0x13, 0x73, 0xC0, 0x3B, 0x5D, 0xCA, 0x0B};
const Bytes DriverFileNameBytes = {0x18, 0x39, 0xAB, 0x3E, 0x3E, 0x68, 0xEB, 0x47,
                                   0x86, 0xB9, 0x58, 0x0D, 0x7C, 0x75, 0xBF, 0x02};
// This array and the next are the two operands of the expected dependency expression, and their
// order there matters because the bytes are compared as a whole.
const Bytes VariableArchBytes = {0xE2, 0x68, 0x56, 0x1E, 0x81, 0x84, 0xD4, 0x11,
                                 0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81};
const Bytes VariableWriteArchBytes = {0x18, 0xF8, 0x41, 0x64, 0x62, 0x63, 0x44, 0x4E,
                                      0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53};
const Bytes Ffs2FileSystemBytes = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                   0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};

// Reads a little-endian field by folding in its bytes from the highest down: 34 12 at width 2
// gives 0x12, then 0x1234. Width may be at most 4, the size of the result. An offset past the end
// makes at() throw, which fails the test instead of reading foreign memory.
std::uint32_t Le (const Bytes &Data, std::size_t Offset, std::size_t Width) {
  std::uint32_t Value = 0;
  // The test comes before the decrement, so the body sees Width - 1 down to 0 and the unsigned
  // index never wraps inside it.
  for (std::size_t Index = Width; Index-- > 0;) {
    Value = Value << 8 | Data.at (Offset + Index);
  }
  return Value;
}

// A range past the end records a failure and yields no bytes, so a malformed result shows up as a
// failed comparison rather than as iterators outside the vector.
Bytes Slice (const Bytes &Data, std::size_t Offset, std::size_t Size) {
  EXPECT_LE (Offset + Size, Data.size ());
  if (Offset + Size > Data.size ()) {
    return {};
  }
  return Bytes (Data.begin () + static_cast<std::ptrdiff_t> (Offset),
                Data.begin () + static_cast<std::ptrdiff_t> (Offset + Size));
}

// Adds modulo 256. The FFS checksum bytes are chosen to bring such a sum to zero, which is how
// CheckFileHeader uses it.
std::uint8_t Sum8 (const Bytes &Data) {
  std::uint8_t Sum = 0;
  for (std::uint8_t Byte : Data) {
    Sum = static_cast<std::uint8_t> (Sum + Byte);
  }
  return Sum;
}

// Neighbouring bytes differ, so content that is shifted or cut does not compare equal to the
// original. The step 7 is odd, so the sequence repeats after 256 bytes: seed 3 gives 3, 10, 17 and
// so on.
Bytes Pattern (std::size_t Size, std::uint8_t Seed) {
  Bytes Data (Size);
  for (std::size_t Index = 0; Index < Size; ++Index) {
    Data[Index] = static_cast<std::uint8_t> (Seed + Index * 7);
  }
  return Data;
}

// The counterpart of Le: stores the low byte first and overwrites in place. It never grows the
// data, and at() throws where the field would pass the end. Width must not exceed 4, since a wider
// shift of a 32-bit value is undefined.
void Put (Bytes &Data, std::size_t Offset, std::uint32_t Value, std::size_t Width) {
  for (std::size_t Index = 0; Index < Width; ++Index) {
    Data.at (Offset + Index) = static_cast<std::uint8_t> (Value >> (8 * Index));
  }
}

// Where the PE32 fields sit in an image whose PE signature is at Pe.
struct PeLayout {
  std::size_t Pe;
  std::size_t Coff () const { return Pe + 4; }
  // The 4-byte signature and the 20-byte COFF header come first, which makes 24.
  std::size_t Optional () const { return Pe + 24; }
  // Section headers are 40 bytes each and start right after the optional header. The default of
  // 224 holds for PE32 with 16 directories; a PE32+ image must pass its own size, or the result
  // lands 16 bytes too early.
  std::size_t Section (std::size_t Index, std::size_t OptionalSize = 224) const {
    return Optional () + OptionalSize + 40 * Index;
  }
};

// The smallest sound driver image of Size bytes (at least 0x180): the
// headers of a boot-service driver for IA32 (PE32) or X64 (PE32+) and one
// section holding the rest of the file, the entry point at its start.
Bytes FakePeImage (std::size_t Size, std::uint16_t Machine = 0x014C) {
  // Any machine but X64 gets the PE32 layout, so an image made for 0xAA64 is otherwise shaped like
  // an IA32 one and its machine field is what sets it apart.
  const bool Plus = Machine == 0x8664;
  // The fixed part is 96 bytes in PE32 and 112 in PE32+, and 16 directories of 8 bytes add 128 to
  // either.
  const std::size_t OptionalSize = Plus ? 240 : 224; // with 16 directories
  // The pattern stays as the section's content, while the first 0x180 bytes are cleared so that
  // every header field not set below reads as zero. A Size under 0x180 would send the fill past
  // the end of the vector.
  Bytes Image = Pattern (Size, 0x31);
  std::fill (Image.begin (), Image.begin () + 0x180, 0);
  const PeLayout At{0x40};
  Image[0] = 'M';
  Image[1] = 'Z';
  // Offset 0x3C of the MZ header holds the file offset of the PE signature, here 0x40.
  Put (Image, 0x3C, 0x40, 4);
  Put (Image, At.Pe, 0x00004550, 4);                      // "PE\0\0"
  Put (Image, At.Coff (), Machine, 2);                    // IA32, X64 or another
  Put (Image, At.Coff () + 2, 1, 2);                      // one section
  // A reader finds the section table by this size, so it must agree with the OptionalSize passed
  // to At.Section below.
  Put (Image, At.Coff () + 16, OptionalSize, 2);          //
  Put (Image, At.Optional (), Plus ? 0x20B : 0x10B, 2);   // PE32+ or PE32
  Put (Image, At.Optional () + 16, 0x180, 4);             // entry point
  // The section ends in memory at 0x180 + (Size - 0x180) = Size, so the image stays within this
  // size as long as Size is at most 0x1000.
  Put (Image, At.Optional () + 56, 0x1000, 4);            // image size
  Put (Image, At.Optional () + 60, 0x180, 4);             // headers size
  Put (Image, At.Optional () + 68, 11, 2);                // EFI boot-service driver
  // PE32+ has wider address and size fields before the count, which moves it from 92 to 108. The
  // directories themselves start 4 bytes later.
  Put (Image, At.Optional () + (Plus ? 108 : 92), 16, 4); // data directories
  // With the signature at 0x40, the one section header starts at 0x138 for PE32 and 0x148 for
  // PE32+. It ends at 0x160 or 0x170, below the 0x180 where the section's data begins.
  const std::size_t Section = At.Section (0, OptionalSize);
  std::memcpy (Image.data () + Section, ".text", 5);
  // Address and raw offset are both 0x180 and both sizes are equal, so file and memory layout
  // coincide. An image of 0x200 bytes has a section of 0x80.
  Put (Image, Section + 8, static_cast<std::uint32_t> (Size - 0x180), 4);  // virtual size
  Put (Image, Section + 12, 0x180, 4);                                     // address
  Put (Image, Section + 16, static_cast<std::uint32_t> (Size - 0x180), 4); // raw size
  Put (Image, Section + 20, 0x180, 4);                                     // raw offset
  return Image;
}

// The path comes from the build, and the default is the IA32 image. A file that cannot be opened
// fails the expectation but still returns, with no bytes, so a caller that reads header fields has
// to check the size first.
Bytes RealDriverImage (const char *Path = PMIC_IMAGE) {
  std::ifstream In (Path, std::ios::binary);
  EXPECT_TRUE (In) << Path;
  return Bytes (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
}

// Checks the 24-byte file header and both checksums; returns the file's data.
Bytes CheckFileHeader (const Bytes &File, const Bytes &Name, std::uint8_t Type) {
  EXPECT_EQ (Slice (File, 0, 16), Name);
  EXPECT_EQ (File.at (18), Type);
  EXPECT_EQ (File.at (19), 0x40) << "attributes: data checksum present, no large-file header";
  // The 3-byte size counts the header too, so it equals the whole file.
  EXPECT_EQ (Le (File, 20, 3), File.size ());
  EXPECT_EQ (File.at (23), 0xF8) << "state: header and data valid, stored inverted";
  // The header checksum is defined with the data checksum (byte 17) and the state (byte 23) taken
  // as zero, so both are cleared in a copy. Byte 16, the header checksum itself, stays in and must
  // bring the sum to zero.
  Bytes Header = Slice (File, 0, 24);
  Header[17] = 0;
  Header[23] = 0;
  EXPECT_EQ (Sum8 (Header), 0) << "header checksum";
  Bytes Data = Slice (File, 24, File.size () - 24);
  // The cast brings the sum back to 8 bits: data adding up to 0x30 with a checksum of 0xD0 gives
  // 0x100 as an int, and 0 after the cast.
  EXPECT_EQ (static_cast<std::uint8_t> (Sum8 (Data) + File.at (17)), 0) << "data checksum";
  return Data;
}

struct BlobCase {
  std::size_t Size;
};
// Sizes on and off a multiple of 4, because the file must not be padded after its last section.
constexpr BlobCase BlobCases[] = {{1}, {3}, {4}, {7}, {1000}};

// A variable cannot hold zero bytes: an empty blob would publish nothing.
TEST (FvToolBlobFile, RefusesAnEmptyBlob) {
  const Built File = FirmwareVolume::BuildBlobFile ({});
  // A refusal is an error text together with empty data. The other refusal tests hold the builders
  // to the same pair, so a failed build cannot be mistaken for a short file.
  EXPECT_FALSE (File.Ok ());
  EXPECT_TRUE (File.Data.empty ());
  EXPECT_NE (File.Error.find ("the blob is empty"), std::string::npos) << File.Error;
}

TEST (FvToolBlobFile, HoldsTheBlobAsOneRawSection) {
  for (const auto &Case : BlobCases) {
    SCOPED_TRACE (Case.Size);
    const Bytes Blob = Pattern (Case.Size, 0x5A);
    const Built File = FirmwareVolume::BuildBlobFile (Blob);
    ASSERT_TRUE (File.Ok ()) << File.Error;
    // File header, section header and blob with nothing after them: a blob of 1 byte makes a file
    // of 29.
    ASSERT_EQ (File.Data.size (), 24 + 4 + Case.Size);
    const Bytes Data = CheckFileHeader (File.Data, NvramFileNameBytes, 0x02);
    // A section's size includes its own 4-byte header but not the file's 24 bytes.
    EXPECT_EQ (Le (Data, 0, 3), 4 + Case.Size);
    EXPECT_EQ (Data.at (3), 0x19);
    EXPECT_EQ (Slice (Data, 4, Case.Size), Blob);
  }
}

TEST (FvToolBlobFile, RefusesWhatA24BitSizeCannotHold) {
  // The file's size field counts the file header and the section header as well, which leaves
  // 16777187 bytes for the blob. At that size the field reads exactly 0xFFFFFF, which is still
  // accepted for a file.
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
  struct {
    std::size_t Content;
    // Content of 0xFFFFFA bytes plus the 4-byte header gives 0xFFFFFE and fits. One byte more
    // gives 0xFFFFFF, the reserved value, and is refused although 24 bits could hold it.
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
  // The expression is postfix: 0x02 pushes the GUID that follows, 0x03 ANDs the two results and
  // 0x08 ends it. That makes 36 bytes, and both protocols must be present before the driver is
  // dispatched.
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
  const DriverCase Cases[] = {{"aligned", FakePeImage (0x200)},
                              {"pad 3", FakePeImage (0x201)},
                              {"pad 2", FakePeImage (0x202)},
                              {"pad 1", FakePeImage (0x203)},
                              {"the driver image", RealDriverImage ()},
                              {"the X64 driver image", RealDriverImage (PMIC_IMAGE_X64)}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built File = FirmwareVolume::BuildDriverFile (Case.Image);
    ASSERT_TRUE (File.Ok ()) << File.Error;
    const Bytes Data = CheckFileHeader (File.Data, DriverFileNameBytes, 0x07);

    // The section's size leaves out the padding that follows it, so the dependency section has to
    // be found by rounding up.
    const std::size_t Pe32Size = 4 + Case.Image.size ();
    EXPECT_EQ (Le (Data, 0, 3), Pe32Size);
    EXPECT_EQ (Data.at (3), 0x10);
    EXPECT_EQ (Slice (Data, 4, Case.Image.size ()), Case.Image);

    // Sections start at multiples of 4 within the file's data. An image of 0x201 bytes makes a
    // section of 517, so the next one starts at 520 after three bytes of padding.
    const std::size_t DepexOffset = (Pe32Size + 3) / 4 * 4;
    // Padding between sections is zero, unlike the 0xFF that fills the gaps between files in a
    // volume.
    EXPECT_EQ (Slice (Data, Pe32Size, DepexOffset - Pe32Size),
               Bytes (DepexOffset - Pe32Size, 0x00));
    ASSERT_EQ (Data.size (), DepexOffset + 4 + Dependency.size ());
    EXPECT_EQ (Le (Data, DepexOffset, 3), 4 + Dependency.size ());
    EXPECT_EQ (Data.at (DepexOffset + 3), 0x13);
    EXPECT_EQ (Slice (Data, DepexOffset + 4, Dependency.size ()), Dependency);
  }
}

TEST (FvToolDriverFile, RefusesWhatIsNotAPeImage) {
  Bytes NoSignature = FakePeImage (0x200);
  // Offset 0x41 is the second byte of the signature that FakePeImage puts at 0x40.
  NoSignature[0x41] = 'X';
  Bytes SignatureBeyondEnd = FakePeImage (0x200);
  // The 4-byte signature would take 0x1FE to 0x201, but the image ends at 0x200, so it begins
  // inside the file and runs out of it.
  Put (SignatureBeyondEnd, 0x3C, 0x1FE, 4);
  Bytes HugeOffset = FakePeImage (0x200);
  // Setting the top byte turns the offset into 0xFF000040, large enough that a bounds check done
  // with careless 32-bit arithmetic could wrap or go negative.
  HugeOffset[0x3F] = 0xFF;
  Bytes NotMz = FakePeImage (0x200);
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
    EXPECT_EQ (File.Error, "the driver image is not a PE image");
    EXPECT_TRUE (File.Data.empty ());
  }
}

// The real image damaged as a copy or a build gone wrong damages it: each is
// refused with a line that says what is wrong.
TEST (FvToolDriverFile, RefusesADamagedImage) {
  const Bytes Good = RealDriverImage ();
  // Stops here if the image is missing or tiny, because the lines below read header offsets out of
  // it.
  ASSERT_GE (Good.size (), 0x200u);
  const PeLayout At{Le (Good, 0x3C, 4)};
  const std::size_t OptionalSize = Le (Good, At.Coff () + 16, 2);
  const std::size_t Sections = Le (Good, At.Coff () + 2, 2);
  // The section header that ends the table. The expected messages call it section 3 (.reloc), so a
  // driver linked with other sections needs those texts changed.
  const std::size_t Last = At.Section (Sections - 1, OptionalSize);
  // Used as an address, the image size is the first one outside the image, so it tests the exact
  // edge of each range check.
  const std::uint32_t ImageSize = Le (Good, At.Optional () + 56, 4);
  const struct {
    const char *Name;
    // Offsets are taken from the image's own headers. From the optional header, 92 is the
    // directory count and 96 + 5 * 8 the address in directory 5; from a section header, 12 is the
    // address, 16 the raw size and 20 the raw offset.
    std::size_t Offset;
    std::uint32_t Value;
    std::size_t Width;
    const char *Error;
  } Cases[] = {
      {"machine ARM64", At.Coff (), 0xAA64, 2,
       "the driver image is for machine 0xAA64, neither IA32 (0x014C) nor X64 (0x8664)"},
      {"machine X64 on a PE32 image", At.Coff (), 0x8664, 2,
       "the driver image is for X64 but its optional header's magic is 0x010B, not PE32+"},
      {"PE32+ for IA32", At.Optional (), 0x20B, 2,
       "the driver image is for IA32 but its optional header's magic is 0x020B, not PE32 "},
      {"EFI application", At.Optional () + 68, 10, 2, "the driver image has subsystem 10"},
      {"runtime driver", At.Optional () + 68, 12, 2, "the driver image has subsystem 12"},
      {"optional header too short", At.Coff () + 16, 64, 2,
       "the driver image's optional header is 64 bytes"},
      {"sections past the file", At.Coff () + 2, 0xFFFF, 2, "the driver image is cut short"},
      {"headers size past the file", At.Optional () + 60, 0x10000, 4,
       "the driver image's headers size"},
      {"headers size short of the headers", At.Optional () + 60, 0x40, 4,
       "the driver image's headers size"},
      {"too many data directories", At.Optional () + 92, 17, 4,
       "the driver image names 17 data directories"},
      {"relocations past the image", At.Optional () + 96 + 5 * 8, ImageSize, 4,
       "the driver image's data directory 5 lies outside the image"},
      {"section data past the file", Last + 16, 0x10000, 4,
       "the driver image's section 3 (.reloc) lies outside the file"},
      {"section data over the headers", Last + 20, 0, 4,
       "the driver image's section 3 (.reloc) lies outside the file"},
      {"section past the image", Last + 12, ImageSize, 4,
       "the driver image's section 3 (.reloc) lies outside the image"},
      {"entry point past the image", At.Optional () + 16, ImageSize, 4,
       "the driver image's entry point"},
      {"entry point in the headers", At.Optional () + 16, 0, 4, "the driver image's entry point"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // Each case starts from a fresh copy, so one field is wrong at a time and the message can be
    // tied to it.
    Bytes Image = Good;
    Put (Image, Case.Offset, Case.Value, Case.Width);
    const Built File = FirmwareVolume::BuildDriverFile (Image);
    // Finding the text at position 0 means that the message begins with it; what follows, such as
    // the offending numbers, is left open.
    EXPECT_EQ (File.Error.rfind (Case.Error, 0), 0u) << File.Error;
    EXPECT_EQ (File.Error.find ('\n'), std::string::npos);
    EXPECT_TRUE (File.Data.empty ());
    // The EDK II module refuses it alike, naming the image by its place.
    const Edk2Module::Module Module = Edk2Module::Build (Pattern (8, 1), {Image});
    // The two tools share the wording after the subject: "the driver image is for machine 0xAA64"
    // must read "image 1 is for machine 0xAA64" in the module's message.
    const std::string Subject = "the driver image";
    EXPECT_EQ (
        Module.Error.rfind ("image 1" + std::string (Case.Error).substr (Subject.size ()), 0), 0u)
        << Module.Error;
    EXPECT_TRUE (Module.Files.empty ());
  }
  // Cut short anywhere: the last section's data ends the file, in the
  // images of both machines.
  for (const Bytes &Image : {Good, RealDriverImage (PMIC_IMAGE_X64)}) {
    // Tries each length from 0 to one byte short of the whole. The assertion ends the test at the
    // first prefix accepted, so a broken check does not report thousands of failures.
    for (std::size_t Size = 0; Size < Image.size (); ++Size) {
      const Built File =
          FirmwareVolume::BuildDriverFile (Bytes (Image.begin (), Image.begin () + Size));
      ASSERT_FALSE (File.Ok ()) << Size << " bytes";
    }
    const Bytes Half (Image.begin (), Image.begin () + Image.size () / 2);
    EXPECT_EQ (Edk2Module::Build (Pattern (8, 1), {Half}).Error.rfind ("image 1", 0), 0u);
  }
  // The X64 image taken for IA32's.
  Bytes Mixed = RealDriverImage (PMIC_IMAGE_X64);
  // The machine field follows the 4-byte signature. The optional header keeps its PE32+ magic, so
  // the two now contradict each other.
  Put (Mixed, Le (Mixed, 0x3C, 4) + 4, 0x014C, 2);
  EXPECT_EQ (FirmwareVolume::BuildDriverFile (Mixed).Error.rfind (
                 "the driver image is for IA32 but its optional header's magic is 0x020B", 0),
             0u);
  EXPECT_EQ (Edk2Module::Build (Pattern (8, 1), {Mixed})
                 .Error.rfind ("image 1 is for IA32 but its optional header's magic is 0x020B", 0),
             0u);
}

// A sound driver image of the given machine, with another subsystem where
// one is given.
Bytes FakeDriverImage (std::uint16_t Machine, std::uint16_t Subsystem = 11) {
  Bytes Image = FakePeImage (0x200, Machine);
  // The subsystem is at offset 68 of the optional header in both PE32 and PE32+, so one offset
  // serves both machines.
  Put (Image, PeLayout{0x40}.Optional () + 68, Subsystem, 2);
  return Image;
}

// Looks a file up by its path within the module and returns its bytes as text; a path the module
// does not hold gives an empty string.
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
  // X64 is passed first so that input order can be told from a fixed or sorted order of
  // architectures.
  const Edk2Module::Module Module = Edk2Module::Build (Pattern (40, 1), {X64, Ia32});
  ASSERT_TRUE (Module.Ok ()) << Module.Error;
  std::vector<std::string> Paths;
  for (const auto &File : Module.Files) {
    Paths.push_back (File.Path);
  }
  // The images come first in input order, followed by the files that all architectures share.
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
  // The optional header starts at 0x40 + 24 and the subsystem 68 bytes later, at 156. Keeping 157
  // bytes leaves just the first of its two.
  Truncated.resize (0x40 + 93);
  const struct {
    const char *Name;
    std::vector<Bytes> Images;
    const char *Error;
  } Cases[] = {
      {"no image", {}, "no driver image"},
      {"no PE image", {Pattern (0x100, 2)}, "image 1 is not a PE image"},
      {"header ends before the subsystem", {Truncated}, "image 1 is cut short"},
      {"an application",
       {FakeDriverImage (0x014C, 10)},
       "image 1 has subsystem 10, not EFI boot-service driver (11)"},
      {"a runtime driver",
       {FakeDriverImage (0x8664, 12)},
       "image 1 has subsystem 12, not EFI boot-service driver (11)"},
      {"another machine",
       {FakeDriverImage (0x014C), FakeDriverImage (0xAA64)},
       "image 2 is for machine 0xAA64, neither IA32 (0x014C) nor X64 (0x8664)"},
      {"two of one architecture",
       {FakeDriverImage (0x8664), FakeDriverImage (0x8664)},
       "image 2 is a second X64 image"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    // Messages count images from 1, so a fault in the second of two sound-looking images must be
    // reported as image 2.
    const Edk2Module::Module Module = Edk2Module::Build (Pattern (8, 1), Case.Images);
    EXPECT_EQ (Module.Error.rfind (Case.Error, 0), 0u) << Module.Error;
    EXPECT_TRUE (Module.Files.empty ());
  }
  // A blob a RAW section cannot hold is refused as blob-file refuses it.
  EXPECT_FALSE (Edk2Module::Build (Bytes (0xFFFFFF), {FakeDriverImage (0x014C)}).Ok ());
}

struct VolumeCase {
  const char *Name;
  std::vector<Bytes> Files;
};

// Every file made here has the same name GUID, so a volume can take one of them; further files
// must come from NamedFile. Size must not be 0, since an empty blob is refused and would give no
// file.
Bytes BlobFile (std::size_t Size) {
  return FirmwareVolume::BuildBlobFile (Pattern (Size, 3)).Data;
}

// A free-form file of Size bytes of raw section named by Number, so that a
// volume can hold several.
Bytes NamedFile (std::size_t Size, std::uint32_t Number) {
  // Number becomes the first field of the name GUID, so different numbers give different names and
  // equal ones provoke the duplicate check.
  const Built Raw = FirmwareVolume::BuildSection (EFI_SECTION_RAW, Pattern (Size, 3));
  return FirmwareVolume::BuildFile (EFI_GUID{Number, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}},
                                    EFI_FV_FILETYPE_FREEFORM, {Raw.Data})
      .Data;
}

TEST (FvToolVolume, LaysOutTheFilesInAnFfs2Volume) {
  // The volume header takes 0x48 bytes and a blob file adds 28 of its own, so a blob of 3996 bytes
  // fills one 0x1000 block exactly and one byte more needs a second. The 5-byte blob makes a file
  // of 33 bytes ending at 105, so the next starts at 112.
  const VolumeCase Cases[] = {
      {"one file", {BlobFile (16)}},
      {"unaligned file first", {BlobFile (5), NamedFile (16, 1)}},
      {"blob and driver",
       {BlobFile (301), FirmwareVolume::BuildDriverFile (RealDriverImage ()).Data}},
      {"exactly one block", {BlobFile (0x1000 - 0x48 - 28)}},
      {"one byte more", {BlobFile (0x1000 - 0x48 - 28 + 1)}},
      {"several blocks", {BlobFile (0x2345), NamedFile (0x1111, 1), NamedFile (1, 2)}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built Volume = FirmwareVolume::BuildVolume (Case.Files);
    ASSERT_TRUE (Volume.Ok ()) << Volume.Error;
    const Bytes &Fv = Volume.Data;

    EXPECT_EQ (Slice (Fv, 0, 16), Bytes (16, 0x00)) << "zero vector";
    EXPECT_EQ (Slice (Fv, 16, 16), Ffs2FileSystemBytes);
    // The length is a 64-bit field, checked as two words because Le returns 32 bits.
    EXPECT_EQ (Le (Fv, 32, 4), Fv.size ()) << "length, low word";
    EXPECT_EQ (Le (Fv, 36, 4), 0u) << "length, high word";
    EXPECT_EQ (Slice (Fv, 40, 4), (Bytes{'_', 'F', 'V', 'H'}));
    // Read enabled and disabled capability, read status, memory mapped, erase
    // polarity 1, 8-byte alignment.
    EXPECT_EQ (Le (Fv, 44, 4), 0x00030C07u);
    // The fixed fields take 56 bytes, and the block map adds one entry of 8 and a terminating
    // entry of 8.
    EXPECT_EQ (Le (Fv, 48, 2), 0x48u) << "header length";
    EXPECT_EQ (Le (Fv, 52, 2), 0u) << "no extended header";
    EXPECT_EQ (Fv.at (54), 0) << "reserved";
    EXPECT_EQ (Fv.at (55), 2) << "revision";
    EXPECT_EQ (Le (Fv, 56, 4) * Le (Fv, 60, 4), Fv.size ()) << "block map covers the volume";
    EXPECT_EQ (Le (Fv, 60, 4), 0x1000u) << "block size";
    EXPECT_EQ (Le (Fv, 64, 4), 0u) << "block map end";
    EXPECT_EQ (Le (Fv, 68, 4), 0u) << "block map end";
    // The header is summed as 16-bit words with its checksum field included, so a correct checksum
    // brings the total to zero modulo 0x10000.
    std::uint16_t Sum = 0;
    for (std::size_t Offset = 0; Offset < 0x48; Offset += 2) {
      Sum = static_cast<std::uint16_t> (Sum + Le (Fv, Offset, 2));
    }
    EXPECT_EQ (Sum, 0) << "header checksum";

    // Offset is the end of what has been laid out so far: first the header, then each file.
    std::size_t Offset = 0x48;
    for (const Bytes &File : Case.Files) {
      // Files start at multiples of 8 counted from the start of the volume, and the gap before
      // them holds 0xFF, the erased state for erase polarity 1.
      const std::size_t Start = (Offset + 7) / 8 * 8;
      EXPECT_EQ (Slice (Fv, Offset, Start - Offset), Bytes (Start - Offset, 0xFF));
      EXPECT_EQ (Slice (Fv, Start, File.size ()), File);
      Offset = Start + File.size ();
    }
    EXPECT_EQ (Fv.size () % 0x1000, 0u);
    // Strictly less, so a volume filled exactly leaves 0 and passes, while one with a spare block
    // fails.
    EXPECT_LT (Fv.size () - Offset, 0x1000u) << "no more blocks than needed";
    EXPECT_EQ (Slice (Fv, Offset, Fv.size () - Offset), Bytes (Fv.size () - Offset, 0xFF))
        << "erased to the end";
  }
}

TEST (FvToolVolume, RefusesFilesItCannotVouchFor) {
  // This file and the next have sound headers whose size field is one byte off from the bytes
  // actually given.
  Bytes Truncated = BlobFile (40);
  Truncated.pop_back ();
  Bytes Extended = BlobFile (40);
  Extended.push_back (0xFF);
  // Replaces one byte of an otherwise sound file and leaves the checksums as they were. Building
  // the file is repeatable, so Good below supplies the original values to alter.
  auto Changed = [] (std::size_t Offset, std::uint8_t Value) {
    Bytes File = BlobFile (40);
    File.at (Offset) = Value;
    return File;
  };
  const Bytes Good = BlobFile (40);
  // Offsets in the FFS header: checksums at 16 and 17, attributes at 19,
  // state at 23.
  const struct {
    const char *Name;
    std::vector<Bytes> Files;
    // The expected texts also fix the order of the checks. Changing the attributes breaks the
    // header checksum too, yet the large-file header must be what is reported, so it has to be
    // looked at first. The state is not part of the header checksum, so those cases reach their
    // own check.
    const char *Error;
  } Cases[] = {
      {"shorter than a header", {Bytes (23, 0)}, "file 1 is not a whole FFS file"},
      {"truncated", {BlobFile (8), Truncated}, "file 2 is not a whole FFS file"},
      {"trailing bytes", {Extended}, "file 1 is not a whole FFS file"},
      {"header checksum",
       {Changed (16, static_cast<std::uint8_t> (Good[16] + 1))},
       "file 1 has a wrong header checksum"},
      {"name changed after the checksum",
       {Changed (0, static_cast<std::uint8_t> (Good[0] ^ 1))},
       "file 1 has a wrong header checksum"},
      {"data checksum",
       {Good, Changed (17, static_cast<std::uint8_t> (Good[17] + 1))},
       "file 2 has a wrong data checksum"},
      {"data changed after the checksum",
       {Changed (30, static_cast<std::uint8_t> (Good[30] ^ 1))},
       "file 1 has a wrong data checksum"},
      {"still being written", {Changed (23, 0xFE)}, "file 1 is not in the state of a finished"},
      {"erased state", {Changed (23, 0xFF)}, "file 1 is not in the state of a finished"},
      {"deleted", {Changed (23, 0xF0)}, "file 1 is not in the state of a finished"},
      {"large-file header", {Changed (19, Good[19] | 0x01)}, "file 1 has the large-file header"},
      {"no files", {}, "a volume needs at least one file"},
      {"one file twice", {Good, NamedFile (8, 1), Good}, "file 3 has the name of file 1"},
      {"two files of one name",
       {NamedFile (8, 7), NamedFile (40, 7)},
       "file 2 has the name of file 1"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    const Built Volume = FirmwareVolume::BuildVolume (Case.Files);
    // Files are counted from 1 in the order given, and for a duplicate the message names the later
    // file first and then the one it repeats.
    EXPECT_EQ (Volume.Error.rfind (Case.Error, 0), 0u) << Volume.Error;
    EXPECT_TRUE (Volume.Data.empty ());
  }
}

} // namespace
