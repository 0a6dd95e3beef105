// The simulated-board runner end to end: the shipped example scenarios, its
// JSON report, and scenarios it must refuse.
#include "tools/pmicsim/Runner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace {

using Json = nlohmann::json;

std::string Example (const std::string &Name) {
  std::ifstream File (std::string (PMIC_SOURCE_DIR) + "/examples/" + Name, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf ();
  EXPECT_FALSE (Text.str ().empty ()) << Name;
  return Text.str ();
}

RunOutput RunSim (const std::string &Text, bool AsJson = false,
                  ReportLevel Level = ReportLevel::Wire) {
  return RunScenario (Text, RunOptions{AsJson, Level});
}

// The lines of a report that contain Needle, with the time stamps cut off.
std::vector<std::string> LinesWith (const std::string &Report, const std::string &Needle) {
  std::vector<std::string> Found;
  std::istringstream Lines (Report);
  for (std::string Line; std::getline (Lines, Line);) {
    if (Line.find (Needle) != std::string::npos) {
      size_t Stamp = Line.find ("] ");
      Found.push_back (Stamp == std::string::npos ? Line : Line.substr (Stamp + 2));
    }
  }
  return Found;
}

// Runs the example at the default Wire level and takes the text report apart by needle. Each slice
// is compared as a whole list, so a line too many, a line missing or a changed order fails just as
// a wrong value does.
TEST (PmicSim, Variant4ExampleShowsTheElevenSidebandWrites) {
  RunOutput Output = RunSim (Example ("variant4-initialize.json"));
  // Asserted rather than expected: after a failed run the comparisons below would only add noise,
  // while the message carries the runner's own error text.
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // The block is eleven consecutive offsets, 0x104 to 0x10E, written in rising order. Only the
  // first word differs from zero. The needle takes in each write to port 04 that the report shows,
  // so a stray twelfth write would fail here too.
  EXPECT_EQ (LinesWith (Output.Out, "sb w 04:"),
             (std::vector<std::string>{
                 "sb w 04:104 000F0000", "sb w 04:105 00000000", "sb w 04:106 00000000",
                 "sb w 04:107 00000000", "sb w 04:108 00000000", "sb w 04:109 00000000",
                 "sb w 04:10A 00000000", "sb w 04:10B 00000000", "sb w 04:10C 00000000",
                 "sb w 04:10D 00000000", "sb w 04:10E 00000000"}));
  // The five calls that run are answered by variant 4's stubs, and the sixth meets an empty slot.
  // A skipped call still gets its numbered line, so the numbers in the report match the positions
  // in the scenario.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{
                 "call 1: InitializeDevice () -> EFI_SUCCESS",
                 "call 2: GetEventFlagsA () -> EFI_SUCCESS, flags = 0x5A",
                 "call 3: CheckLimitA () -> FALSE",
                 "call 4: GetStatusBitC () -> TRUE",
                 "call 5: ReadMeasurementA () -> 0x0000 (0)",
                 "call 6: GetEventFlagsB () -> skipped: the slot is NULL",
             }));
  // A single boot line is expected; it carries both the driver's entry status and the outcome of
  // the table choice, so a run that booted on another variant's table cannot pass.
  EXPECT_EQ (LinesWith (Output.Out, "boot:"),
             (std::vector<std::string>{
                 "boot: DriverEntry -> EFI_SUCCESS; PMIC variant 4, table selected"}));
  // The count, the attributes and the bytes are checked together. The JSON test expects the same
  // twelve bytes and attributes 7 from the variant 0 example.
  EXPECT_EQ (LinesWith (Output.Out, "nvram:"),
             (std::vector<std::string>{
                 "nvram: 12 bytes, attributes 0x7: 4E 56 52 4D 01 00 00 00 DE AD BE EF"}));
}

