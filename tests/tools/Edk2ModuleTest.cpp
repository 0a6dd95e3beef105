// The EDK II binary module the build writes (edk2/PmicNvramDxe/), read as an
// EDK II platform build reads it: the INF against the INF format's grammar
// (sections and their architecture modifiers, the [Defines] entries, the
// binary file lines), and its binaries, GUIDs and the FDF statement for the
// blob against the FFS files fvtool writes for the firmware suite.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const fs::path ModuleDir = PMIC_EDK2_MODULE_DIR;
const fs::path FirmwareDir = PMIC_FIRMWARE_DIR;

Bytes ReadBytes (const fs::path &Path) {
  std::ifstream File (Path, std::ios::binary);
  return Bytes (std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ());
}

std::string ReadText (const fs::path &Path) {
  const Bytes Data = ReadBytes (Path);
  return std::string (Data.begin (), Data.end ());
}

std::string Trim (const std::string &Text) {
  const auto First = Text.find_first_not_of (" \t\r");
  if (First == std::string::npos) {
    return "";
  }
  return Text.substr (First, Text.find_last_not_of (" \t\r") - First + 1);
}

std::vector<std::string> Split (const std::string &Text, char Separator) {
  std::vector<std::string> Parts;
  std::string Part;
  std::istringstream In (Text);
  while (std::getline (In, Part, Separator)) {
    Parts.push_back (Trim (Part));
  }
  if (!Text.empty () && Text.back () == Separator) {
    Parts.push_back ("");
  }
  return Parts;
}

// The part of a line before its comment: '#' starts one outside a quoted string.
std::string WithoutComment (const std::string &Line) {
  bool Quoted = false;
  for (std::size_t Index = 0; Index < Line.size (); ++Index) {
    if (Line[Index] == '"') {
      Quoted = !Quoted;
    } else if (Line[Index] == '#' && !Quoted) {
      return Line.substr (0, Index);
    }
  }
  return Line;
}

// ---------------------------------------------------------------------------
// The INF grammar

const std::set<std::string> SectionNames = {
    "Defines",  "Sources", "Binaries",     "Packages",      "LibraryClasses", "Protocols",
    "Ppis",     "Guids",   "Pcd",          "PcdEx",         "FixedPcd",       "FeaturePcd",
    "PatchPcd", "Depex",   "BuildOptions", "UserExtensions"};
const std::set<std::string> Architectures = {"IA32",    "X64",     "EBC",        "ARM",
                                             "AARCH64", "RISCV64", "LOONGARCH64"};
const std::set<std::string> ModuleTypes = {"BASE",
                                           "SEC",
                                           "PEI_CORE",
                                           "PEIM",
                                           "DXE_CORE",
                                           "DXE_DRIVER",
                                           "DXE_RUNTIME_DRIVER",
                                           "DXE_SAL_DRIVER",
                                           "DXE_SMM_DRIVER",
                                           "SMM_CORE",
                                           "MM_STANDALONE",
                                           "MM_CORE_STANDALONE",
                                           "UEFI_DRIVER",
                                           "UEFI_APPLICATION",
                                           "USER_DEFINED",
                                           "HOST_APPLICATION"};
// The file types of a [Binaries] line; the UI and VER types take a string,
// not a file, and are not used here.
const std::set<std::string> BinaryFileTypes = {
    "ACPI", "ASL",      "BIN",    "DISPOSABLE", "DXE_DEPEX", "FREEFORM", "FV",
    "GUID", "LIB",      "PE32",   "PEI_DEPEX",  "PIC",       "RAW",      "SMM_DEPEX",
    "TE",   "UEFI_APP", "UNI_UI", "UNI_VER",    "COMPAT16"};
const std::set<std::string> RequiredDefines = {"INF_VERSION", "BASE_NAME", "FILE_GUID",
                                               "MODULE_TYPE", "VERSION_STRING"};

struct InfLine {
  std::string Text;
  unsigned Number;
};

struct InfSection {
  std::string Name;
  std::string Arch; // empty: all architectures
  std::vector<InfLine> Lines;
};

