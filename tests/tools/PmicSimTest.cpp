// The simulated-board runner end to end: the shipped example scenarios, its
// JSON report, and scenarios it must refuse.
#include "PmicSimRun.h"
#include "SlotContents.h"
#include "tools/pmicsim/Scenario.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

namespace {

using Json = nlohmann::json;

// The whole list is compared, so an extra, missing or reordered write to port 04 fails the test as
// much as a wrong value does. The eleven offsets run from 0x104 to 0x10E, and only the first gets
// a value other than zero.
TEST (PmicSim, Variant4ExampleShowsTheElevenSidebandWrites) {
  RunOutput Output = RunSim (Example ("variant4-initialize.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "sb w 04:"),
             (std::vector<std::string>{
                 "sb w 04:104 000F0000", "sb w 04:105 00000000", "sb w 04:106 00000000",
                 "sb w 04:107 00000000", "sb w 04:108 00000000", "sb w 04:109 00000000",
                 "sb w 04:10A 00000000", "sb w 04:10B 00000000", "sb w 04:10C 00000000",
                 "sb w 04:10D 00000000", "sb w 04:10E 00000000"}));
  // All six calls of the scenario appear, including the last one: a slot that is NULL in the table
  // is reported as skipped, and the run still ends with exit code 0.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{
                 "call 1: InitializeDevice () -> EFI_SUCCESS",
                 "call 2: GetEventFlagsA () -> EFI_SUCCESS, flags = 0x5A",
                 "call 3: CheckLimitA () -> FALSE",
                 "call 4: GetStatusBitC () -> TRUE",
                 "call 5: ReadMeasurementA () -> 0x0000 (0)",
                 "call 6: GetEventFlagsB () -> skipped: the slot is NULL",
             }));
  EXPECT_EQ (LinesWith (Output.Out, "boot:"),
             (std::vector<std::string>{
                 "boot: DriverEntry -> EFI_SUCCESS; PMIC variant 4, table selected"}));
  EXPECT_EQ (LinesWith (Output.Out, "nvram:"),
             (std::vector<std::string>{
                 "nvram: 12 bytes, attributes 0x7: 4E 56 52 4D 01 00 00 00 DE AD BE EF"}));
}

// The lines of the report between the line starting with From and the next
// "call" line.
std::vector<std::string> CallTrace (const std::string &Report, const std::string &From,
                                    const std::string &Needle) {
  // Works through the report with one flag, Inside, which each "call " line sets or clears. Lines
  // before the first call, such as those of the boot, are passed over because the flag starts out
  // false.
  std::vector<std::string> Found;
  std::istringstream Lines (Report);
  bool Inside = false;
  for (std::string Line; std::getline (Lines, Line);) {
    if (Line.rfind ("call ", 0) == 0) {
      // From may match anywhere in the call's line. "InitializeDevice" therefore collects the
      // lines of every call to that slot, while "call 2: InitializeDevice" picks a single one.
      // Once the last call has matched, the flag stays set to the end of the report.
      Inside = Line.find (From) != std::string::npos;
      continue;
    }
    // An empty Needle is found in each line, which is how a caller asks for the whole trace of a
    // call.
    if (Inside && Line.find (Needle) != std::string::npos) {
      // Cuts off the time stamp, which ends in "] ", so that callers compare the event alone. The
      // first "] " is taken, and Needle should therefore select only lines that carry a stamp.
      Found.push_back (Line.substr (Line.find ("] ") + 2));
    }
  }
  return Found;
}