// The lines of the report between the line starting with From and the next
// "call" line.
std::vector<std::string> CallTrace (const std::string &Report, const std::string &From,
                                    const std::string &Needle) {
  // Matching lines gather here over the whole report. If From fits more than one call line, the
  // traces of all those calls end up in one list, so a scenario that calls a slot twice needs a
  // From with the number in it, such as "call 2: InitializeDevice".
  std::vector<std::string> Found;
  std::istringstream Lines (Report);
  // Starts closed, so whatever the report prints ahead of its first call, the boot trace for
  // example, is left out.
  bool Inside = false;
  for (std::string Line; std::getline (Lines, Line);) {
    // With 0 as its start position, rfind can match only at index 0, which makes this a test for a
    // prefix. A trace line that merely contains "call " further along does not end the section.
    if (Line.rfind ("call ", 0) == 0) {
      // Assigned anew at each call line, so one line both closes the previous call's section and
      // opens the next. From may stand anywhere in the line: "InitializeDevice" matches "call 2:
      // InitializeDevice () -> EFI_SUCCESS".
      Inside = Line.find (From) != std::string::npos;
      // The call line is a boundary and is not part of the trace, even when Needle occurs in it.
      continue;
    }
    // An empty Needle is found at position 0 of any line, so passing "" returns the full section
    // of the call.
    if (Inside && Line.find (Needle) != std::string::npos) {
      // Drops the time stamp, which ends in "us] ", together with the blank after it. The expected
      // lists then hold only what happened and in which order, and a change in simulated timing
      // does not disturb them.
      Found.push_back (Line.substr (Line.find ("] ") + 2));
    }
  }
  return Found;
}

// Checks the initialisation in two views of the same call: the complete trace for the order of its
// first twelve lines, then the bus transactions alone. The call results after that show what the
// later slots make of the device's state.
TEST (PmicSim, Variant0ExampleShowsItsInitialisationOnTheWire) {
  RunOutput Output = RunSim (Example ("variant0-initialize.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // The empty needle keeps firmware, sideband and bus lines together, which is what lets the next
  // checks rely on positions.
  std::vector<std::string> Wire = CallTrace (Output.Out, "InitializeDevice", "");
  // Has to be an assertion: Wire[0] and the range up to begin + 12 would reach outside the vector
  // if the trace were shorter.
  ASSERT_GE (Wire.size (), 12u);
  // The option lookup has to come before the block, because its flag decides the first word: in
  // the board field cases below, flag 1 gives 00000000 and flag 0 gives 000F0000.
  EXPECT_EQ (Wire[0], "fw LocateProtocol PlatformOption -> EFI_SUCCESS");
  // Elements 1 to 11, the eleven lines right behind the lookup. Cutting them by position also
  // proves that nothing else comes between the lookup and the last write of the block.
  std::vector<std::string> Block (Wire.begin () + 1, Wire.begin () + 12);
  EXPECT_EQ (Block, (std::vector<std::string>{
                        "sb w 04:104 00000000", "sb w 04:105 00000000", "sb w 04:106 00000000",
                        "sb w 04:107 00000000", "sb w 04:108 00000000", "sb w 04:109 00000000",
                        "sb w 04:10A 00000000", "sb w 04:10B 00000000", "sb w 04:10C 00000000",
                        "sb w 04:10D 00000000", "sb w 04:10E 00000000"}));
  // Four read-modify-write pairs: "w 61 r 40" selects register 0x61 and reads 0x40, and "w 61 43"
  // writes 0x43 to it. So 0x61 and 0x62 gain bits 0 and 1, 0x2E gains 0x21, and 0x5F loses bit 7
  // as 0xFF becomes 0x7F. A plain write in place of a pair would lose the bits that were already
  // there.
  EXPECT_EQ (
      CallTrace (Output.Out, "InitializeDevice", "i2c "),
      (std::vector<std::string>{"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43", "i2c 6:6E w 62 r 00",
                                "i2c 6:6E w 62 03", "i2c 6:6E w 2E r 00", "i2c 6:6E w 2E 21",
                                "i2c 6:6E w 5F r FF", "i2c 6:6E w 5F 7F"}));
  // Numeric results appear in hex and decimal, each hex part padded to the width of the slot's
  // result: 0x0210 is 2 * 256 + 16 = 528, the number the JSON test expects for the same call.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{
                 "call 1: GetDeviceIdentity () -> EFI_SUCCESS, first = 0x1F, second = 0x03",
                 "call 2: InitializeDevice () -> EFI_SUCCESS",
                 "call 3: GetEventFlagsA () -> EFI_SUCCESS, flags = 0x05",
                 "call 4: ReadMeasurementA () -> 0x0210 (528)",
                 "call 5: SetSwitchA (on=0x00) -> EFI_SUCCESS",
                 "call 6: ApplyRegisterList (entries=2) -> EFI_SUCCESS",
                 "call 7: GetEventFlagsB () -> skipped: the slot is NULL",
             }));
  // The list: MaskedOr sets bit 7 of 0x2E (0x21 after the initialisation);
  // op 7 reads and writes nothing.
  EXPECT_EQ (
      CallTrace (Output.Out, "ApplyRegisterList", "i2c "),
      (std::vector<std::string>{"i2c 6:6E w 2E r 21", "i2c 6:6E w 2E A1", "i2c 6:6E w 2E r A1"}));
  // The first transaction latched the semaphore mode; every access took the
  // semaphore and gave it back.
  EXPECT_EQ (LinesWith (Output.Out, "semaphore:"), (std::vector<std::string>{"semaphore: free"}));
  // The needle differs from the transaction lines by one blank: "i2c6 " starts a controller
  // register line, "i2c 6:6E" a transaction. Needles that start with "i2c " depend on that
  // difference.
  EXPECT_TRUE (LinesWith (Output.Out, "i2c6 ").empty ())
      << "controller registers are not wire lines";
  // The short waits between controller polls stay out of the Wire level as well; at Compact the
  // same needle must find them, as the level test checks.
  EXPECT_TRUE (LinesWith (Output.Out, "delay 2").empty ());
}

