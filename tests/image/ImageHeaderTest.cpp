// The built driver images as the DXE dispatcher sees them: relocatable
// boot-service drivers, PE32 for IA32 and PE32+ for X64, whose entry point is
// DriverEntry and whose sections can be protected page by page.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadImageFile (const std::string &Path) {
  std::ifstream File (Path, std::ios::binary);
  return Bytes (std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ());
}

// The linker's map and the symbol file sit next to the image, under the
// image's name with ".map" and ".debug".
std::string SiblingPath (const std::string &ImagePath, const char *Extension) {
  return ImagePath.substr (0, ImagePath.rfind ('.')) + Extension;
}
std::string MapPath (const std::string &ImagePath) {
  return SiblingPath (ImagePath, ".map");
}

// What each architecture's image must say of itself.
struct ImageArch {
  const char *Arch;
  const char *Path;
  uint32_t Magic;   // optional header: PE32 or PE32+
  uint32_t Machine; // COFF machine
  // The C name of the entry point: IA32 C names carry a leading underscore.
  const char *EntrySymbol;
  // The base relocation of a pointer: 32-bit HIGHLOW or 64-bit DIR64.
  uint32_t PointerRelocation;
};
constexpr ImageArch ImageArchs[] = {
    {"IA32", PMIC_IMAGE_IA32, 0x10B, 0x14C, "_DriverEntry", 3},
    {"X64", PMIC_IMAGE_X64, 0x20B, 0x8664, "DriverEntry", 10},
};
void PrintTo (const ImageArch &Image, std::ostream *Out) {
  *Out << Image.Arch;
}

class PeImage {
public:
  explicit PeImage (Bytes Data) : Data (std::move (Data)) {}

  bool Fits (size_t Offset, size_t Size) const {
    return Offset <= Data.size () && Size <= Data.size () - Offset;
  }
  uint32_t Read (size_t Offset, unsigned Width) const {
    uint32_t Value = 0;
    for (unsigned Byte = 0; Byte < Width; ++Byte) {
      Value |=
          Fits (Offset + Byte, 1) ? static_cast<uint32_t> (Data[Offset + Byte]) << (8 * Byte) : 0;
    }
    return Value;
  }

  size_t Coff () const { return Read (0x3C, 4); }
  size_t Optional () const { return Coff () + 24; }
  bool HasPeSignature () const {
    return Fits (Coff (), 4) && Read (0, 2) == 0x5A4D && Read (Coff (), 4) == 0x00004550;
  }
  uint32_t Machine () const { return Read (Coff () + 4, 2); }
  uint32_t Magic () const { return Read (Optional (), 2); }
  uint32_t EntryPoint () const { return Read (Optional () + 16, 4); }
  uint32_t SectionAlignment () const { return Read (Optional () + 32, 4); }
  uint32_t FileAlignment () const { return Read (Optional () + 36, 4); }
  // PE32 keeps a 4-byte image base at 28, PE32+ an 8-byte one at 24.
  uint64_t ImageBase () const {
    return Magic () == 0x20B
               ? Read (Optional () + 24, 4) | uint64_t{Read (Optional () + 28, 4)} << 32
               : Read (Optional () + 28, 4);
  }
  uint32_t SizeOfImage () const { return Read (Optional () + 56, 4); }
  uint32_t Subsystem () const { return Read (Optional () + 68, 2); }
  uint32_t DllCharacteristics () const { return Read (Optional () + 70, 2); }
  // PE32+ widens the optional header's image base and stack and heap sizes,
  // which moves the data directories back 16 bytes.
  size_t Directories () const { return Optional () + (Magic () == 0x20B ? 112 : 96); }
  uint32_t OptionalHeaderSize () const { return Read (Coff () + 20, 2); }
  // NumberOfRvaAndSizes: the directories the optional header holds; those
  // past them are absent, as if empty.
  uint32_t DirectoryCount () const { return Read (Directories () - 4, 4); }
  uint32_t DirectoryRva (unsigned Index) const {
    return Index < DirectoryCount () ? Read (Directories () + Index * 8, 4) : 0;
  }
  uint32_t DirectorySize (unsigned Index) const {
    return Index < DirectoryCount () ? Read (Directories () + Index * 8 + 4, 4) : 0;
  }
  uint32_t RelocRva () const { return DirectoryRva (5); }
  uint32_t RelocSize () const { return DirectorySize (5); }