// Follows one run from the sideband block through the register setup to the results of the calls.
// The later expectations build on the earlier ones: the register list finds 0x2E as
// InitializeDevice left it.
TEST (PmicSim, Variant0ExampleShowsItsInitialisationOnTheWire) {
  RunOutput Output = RunSim (Example ("variant0-initialize.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  std::vector<std::string> Wire = CallTrace (Output.Out, "InitializeDevice", "");
  // Block is made from iterators up to begin () + 12, which would be out of range on a shorter
  // trace; the ASSERT ends the test before that.
  ASSERT_GE (Wire.size (), 12u);
  EXPECT_EQ (Wire[0], "fw LocateProtocol PlatformOption -> EFI_SUCCESS");
  // Entry 0 is the protocol lookup, so entries 1 to 11 are the eleven sideband writes. Taking them
  // by position also proves that nothing else comes between them.
  std::vector<std::string> Block (Wire.begin () + 1, Wire.begin () + 12);
  EXPECT_EQ (Block, (std::vector<std::string>{
                        "sb w 04:104 00000000", "sb w 04:105 00000000", "sb w 04:106 00000000",
                        "sb w 04:107 00000000", "sb w 04:108 00000000", "sb w 04:109 00000000",
                        "sb w 04:10A 00000000", "sb w 04:10B 00000000", "sb w 04:10C 00000000",
                        "sb w 04:10D 00000000", "sb w 04:10E 00000000"}));
  // Four pairs of a read and a write to the same register, each write being the value read with
  // some bits changed: 0x40 becomes 0x43 in 0x61, 0x00 becomes 0x03 in 0x62, 0x00 becomes 0x21 in
  // 0x2E, and in 0x5F bit 7 is cleared, from 0xFF to 0x7F.
  EXPECT_EQ (
      CallTrace (Output.Out, "InitializeDevice", "i2c "),
      (std::vector<std::string>{"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43", "i2c 6:6E w 62 r 00",
                                "i2c 6:6E w 62 03", "i2c 6:6E w 2E r 00", "i2c 6:6E w 2E 21",
                                "i2c 6:6E w 5F r FF", "i2c 6:6E w 5F 7F"}));
  // Values are shown in hex at the width of the slot's type with the decimal number after them:
  // 0x0210 is 2 * 256 + 16 = 528. Outputs follow the status by name, and arguments stand in the
  // brackets.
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
  // The blank in "i2c6 " matters: it finds register lines of the controller, while transactions
  // are written "i2c 6:" and do not match.
  EXPECT_TRUE (LinesWith (Output.Out, "i2c6 ").empty ())
      << "controller registers are not wire lines";
  EXPECT_TRUE (LinesWith (Output.Out, "delay 2").empty ());
}

TEST (PmicSim, JsonReportCarriesTheSameResults) {
  // The values the text reports of the examples show, as JSON.
  const struct {
    // Name of the example file; cases that share it also share one run.
    const char *Example;
    // JSON pointer to the part of the report that is compared; "/calls/3" is the fourth call, as
    // arrays count from 0.
    const char *Pointer;
    // Numbers that the text report gives in hex are plain decimal here: 31 is 0x1F, 528 is 0x0210
    // and 90 is 0x5A.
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
  // Holds the parsed report of each example already run, so that several cases on one example cost
  // a single run.
  std::map<std::string, Json> Reports;
  for (const auto &Case : Cases) {
    if (Reports.count (Case.Example) == 0) {
      RunOutput Report = RunSim (Example (Case.Example), true);
      ASSERT_EQ (Report.ExitCode, 0) << Report.Error;
      Reports[Case.Example] = Json::parse (Report.Out);
    }
    // A copy, because the trace is taken out of it below while the stored report has to stay whole
    // for the next case. A pointer that leads nowhere makes at throw, which fails the test.
    Json Found = Reports[Case.Example].at (Json::json_pointer (Case.Pointer));
    // Erasing by key throws on anything but an object, and some cases point at a bool or an array.
    // The trace is dropped because Expected holds results only; erasing a key that is not there
    // does nothing.
    if (Found.is_object ()) {
      Found.erase ("trace");
    }
    // Both sides are compared as parsed values, so the order of the keys and the spacing in
    // Expected make no difference.
    EXPECT_EQ (Found, Json::parse (Case.Expected)) << Case.Example << " " << Case.Pointer;
  }
}

// What each level shows of the variant 0 example's trace.
TEST (PmicSim, TraceLevels) {
  // Each row says whether at least one line with Needle appears at a level. A needle is listed as
  // absent at one level and present at a higher one where the boundary between them matters: "io
  // r32 408" is missing at Compact and there at All.
  const struct {
    ReportLevel Level;
    const char *Needle;
    bool Shown;
  } Cases[] = {
      {ReportLevel::Results, "us] ", false},
      {ReportLevel::Wire, "i2c 6:6E w 61 43", true},                  // transactions
      {ReportLevel::Wire, "sb w 04:10E", true},                       // sideband
      {ReportLevel::Wire, "fw ReadSection", true},                    // firmware calls
      {ReportLevel::Wire, "sem acquire granted after 3 polls", true}, // the semaphore
      {ReportLevel::Wire, "sem release", true},
      {ReportLevel::Wire, "sb r 04:10E", false}, // not its own accesses
      {ReportLevel::Wire, "delay 10", false},    // nor the waits between its polls
      {ReportLevel::Wire, "delay 2", false},     // not the controller's polls
      {ReportLevel::Wire, "i2c6 ", false},       // nor its registers
      {ReportLevel::Wire, "mmio ", false},       // nor accesses no model decodes
      {ReportLevel::Compact, "i2c6 w32 04 0000006E", true},
      {ReportLevel::Compact, "delay 2", true},
      {ReportLevel::Compact, "delay 10", true},
      {ReportLevel::Compact, "sb r 04:10E", true},
      {ReportLevel::Compact, "mmio r32 E00C7000", true},
      {ReportLevel::Compact, "io r32 408", false},
      {ReportLevel::Compact, "mmio w32 E00000D0", false}, // covered by the sideband lines
      {ReportLevel::All, "io r32 408", true},
      {ReportLevel::All, "mmio w32 E00000D0", true},
      {ReportLevel::All, "sb w 04:10E", true},
  };
  std::string Scenario = Example ("variant0-initialize.json");
  // One report for each level, made when the first case of that level comes up.
  std::map<ReportLevel, std::string> Reports;
  for (const auto &Case : Cases) {
    if (Reports.count (Case.Level) == 0) {
      Reports[Case.Level] = RunSim (Scenario, false, Case.Level).Out;
      // The level governs the trace and not the results: the example's seven calls are listed at
      // each level, including Results, which shows no timed line.
      EXPECT_EQ (LinesWith (Reports[Case.Level], "call ").size (), 7u);
    }
    // LinesWith returns a list, so its not being empty is compared with Shown; true and false rows
    // go through the same check.
    EXPECT_EQ (!LinesWith (Reports[Case.Level], Case.Needle).empty (), Case.Shown)
        << static_cast<int> (Case.Level) << " " << Case.Needle;
  }
}

// After the document only white space may follow; the parser itself stops
// at a NUL byte, which must not hide what comes after it.
TEST (PmicSim, RefusesTextAfterTheDocument) {
  using namespace std::string_literals;
  const struct {
    // Has to be a std::string, built from literals with the s suffix: these keep their full
    // length, whereas a const char * would end at the first NUL and lose the very bytes the case
    // is about.
    std::string Scenario;
    // The start of the message. The document {"variant":0} is 13 bytes long, so a NUL right after
    // it is at byte 13 counted from 0, and one after a blank and a newline is at byte 15. Columns
    // in parse errors count from 1, which puts the x after one blank in column 15.
    const char *Error; // nullptr: accepted
  } Cases[] = {
      {"{\"variant\":0}\0{\"bogus\":1}"s, "malformed JSON: text after the document at byte 13"},
      {"{\"variant\":0} \n\0"s, "malformed JSON: text after the document at byte 15"},
      {"{\"variant\":0}\0"s, "malformed JSON: text after the document at byte 13"},
      {"{\"variant\":0} x", "malformed JSON: parse error at line 1, column 15"},
      {"{\"variant\":0}{}", "malformed JSON: parse error at line 1, column 14"},
      {"{\"variant\":0} \r\n\t ", nullptr},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Printable (Case.Scenario));
    RunOutput Output = RunSim (Case.Scenario);
    // The accepted case has blanks, a tab and line ends after the document and must run normally;
    // the checks for a refusal do not apply to it.
    if (Case.Error == nullptr) {
      EXPECT_EQ (Output.ExitCode, 0) << Output.Error;
      continue;
    }
    EXPECT_EQ (Output.ExitCode, 2);
    // Tests that the message starts with Case.Error: rfind with position 0 can match only at the
    // front. A parse error may go on with details of its own.
    EXPECT_EQ (Output.Error.rfind (Case.Error, 0), 0u) << Output.Error;
    EXPECT_TRUE (Output.Out.empty ());
  }
}

// A board has a handful of volumes: 4096 are taken, one more is refused
// before any is made.
TEST (PmicSim, TakesAtMost4096Volumes) {
  // Both elements are spelled as size_t so that the braces give a list of one type, and Count
  // compares with Index and 4096 without mixing signs.
  for (size_t Count : {size_t{4096}, size_t{4097}}) {
    SCOPED_TRACE (Count);
    std::string Volumes;
    for (size_t Index = 0; Index < Count; ++Index) {
      // The comma goes in front of each element but the first, because JSON allows none after the
      // last.
      Volumes += Index == 0 ? "{}" : ", {}";
    }
    RunOutput Output = RunSim (R"({"variant": 4, "volumes": [)" + Volumes + "]}");
    if (Count == 4096) {
      EXPECT_EQ (Output.ExitCode, 0) << Output.Error;
    } else {
      EXPECT_EQ (Output.ExitCode, 2);
      // Compared in full, unlike the prefix checks in the other refusal tests, so the stated limit
      // and the name of the field are both pinned.
      EXPECT_EQ (Output.Error, "volumes: expected at most 4096 volumes");
    }
  }
}

// A refused scenario gives exit code 2, one line of error and no report. The message opens with
// the path of the field at fault, such as calls[0].list[0].mask, so that the author of a scenario
// can find it.
TEST (PmicSim, RefusesScenariosItCannotUseAndNamesTheField) {
  const struct {
    // The rows probe the edges of each range as well as its form. For example,
    // 18446744073709551617 is 2^64 + 1 and would come out as the valid variant 1 if it wrapped;
    // 27397 is 0x6B05 written in decimal, hence the same register twice; and a location at
    // 0xDFFFFFFE starts below 0xE0000000 but reaches past it.
    const char *Scenario;
    // Only the beginning of the message; a row may leave out the rest, as the two that stop at
    // "malformed JSON" do.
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
      {R"({"variant": 0, "calls": [{"slot": "ApplyModeSetting", "mode": "0x100000000"}]})",
       "calls[0].mode: expected a 32-bit value"},
      {R"({"variant": 0, "calls": [{"slot": "SetSwitchA", "on": 256}]})",
       "calls[0].on: expected a byte (0 to 0xFF)"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsB", "preset": {"flags": "0x100000000"}}]})",
       "calls[0].preset.flags: expected a 32-bit value"},
      // Settings that would do nothing.
      {R"({"variant": 0, "semaphore": {"grant": "never", "polls": 3}})",
       "semaphore.polls: only with \"afterPolls\""},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1, "faults": [{"times": 1}]}]})",
       "devices[0].faults[0]: expected one of refuseAddress, refuseRegister"},
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1, "behaviours": [{"register": 1}]}]})",
       "devices[0].behaviours[0]: expected one of clearAfterReads"},
      {R"({"variant": 0, "controllers": [{"bus": 6, "hidden": 1, "decoding": 2}]})",
       "controllers[0].decoding: not with \"hidden\""},
      // One bus over two entries is one controller: hidden and decoding still clash.
      {R"({"variant": 0, "controllers": [{"bus": 6, "hidden": 1}, {"bus": 6, "decoding": 2}]})",
       "controllers[1].decoding: not with \"hidden\""},
      {R"({"variant": 0, "controllers": [{"bus": 6, "decoding": 2}, {"bus": 6, "hidden": 1}]})",
       "controllers[1].hidden: not with \"decoding\""},
      // A transfer left by an earlier stage needs the controller it used placed.
      {R"({"variant": 0, "controllers": [{"bus": 6, "leftMidTransfer": {"address": 1, "bytes": []}}]})",
       "controllers[0].leftMidTransfer: needs \"decoding\" or \"hidden\" first"},
      {R"({"variant": 0, "controllers": [{"bus": 6, "decoding": 2, "leftMidTransfer": {"address": 128, "bytes": []}}]})",
       "controllers[0].leftMidTransfer.address: expected a 7-bit address"},
      {R"({"variant": 0, "controllers": [{"bus": 6, "decoding": 2, "leftMidTransfer": {"address": 1, "bytes": [1], "stop": true}}]})",
       "controllers[0].leftMidTransfer.stop: unknown field"},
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
      // One extended register in two spellings: the one that sorts last would win.
      {R"({"variant": 3, "variant3Pmic": {"extended": {"0x6B05": "0x3F", "27397": "0x00"}}})",
       "variant3Pmic.extended.27397: extended register given twice"},
      // Claimed memory and NULL outputs.
      {R"({"variant": 0, "memory": [{"address": "0xFED030BC"}]})", "memory[0].value: missing"},
      {R"({"variant": 0, "memory": [{"address": 1, "value": 256, "width": 8}]})",
       "memory[0].value: expected a byte (0 to 0xFF)"},
      {R"({"variant": 0, "memory": [{"address": 1, "value": 0, "width": 24}]})",
       "memory[0].width: expected a width of 8, 16 or 32"},
      {R"({"variant": 0, "memory": [{"address": "0xFFFFFFFE", "value": 0}]})",
       "memory[0].address: the location runs past the end of the address space"},
      {R"({"variant": 0, "memory": [{"address": "0xDFFFFFFE", "value": 0}]})",
       "memory[0].address: inside the PCI configuration window"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "nullPointers": ["flag"]}]})",
       "calls[0].nullPointers[0]: not an output of GetEventFlagsA"},
      {R"({"variant": 0, "calls": [{"slot": "ReadRegister", "register": 1, "nullPointers": ["flags"]}]})",
       "calls[0].nullPointers[0]: not an output of ReadRegister"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "nullPointers": ["flags", "flags"]}]})",
       "calls[0].nullPointers[1]: given twice"},
      {R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "nullPointers": ["flags"], "preset": {"flags": 1}}]})",
       "calls[0].nullPointers[0]: a NULL output has no preset"},
      {R"({"variant": 0, "calls": [{"slot": "Read\nRegister"}]})",
       "calls[0].slot: unknown slot \"Read\\x0ARegister\""},
      // No scenario nests deeper than 6; a file that does is refused before
      // it costs a frame per bracket.
      {R"({"variant": 0, "calls": [[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]})",
       "calls[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0]: nested deeper than 16 levels"},
      // Sixteen levels are read; the field is then refused as any other.
      {R"({"variant": 0, "calls": [[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]})",
       "calls[0]: expected an object"},
      // The path of a value deep in arrays and objects.
      {R"({"variant": 0, "devices": [{"bus": 6, "address": 1}, {"bus": 6, "address": 2,
         "behaviours": [{"register": 1, "readOnly": 1}, {"register": 2,
         "readSequence": [1, 2, 3, 256]}]}]})",
       "devices[1].behaviours[1].readSequence[3]: expected a byte (0 to 0xFF)"},
  };
  // Every row gets a run of its own, and the checks are EXPECTs, so one failing row does not hide
  // those after it.
  for (const auto &Case : Cases) {
    RunOutput Output = RunSim (Case.Scenario);
    EXPECT_EQ (Output.ExitCode, 2) << Case.Scenario;
    EXPECT_EQ (Output.Error.rfind (Case.Error, 0), 0u)
        << Case.Scenario << "\n  gave: " << Output.Error;
    // A name from the scenario may be quoted in the message, so control characters have to arrive
    // escaped: the newline in "Read\nRegister" is expected as the four characters \x0A. A byte
    // from 0x80 up fails whether char is signed or not, being negative in one case and above 0x7F
    // in the other.
    for (char Character : Output.Error) {
      EXPECT_TRUE (Character >= 0x20 && Character < 0x7F)
          << "not one printable line: " << Output.Error;
    }
    // Nothing may have been written to the report by the time a scenario is refused, or a script
    // could take a part for the whole.
    EXPECT_TRUE (Output.Out.empty ());
  }
}