TEST (PmicSim, JsonReportCarriesTheSameResults) {
  // The values the text reports of the examples show, as JSON.
  const struct {
    const char *Example;
    const char *Pointer;
    const char *Expected;
  } Cases[] = {
      {"variant0-initialize.json", "/boot",
       R"({"status": "EFI_SUCCESS", "variant": 0, "tableSelected": true})"},
      {"variant0-initialize.json", "/calls/0",
       R"({"slot": "GetDeviceIdentity", "arguments": {}, "status": "EFI_SUCCESS",
           "outputs": {"first": 31, "second": 3}})"},
      {"variant0-initialize.json", "/calls/3",
       R"({"slot": "ReadMeasurementA", "arguments": {}, "value": 528})"},
      {"variant0-initialize.json", "/calls/4",
       R"({"slot": "SetSwitchA", "arguments": {"on": 0}, "status": "EFI_SUCCESS"})"},
      {"variant0-initialize.json", "/calls/5",
       R"({"slot": "ApplyRegisterList", "arguments": {"entries": 2}, "status": "EFI_SUCCESS"})"},
      {"variant0-initialize.json", "/calls/6",
       R"({"slot": "GetEventFlagsB", "arguments": {}, "skipped": "the slot is NULL"})"},
      {"variant0-initialize.json", "/nvram",
       R"({"attributes": 7, "bytes": "4E 56 52 4D 01 00 00 00 DE AD BE EF"})"},
      {"variant4-initialize.json", "/calls/1",
       R"({"slot": "GetEventFlagsA", "arguments": {}, "status": "EFI_SUCCESS",
           "outputs": {"flags": 90}})"},
      {"variant4-initialize.json", "/calls/2",
       R"({"slot": "CheckLimitA", "arguments": {}, "value": false})"},
      {"variant4-initialize.json", "/calls/3",
       R"({"slot": "GetStatusBitC", "arguments": {}, "value": true})"},
      {"variant4-initialize.json", "/semaphoreHeld", "false"},
      {"variant4-initialize.json", "/resetWrites", "[]"},
      {"variant4-initialize.json", "/faults", "[]"},
  };
  for (const auto &Case : Cases) {
    RunOutput Report = RunSim (Example (Case.Example), true);
    ASSERT_EQ (Report.ExitCode, 0) << Report.Error;
    Json Found = Json::parse (Report.Out).at (Json::json_pointer (Case.Pointer));
    if (Found.is_object ()) {
      Found.erase ("trace");
    }
    EXPECT_EQ (Found, Json::parse (Case.Expected)) << Case.Example << " " << Case.Pointer;
  }
}

