// The user's pages read against the code: what the platform must provide
// and when "nvram" is written (docs/platform.md), the five variants and
// calling the PMIC layer (README.md): the GUIDs they name, the record's
// bytes and lengths, each row of the variable's table as the driver acts it
// out, each variant's own slots as its table holds them, and the layer's
// example as it compiles and runs.
#include "driver/DriverFile.h"
#include "pmic/PmicTables.h"
#include "soc/StartupContext.h"
#include "tools/fvtool/Edk2Module.h"
#include "tools/pmicsim/Slots.h"
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2cDevice.h"
#include "SlotContents.h"

#include <cstddef>
#include <optional>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

namespace {

// The "## Heading" section of a page of the source tree, to the next "## ".
std::string PageSection (const std::string &Page, const std::string &Heading) {
  std::ifstream File (std::string (PMIC_SOURCE_DIR) + "/" + Page);
  const std::string Text{std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ()};
  const std::size_t Start = Text.find ("\n## " + Heading + "\n");
  if (Start == std::string::npos) {
    return "";
  }
  return Text.substr (Start, Text.find ("\n## ", Start + 1) - Start);
}

// The page writes "| 2 |" as a cell of its own.
std::string Cell (std::size_t Value) {
  return "| " + std::to_string (Value) + " |";
}

TEST (ReadmePlatform, NamesTheGuidsAndBytesTheDriverUses) {
  // The phrases are looked for across the page's line breaks.
  const std::string Section =
      std::regex_replace (PageSection ("docs/platform.md", "What the platform must provide"),
                          std::regex (R"(\s+)"), " ");
  ASSERT_FALSE (Section.empty ());
  const struct {
    const char *Name;
    const EFI_GUID &Guid;
  } Guids[] = {
      {"platform-information HOB", PlatformInfoHobGuid},
      {"device-area protocol", DeviceAreaProtocolGuid},
      {"platform-option protocol", PlatformOptionProtocolGuid},
      {"blob's file", NvramFileGuid},
      {"variable's vendor", NvramVariableGuid},
      {"variable architectural protocol", EFI_VARIABLE_ARCH_PROTOCOL_GUID},
      {"variable-write architectural protocol", EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID},
  };
  for (const auto &Guid : Guids) {
    EXPECT_NE (Section.find ("{" + Edk2Module::GuidText (Guid.Guid) + "}"), std::string::npos)
        << Guid.Name;
  }
  const std::string Phrases[] = {
      Cell (offsetof (PlatformInfo, BoardCode)),
      Cell (offsetof (PlatformInfo, PmicVariant)),
      std::to_string (sizeof (EFI_HOB_GUID_TYPE)) + " bytes into the HOB",
      std::to_string (sizeof (PlatformInfo)) + " bytes (through byte " +
          std::to_string (offsetof (PlatformInfo, PmicVariant)) + ")",
      "a HOB of " + std::to_string (sizeof (EFI_HOB_GUID_TYPE) + sizeof (PlatformInfo)) + " bytes",
      "the byte at interface offset " +
          std::to_string (offsetof (PLATFORM_OPTION_PROTOCOL, OptionFlag)),
  };
  for (const std::string &Phrase : Phrases) {
    EXPECT_NE (Section.find (Phrase), std::string::npos) << Phrase;
  }
}

// A row's last cell: "N: `First`, `A` to `C`, ...", a range in slot order.
std::set<std::string> ListedSlots (const std::string &Cell, unsigned &Count) {
  std::set<std::string> Names;
  // The conversion stops at the colon, so "12: ..." yields 12. A cell that does not begin with a
  // number makes stoul throw.
  Count = static_cast<unsigned> (std::stoul (Cell));
  // A range is consumed as one match, with its first name in group 1 and its last in group 3. For
  // a single name group 3 is empty, and the name is treated as a range of one.
  static const std::regex Item (R"(`(\w+)`( to `(\w+)`)?)");
  for (std::sregex_iterator At (Cell.begin (), Cell.end (), Item), End; At != End; ++At) {
    const std::string First = (*At)[1], Last = (*At)[3];
    const SlotInfo *From = FindSlot (First);
    const SlotInfo *To = Last.empty () ? From : FindSlot (Last);
    // An unknown name is reported and skipped, so the remaining names of the row are still
    // checked.
    if (From == nullptr || To == nullptr) {
      ADD_FAILURE () << "no slot " << (From == nullptr ? First : Last);
      continue;
    }
    for (const SlotInfo &Slot : AllSlots ()) {
      // Both ends are included: a range from index 4 to index 7 adds four names. A range written
      // backwards adds none and shows up as a mismatch in the caller.
      if (Slot.Index >= From->Index && Slot.Index <= To->Index) {
        Names.insert (Slot.Name);
      }
    }
  }
  return Names;
}

TEST (ReadmePlatform, VariantsTableListsEachTablesOwnSlots) {
  const std::string Section = PageSection ("README.md", "The five PMIC variants");
  ASSERT_FALSE (Section.empty ());
  const PmicOpsTable *Tables[] = {&Variant0OpsTable, &Variant1OpsTable, &Variant2OpsTable,
                                  &Variant3OpsTable, &Variant4OpsTable};
  std::istringstream Lines (Section);
  unsigned Rows = 0;
  for (std::string Line; std::getline (Lines, Line);) {
    static const std::regex Row (R"(\| ([0-9]) \|.*\| ([^|]*) \|)");
    std::smatch Match;
    if (!std::regex_match (Line, Match, Row)) {
      continue;
    }
    const unsigned Variant = static_cast<unsigned> (std::stoul (Match[1]));
    ASSERT_LT (Variant, 5u);
    SCOPED_TRACE (testing::Message () << "variant " << Variant);
    ++Rows;
    unsigned Count = 0;
    const std::set<std::string> Listed = ListedSlots (Match[2], Count);
    // The slot list's own slots of the variant, and its table's.
    std::set<std::string> Own, InTable;
    for (const SlotRow &Row : SlotRows) {
      if (Row.Holds[Variant] == Slot::Own) {
        Own.insert (Row.Name);
      }
    }
    for (const SlotInfo &Slot : AllSlots ()) {
      const auto Entry = reinterpret_cast<uintptr_t> (SlotPointer (*Tables[Variant], Slot));
      if (Entry != 0 && !IsStub (Entry)) {
        InTable.insert (Slot.Name);
      }
    }
    EXPECT_EQ (Listed, Own);
    EXPECT_EQ (Listed, InTable);
    EXPECT_EQ (Count, Own.size ());
  }
  EXPECT_EQ (Rows, 5u);
}

// Each row of the variable's table, acted out at a start of the driver on the
// simulated firmware: the variable before, what the driver returns, the
// variable after and whether it was written.
TEST (ReadmePlatform, NvramTableRowsAreWhatTheDriverDoes) {
  const std::string Section = PageSection ("docs/platform.md", "When the driver writes \"nvram\"");
  ASSERT_FALSE (Section.empty ());
  using Bytes = std::vector<uint8_t>;
  const Bytes Blob = {0x4E, 0x56, 0x52, 0x4D, 0x01, 0x02, 0x03, 0x04};
  const Bytes Changed = {0x4E, 0x56, 0x52, 0x4D, 0x01, 0x02, 0x03, 0x05};
  const Bytes Shorter = {0x4E, 0x56, 0x52, 0x4D};
  constexpr UINT32 Attributes = 7;
  const struct {
    const char *Row;
    std::optional<Bytes> Before;
    bool Volume;
    EFI_STATUS Status;
    std::optional<Bytes> After;
    unsigned Writes;
  } Rows[] = {
      {"| missing | created: the blob's bytes, attributes 7", std::nullopt, true, EFI_SUCCESS, Blob,
       1},
      {"| of the blob's size, other bytes | rewritten with the blob |", Changed, true, EFI_SUCCESS,
       Blob, 1},
      {"| the blob's bytes | not written |", Blob, true, EFI_SUCCESS, Blob, 0},
      {"| of another size | left as it is |", Shorter, true, EFI_SUCCESS, Shorter, 0},
      {"| any, but no volume holds the file | left as it is; the driver returns `EFI_NOT_FOUND` |",
       Changed, false, EFI_NOT_FOUND, Changed, 0},
  };
  for (const auto &Row : Rows) {
    SCOPED_TRACE (Row.Row);
    EXPECT_NE (Section.find (Row.Row), std::string::npos);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    constexpr EFI_GUID OtherFile = {
        0x0BADF11E, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}};
    Firmware.AddVolume ().AddFile (Row.Volume ? NvramFileGuid : OtherFile, Blob);
    if (Row.Before) {
      Firmware.PutVariable (u"nvram", NvramVariableGuid, Attributes, *Row.Before);
    }
    EXPECT_EQ (Firmware.Boot (), Row.Status);
    const SimVariable *After = Firmware.FindVariable (u"nvram", NvramVariableGuid);
    ASSERT_EQ (After != nullptr, Row.After.has_value ());
    if (After != nullptr) {
      EXPECT_EQ (After->Data, *Row.After);
      EXPECT_EQ (After->Attributes, Attributes);
    }
    EXPECT_EQ (Firmware.SetVariableCalls (), Row.Writes);
  }
}