// A piece's lines wait in memory or, past a limit, in a temporary file:
// the report is the same either way, in both forms.
TEST (PmicSim, ReportIsTheSameWhenItsLinesWaitInAFile) {
  // Runs one scenario four times, as text and as JSON, each with its lines kept in memory and then
  // in a file. The level is All, which gives the longest trace.
  std::string Scenario = Example ("variant0-initialize.json");
  for (bool AsJson : {false, true}) {
    RunOptions InMemory{AsJson, ReportLevel::All};
    RunOptions InAFile = InMemory;
    // With a limit of 0 no line fits in memory, so the file is used however short the trace is.
    InAFile.TraceInMemory = 0;
    RunOutput Memory = RunScenario (Scenario, InMemory);
    RunOutput File = RunScenario (Scenario, InAFile);
    EXPECT_EQ (Memory.ExitCode, 0);
    EXPECT_EQ (File.ExitCode, 0);
    // Shows that there was a long trace to compare: two empty reports would be equal as well.
    EXPECT_GT (Memory.Out.size (), 100000u);
    // The comparison is made inside EXPECT_TRUE because EXPECT_EQ would print both reports, each
    // over 100000 bytes, when they differ.
    EXPECT_TRUE (Memory.Out == File.Out) << (AsJson ? "JSON" : "text");
  }
}

// Every slot by name, in the slot list's order, on boards of variants 1, 3
// and 4 where no device answers: each own operation gives what its failure
// rules say for reads that all fail (variant 1's 0xFF, variant 3's preset
// bytes, 0, TRUE for status bit D), each stub answers without the bus in
// the form of its slot's type (status, value of its width, yes/no) with its
// outputs left as preset, and each slot the list has NULL is skipped.
struct EverySlotArguments {
  // Matched by its text against the names in SlotRows; a slot without a row here is called with no
  // fields at all.
  const char *Slot;
  // Pasted into the call's JSON after the slot, so it has no braces and no leading comma. Presets
  // are given here for outputs, so that a stub which leaves its output alone can be told from an
  // operation that writes it.
  const char *Fields; // the call's fields besides its slot
  // What stands between the brackets of the call's line. It is empty for presets, since they
  // belong to the outputs, and a list shows only its number of entries.
  const char *Shown;  // as the report shows them
};
// The numbers are written in mixed ways on purpose of the format: "0x12" as a string and 1 as a
// plain number both come back as two hex digits, while the mode comes back as eight.
constexpr EverySlotArguments SlotArguments[] = {
    {"ReadRegister", R"("register": "0x12")", "register=0x12"},
    {"WriteRegister", R"("register": 1, "value": 2)", "register=0x01, value=0x02"},
    {"ReadAuxRegister", R"("register": 3)", "register=0x03"},
    {"WriteAuxRegister", R"("register": 4, "value": 5)", "register=0x04, value=0x05"},
    {"ApplyRegisterList", R"("list": [{"register": 1, "op": "ClearMask", "mask": 1}])",
     "entries=1"},
    {"GetEventFlagsA", R"("preset": {"flags": "0xA5"})", ""},
    {"GetEventFlagsB", R"("preset": {"flags": "0x12345678"})", ""},
    {"SaveControlField", R"("preset": {"saved": 1})", ""},
    {"RestoreControlField", R"("value": 1)", "value=0x01"},
    {"SetSwitchA", R"("on": 1)", "on=0x01"},
    {"GetDeviceIdentity", R"("preset": {"first": 7, "second": "0x08"})", ""},
    {"GetModeInfo", R"("preset": {"info": 1})", ""},
    {"ApplyModeSetting", R"("mode": "0x12345678")", "mode=0x12345678"},
};