struct InfFile {
  std::vector<InfSection> Sections;
  std::map<std::string, std::string> Defines;
  // Per architecture, per binary file type, the files the INF names.
  std::map<std::string, std::map<std::string, std::vector<std::string>>> Binaries;
  std::vector<std::string> Errors;
};

// Line 0: the INF as a whole.
void Error (InfFile &Inf, unsigned Line, const std::string &What) {
  Inf.Errors.push_back ((Line == 0 ? "" : "line " + std::to_string (Line) + ": ") + What);
}

// A section header: one or more items "Name[.Arch[.ModuleType]]" separated
// by commas, all of the same section name; [Defines] takes no modifier.
void ReadSectionHeader (InfFile &Inf, const std::string &Text, unsigned Number,
                        std::set<std::pair<std::string, std::string>> &Seen) {
  if (Text.back () != ']') {
    Error (Inf, Number, "a section header without its ']'");
    return;
  }
  const std::vector<std::string> Items = Split (Text.substr (1, Text.size () - 2), ',');
  std::string Name;
  for (const std::string &Item : Items) {
    const std::vector<std::string> Parts = Split (Item, '.');
    if (Parts.empty () || Parts.size () > 3 || SectionNames.count (Parts[0]) == 0) {
      Error (Inf, Number, "no INF section is called [" + Item + "]");
      continue;
    }
    if (!Name.empty () && Parts[0] != Name) {
      Error (Inf, Number, "one header names two kinds of section");
    }
    Name = Parts[0];
    if (Name == "UserExtensions") {
      // [UserExtensions.UserId."IdString"]: names, not an architecture.
      Inf.Sections.push_back ({Name, "", {}});
      continue;
    }
    // No modifier and "common" both mean every architecture.
    std::string Arch = Parts.size () > 1 ? Parts[1] : "";
    if (Arch == "common" || Arch == "COMMON") {
      Arch = "";
    }
    if (Name == "Defines" && Parts.size () > 1) {
      Error (Inf, Number, "[Defines] takes no modifier");
    }
    if (!Arch.empty () && Architectures.count (Arch) == 0) {
      Error (Inf, Number, "no architecture is called " + Arch);
    }
    if (Parts.size () == 3 && ModuleTypes.count (Parts[2]) == 0) {
      Error (Inf, Number, "no module type is called " + Parts[2]);
    }
    if (!Seen.insert ({Name, Arch}).second) {
      Error (Inf, Number, "[" + Item + "] a second time");
    }
    Inf.Sections.push_back ({Name, Arch, {}});
  }
}

// "NAME = Value", INF_VERSION first, each name once, the required ones there
// and each value in its form.
void ReadDefines (InfFile &Inf, const InfSection &Section) {
  static const std::regex Entry (R"(([A-Z][A-Z0-9_]*)\s*=\s*(\S.*))");
  for (const InfLine &Line : Section.Lines) {
    std::smatch Match;
    if (!std::regex_match (Line.Text, Match, Entry)) {
      Error (Inf, Line.Number, "not a NAME = value entry: " + Line.Text);
      continue;
    }
    if (Inf.Defines.empty () && Match[1] != "INF_VERSION") {
      Error (Inf, Line.Number, "INF_VERSION must be the first entry of [Defines]");
    }
    if (!Inf.Defines.emplace (Match[1], Trim (Match[2])).second) {
      Error (Inf, Line.Number, std::string (Match[1]) + " a second time");
    }
  }
  for (const std::string &Name : RequiredDefines) {
    if (Inf.Defines.count (Name) == 0) {
      Error (Inf, 0, "[Defines] has no " + Name);
    }
  }
  const struct {
    const char *Name;
    std::regex Form;
  } Forms[] = {
      // 0x0001mmmm or 1.mm: the major version is 1.
      {"INF_VERSION", std::regex (R"(0x0001[0-9A-Fa-f]{4}|1\.[0-9]+)")},
      {"BASE_NAME", std::regex (R"([A-Za-z_][A-Za-z0-9_]*)")},
      {"FILE_GUID", std::regex (R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-)"
                                R"([0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})")},
      {"VERSION_STRING", std::regex (R"([0-9]+(\.[0-9]+)*)")},
  };
  for (const auto &Form : Forms) {
    const auto Found = Inf.Defines.find (Form.Name);
    if (Found != Inf.Defines.end () && !std::regex_match (Found->second, Form.Form)) {
      Error (Inf, 0, std::string (Form.Name) + " = " + Found->second + " is not in its form");
    }
  }
  const auto Type = Inf.Defines.find ("MODULE_TYPE");
  if (Type != Inf.Defines.end () && ModuleTypes.count (Type->second) == 0) {
    Error (Inf, 0, "no module type is called " + Type->second);
  }
}