TEST (PmicSim, TraceLevels) {
  std::string Scenario = Example ("variant4-initialize.json");
  RunOutput Results = RunSim (Scenario, false, ReportLevel::Results);
  RunOutput Accesses = RunSim (Scenario, false, ReportLevel::All);
  EXPECT_TRUE (LinesWith (Results.Out, "sb w").empty ());
  EXPECT_EQ (LinesWith (Results.Out, "call ").size (), 6u);
  // Every register access: three per sideband write.
  EXPECT_EQ (LinesWith (Accesses.Out, "mmio w32 E00000D0 0704").size (), 11u);
  EXPECT_EQ (LinesWith (Accesses.Out, "mmio w32 E00000D8 00000100").size (), 11u);
}

TEST (PmicSim, RefusesScenariosItCannotUseAndNamesTheField) {
  const struct {
    const char *Scenario;
    const char *Error;
  } Cases[] = {
      {"{", "malformed JSON"},
      {"", "malformed JSON"},
      {"[1, 2]", "scenario: expected an object"},
      {R"({"variant": 0, "colour": 1})", "colour: unknown field"},
      {R"({"calls": []})", "variant: missing"},
      {R"({"variant": 5})", "variant: expected a PMIC variant from 0 to 4"},
      {R"({"variant": "zero"})", "variant: expected a PMIC variant from 0 to 4"},
      {R"({"variant": -1})", "variant: expected a PMIC variant from 0 to 4"},
      {R"({"variant": 0, "calls": [{"slot": "Reboot"}]})",
       "calls[0].slot: unknown slot \"Reboot\""},
      {R"({"variant": 0, "calls": [{}]})", "calls[0].slot: missing"},
      {R"({"variant": 0, "calls": [{"slot": "WriteRegister", "register": 1}]})",
       "calls[0].value: missing"},
      {R"({"variant": 0, "calls": [{"slot": "WriteRegister", "register": 1, "value": 256}]})",
       "calls[0].value: expected a byte (0 to 0xFF)"},
      {R"({"variant": 0, "calls": [{"slot": "InitializeDevice", "register": 1}]})",
       "calls[0].register: not an argument of InitializeDevice"},
      {R"({"variant": 0, "calls": [{"slot": "ApplyRegisterList", "list": [{"register": 1}]}]})",
       "calls[0].list[0].mask: missing"},
      {R"({"variant": 0, "calls": [{"slot": "ApplyRegisterList",
         "list": [{"register": 1, "op": "Replace", "mask": 1}]}]})",
       "calls[0].list[0].op: expected an op name"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "preset": 5}]})",
       "calls[0].preset: expected an object"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "preset": {"flag": 1}}]})",
       "calls[0].preset.flag: not an output of GetEventFlagsA"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "preset": {"flags": "0x1FF"}}]})",
       "calls[0].preset.flags: expected a byte (0 to 0xFF)"},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": "0x80"}]})",
       "devices[0].address: expected a 7-bit address (0 to 0x7F)"},
      {R"({"variant": 0, "devices": [{"bus": 7, "address": "0x6E"}]})",
       "devices[0].bus: expected a bus from 0 to 6"},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": "0x6E", "registers": {"0x100": 1}}]})",
       "devices[0].registers.0x100: expected a byte (0 to 0xFF)"},
      {R"({"variant": 0, "semaphore": {"grant": "sometimes"}})",
       "semaphore.grant: expected \"atOnce\", \"afterPolls\" or \"never\""},
      {R"({"variant": 0, "semaphore": {"grant": "afterPolls"}})", "semaphore.polls: missing"},
      {R"({"variant": 0, "volumes": [{"nvramFile": "0G"}]})",
       "volumes[0].nvramFile: expected bytes as hex digits"},
      {R"({"variant": 0, "volumes": [{"failReadSection": "EFI_BROKEN"}]})",
       "volumes[0].failReadSection: expected a status name"},
      {R"({"variant": 1e400})", "malformed JSON: number overflow"},
      // Settings that would do nothing.
      {R"({"variant": 0, "semaphore": {"grant": "never", "polls": 3}})",
       "semaphore.polls: only with \"afterPolls\""},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1, "faults": [{"times": 1}]}]})",
       "devices[0].faults[0]: expected one of refuseAddress, refuseRegister"},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1, "behaviours": [{"register": 1}]}]})",
       "devices[0].behaviours[0]: expected one of clearAfterReads"},
      {R"({"variant": 0, "controllers": [{"bus": 6, "hidden": 1, "decoding": 2}]})",
       "controllers[0].decoding: not with \"hidden\""},
      {R"({"platformInfo": false, "variant": 9})", "variant: expected a PMIC variant"},
      {R"({"variant": 0, "nvram": {"bytes": ""}})", "nvram.bytes: expected at least one byte"},
      {"{\"variant\": 0, \"name\": \"\xFF\"}", "malformed JSON: parse error at line 1"},
      {R"({"variant": " 1"})", "variant: expected a PMIC variant"},
      {R"({"variant": "+1"})", "variant: expected a PMIC variant"},
      {R"({"variant": "0x"})", "variant: expected a PMIC variant"},
      {R"({"variant": "18446744073709551617"})", "variant: expected a PMIC variant"},
      // A parser keeps one of two equal keys; the scenario meant something else.
      {R"({"variant": 0, "variant": 1})", "variant: given twice"},
      {R"({"variant": 0, "calls": [{"slot": "ReadRegister", "register": 1, "register": 2}]})",
       "calls[0].register: given twice"},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1, "registers": {"0x01": 1, "1": 2}}]})",
       "devices[0].registers.1: register given twice"},
      {R"({"variant": 0, "calls": [{"slot": "Read\nRegister"}]})",
       "calls[0].slot: unknown slot \"Read\\x0ARegister\""},
  };
  for (const auto &Case : Cases) {
    RunOutput Output = RunSim (Case.Scenario);
    EXPECT_EQ (Output.ExitCode, 2) << Case.Scenario;
    EXPECT_EQ (Output.Error.rfind (Case.Error, 0), 0u)
        << Case.Scenario << "\n  gave: " << Output.Error;
    for (char Character : Output.Error) {
      EXPECT_TRUE (Character >= 0x20 && Character < 0x7F)
          << "not one printable line: " << Output.Error;
    }
    EXPECT_TRUE (Output.Out.empty ());
  }
}