// What variants 1, 3 and 4 show for a slot; null where the variant's table
// holds NULL. A slot all three leave NULL has no row.
struct EverySlotResults {
  const char *Slot;
  // Indexed by column, not by variant number: 0 is variant 1, 1 is variant 3 and 2 is variant 4.
  const char *Shown[3];
};
// GetEventFlagsA shows how the columns differ with the preset 0xA5: variant 1 fails and sets the
// flags to 0x00, variant 3 fails and leaves 0xA5, and the stub of variant 4 reports success with
// 0xA5 untouched. The number of digits follows the width of the value, from 0xFF for a byte to
// 0xFFFFFFFF for 32 bits.
constexpr EverySlotResults SlotResults[] = {
    {"ReadRegister", {"0xFF (255)", "0x00 (0)", "0x00 (0)"}},
    {"WriteRegister", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ReadAuxRegister", {nullptr, "0x00 (0)", "0x00 (0)"}},
    {"WriteAuxRegister", {nullptr, "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetA", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetB", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetC", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetD", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"InitializeDevice", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyRegisterList", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"GetEventFlagsA",
     {"EFI_DEVICE_ERROR, flags = 0x00", "EFI_DEVICE_ERROR, flags = 0xA5",
      "EFI_SUCCESS, flags = 0xA5"}},
    {"GetEventFlagsB", {"EFI_SUCCESS, flags = 0x0000001C", nullptr, nullptr}},
    {"GetEventFlagsC", {"EFI_SUCCESS, flags = 0x00000005", nullptr, nullptr}},
    {"GetStatusBitA", {"TRUE", "TRUE", "TRUE"}},
    {"GetStatusBitB", {"TRUE", "TRUE", "TRUE"}},
    {"GetStatusBitC", {"TRUE", "FALSE", "TRUE"}},
    {"ClearEventFlagsB", {"EFI_SUCCESS", nullptr, nullptr}},
    {"ClearEventFlagsA", {"done", "done", "done"}},
    {"ClearEventFlagsD", {"done", "done", "done"}},
    {"GetEventFlagsD", {"0x001C (28)", "0x0000 (0)", "0x0000 (0)"}},
    {"GetStatusBitD", {"FALSE", "TRUE", "TRUE"}},
    {"GetStatusBitE", {"TRUE", "TRUE", "TRUE"}},
    {"ApplyProtectedSettingA", {nullptr, "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ReservedSlot26", {nullptr, "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"SetSwitchA", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ReadMeasurementA", {"0x0000 (0)", "0x0000 (0)", "0x0000 (0)"}},
    {"ReadMeasurementB", {"0x127E (4734)", "0x0000 (0)", "0x0000 (0)"}},
    {"GetStatusFieldA", {"0x00 (0)", "0x00 (0)", "0x00 (0)"}},
    {"GetStatusFieldB", {"0x00 (0)", "0x00 (0)", "0x00 (0)"}},
    {"GetDeviceIdentity",
     {"EFI_SUCCESS, first = 0x03, second = 0x07", "EFI_SUCCESS, first = 0x07, second = 0x08",
      "EFI_SUCCESS, first = 0x07, second = 0x08"}},
    {"ReservedSlot33", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ReadLevelA", {"0x00 (0)", "0x00 (0)", "0x00 (0)"}},
    {"CheckLimitA", {"FALSE", "FALSE", "FALSE"}},
    {"WriteVerifiedSetting", {"EFI_TIMEOUT", nullptr, nullptr}},
    {"ApplyPresetE", {"EFI_SUCCESS", nullptr, nullptr}},
    {"GetModeInfo", {"TRUE, info = 0x02", nullptr, nullptr}},
    {"GetEventFlagsE", {"EFI_SUCCESS, flags = 0x000000FF", nullptr, nullptr}},
    {"ReadMeasurementC", {"0x03FF (1023)", nullptr, nullptr}},
    {"ReadCounterA", {"0xFFFFFFFF (4294967295)", nullptr, nullptr}},
    {"ReadCounterB", {"0x00FFFFFF (16777215)", nullptr, nullptr}},
    {"ApplyModeSetting", {"EFI_SUCCESS", nullptr, nullptr}},
    {"RewriteEventRegister", {"0xFF (255)", "0x00 (0)", nullptr}},
};

// An output passed as NULL is refused by an own operation and left alone
// by a stub; called right after the slot's own row.
constexpr struct {
  const char *Slot;
  const char *Fields;
  // One result for each variant, in the same column order as SlotResults. The stub in the last
  // column succeeds because it does not look at the pointer.
  const char *Shown[3];
} NullOutputCall = {"GetEventFlagsA",
                    R"("nullPointers": ["flags"])",
                    {"EFI_INVALID_PARAMETER, flags = NULL", "EFI_INVALID_PARAMETER, flags = NULL",
                     "EFI_SUCCESS, flags = NULL"}};

// Builds one scenario for each variant from the slot list and the two tables above, then compares
// the line of every call. Since the calls come from SlotRows, a slot added to the list is called
// without a change here, and fails until SlotResults has a row for it unless it is NULL.
TEST (PmicSim, EverySlotByName) {
  const unsigned Variants[] = {1, 3, 4};
  // Column selects from the tables of this test, whereas Variant selects from Row.Holds, which is
  // indexed by the variant's own number; mixing them up would compare one variant with another.
  for (size_t Column = 0; Column < 3; ++Column) {
    const unsigned Variant = Variants[Column];
    SCOPED_TRACE (testing::Message () << "variant " << Variant);
    // Two lists kept in step: entry N of Shown is the line expected for call N of Calls. Add is
    // the one place that extends them, always both together.
    std::vector<std::string> Calls, Shown;
    auto Add = [&] (const std::string &Slot, const std::string &Fields,
                    const std::string &Arguments, const char *Result) {
      // Gives the slot's name in quotes with the fields after it, for instance "ReadRegister",
      // "register": "0x12", the same form that Variant2OwnSlotsByName writes by hand.
      Calls.push_back ("\"" + Slot + "\"" + (Fields.empty () ? "" : ", " + Fields));
      // A null Result is turned into the text for a skipped slot, so the tables need not repeat it
      // for each NULL.
      Shown.push_back (Slot + " (" + Arguments + ") -> " +
                       (Result != nullptr ? Result : "skipped: the slot is NULL"));
    };
    for (const SlotRow &Row : SlotRows) {
      // Stays null for a slot that takes no fields, and Add is then given empty strings.
      const EverySlotArguments *Arguments = nullptr;
      for (const EverySlotArguments &Item : SlotArguments) {
        Arguments = std::string (Item.Slot) == Row.Name ? &Item : Arguments;
      }
      // Null has two sources, a missing row and a null in the variant's column. Both mean that the
      // slot is expected to be NULL, and the next check compares this with the list.
      const char *Result = nullptr;
      for (const EverySlotResults &Item : SlotResults) {
        Result = std::string (Item.Slot) == Row.Name ? Item.Shown[Column] : Result;
      }
      // The list and the results agree on which slots are NULL.
      EXPECT_EQ (Result == nullptr, Row.Holds[Variant] == Slot::Null) << Row.Name;
      Add (Row.Name, Arguments ? Arguments->Fields : "", Arguments ? Arguments->Shown : "", Result);
      // The name is made a std::string so that the text is compared and not two addresses. The
      // extra call follows its slot's own row at once, which keeps the expected lines in call
      // order.
      if (NullOutputCall.Slot == std::string (Row.Name)) {
        Add (Row.Name, NullOutputCall.Fields, "", NullOutputCall.Shown[Column]);
      }
    }
    // Filled only after Calls and Shown are complete. The pointers from c_str go into these
    // strings, and a vector that still grew could move them and leave the pointers dangling.
    std::vector<SlotCallShown> Cases;
    for (size_t Index = 0; Index < Calls.size (); ++Index) {
      Cases.push_back ({Calls[Index].c_str (), Shown[Index].c_str ()});
    }
    // Checks the lines of all calls at once and hands back the run's output for the check that
    // follows.
    RunOutput Output = ExpectCallsShown (static_cast<int> (Variant), Cases);
    // The semaphore must be free at the end even though no device answered: a failing access has
    // to give it back too.
    EXPECT_EQ (LinesWith (Output.Out, "semaphore:"), (std::vector<std::string>{"semaphore: free"}));
  }
}

// Strings hold decimal or "0x" hex; a leading zero is not octal.
TEST (PmicSim, NumbersInStrings) {
  const struct {
    // The JSON text of the value with its quotes where it is a string, so that the plain number
    // 255 can stand beside "255".
    const char *Written;
    // Tells the readings apart: "010" taken as octal would be 8 and show as 0x08, where decimal
    // gives 10 and 0x0A. "08" is not a valid octal number at all.
    const char *Shown;
  } Cases[] = {
      {"\"010\"", "0x0A"}, {"\"08\"", "0x08"}, {"\"0X1f\"", "0x1F"},
      {"\"255\"", "0xFF"}, {"255", "0xFF"},    {"\"0x00FF\"", "0xFF"},
  };
  for (const auto &Case : Cases) {
    // No device is on the board, so the read itself gives 0x00 in every case; the register number
    // echoed in the brackets is what the test looks at.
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

// Each field of the board description reaches the driver. A case runs its
// board fields and calls with a device at 6:6E whose register 0x12 holds
// 0x34 (plus the case's own device fields) and looks at the lines of the
// report that hold Needle, time stamps cut off.
TEST (PmicSim, BoardFieldsReachTheDriver) {
  // Register 0x12 holds 0x34 at the start, so a read that works shows 0x34 (52) and one that fails
  // on variant 0 shows 0xFF (255).
  const std::string Read = R"({"slot": "ReadRegister", "register": "0x12"})";
  // The value 0x15 has bits in both halves, which makes masks visible. With write-one-to-clear on
  // 0x30, 0x34 loses bit 4 and takes the low half of the write: 0x20 + 0x05 = 0x25. With 0xF0
  // read-only the upper half stays and the result is 0x35.
  const std::string Write = R"({"slot": "WriteRegister", "register": "0x12", "value": "0x15"})";
  // Sets bit 8 at 04:104, the mode bit that makes the driver use the semaphore. The text ends in a
  // comma because it is put in front of a Board that begins with the variant.
  const std::string Latch = R"("sideband": [{"port": 4, "offset": "0x104", "value": "0x100"}], )";
  const struct {
    // Fields of the scenario's outer object without its braces; devices and calls are added by the
    // loop and must not be given here.
    std::string Board;
    // Further fields for the device at 6:6E, or empty. They change how register 0x12 answers:
    // clearAfterReads with mask 0x30 and one read gives 0x34 first and 0x04 after it, and a
    // readSequence repeats its last value when it has run out.
    std::string Device;
    // Elements of the calls array, joined by commas. It is empty where the boot alone shows the
    // effect, as with the volumes and the stored variable.
    std::string Calls;
    // Should be narrow enough to leave out lines that have nothing to do with the field, because
    // the list it selects is compared whole.
    const char *Needle;
    // All the lines expected, in order. A second lookup of DeviceArea or a retry on the bus would
    // add a line and fail the case.
    std::vector<std::string> Lines;
    // Left out by most cases; those that look at controller registers, memory accesses or the
    // semaphore's sideband reads ask for Compact, where such lines appear.
    ReportLevel Level = ReportLevel::Wire;
  } Cases[] = {
      {R"("variant": 0)", "", Read, "i2c 6", {"i2c 6:6E w 12 r 34"}},
      // The semaphore, taken around every bus-6 transaction once the mode bit is set.
      // On the wire each acquisition and release is one line; its sideband
      // accesses show from compact on.
      {Latch + R"("variant": 0)",
       "",
       Read,
       "] sem ",
       {"sem acquire granted after 1 poll in 10.500 us", "sem release"}},
      {Latch + R"("variant": 0)",
       "",
       Read,
       "sb ",
       {"sb r 04:104 -> 00000100", "sb r 04:10E -> 00000000", "sb r 04:10E -> 00000000",
        "sb w 04:10E 00000002", "sb r 04:10E -> 00000003", "sb r 04:10E -> 00000003",
        "sb w 04:10E 00000002"},
       ReportLevel::Compact},
      {Latch + R"("variant": 0, "semaphore": {"grant": "afterPolls", "polls": 1})",
       "",
       Read,
       "sb r 04:10E",
       {"sb r 04:10E -> 00000000", "sb r 04:10E -> 00000000", "sb r 04:10E -> 00000002",
        "sb r 04:10E -> 00000003", "sb r 04:10E -> 00000003"},
       ReportLevel::Compact},
      // Never granted: the transaction goes ahead after the bounded wait.
      {Latch + R"("variant": 0, "semaphore": {"grant": "never"})",
       "",
       Read,
       "call 1",
       {"call 1: ReadRegister (register=0x12) -> 0x34 (52)"}},
      {R"("variant": 4, "platformOption": 1)",
       "",
       R"({"slot": "InitializeDevice"})",
       "04:104",
       {"sb w 04:104 00000000"}},
      // Without the protocol the block is written as with flag 0.
      {R"("variant": 4)",
       "",
       R"({"slot": "InitializeDevice"})",
       "PlatformOption",
       {"fw LocateProtocol PlatformOption -> EFI_NOT_FOUND"}},
      {R"("variant": 4)",
       "",
       R"({"slot": "InitializeDevice"})",
       "04:104",
       {"sb w 04:104 000F0000"}},
      {R"("variant": 4, "platformOption": 0)",
       "",
       R"({"slot": "InitializeDevice"})",
       "04:104",
       {"sb w 04:104 000F0000"}},
      // Controllers.
      {R"("variant": 0, "controllers": [{"bus": 6, "disabled": true}])",
       "",
       Read,
       "call 1",
       {"call 1: ReadRegister (register=0x12) -> 0xFF (255)"}},
      {R"("variant": 0, "controllers": [{"bus": 6, "stuckActive": true}])",
       "",
       Read,
       "call 1",
       {"call 1: ReadRegister (register=0x12) -> 0xFF (255)"}},
      {R"("variant": 0, "controllers": [{"bus": 6, "noRoom": true}])",
       "",
       Read,
       "call 1",
       {"call 1: ReadRegister (register=0x12) -> 0xFF (255)"}},
      // Hidden: off PCI, reached at the base the device area records.
      {R"("variant": 0, "controllers": [{"bus": 6, "hidden": "0xFE9A0000"}])",
       "",
       Read,
       "E00C70",
       {"mmio r32 E00C7000 -> FFFFFFFF"},
       ReportLevel::Compact},
      {R"("variant": 0, "controllers": [{"bus": 6, "hidden": "0xFE9A0000"}])",
       "",
       Read,
       "i2c 6",
       {"i2c 6:6E w 12 r 34"}},
      {R"("variant": 0, "controllers": [{"bus": 6, "hidden": "0xFE9A0000", "areaEntry": 0}])",
       "",
       Read,
       "call 1",
       {"call 1: ReadRegister (register=0x12) -> 0xFF (255)"}},
      // The second transaction asks the device area whether the controller moved.
      {R"("variant": 0)",
       "",
       Read + ", " + Read,
       "DeviceArea",
       {"fw LocateProtocol DeviceArea -> EFI_SUCCESS"}},
      {R"("variant": 0, "deviceArea": false)",
       "",
       Read + ", " + Read,
       "DeviceArea",
       {"fw LocateProtocol DeviceArea -> EFI_NOT_FOUND"}},
      // Hidden at the row's default base, which the driver keeps without the protocol.
      {R"("variant": 0, "deviceArea": false, "controllers": [{"bus": 6, "hidden": "0xFE970000"}])",
       "",
       Read,
       "DeviceArea",
       {"fw LocateProtocol DeviceArea -> EFI_NOT_FOUND"}},
      // Left by an earlier stage in the middle of a transfer: the first
      // transaction waits out its bound, the next runs on the held bus and
      // its stop frees it.
      {R"("variant": 0, "controllers": [{"bus": 6, "decoding": "0xFE970000",)"
       R"( "leftMidTransfer": {"address": "0x6E", "bytes": ["0x01"]}}])",
       "",
       Read + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w ...", "i2c 6:6E w 01 ...", "i2c 6:6E w 01 w 12 r 34"},
       ReportLevel::Compact},
      {R"("variant": 0, "controllers": [{"bus": 6, "decoding": "0xFE970000",)"
       R"( "leftMidTransfer": {"address": "0x6E", "bytes": ["0x01"]}}])",
       "",
       Read + ", " + Read,
       "call ",
       {"call 1: ReadRegister (register=0x12) -> 0xFF (255)",
        "call 2: ReadRegister (register=0x12) -> 0x34 (52)"}},
      {R"("variant": 0, "controllers": [{"bus": 6, "decoding": "0xFE990000"}])",
       "",
       Read,
       "E00C7010",
       {"mmio r32 E00C7010 -> FE990000"},
       ReportLevel::Compact},
      // Device behaviours and faults.
      {R"("variant": 0)",
       R"("behaviours": [{"register": "0x12", "readSequence": [1, 2]}])",
       Read + ", " + Read + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w 12 r 01", "i2c 6:6E w 12 r 02", "i2c 6:6E w 12 r 02"}},
      {R"("variant": 0)",
       R"("behaviours": [{"register": "0x12", "clearAfterReads": {"mask": "0x30", "reads": 1}}])",
       Read + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w 12 r 34", "i2c 6:6E w 12 r 04"}},
      {R"("variant": 0)",
       R"("behaviours": [{"register": "0x12", "writeOneToClear": "0x30"}])",
       Write + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w 12 15", "i2c 6:6E w 12 r 25"}},
      {R"("variant": 0)",
       R"("behaviours": [{"register": "0x12", "readOnly": "0xF0"}])",
       Write + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w 12 15", "i2c 6:6E w 12 r 35"}},
      {R"("variant": 0)",
       R"("faults": [{"refuseAddress": true, "times": 1}])",
       Read + ", " + Read,
       "i2c 6",
       {"i2c 6:6E w nack", "i2c 6:6E w 12 r 34"}},
      {R"("variant": 0)",
       R"("faults": [{"refuseRegister": "0x12"}])",
       Read,
       "i2c 6",
       {"i2c 6:6E w 12 nack"}},
      {R"("variant": 0)",
       R"("faults": [{"refuseWrite": "0x12"}])",
       Write,
       "call 1",
       {"call 1: WriteRegister (register=0x12, value=0x15) -> EFI_DEVICE_ERROR"}},
      {R"("variant": 0)",
       R"("faults": [{"loseRead": "0x12"}])",
       Read,
       "i2c 6",
       {"i2c 6:6E w 12 r --"}},
      // Firmware: volumes, the stored variable and failing services.
      {R"("variant": 4, "volumes": [{}, {"nvramFile": "01"}])",
       "",
       "",
       "ReadSection",
       {"fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_NOT_FOUND",
        "fw ReadSection fv2 NvramFile type 19 inst 0 -> EFI_SUCCESS size 1"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01", "failReadSection": "EFI_DEVICE_ERROR"}])",
       "",
       "",
       "ReadSection",
       {"fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_DEVICE_ERROR"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01", "failReadSection": "EFI_DEVICE_ERROR"}])",
       "",
       "",
       "nvram:",
       {"nvram: absent"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}], "nvram": {"bytes": "02"})",
       "",
       "",
       "nvram:",
       {"nvram: 1 byte, attributes 0x7: 01"}},
      // Stored with other attributes: the firmware refuses the rewrite.
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}],
          "nvram": {"bytes": "02", "attributes": 3})",
       "",
       "",
       "nvram:",
       {"nvram: 1 byte, attributes 0x3: 02"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}], "nvram": {"bytes": "02"},
          "firmwareFaults": {"allocatePool": true})",
       "",
       "",
       "AllocatePool",
       {"fw AllocatePool 1 -> EFI_OUT_OF_RESOURCES"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}],
          "firmwareFaults": {"getVariable": "EFI_DEVICE_ERROR"})",
       "",
       "",
       "Variable",
       {"fw GetVariable nvram NvramVariable size 0 -> EFI_DEVICE_ERROR"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}],
          "firmwareFaults": {"setVariable": "EFI_WRITE_PROTECTED"})",
       "",
       "",
       "SetVariable",
       {"fw SetVariable nvram NvramVariable attr 7 size 1 -> EFI_WRITE_PROTECTED"}},
      {R"("variant": 4, "volumes": [{"nvramFile": "01"}],
          "firmwareFaults": {"locateHandleBuffer": "EFI_OUT_OF_RESOURCES"})",
       "",
       "",
       "boot:",
       {"boot: DriverEntry -> EFI_NOT_FOUND; PMIC variant 4, table selected"}},
  };
  for (const auto &Case : Cases) {
    // The closing brace is left off so that Case.Device can add fields to the same object; the
    // next statement closes it together with the array.
    std::string Device = R"({"bus": 6, "address": "0x6E", "registers": {"0x12": "0x34"})";
    std::string Scenario = "{" + Case.Board + R"(, "devices": [)" + Device +
                           (Case.Device.empty () ? "" : ", " + Case.Device) + R"(}], "calls": [)" +
                           Case.Calls + "]}";
    RunOutput Output = RunSim (Scenario, false, Case.Level);
    // Ends the whole test at the first scenario that does not run, since its report could not be
    // compared; the text printed is the assembled JSON, ready to be run by itself.
    ASSERT_EQ (Output.ExitCode, 0) << Scenario << "\n" << Output.Error;
    EXPECT_EQ (LinesWith (Output.Out, Case.Needle), Case.Lines) << Scenario;
  }
}