// "Type|File[|Target[|FeatureFlag]]", the file relative to the INF's
// directory, below it and there.
void ReadBinaries (InfFile &Inf, const InfSection &Section, const fs::path &Directory) {
  static const std::regex Target (R"(\*|[A-Z][A-Z0-9_]*)");
  for (const InfLine &Line : Section.Lines) {
    const std::vector<std::string> Fields = Split (Line.Text, '|');
    if (Fields.size () < 2 || Fields.size () > 4) {
      Error (Inf, Line.Number, "not a Type|File[|Target[|FeatureFlag]] line: " + Line.Text);
      continue;
    }
    if (BinaryFileTypes.count (Fields[0]) == 0) {
      Error (Inf, Line.Number, "no binary file type is called " + Fields[0]);
    }
    const std::string &File = Fields[1];
    const fs::path Path (File);
    bool Climbs = false;
    for (const fs::path &Part : Path) {
      Climbs = Climbs || Part == "..";
    }
    if (File.empty () || File.find ('\\') != std::string::npos || Path.is_absolute () || Climbs) {
      Error (Inf, Line.Number, "a binary file must be named '/'-separated below the INF: " + File);
    } else if (!fs::is_regular_file (Directory / Path)) {
      Error (Inf, Line.Number, "no file " + File + " next to the INF");
    }
    if (Fields.size () > 2 && !std::regex_match (Fields[2], Target)) {
      Error (Inf, Line.Number, "not a build target: " + Fields[2]);
    }
    Inf.Binaries[Section.Arch][Fields[0]].push_back (File);
  }
}

// A binary DXE driver: no sources to build; for each architecture it holds
// one PE32 image and one DXE_DEPEX expression, under the extensions the
// platform's binary rule selects them by.
void CheckBinaryDxeDriver (InfFile &Inf) {
  if (Inf.Defines["MODULE_TYPE"] != "DXE_DRIVER") {
    Error (Inf, 0, "MODULE_TYPE is not DXE_DRIVER");
  }
  for (const InfSection &Section : Inf.Sections) {
    if (Section.Name == "Sources" || Section.Name == "Depex") {
      Error (Inf, 0, "a binary module with [" + Section.Name + "]");
    }
  }
  if (Inf.Binaries.empty ()) {
    Error (Inf, 0, "no [Binaries]");
  }
  // An architecture takes the files of its own sections and those for all.
  auto FilesOf = [&Inf] (const std::string &Arch, const std::string &Type) {
    std::vector<std::string> Files;
    for (const std::string &Key : {Arch, std::string ()}) {
      const auto Types = Inf.Binaries.find (Key);
      if (Types != Inf.Binaries.end () && Types->second.count (Type) != 0) {
        const auto &More = Types->second.at (Type);
        Files.insert (Files.end (), More.begin (), More.end ());
      }
      if (Key.empty ()) {
        break;
      }
    }
    return Files;
  };
  std::set<std::string> Held;
  for (const auto &Entry : Inf.Binaries) {
    if (!Entry.first.empty ()) {
      Held.insert (Entry.first);
    }
  }
  if (Held.empty ()) {
    Held.insert ("");
  }
  const struct {
    const char *Type;
    const char *Extension;
  } Needed[] = {{"PE32", ".efi"}, {"DXE_DEPEX", ".depex"}};
  for (const std::string &Arch : Held) {
    for (const auto &Need : Needed) {
      const std::vector<std::string> Files = FilesOf (Arch, Need.Type);
      if (Files.size () != 1 || fs::path (Files[0]).extension () != Need.Extension) {
        Error (Inf, 0,
               (Arch.empty () ? "common" : Arch) + ": " + std::to_string (Files.size ()) + " " +
                   Need.Type + " files, not one named *" + Need.Extension);
      }
    }
  }
}