  struct Section {
    std::string Name;
    uint32_t VirtualSize, VirtualAddress, RawSize, RawOffset, Characteristics;
  };
  std::vector<Section> Sections () const {
    std::vector<Section> Out;
    size_t Table = Optional () + OptionalHeaderSize ();
    for (uint32_t Index = 0; Index < Read (Coff () + 6, 2); ++Index) {
      size_t At = Table + 40 * Index;
      if (!Fits (At, 40)) {
        break;
      }
      std::string Name (reinterpret_cast<const char *> (&Data[At]), 8);
      Name = Name.substr (0, Name.find ('\0'));
      Out.push_back ({Name, Read (At + 8, 4), Read (At + 12, 4), Read (At + 16, 4),
                      Read (At + 20, 4), Read (At + 36, 4)});
    }
    return Out;
  }
  // The bytes a section holds in the file.
  Bytes Contents (const Section &Item) const {
    if (!Fits (Item.RawOffset, Item.RawSize)) {
      return {};
    }
    return Bytes (Data.begin () + Item.RawOffset, Data.begin () + Item.RawOffset + Item.RawSize);
  }
  // The CodeView record the debug directory points to, empty without one.
  Bytes CodeViewRecord () const {
    constexpr uint32_t CodeView = 2;
    size_t Directory = 0;
    if (!FileOffset (DirectoryRva (6), Directory)) {
      return {};
    }
    for (size_t Entry = Directory; Entry + 28 <= Directory + DirectorySize (6); Entry += 28) {
      const uint32_t Size = Read (Entry + 16, 4), At = Read (Entry + 24, 4);
      if (Read (Entry + 12, 4) == CodeView && Fits (At, Size)) {
        return Bytes (Data.begin () + At, Data.begin () + At + Size);
      }
    }
    return {};
  }
  // The file offset of an RVA, through the section that holds it.
  bool FileOffset (uint32_t Rva, size_t &Offset) const {
    for (const Section &Item : Sections ()) {
      if (Rva >= Item.VirtualAddress && Rva - Item.VirtualAddress < Item.RawSize) {
        Offset = Item.RawOffset + (Rva - Item.VirtualAddress);
        return true;
      }
    }
    return false;
  }

private:
  Bytes Data;
};

// The RVA of a public symbol in lld-link's map: its "Rva+Base" column less
// the preferred load address.
bool SymbolRva (const std::string &MapText, const std::string &Symbol, uint32_t &Rva) {
  std::istringstream Lines (MapText);
  std::string Line;
  unsigned long long Base = 0;
  bool HaveBase = false;
  while (std::getline (Lines, Line)) {
    std::istringstream Words (Line);
    std::vector<std::string> Word{std::istream_iterator<std::string> (Words),
                                  std::istream_iterator<std::string> ()};
    if (Word.size () == 5 && Word[0] == "Preferred" && Word[2] == "address") {
      Base = std::stoull (Word[4], nullptr, 16);
      HaveBase = true;
    } else if (HaveBase && Word.size () >= 3 && Word[1] == Symbol) {
      Rva = static_cast<uint32_t> (std::stoull (Word[2], nullptr, 16) - Base);
      return true;
    }
  }
  return false;
}

class ImageHeader : public testing::TestWithParam<ImageArch> {
protected:
  void SetUp () override {
    Bytes Data = ReadImageFile (GetParam ().Path);
    ASSERT_GT (Data.size (), 0x400u) << GetParam ().Path;
    Image = std::make_unique<PeImage> (std::move (Data));
    ASSERT_TRUE (Image->HasPeSignature ());
  }
  std::unique_ptr<PeImage> Image;
};

TEST_P (ImageHeader, IsABootServiceDriverOfItsArchitecture) {
  const struct {
    const char *Field;
    uint32_t Actual;
    uint32_t Expected;
  } Fields[] = {
      {"optional-header magic", Image->Magic (), GetParam ().Magic},
      {"machine", Image->Machine (), GetParam ().Machine},
      {"subsystem (EFI boot-service driver)", Image->Subsystem (), 11},
  };
  for (const auto &Field : Fields) {
    EXPECT_EQ (Field.Actual, Field.Expected) << Field.Field;
  }
}

