// The variant-3 examples through the simulated-board runner: the board
// codes reaching the driver, and the scenario field that puts the variant's
// devices on the board. Every slot by name is PmicSim.EverySlotByName's.
#include "Lines.h"
#include "PmicSimRun.h"

namespace {

// The report's lines that start with Prefix, or contain it after the time
// stamp.
Lines Matching (const std::string &Report, const std::string &Prefix) {
  Lines Found;
  std::istringstream Text (Report);
  for (std::string Line; std::getline (Text, Line);) {
    // The stamp ends at the first "] ", and the 2 skips both characters: "[t] call 1: x" becomes
    // "call 1: x". A line without a stamp is taken whole.
    size_t Stamp = Line.find ("] ");
    std::string Body = Stamp == std::string::npos ? Line : Line.substr (Stamp + 2);
    // Searching backwards from position 0 can match at the start of the text alone, so a prefix
    // that turns up later in a line does not count. The stored text has no stamp, which lets the
    // expected lists leave times out.
    if (Body.rfind (Prefix, 0) == 0) {
      Found.push_back (Body);
    }
  }
  return Found;
}

// One shipped example with what its report must hold. Calls is compared as a whole, so a missing,
// extra or reordered call fails the case.
struct ExampleCase {
  const char *File;
  Lines Calls;
  // These are matched as prefixes, in no particular order and however often they occur; "delay 5"
  // would also accept "delay 50".
  Lines Wire; // lines that must be in the report
};

// The examples lean on state kept between calls. For board 9, GetStatusBitD turns from FALSE to
// TRUE across the rewrite that returns 0x40. For board 3, clearing takes the A flags from 0x05 to
// 0x00, while the D flags still read 0x005A after their own clear. In the conversion example
// register 0x08 reads 03 and then 02, bit 0 dropping when the conversion is over.
const ExampleCase ExampleCases[] = {
    {"variant3-board8.json",
     {"call 1: InitializeDevice () -> EFI_SUCCESS", "call 2: GetEventFlagsD () -> 0x125A (4698)",
      "call 3: ReadRegister (register=0x20) -> 0x00 (0)"},
     {"i2c 6:5E w 17 C1", "i2c 6:5E w 27 0F", "i2c 6:5E w 27 2F", "i2c 6:5E w 3B 9C"}},
    {"variant3-board9.json",
     {"call 1: InitializeDevice () -> EFI_SUCCESS", "call 2: GetEventFlagsD () -> 0x0004 (4)",
      "call 3: GetStatusBitD () -> FALSE", "call 4: RewriteEventRegister () -> 0x40 (64)",
      "call 5: GetStatusBitD () -> TRUE"},
     {"i2c 6:6E w CD 33", "i2c 6:6E w 9D 02", "i2c 6:4F w CC 2A", "i2c 6:5E w 3B 5A"}},
    {"variant3-board3.json",
     {"call 1: InitializeDevice () -> EFI_SUCCESS", "call 2: GetEventFlagsD () -> 0x005A (90)",
      "call 3: GetStatusBitC () -> TRUE", "call 4: GetEventFlagsA () -> EFI_SUCCESS, flags = 0x05",
      "call 5: GetEventFlagsA () -> EFI_INVALID_PARAMETER, flags = NULL",
      "call 6: ClearEventFlagsA () -> done",
      "call 7: GetEventFlagsA () -> EFI_SUCCESS, flags = 0x00",
      "call 8: ClearEventFlagsD () -> done", "call 9: GetEventFlagsD () -> 0x005A (90)"},
     {"i2c 6:6E w 20 nack", "i2c 6:6E w 22 FF", "delay 5"}},
    {"variant3-conversion.json",
     {"call 1: ReadMeasurementA () -> 0x0064 (100)", "call 2: CheckLimitA () -> TRUE",
      "call 3: ReadMeasurementB () -> 0x0000 (0)"},
     {"i2c 6:6E w 08 r 03", "i2c 6:6E w 08 r 02", "i2c 6:4F w 06 r 11", "delay 2000"}},
};

TEST (Variant3PmicSim, ExamplesCallEveryOwnSlotByName) {
  for (const auto &Case : ExampleCases) {
    SCOPED_TRACE (Case.File);
    RunOutput Output = RunScenario (Example (Case.File), RunOptions{});
    // A failed assertion leaves the whole test, so the examples after it are not run; the later
    // expectations let the loop go on.
    ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
    EXPECT_EQ (Matching (Output.Out, "call "), Case.Calls);
    // Exactly one boot line is allowed, which ties the call results to the table chosen for
    // variant 3.
    EXPECT_EQ (Matching (Output.Out, "boot: "),
               (Lines{"boot: DriverEntry -> EFI_SUCCESS; PMIC variant 3, table selected"}));
    for (const std::string &Line : Case.Wire) {
      EXPECT_FALSE (Matching (Output.Out, Line).empty ()) << Line;
    }
    EXPECT_EQ (Matching (Output.Out, "semaphore: "), (Lines{"semaphore: free"}));
  }
}

// A board code other than 8 writes nothing to the window; other than 9 and
// 10, nothing to 0x6E:0xCD.
TEST (Variant3PmicSim, BoardCodeChoosesTheBoardSteps) {
  for (const char *File :
       {"variant3-board8.json", "variant3-board9.json", "variant3-board3.json"}) {
    SCOPED_TRACE (File);
    std::string Report = RunScenario (Example (File), RunOptions{}).Out;
    // The copy into a string makes the comparisons below compare text; two character pointers
    // would compare addresses.
    std::string Name = File;
    // Counting, and not just searching, lets the other boards demand zero: a step taken on the
    // wrong board fails as surely as one left out.
    EXPECT_EQ (Matching (Report, "i2c 6:5E w 24 01").size (),
               Name == "variant3-board8.json" ? 2u : 0u);
    EXPECT_EQ (Matching (Report, "i2c 6:6E w CD 33").size (),
               Name == "variant3-board9.json" ? 1u : 0u);
  }
}

TEST (Variant3PmicSim, RefusesWhatTheDevicesCannotBe) {
  // The values sit just past their limits: 256 for a byte and 0x10000 for a 16-bit register
  // number. The path in the message goes down to the offending key, as in "extended.0x10000", and
  // a required field is named when its partner is given without it.
  const struct {
    const char *Scenario;
    const char *Error;
  } Cases[] = {
      {R"({"variant": 3, "variant3Pmic": {"window": {}}})", "variant3Pmic.window: unknown field"},
      {R"({"variant": 3, "variant3Pmic": {"conversion": {"high": 1}}})",
       "variant3Pmic.conversion.low: missing"},
      {R"({"variant": 3, "variant3Pmic": {"conversion": {"high": 1, "low": 2, "busyReads": "always"}}})",
       "variant3Pmic.conversion.busyReads: expected a number of status reads or \"never\""},
      {R"({"variant": 3, "variant3Pmic": {"conversion": {"high": 1, "low": 2, "busy": 256}}})",
       "variant3Pmic.conversion.busy: expected a byte (0 to 0xFF)"},
      {R"({"variant": 3, "variant3Pmic": {"extended": {"0x10000": 1}}})",
       "variant3Pmic.extended.0x10000: expected an extended register number (0 to 0xFFFF)"},
      {R"({"variant": 3, "variant3Pmic": {"extended": [1]}})",
       "variant3Pmic.extended: expected an object of register: value"},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Scenario);
    RunOutput Output = RunScenario (Case.Scenario, RunOptions{});
    // A refused scenario must be told from one that ran and failed a call, so the exit code is
    // checked along with the exact text.
    EXPECT_EQ (Output.ExitCode, 2);
    EXPECT_EQ (Output.Error, Case.Error);
  }
}
} // namespace