InfFile ReadInf (const std::string &Text, const fs::path &Directory) {
  InfFile Inf;
  std::set<std::pair<std::string, std::string>> Seen;
  std::istringstream In (Text);
  std::string Raw;
  // The sections the current header opened.
  std::size_t Open = 0;
  for (unsigned Number = 1; std::getline (In, Raw); ++Number) {
    const std::string Line = Trim (WithoutComment (Raw));
    if (Line.empty ()) {
      continue;
    }
    if (Line.front () == '[') {
      Open = Inf.Sections.size ();
      ReadSectionHeader (Inf, Line, Number, Seen);
      if (Open == 0 && (Inf.Sections.empty () || Inf.Sections[0].Name != "Defines")) {
        Error (Inf, Number, "the first section must be [Defines]");
      }
      continue;
    }
    if (Inf.Sections.empty ()) {
      Error (Inf, Number, "outside any section: " + Line);
      continue;
    }
    for (std::size_t Index = Open; Index < Inf.Sections.size (); ++Index) {
      Inf.Sections[Index].Lines.push_back ({Line, Number});
    }
  }
  for (const InfSection &Section : Inf.Sections) {
    if (Section.Name == "Defines") {
      ReadDefines (Inf, Section);
    } else if (Section.Name == "Binaries") {
      ReadBinaries (Inf, Section, Directory);
    } else if (Section.Name == "Packages") {
      for (const InfLine &Line : Section.Lines) {
        if (fs::path (Line.Text).extension () != ".dec") {
          Error (Inf, Line.Number, "not a package's DEC file: " + Line.Text);
        }
      }
    }
  }
  if (Inf.Sections.empty ()) {
    Error (Inf, 0, "no sections");
  } else {
    CheckBinaryDxeDriver (Inf);
  }
  return Inf;
}

std::string Joined (const std::vector<std::string> &Lines) {
  std::string Text;
  for (const std::string &Line : Lines) {
    Text += Line + "\n";
  }
  return Text;
}

// ---------------------------------------------------------------------------
// What fvtool writes

struct Section {
  std::uint8_t Type;
  Bytes Content;
};

struct FfsFile {
  Bytes Name; // 16 bytes as stored
  std::uint8_t Type = 0;
  std::vector<Section> Sections;
};

FfsFile ReadFfs (const fs::path &Path) {
  const Bytes Data = ReadBytes (Path);
  FfsFile File;
  if (Data.size () < 24) {
    ADD_FAILURE () << Path << " is no FFS file";
    return File;
  }
  File.Name.assign (Data.begin (), Data.begin () + 16);
  File.Type = Data[18];
  const std::size_t Size = Data[20] | Data[21] << 8 | Data[22] << 16;
  EXPECT_EQ (Size, Data.size ()) << Path;
  for (std::size_t At = 24; At + 4 <= std::min (Size, Data.size ());) {
    const std::size_t SectionSize = Data[At] | Data[At + 1] << 8 | Data[At + 2] << 16;
    if (SectionSize < 4 || At + SectionSize > Data.size ()) {
      ADD_FAILURE () << Path << ": a section of " << SectionSize << " bytes at " << At;
      break;
    }
    File.Sections.push_back (
        {Data[At + 3], Bytes (Data.begin () + static_cast<long> (At) + 4,
                              Data.begin () + static_cast<long> (At + SectionSize))});
    At = (At + SectionSize + 3) / 4 * 4;
  }
  return File;
}

const Bytes *SectionOf (const FfsFile &File, std::uint8_t Type) {
  for (const Section &Item : File.Sections) {
    if (Item.Type == Type) {
      return &Item.Content;
    }
  }
  return nullptr;
}