// The dispatcher loads the image wherever it finds room: the base relocations
// must be there, and the directory must be a well-formed run of blocks.
TEST_P (ImageHeader, CarriesItsBaseRelocations) {
  bool HasReloc = false;
  for (const auto &Section : Image->Sections ()) {
    HasReloc = HasReloc || Section.Name == ".reloc";
  }
  EXPECT_TRUE (HasReloc);

  ASSERT_GT (Image->RelocSize (), 0u);
  size_t Offset = 0;
  ASSERT_TRUE (Image->FileOffset (Image->RelocRva (), Offset));
  size_t End = Offset + Image->RelocSize ();
  unsigned Blocks = 0;
  unsigned Pointers = 0;
  while (Offset < End) {
    uint32_t BlockSize = Image->Read (Offset + 4, 4);
    ASSERT_GE (BlockSize, 8u) << "block " << Blocks;
    ASSERT_LE (Offset + BlockSize, End) << "block " << Blocks;
    // Each entry is a pointer of the architecture's width, or padding: a
    // loader that meets another type refuses the image or patches it wrong.
    for (size_t Entry = Offset + 8; Entry + 2 <= Offset + BlockSize; Entry += 2) {
      const uint32_t Type = Image->Read (Entry, 2) >> 12;
      EXPECT_TRUE (Type == 0 || Type == GetParam ().PointerRelocation)
          << "block " << Blocks << ": relocation type " << Type;
      Pointers += Type != 0;
    }
    Offset += BlockSize;
    ++Blocks;
  }
  EXPECT_EQ (Offset, End);
  EXPECT_GT (Blocks, 0u);
  EXPECT_GT (Pointers, 0u);
}

// Flash holds the headers as well: the PE header follows the DOS header at
// once, with no DOS program between them, and the optional header ends
// with the last data directory in use. The loader finds the directories by
// NumberOfRvaAndSizes and the section table by SizeOfOptionalHeader, so the
// two must agree.
TEST_P (ImageHeader, HeadersHoldNothingUnused) {
  EXPECT_EQ (Image->Coff (), 0x40u) << "DOS program before the PE header";
  ASSERT_GT (Image->DirectoryCount (), 0u);
  ASSERT_LE (Image->DirectoryCount (), 16u);
  EXPECT_EQ (Image->Directories () + 8 * Image->DirectoryCount (),
             Image->Optional () + Image->OptionalHeaderSize ());
  const unsigned Last = Image->DirectoryCount () - 1;
  EXPECT_NE (Image->DirectoryRva (Last) | Image->DirectorySize (Last), 0u)
      << "empty data directory " << Last << " ends the optional header";
}

// The firmware runs nothing of the image but its entry point, and links it to
// nothing: constructors of global objects (.CRT), thread-local data and
// imported functions would be left undone or unresolved.
TEST_P (ImageHeader, NeedsNothingButItsEntryPoint) {
  for (const auto &Section : Image->Sections ()) {
    EXPECT_NE (Section.Name.substr (0, 4), ".CRT") << "constructors of global objects";
    EXPECT_NE (Section.Name.substr (0, 4), ".tls") << "thread-local data";
    EXPECT_NE (Section.Name.substr (0, 6), ".idata") << "imports";
  }
  const struct {
    const char *Directory;
    unsigned Index;
  } Absent[] = {{"import", 1}, {"thread-local storage", 9}, {"delay import", 13}};
  for (const auto &Entry : Absent) {
    EXPECT_EQ (Image->DirectorySize (Entry.Index), 0u) << Entry.Directory;
  }
}

// A DXE core that protects images maps each section by pages, code
// read-only, data not executable, and leaves an image unprotected (code
// writable, data executable) when its sections are not page-aligned.
TEST_P (ImageHeader, CanBeProtectedByPages) {
  constexpr uint32_t Page = 4096;
  constexpr uint32_t NxCompatible = 0x100;
  constexpr uint32_t Code = 0x20, Execute = 0x20000000, Write = 0x80000000;
  EXPECT_EQ (Image->SectionAlignment (), Page);
  EXPECT_EQ (Image->DllCharacteristics () & NxCompatible, NxCompatible);
  EXPECT_EQ (Image->SizeOfImage () % Page, 0u);

  const auto Sections = Image->Sections ();
  ASSERT_FALSE (Sections.empty ());
  bool HasCode = false, HasData = false;
  uint32_t End = 0;
  for (const auto &Section : Sections) {
    SCOPED_TRACE (Section.Name);
    const bool Executes = (Section.Characteristics & (Execute | Code)) != 0;
    const bool Writes = (Section.Characteristics & Write) != 0;
    EXPECT_EQ (Section.VirtualAddress % Page, 0u);
    // In order and apart, so that no page holds two sections.
    EXPECT_GE (Section.VirtualAddress, End);
    End = Section.VirtualAddress + (Section.VirtualSize + Page - 1) / Page * Page;
    EXPECT_FALSE (Executes && Writes) << "writable and executable";
    HasCode = HasCode || Executes;
    HasData = HasData || Writes;
  }
  EXPECT_TRUE (HasCode);
  EXPECT_TRUE (HasData);
  EXPECT_LE (End, Image->SizeOfImage ());
}