// A name cannot add lines to the report or reach the terminal raw.
TEST (PmicSim, NameStaysOnItsLine) {
  // The name holds a newline followed by "call 1:", which would pass for a result line if printed
  // as it is, and an escape character that could drive a terminal. Both must come out as \x0A and
  // \x1B on the single scenario line.
  RunOutput Output = RunSim (R"({"variant": 4, "name": "a\ncall 1: \u001b[2J"})");
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "scenario"),
             (std::vector<std::string>{"scenario a\\x0Acall 1: \\x1B[2J"}));
  // The JSON form needs no such change: the string is escaped by the format, and after parsing it
  // has its newline back.
  EXPECT_EQ (Json::parse (RunSim (R"({"variant": 4, "name": "a\nb"})", true).Out)["scenario"],
             "a\nb");
}

// Without the platform record DriverEntry fails and no table is chosen, but this is a result to
// report and not a fault of the scenario, so the exit code stays 0. The scenario gives no variant,
// which is accepted here.
TEST (PmicSim, NoPlatformRecordSelectsNoTable) {
  RunOutput Output = RunSim (R"({"platformInfo": false, "calls": [{"slot": "InitializeDevice"}]})");
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "boot:"),
             (std::vector<std::string>{
                 "boot: DriverEntry -> EFI_NOT_FOUND; PMIC variant none, no table selected"}));
  // The reason differs from that of a NULL slot: there is no table to look the slot up in, so the
  // call cannot be made at all.
  EXPECT_EQ (
      LinesWith (Output.Out, "call 1"),
      (std::vector<std::string>{"call 1: InitializeDevice () -> skipped: no table selected"}));
  Json Report = Json::parse (
      RunSim (R"({"platformInfo": false, "calls": [{"slot": "InitializeDevice"}]})", true).Out);
  // Null stands for no variant, because 0 is a variant of its own and could not be told from it.
  EXPECT_TRUE (Report["boot"]["variant"].is_null ());
  EXPECT_EQ (Report["calls"][0]["skipped"], "no table selected");
}

} // namespace