// A GUID in registry format as the 16 bytes the firmware stores: the first
// three fields little-endian, the last eight bytes in order.
Bytes GuidBytes (const std::string &Text) {
  const std::vector<std::string> Fields = Split (Text, '-');
  const std::size_t Widths[] = {8, 4, 4, 4, 12};
  if (Fields.size () != 5) {
    return {};
  }
  Bytes Out;
  for (std::size_t Field = 0; Field < 5; ++Field) {
    if (Fields[Field].size () != Widths[Field]) {
      return {};
    }
    Bytes Part;
    for (std::size_t At = 0; At < Widths[Field]; At += 2) {
      Part.push_back (
          static_cast<std::uint8_t> (std::stoul (Fields[Field].substr (At, 2), nullptr, 16)));
    }
    if (Field < 3) {
      Out.insert (Out.end (), Part.rbegin (), Part.rend ());
    } else {
      Out.insert (Out.end (), Part.begin (), Part.end ());
    }
  }
  return Out;
}

constexpr std::uint8_t FileTypeFreeform = 0x02;
constexpr std::uint8_t FileTypeDriver = 0x07;
constexpr std::uint8_t SectionPe32 = 0x10;
constexpr std::uint8_t SectionDxeDepex = 0x13;
constexpr std::uint8_t SectionRaw = 0x19;

const struct {
  const char *Arch;
  const char *FirmwareDir; // where fvtool wrote that architecture's files
  std::uint16_t Machine;
} Archs[] = {{"IA32", "ia32", 0x014C}, {"X64", "x64", 0x8664}};

std::string InfText () {
  return ReadText (ModuleDir / "PmicNvramDxe.inf");
}

// ---------------------------------------------------------------------------

TEST (Edk2ModuleInf, ReadsAsAnEdkIIBuildReadsIt) {
  const std::string Text = InfText ();
  ASSERT_FALSE (Text.empty ()) << ModuleDir;
  InfFile Inf = ReadInf (Text, ModuleDir);
  EXPECT_TRUE (Inf.Errors.empty ()) << Joined (Inf.Errors);
  EXPECT_EQ (Inf.Defines["BASE_NAME"], "PmicNvramDxe");
  EXPECT_EQ (Inf.Defines["MODULE_TYPE"], "DXE_DRIVER");
  std::set<std::string> Held;
  for (const auto &Entry : Inf.Binaries) {
    Held.insert (Entry.first);
  }
  EXPECT_EQ (Held, (std::set<std::string>{"IA32", "X64"}));
}