// GenFv rebases the images of a volume placed at a base address by loading
// each one from its file, which it does only for an image whose sections lie
// in the file as in memory.
TEST_P (ImageHeader, CanBeRebasedByGenFv) {
  EXPECT_EQ (Image->FileAlignment (), Image->SectionAlignment ());
  for (const auto &Section : Image->Sections ()) {
    EXPECT_EQ (Section.RawOffset, Section.VirtualAddress) << Section.Name;
  }
}

// The DXE core asks for the preferred address of an image based at 1 MiB
// or above and logs an error when the memory there is not free; below it,
// it takes any free pages at once.
TEST_P (ImageHeader, IsBasedBelowOneMegabyte) {
  EXPECT_LT (Image->ImageBase (), 0x100000u);
}

// The DXE core names each driver it loads after the file its CodeView
// record names, without the record's directory and extension; a debugger
// matches the symbol file by the record's signature. The name carries no
// directory of the machine that built it.
TEST_P (ImageHeader, NamesItsSymbolFileInItsCodeViewRecord) {
  const Bytes Record = Image->CodeViewRecord ();
  ASSERT_GT (Record.size (), 24u) << "no CodeView debug entry";
  EXPECT_EQ (std::string (Record.begin (), Record.begin () + 4), "RSDS");
  const std::string Name (reinterpret_cast<const char *> (&Record[24]));
  EXPECT_EQ (Name, "PmicNvramDxe.debug");
  EXPECT_EQ (Record.size (), 24 + Name.size () + 1);
}

// The symbol file is the image before its DWARF sections were stripped: the
// same sections at the same addresses with the same bytes, and the same
// CodeView record, so a debugger given the firmware's load address finds
// every function where the firmware ran it.
TEST_P (ImageHeader, SymbolFileHoldsTheSameImage) {
  const std::string Path = SiblingPath (GetParam ().Path, ".debug");
  Bytes Data = ReadImageFile (Path);
  ASSERT_GT (Data.size (), 0x400u) << Path;
  const PeImage Symbols (std::move (Data));
  ASSERT_TRUE (Symbols.HasPeSignature ());
  EXPECT_EQ (Symbols.EntryPoint (), Image->EntryPoint ());
  EXPECT_EQ (Symbols.ImageBase (), Image->ImageBase ());
  EXPECT_EQ (Symbols.CodeViewRecord (), Image->CodeViewRecord ());
  const auto Loaded = Image->Sections ();
  const auto All = Symbols.Sections ();
  ASSERT_GE (All.size (), Loaded.size ());
  bool HasDwarf = false;
  for (size_t Index = 0; Index < All.size (); ++Index) {
    if (Index < Loaded.size ()) {
      SCOPED_TRACE (Loaded[Index].Name);
      EXPECT_EQ (All[Index].Name, Loaded[Index].Name);
      EXPECT_EQ (All[Index].VirtualAddress, Loaded[Index].VirtualAddress);
      EXPECT_EQ (All[Index].VirtualSize, Loaded[Index].VirtualSize);
      EXPECT_TRUE (Symbols.Contents (All[Index]) == Image->Contents (Loaded[Index]));
    } else {
      // The rest are the DWARF sections, named through the string table
      // ("/4"); the loader never maps them.
      constexpr uint32_t Discardable = 0x02000000;
      EXPECT_TRUE (All[Index].Characteristics & Discardable) << All[Index].Name;
      HasDwarf = true;
    }
  }
  EXPECT_TRUE (HasDwarf);
}

TEST_P (ImageHeader, EntersAtDriverEntry) {
  const std::string Path = MapPath (GetParam ().Path);
  Bytes Map = ReadImageFile (Path);
  ASSERT_FALSE (Map.empty ()) << Path;
  uint32_t Rva = 0;
  ASSERT_TRUE (SymbolRva (std::string (Map.begin (), Map.end ()), GetParam ().EntrySymbol, Rva));
  EXPECT_NE (Rva, 0u);
  EXPECT_EQ (Image->EntryPoint (), Rva);
}

INSTANTIATE_TEST_SUITE_P (Images, ImageHeader, testing::ValuesIn (ImageArchs),
                          [] (const testing::TestParamInfo<ImageArch> &Info) {
                            return std::string (Info.param.Arch);
                          });

} // namespace
