// The README's account of what the platform must provide and of the five
// variants, read against the code: the GUIDs it names, the record's bytes
// and lengths, and each variant's own slots as its table holds them.
#include "driver/DriverFile.h"
#include "pmic/PmicTables.h"
#include "soc/StartupContext.h"
#include "tools/fvtool/Edk2Module.h"
#include "tools/pmicsim/Slots.h"
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "SlotContents.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <gtest/gtest.h>

namespace {

// Returns the section from the line break before its heading up to the next second-level heading.
// An unreadable file or an absent heading gives an empty string, which callers must reject before
// searching it.
std::string ReadmeSection (const std::string &Heading) {
  std::ifstream File (std::string (PMIC_SOURCE_DIR) + "/README.md");
  const std::string Text{std::istreambuf_iterator<char> (File), std::istreambuf_iterator<char> ()};
  // The line breaks on both sides make the heading match as a whole line, so a longer heading that
  // begins with the same words is not taken.
  const std::size_t Start = Text.find ("\n## " + Heading + "\n");
  if (Start == std::string::npos) {
    return "";
  }
  // The search starts one past Start so that it does not find this section's own heading. For the
  // last section find returns npos, and substr cuts the oversized length at the end of the text.
  return Text.substr (Start, Text.find ("\n## ", Start + 1) - Start);
}

// The README writes "| 2 |" as a cell of its own.
std::string Cell (std::size_t Value) {
  return "| " + std::to_string (Value) + " |";
}

TEST (ReadmePlatform, NamesTheGuidsAndBytesTheDriverUses) {
  // The phrases are looked for across the README's line breaks.
  const std::string Section = std::regex_replace (ReadmeSection ("What the platform must provide"),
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
  // The numbers come from sizeof and offsetof, so a layout change fails here until the README
  // follows. EFI_HOB_GUID_TYPE, for example, is an 8-byte header and a 16-byte GUID, giving "24
  // bytes into the HOB".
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
  const std::string Section = ReadmeSection ("The five PMIC variants");
  ASSERT_FALSE (Section.empty ());
  const PmicOpsTable *Tables[] = {&Variant0OpsTable, &Variant1OpsTable, &Variant2OpsTable,
                                  &Variant3OpsTable, &Variant4OpsTable};
  std::istringstream Lines (Section);
  unsigned Rows = 0;
  for (std::string Line; std::getline (Lines, Line);) {
    // The whole line must match, with one digit in the first cell, so the table's header and
    // separator lines and ordinary prose are passed over. The second group is the last cell.
    static const std::regex Row (R"(\| ([0-9]) \|.*\| ([^|]*) \|)");
    std::smatch Match;
    if (!std::regex_match (Line, Match, Row)) {
      continue;
    }
    const unsigned Variant = static_cast<unsigned> (std::stoul (Match[1]));
    // The pattern admits digits up to 9, while Tables has five entries, so this must come before
    // the subscript.
    ASSERT_LT (Variant, 5u);
    SCOPED_TRACE (testing::Message () << "variant " << Variant);
    ++Rows;
    unsigned Count = 0;
    const std::set<std::string> Listed = ListedSlots (Match[2], Count);
    std::set<std::string> Own;
    for (const SlotInfo &Slot : AllSlots ()) {
      const auto Entry = reinterpret_cast<uintptr_t> (SlotPointer (*Tables[Variant], Slot));
      // An own slot is one that is neither null nor a stub, the same test by exclusion that
      // PmicTablesTest.cpp applies.
      if (Entry != 0 && !IsStub (Entry)) {
        Own.insert (Slot.Name);
      }
    }
    EXPECT_EQ (Listed, Own);
    // The count written in the README is checked apart from the names, so a list that was updated
    // without its number still fails.
    EXPECT_EQ (Count, Own.size ());
  }
  // Lines that do not fit the pattern are skipped silently, so a missing or misformatted row is
  // noticed only through this total.
  EXPECT_EQ (Rows, 5u);
}

} // namespace