// The checker itself: each change to the module's INF is one an EDK II
// build would stop at or read otherwise, and the checker must say so.
TEST (Edk2ModuleInf, CheckerRefusesWhatAnEdkIIBuildWouldNot) {
  const std::string Good = InfText ();
  ASSERT_TRUE (ReadInf (Good, ModuleDir).Errors.empty ());
  const struct {
    const char *Fault;
    const char *From;
    const char *To;
  } Cases[] = {
      {"misspelt section", "[Binaries.IA32]", "[Binary.IA32]"},
      {"unknown architecture", "[Binaries.X64]", "[Binaries.X86_64]"},
      {"the same section twice", "[Binaries.X64]", "[Binaries.IA32]"},
      {"common twice", "[Binaries.X64]", "[Binaries.common]\n\n[Binaries]"},
      {"modifier on [Defines]", "[Defines]", "[Defines.IA32]"},
      {"INF_VERSION not first", "  INF_VERSION                    = 0x00010005\n", ""},
      {"INF_VERSION of another major", "0x00010005", "0x00020005"},
      {"INF_VERSION not hexadecimal", "0x00010005", "0x0001000G"},
      {"FILE_GUID short", "FILE_GUID                      = 3EAB3918-683E",
       "FILE_GUID                      = 3EAB3918-683"},
      {"FILE_GUID with braces", "= 3EAB3918-683E-47EB-86B9-580D7C75BF02",
       "= {3EAB3918-683E-47EB-86B9-580D7C75BF02}"},
      {"unknown module type", "= DXE_DRIVER", "= DXE_DRIVERS"},
      {"module type not a DXE driver", "= DXE_DRIVER", "= UEFI_DRIVER"},
      {"BASE_NAME with a space", "= PmicNvramDxe\n", "= Pmic NvramDxe\n"},
      {"defined twice", "  VERSION_STRING", "  BASE_NAME = Again\n  VERSION_STRING"},
      {"an entry that is no assignment", "  VERSION_STRING                 = 1.0",
       "  VERSION_STRING 1.0"},
      {"unknown binary file type", "  PE32|X64", "  PE|X64"},
      {"binary line without a file", "  PE32|X64/PmicNvramDxe.efi", "  PE32"},
      {"binary file missing", "X64/PmicNvramDxe.efi", "X64/Missing.efi"},
      {"binary file above the INF", "X64/PmicNvramDxe.efi", "../x64/PmicNvramDxe.efi"},
      {"binary file with backslashes", "X64/PmicNvramDxe.efi", "X64\\PmicNvramDxe.efi"},
      {"bad build target", "X64/PmicNvramDxe.efi", "X64/PmicNvramDxe.efi|debug build"},
      {"no depex for an architecture", "  DXE_DEPEX|PmicNvramDxe.depex\n  DISPOSABLE|IA32/",
       "  DISPOSABLE|IA32/"},
      {"symbol file missing", "IA32/PmicNvramDxe.debug", "IA32/Missing.debug"},
      {"two images for an architecture", "  PE32|X64/PmicNvramDxe.efi",
       "  PE32|X64/PmicNvramDxe.efi\n  PE32|IA32/PmicNvramDxe.efi"},
      {"sources in a binary module", "[Binaries.IA32]", "[Sources]\n  Entry.c\n\n[Binaries.IA32]"},
      {"an entry before any section", "[Defines]", "BASE_NAME = Early\n[Defines]"},
      {"a section before [Defines]", "[Defines]", "[Guids]\n\n[Defines]"},
      {"package that is no DEC", "[Binaries.IA32]",
       "[Packages]\n  MdePkg/MdePkg.inf\n\n[Binaries.IA32]"},
  };
  for (const auto &Case : Cases) {
    std::string Bad = Good;
    const std::size_t At = Bad.find (Case.From);
    ASSERT_NE (At, std::string::npos) << Case.Fault;
    Bad.replace (At, std::strlen (Case.From), Case.To);
    EXPECT_FALSE (ReadInf (Bad, ModuleDir).Errors.empty ()) << Case.Fault;
  }
}

// The INF's FILE_GUID, images and dependency are those of the DRIVER file
// fvtool writes for each architecture, so that an EDK II build and our own
// volume put the same file into the firmware.
TEST (Edk2Module, BinariesAreThoseOfTheDriverFileFvtoolWrites) {
  InfFile Inf = ReadInf (InfText (), ModuleDir);
  ASSERT_TRUE (Inf.Errors.empty ()) << Joined (Inf.Errors);
  for (const auto &Arch : Archs) {
    SCOPED_TRACE (Arch.Arch);
    const FfsFile Driver = ReadFfs (FirmwareDir / Arch.FirmwareDir / "PmicNvramDxe.ffs");
    EXPECT_EQ (GuidBytes (Inf.Defines["FILE_GUID"]), Driver.Name);
    EXPECT_EQ (Driver.Type, FileTypeDriver);
    auto &Files = Inf.Binaries[Arch.Arch];
    ASSERT_EQ (Files["PE32"].size (), 1u);
    ASSERT_EQ (Files["DXE_DEPEX"].size (), 1u);
    // The symbol file, which goes into no firmware file.
    EXPECT_EQ (Files["DISPOSABLE"],
               std::vector<std::string>{std::string (Arch.Arch) + "/PmicNvramDxe.debug"});
    const Bytes Image = ReadBytes (ModuleDir / Files["PE32"][0]);
    const Bytes Depex = ReadBytes (ModuleDir / Files["DXE_DEPEX"][0]);
    ASSERT_GT (Image.size (), 0x40u);
    const std::uint32_t Pe = Image[0x3C] | Image[0x3D] << 8;
    ASSERT_LT (Pe + 6, Image.size ());
    EXPECT_EQ (Image[Pe + 4] | Image[Pe + 5] << 8, Arch.Machine);
    ASSERT_NE (SectionOf (Driver, SectionPe32), nullptr);
    ASSERT_NE (SectionOf (Driver, SectionDxeDepex), nullptr);
    EXPECT_TRUE (*SectionOf (Driver, SectionPe32) == Image);
    EXPECT_EQ (*SectionOf (Driver, SectionDxeDepex), Depex);
  }
}