// A call's nullPointers reach the operation as NULL: variant 0 refuses them
// without touching the bus, and the report shows the output as NULL.
TEST (PmicSim, NullOutputsReachTheDriver) {
  // The second call passes NULL for one of two outputs and presets the other to 3. It is refused
  // as a whole, so first has to come back as 0x03, which shows that the driver checks both
  // pointers before it writes either.
  const std::string Scenario =
      R"({"variant": 0, "calls": [{"slot": "GetEventFlagsA", "nullPointers": ["flags"]},)"
      R"( {"slot": "GetDeviceIdentity", "nullPointers": ["second"], "preset": {"first": 3}}]})";
  RunOutput Text = RunSim (Scenario);
  ASSERT_EQ (Text.ExitCode, 0) << Text.Error;
  EXPECT_EQ (
      LinesWith (Text.Out, "call "),
      (std::vector<std::string>{
          "call 1: GetEventFlagsA () -> EFI_INVALID_PARAMETER, flags = NULL",
          "call 2: GetDeviceIdentity () -> EFI_INVALID_PARAMETER, first = 0x03, second = NULL",
      }));
  // The text report shows transactions at its default level, so an empty list means that neither
  // call reached the bus.
  EXPECT_TRUE (LinesWith (Text.Out, "i2c ").empty ());

  RunOutput AsJson = RunSim (Scenario, true);
  ASSERT_EQ (AsJson.ExitCode, 0) << AsJson.Error;
  Json Report = Json::parse (AsJson.Out);
  // A NULL output is null in the JSON, while one that was left alone keeps its number, here the
  // preset 3.
  EXPECT_TRUE (Report["calls"][0]["outputs"]["flags"].is_null ());
  EXPECT_EQ (Report["calls"][1]["outputs"]["first"], 3);
  EXPECT_TRUE (Report["calls"][1]["outputs"]["second"].is_null ());
}