std::string ReadFile (const std::string &Path) {
  std::ifstream File (Path);
  return {std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ()};
}

} // namespace

// The README's example, compiled from tests/PmicLayerExample.cpp.
EFI_STATUS TurnOutputsOn (VOID);

namespace {

TEST (ReadmePlatform, PmicLayerExampleRunsOnTheBoard) {
  const std::string Section =
      PageSection ("README.md", "Calling the PMIC layer from the same image");
  const std::string Example =
      ReadFile (std::string (PMIC_SOURCE_DIR) + "/tests/PmicLayerExample.cpp");
  ASSERT_FALSE (Example.empty ());
  EXPECT_NE (Section.find ("```cpp\n" + Example + "```\n"), std::string::npos)
      << "the README's example is not tests/PmicLayerExample.cpp";

  {
    SimBoard Fitted;
    Fitted.Firmware ().AddPlatformInfo (0);
    Fitted.Device (6, 0x6E).Set (0x61, 0x40);
    Fitted.Firmware ().Boot ();
    Fitted.Trace ().Clear ();
    EXPECT_EQ (TurnOutputsOn (), EFI_SUCCESS);
    EXPECT_EQ (Fitted.Device (6, 0x6E).Get (0x61), 0x43);
    EXPECT_EQ (Fitted.Trace ().I2cLines (),
               (std::vector<std::string>{"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43"}));
  }
  SimBoard Unknown;
  Unknown.Firmware ().Boot ();
  Unknown.Trace ().Clear ();
  EXPECT_EQ (TurnOutputsOn (), EFI_UNSUPPORTED);
  EXPECT_TRUE (Unknown.Trace ().I2cLines ().empty ());
}

} // namespace