// The FDF statement for the blob, "FILE FREEFORM = <guid> { SECTION RAW =
// <file> }", names the file and the bytes of fvtool's blob file.
TEST (Edk2Module, BlobStatementIsTheFreeformFileFvtoolWrites) {
  std::string Tokens;
  std::istringstream In (ReadText (ModuleDir / "NvramBlob.fdf.inc"));
  for (std::string Line; std::getline (In, Line);) {
    Tokens += " " + WithoutComment (Line);
  }
  static const std::regex Statement (
      R"(\s*FILE\s+FREEFORM\s*=\s*([0-9A-Fa-f-]+)\s*\{\s*SECTION\s+RAW\s*=\s*(\S+)\s*\}\s*)");
  std::smatch Match;
  ASSERT_TRUE (std::regex_match (Tokens, Match, Statement)) << Tokens;
  // The FDF names files from the top of the workspace, where the module's
  // directory is copied.
  const std::string Prefix = "PmicNvramDxe/";
  const std::string RawFile = Match[2];
  ASSERT_EQ (RawFile.rfind (Prefix, 0), 0u) << RawFile;
  const Bytes Blob = ReadBytes (ModuleDir / RawFile.substr (Prefix.size ()));
  EXPECT_FALSE (Blob.empty ());
  for (const auto &Arch : Archs) {
    SCOPED_TRACE (Arch.Arch);
    const FfsFile File = ReadFfs (FirmwareDir / Arch.FirmwareDir / "NvramBlob.ffs");
    EXPECT_EQ (GuidBytes (Match[1]), File.Name);
    EXPECT_EQ (File.Type, FileTypeFreeform);
    ASSERT_EQ (File.Sections.size (), 1u);
    EXPECT_EQ (File.Sections[0].Type, SectionRaw);
    EXPECT_EQ (File.Sections[0].Content, Blob);
  }
}

// The FDF lines, for a platform of one architecture and for one built for
// IA32 and X64 together (USE after RuleOverride: the other order is
// refused), are in the README and name the module's files where the
// integrator puts the directory. The blob's statement names no include
// directive at all, not even in a comment: EDK II's FDF parser acts on one
// in an included file before it strips the file's comments, so a usage line
// there makes the file include itself.
TEST (Edk2Module, ReadmeShowsTheFdfLinesAndTheBlobStatementIncludesNothing) {
  const std::string Include = "!include PmicNvramDxe/NvramBlob.fdf.inc";
  const std::string Readme = ReadText (ModuleDir / "README.md");
  ASSERT_FALSE (Readme.empty ());
  for (const char *InfLine :
       {"INF RuleOverride = BINARY PmicNvramDxe/PmicNvramDxe.inf",
        "INF RuleOverride = BINARY USE = X64 PmicNvramDxe/PmicNvramDxe.inf"}) {
    EXPECT_NE (Readme.find ("\n" + std::string (InfLine) + "\n" + Include + "\n"),
               std::string::npos)
        << InfLine;
  }
  std::string Blob = ReadText (ModuleDir / "NvramBlob.fdf.inc");
  ASSERT_FALSE (Blob.empty ());
  for (char &Character : Blob) {
    Character = static_cast<char> (std::tolower (static_cast<unsigned char> (Character)));
  }
  EXPECT_EQ (Blob.find ("!include"), std::string::npos) << Blob;
  EXPECT_TRUE (fs::is_regular_file (ModuleDir / "PmicNvramDxe.inf"));
}

} // namespace