namespace {

// The variant 2 examples: the selectors choose the profile, each selector
// read in its order shows at the compact level; a device that holds a
// profile keeps its values.
TEST (PmicSim, Variant2ExamplesChooseTheirProfile) {
  // The three selector reads as the trace shows them, named once because the order in which they
  // occur is what the test compares.
  const std::string ReadF00 = "mmio r8 FFC41007 -> 00";
  const std::string ReadFFF = "mmio r8 FFC41007 -> FF";
  const std::string ReadG01 = "mmio r8 FED8C860 -> 01";

  // Compact is needed because byte reads of memory do not show on the wire level.
  RunOutput A =
      RunSim (Example ("variant2-initialize-profile-a.json"), false, ReportLevel::Compact);
  ASSERT_EQ (A.ExitCode, 0) << A.Error;
  // The needle "mmio r8 F" takes in both selector addresses, as each starts with F, so a read of
  // the other selector would show up in the list. For profile A the first selector reads 00 each
  // time and the second one is not read.
  EXPECT_EQ (CallTrace (A.Out, "InitializeDevice", "mmio r8 F"),
             (std::vector<std::string>{ReadF00, ReadF00, ReadF00, ReadF00}));
  // Registers 0xE0 and 0xE1 both read 00, so the device holds no profile yet and the values 0x94
  // and 0x1F are written after the two reads.
  EXPECT_EQ (CallTrace (A.Out, "InitializeDevice", "i2c 6:34 w E"),
             (std::vector<std::string>{"i2c 6:34 w E0 r 00", "i2c 6:34 w E1 r 00",
                                       "i2c 6:34 w E0 94", "i2c 6:34 w E1 1F"}));
  // Two memory locations are each read and then written. The first keeps what it held and gains
  // bit 1: 0x10 becomes 0x12.
  EXPECT_EQ (
      CallTrace (A.Out, "InitializeDevice", "FED030"),
      (std::vector<std::string>{"mmio r32 FED030BC -> 00000010", "mmio w32 FED030BC 00000012",
                                "mmio r32 FED030B0 -> 00000000", "mmio w32 FED030B0 00070221"}));
  // Call 3 reads 0xE0 back from the device after the initialisation, and 0x94 is the value written
  // there in call 2.
  EXPECT_EQ (LinesWith (A.Out, "call "),
             (std::vector<std::string>{
                 "call 1: GetDeviceIdentity () -> EFI_SUCCESS, first = 0x87, second = 0x03",
                 "call 2: InitializeDevice () -> EFI_SUCCESS",
                 "call 3: ReadRegister (register=0xE0) -> 0x94 (148)",
                 "call 4: ReadRegister (register=0x26) -> 0x24 (36)",
             }));

  RunOutput B =
      RunSim (Example ("variant2-initialize-profile-b.json"), false, ReportLevel::Compact);
  ASSERT_EQ (B.ExitCode, 0) << B.Error;
  // The scenario initialises twice, so the call's number is part of the search; the slot's name
  // alone would run both traces together. The sequence of three reads comes twice in this first
  // call and once in the second.
  std::vector<std::string> Reads = CallTrace (B.Out, "call 1: InitializeDevice", "mmio r8 F");
  EXPECT_EQ (Reads,
             (std::vector<std::string>{ReadFFF, ReadG01, ReadFFF, ReadFFF, ReadG01, ReadFFF}));
  EXPECT_EQ (CallTrace (B.Out, "call 2: InitializeDevice", "mmio r8 F"),
             (std::vector<std::string>{ReadFFF, ReadG01, ReadFFF}));
  // In the second call 0xE0 reads 0x90 instead of 00. That one read is all that happens in the 0xE
  // registers: nothing is written over the profile.
  EXPECT_EQ (CallTrace (B.Out, "call 2: InitializeDevice", "i2c 6:34 w E"),
             (std::vector<std::string>{"i2c 6:34 w E0 r 90"}));
  // Read after both calls, 0xE1 still has the value of its profile, which it would not if the
  // second initialisation had started over.
  EXPECT_EQ (LinesWith (B.Out, "call 3:"),
             (std::vector<std::string>{"call 3: ReadRegister (register=0xE1) -> 0xE6 (230)"}));
  EXPECT_EQ (LinesWith (B.Out, "semaphore:"), (std::vector<std::string>{"semaphore: free"}));
}

// Three calls to one slot take three paths: the detection is started and finishes, it is found
// already started and stays busy, and the output pointer is NULL.
TEST (PmicSim, Variant2ExampleDetectsTheType) {
  RunOutput Output = RunSim (Example ("variant2-type-detection.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "call "), (std::vector<std::string>{
                                                  "call 1: GetModeInfo () -> TRUE, info = 0x02",
                                                  "call 2: GetModeInfo () -> TRUE, info = 0x03",
                                                  "call 3: GetModeInfo () -> FALSE, info = NULL",
                                              }));
  // Register 0x2C reads 00, so 01 is written to start the detection. It then reads 05 three times,
  // with bit 2 set while busy, and 01 when done; only after that is the result read from 0x2F.
  EXPECT_EQ (
      CallTrace (Output.Out, "call 1:", "i2c "),
      (std::vector<std::string>{"i2c 6:34 w 00 r 20", "i2c 6:34 w 2C r 00", "i2c 6:34 w 2C 01",
                                "i2c 6:34 w 2C r 05", "i2c 6:34 w 2C r 05", "i2c 6:34 w 2C r 05",
                                "i2c 6:34 w 2C r 01", "i2c 6:34 w 2F r 40"}));
  // Started already: not written; busy through nine polls; 0x2F not read.
  std::vector<std::string> Expected = {"i2c 6:34 w 00 r 20", "i2c 6:34 w 2C r 01"};
  // Nine equal polls after the two first reads make eleven lines. With the list compared whole, a
  // tenth poll would fail, which pins the bound on the wait.
  Expected.insert (Expected.end (), 9, "i2c 6:34 w 2C r 05");
  EXPECT_EQ (CallTrace (Output.Out, "call 2:", "i2c "), Expected);
  // The needle " us] " is in every timed line, so this asks for no activity of any kind, on the
  // bus or off it, when the output is NULL.
  EXPECT_TRUE (CallTrace (Output.Out, "call 3:", " us] ").empty ());