// Strings hold decimal or "0x" hex; a leading zero is not octal.
TEST (PmicSim, NumbersInStrings) {
  // Variant 4's ReadRegister stub answers 0x00 for each of these registers, so the only thing that
  // varies in the line is how the argument was read. "010" must give 10, shown as 0x0A, and not
  // the octal 8; "08" would not even be a valid octal number.
  const struct {
    // The JSON text as it goes into the scenario, quotes included. That is how the string "255"
    // and the bare number 255 can both stand in the table.
    const char *Written;
    // The register as the report echoes it, in two digits however it was written: "0x00FF" comes
    // back as 0xFF.
    const char *Shown;
  } Cases[] = {
      {"\"010\"", "0x0A"}, {"\"08\"", "0x08"}, {"\"0X1f\"", "0x1F"},
      {"\"255\"", "0xFF"}, {"255", "0xFF"},    {"\"0x00FF\"", "0xFF"},
  };
  for (const auto &Case : Cases) {
    // The value is placed unquoted behind the key because Written brings its own quotes where it
    // needs them.
    RunOutput Output =
        RunSim (std::string (R"({"variant": 4, "calls": [{"slot": "ReadRegister", )") +
                R"("register": )" + Case.Written + "}]}");
    ASSERT_EQ (Output.ExitCode, 0) << Case.Written << ": " << Output.Error;
    EXPECT_EQ (LinesWith (Output.Out, "call 1"),
               (std::vector<std::string>{std::string ("call 1: ReadRegister (register=") +
                                         Case.Shown + ") -> 0x00 (0)"}))
        << Case.Written;
  }
}