  RunOutput AsJson = RunSim (Example ("variant2-type-detection.json"), true);
  ASSERT_EQ (AsJson.ExitCode, 0) << AsJson.Error;
  Json Report = Json::parse (AsJson.Out);
  // The slot's own answer is in value and the detected type in outputs; the call with the NULL
  // pointer has false in the first and null in the second.
  EXPECT_EQ (Report["calls"][0]["value"], true);
  EXPECT_EQ (Report["calls"][0]["outputs"]["info"], 2);
  EXPECT_EQ (Report["calls"][1]["outputs"]["info"], 3);
  EXPECT_EQ (Report["calls"][2]["value"], false);
  EXPECT_TRUE (Report["calls"][2]["outputs"]["info"].is_null ());
}

// Every own slot of variant 2 by name, on a device that gives each a
// result of its own.
TEST (PmicSim, Variant2OwnSlotsByName) {
  // The calls run in this order on one board, so an earlier one can change what a later one finds.
  // Each expected line is complete, with the arguments as the report prints them: mode 2 comes
  // back as 0x00000002.
  const SlotCallShown Cases[] = {
      {R"("ReadRegister", "register": "0x03")", "ReadRegister (register=0x03) -> 0xB7 (183)"},
      {R"("WriteRegister", "register": "0x40", "value": "0x12")",
       "WriteRegister (register=0x40, value=0x12) -> EFI_SUCCESS"},
      {R"("ApplyRegisterList", "list": [{"register": "0x40", "op": "MaskedOr", "mask": "0x80", "value": "0x80"}])",
       "ApplyRegisterList (entries=1) -> EFI_SUCCESS"},
      {R"("GetEventFlagsA")", "GetEventFlagsA () -> EFI_SUCCESS, flags = 0x01"},
      {R"("GetEventFlagsB")", "GetEventFlagsB () -> EFI_SUCCESS, flags = 0x00000004"},
      {R"("GetEventFlagsC")", "GetEventFlagsC () -> EFI_SUCCESS, flags = 0x00000005"},
      {R"("GetStatusBitA")", "GetStatusBitA () -> TRUE"},
      {R"("GetStatusBitC")", "GetStatusBitC () -> TRUE"},
      {R"("GetEventFlagsD")", "GetEventFlagsD () -> 0x0004 (4)"},
      {R"("GetStatusBitD")", "GetStatusBitD () -> TRUE"},
      {R"("GetEventFlagsE")", "GetEventFlagsE () -> EFI_SUCCESS, flags = 0x00000081"},
      {R"("RewriteEventRegister")", "RewriteEventRegister () -> 0x81 (129)"},
      {R"("ClearEventFlagsA")", "ClearEventFlagsA () -> done"},
      {R"("SaveControlField")", "SaveControlField () -> EFI_SUCCESS, saved = 0x03"},
      {R"("RestoreControlField", "value": 2)", "RestoreControlField (value=0x02) -> EFI_SUCCESS"},
      {R"("ReadMeasurementB")", "ReadMeasurementB () -> 0x0C65 (3173)"},
      {R"("GetDeviceIdentity")",
       "GetDeviceIdentity () -> EFI_SUCCESS, first = 0x87, second = 0x03"},
      {R"("ReadLevelA")", "ReadLevelA () -> 0x64 (100)"},
      {R"("ReadLevelB")", "ReadLevelB () -> 0x64 (100)"},
      {R"("CheckLimitA")", "CheckLimitA () -> TRUE"},
      {R"("WriteVerifiedSetting")", "WriteVerifiedSetting () -> EFI_SUCCESS"},
      {R"("ApplyPresetA")", "ApplyPresetA () -> EFI_SUCCESS"},
      {R"("ApplyPresetB")", "ApplyPresetB () -> EFI_SUCCESS"},
      {R"("ApplyPresetC")", "ApplyPresetC () -> EFI_SUCCESS"},
      {R"("ApplyPresetE")", "ApplyPresetE () -> EFI_SUCCESS"},
      {R"("GetModeInfo")", "GetModeInfo () -> TRUE, info = 0x02"},
      {R"("ApplyModeSetting", "mode": 2)", "ApplyModeSetting (mode=0x00000002) -> EFI_SUCCESS"},
      {R"("GetStatusBitF")", "GetStatusBitF () -> TRUE"},
      {R"("InitializeDevice")", "InitializeDevice () -> EFI_SUCCESS"},
      {R"("GetEventFlagsE", "nullPointers": ["flags"])",
       "GetEventFlagsE () -> EFI_INVALID_PARAMETER, flags = NULL"},
  };
  // Left open after "calls": [ so that the calls from Cases can follow. The registers are chosen
  // to give results that differ from those of an absent device: 0x03 holds 0xB7, which call 1
  // shows as 183, and 0x02 holds 0x81, the value that GetEventFlagsE and RewriteEventRegister
  // report.
  std::string Scenario =
      R"({"variant": 2, "devices": [{"bus": 6, "address": "0x34", "registers": {)"
      R"("0x00": "0x20", "0x01": "0x20", "0x02": "0x81", "0x03": "0xB7",)"
      R"("0x36": "0x0B", "0x8F": "0xFF", "0x48": "0x04", "0x49": "0x80",)"
      R"("0x4C": "0x20", "0x58": "0xEF", "0x59": "0xFF", "0x78": "0xB4",)"
      R"("0x79": "0x50", "0xB9": "0xE4", "0x2F": "0x40"},)"
      R"("behaviours": [{"register": "0x02", "writeOneToClear": "0xFF"}]}],)"
      R"("calls": [)";
  ExpectCallsShownOn (Scenario, {std::begin (Cases), std::end (Cases)});
}

} // namespace