TEST (PmicSim, BoardFaultsReachTheDriver) {
  RunOutput Output = RunSim (R"({
    "variant": 4,
    "platformInfo": true,
    "volumes": [{"nvramFile": "01", "failReadSection": "EFI_DEVICE_ERROR"}],
    "calls": [{"slot": "InitializeDevice"}]
  })");
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "boot:"),
             (std::vector<std::string>{
                 "boot: DriverEntry -> EFI_NOT_FOUND; PMIC variant 4, table selected"}));
  EXPECT_EQ (LinesWith (Output.Out, "nvram:"), (std::vector<std::string>{"nvram: absent"}));
  // No platform option: the block is still written.
  EXPECT_EQ (LinesWith (Output.Out, "fw LocateProtocol PlatformOption"),
             (std::vector<std::string>{"fw LocateProtocol PlatformOption -> EFI_NOT_FOUND"}));
  EXPECT_EQ (LinesWith (Output.Out, "sb w 04:").size (), 11u);
}

// A name cannot add lines to the report or reach the terminal raw.
TEST (PmicSim, NameStaysOnItsLine) {
  RunOutput Output = RunSim (R"({"variant": 4, "name": "a\ncall 1: \u001b[2J"})");
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // One line must hold the whole name, with the two control characters written as \x0A and \x1B. A
  // name printed raw would end this line after "scenario a".
  EXPECT_EQ (LinesWith (Output.Out, "scenario"),
             (std::vector<std::string>{"scenario a\\x0Acall 1: \\x1B[2J"}));
  // The JSON form returns the name unchanged after parsing, because JSON has its own escapes for
  // control characters; applying the text form's escapes as well would alter the value.
  EXPECT_EQ (Json::parse (RunSim (R"({"variant": 4, "name": "a\nb"})", true).Out)["scenario"],
             "a\nb");
}

// With platformInfo false the scenario may omit the variant, which is otherwise required. The
// driver then has nothing to choose a table by, and the calls must be skipped rather than made
// through a missing table.
TEST (PmicSim, NoPlatformRecordSelectsNoTable) {
  RunOutput Output = RunSim (R"({"platformInfo": false, "calls": [{"slot": "InitializeDevice"}]})");
  // The exit code tells whether the scenario could be run, not how the driver fared: it is 0
  // although DriverEntry returns EFI_NOT_FOUND.
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "boot:"),
             (std::vector<std::string>{
                 "boot: DriverEntry -> EFI_NOT_FOUND; PMIC variant none, no table selected"}));
  // The reason differs from "the slot is NULL", so a reader can tell a missing table from a table
  // with an empty slot.
  EXPECT_EQ (
      LinesWith (Output.Out, "call 1"),
      (std::vector<std::string>{"call 1: InitializeDevice () -> skipped: no table selected"}));
  // The same scenario in the other form, where the text's "none" becomes a JSON null and not a
  // number that could pass for a variant.
  Json Report = Json::parse (
      RunSim (R"({"platformInfo": false, "calls": [{"slot": "InitializeDevice"}]})", true).Out);
  EXPECT_TRUE (Report["boot"]["variant"].is_null ());
  // The text report's wording without its "skipped: " prefix, which the key replaces here.
  EXPECT_EQ (Report["calls"][0]["skipped"], "no table selected");
}

} // namespace
