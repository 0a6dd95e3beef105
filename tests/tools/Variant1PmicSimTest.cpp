// pmicsim on PMIC variant 1: outputs passed as NULL, and the three shipped
// examples (initialisation, a conversion, the mode setting). Every slot by
// name is PmicSim.EverySlotByName's.
#include "PmicSimRun.h"

namespace {
// The NULL cases from the runner: refused without a transaction.
TEST (Variant1PmicSim, NullOutputsTouchNoDevice) {
  // GetDeviceIdentity gets NULL for its first output alone and a preset of 9 in the second, so the
  // report can show whether a refused call still writes the output it was given.
  RunOutput Output = RunSim (
      R"({"variant": 1, "devices": [{"bus": 6, "address": "0x5E"}, {"bus": 2, "address": "0x6B"}],)"
      R"( "calls": [{"slot": "GetEventFlagsE", "nullPointers": ["flags"]},)"
      R"( {"slot": "GetDeviceIdentity", "nullPointers": ["first"], "preset": {"second": 9}},)"
      R"( {"slot": "GetModeInfo", "nullPointers": ["info"]},)"
      R"( {"slot": "GetEventFlagsA", "nullPointers": ["flags"]}]})");
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // The second output must still read 0x09, which means the pointers are checked before either
  // output is filled. GetModeInfo answers with a boolean rather than a status, so its refusal
  // reads FALSE.
  EXPECT_EQ (
      LinesWith (Output.Out, "call "),
      (std::vector<std::string>{
          "call 1: GetEventFlagsE () -> EFI_INVALID_PARAMETER, flags = NULL",
          "call 2: GetDeviceIdentity () -> EFI_INVALID_PARAMETER, first = NULL, second = 0x09",
          "call 3: GetModeInfo () -> FALSE, info = NULL",
          "call 4: GetEventFlagsA () -> EFI_INVALID_PARAMETER, flags = NULL",
      }));
  // No bus line and no task-priority line may appear: the pointer check has to come before both,
  // or a refused call would already have disturbed the board.
  EXPECT_TRUE (LinesWith (Output.Out, "i2c ").empty ());
  EXPECT_TRUE (LinesWith (Output.Out, "tpl ").empty ());
}

// The initialisation example: the SoC's registers around the PMIC's, the
// memory locations shown where the trace shows every access, and the event
// register at high priority.
TEST (Variant1PmicSim, InitializeExample) {
  RunOutput Output = RunSim (Example ("variant1-initialize.json"), false, ReportLevel::Compact);
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // Calls 6, 7 and 9 belong together. The flags read 0x21, the rewrite returns the same 0x21, and
  // register 0x12 then reads 0, because writing the value back clears the bits that were set.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{
                 "call 1: GetDeviceIdentity () -> EFI_SUCCESS, first = 0x03, second = 0x05",
                 "call 2: InitializeDevice () -> EFI_SUCCESS",
                 "call 3: ApplyPresetC () -> EFI_SUCCESS",
                 "call 4: WriteVerifiedSetting () -> EFI_SUCCESS",
                 "call 5: ApplyPresetE () -> EFI_SUCCESS",
                 "call 6: GetEventFlagsE () -> EFI_SUCCESS, flags = 0x00000021",
                 "call 7: RewriteEventRegister () -> 0x21 (33)",
                 "call 8: GetEventFlagsE () -> EFI_INVALID_PARAMETER, flags = NULL",
                 "call 9: ReadRegister (register=0x12) -> 0x00 (0)",
             }));
  // The exact list also fixes the order and rules out a second access. The read gives bit 27 set,
  // and the write has bit 27 clear and bit 26 set.
  EXPECT_EQ (LinesWith (Output.Out, "04:006"),
             (std::vector<std::string>{"sb r 04:006 -> 08000000", "sb w 04:006 04000000"}));
  // Reads and writes are summed over the addresses FED030B0 to FED030BF. Two of the four are the
  // pair at FED030B0 checked next, so the other two fall elsewhere in that range.
  EXPECT_EQ (LinesWith (Output.Out, "mmio r32 FED030B").size () +
                 LinesWith (Output.Out, "mmio w32 FED030B").size (),
             4u);
  EXPECT_EQ (
      LinesWith (Output.Out, "FED030B0"),
      (std::vector<std::string>{"mmio r32 FED030B0 -> DEADBEEF", "mmio w32 FED030B0 000C0621"}));
  // The prefix takes in registers 0x20 to 0x2F. Register 0x23 goes from 03 to 83, which adds bit 7
  // and keeps the rest. Register 0x27 is written 59 but reads back D9, which is 59 with the bit 7
  // that the first read (80) already showed. All calls that return a status here succeed except
  // the one with the NULL pointer, so that extra bit must not count as a mismatch.
  EXPECT_EQ (
      LinesWith (Output.Out, "i2c 6:5E w 2"),
      (std::vector<std::string>{"i2c 6:5E w 23 r 03", "i2c 6:5E w 23 83", "i2c 6:5E w 22 r FE",
                                "i2c 6:5E w 22 06", "i2c 6:5E w 27 r 80", "i2c 6:5E w 27 59",
                                "i2c 6:5E w 27 59", "i2c 6:5E w 27 r D9"}));
  // Level 31 is TPL_HIGH_LEVEL and 4 is TPL_APPLICATION. Both raises are followed by their own
  // restore; a missing one would leave the rest of the run at high level.
  EXPECT_EQ (LinesWith (Output.Out, "tpl "),
             (std::vector<std::string>{"tpl 31", "tpl 4", "tpl 31", "tpl 4"}));
  // The line is the state at the end of the run, so a path that took the semaphore and did not
  // give it back would show here.
  EXPECT_EQ (LinesWith (Output.Out, "semaphore:"), (std::vector<std::string>{"semaphore: free"}));
}

// On the variant's own devices: the waiting result taken without a
// conversion, then a conversion polled for until its running bit clears.
TEST (Variant1PmicSim, ConversionExample) {
  RunOutput Output = RunSim (Example ("variant1-conversion.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // 0x0757 is above 0x3FF, the largest 10-bit result, so ReadMeasurementB hands back a value
  // worked out from the conversion and not the raw reading.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{"call 1: ReadMeasurementC () -> 0x0155 (341)",
                                       "call 2: ReadMeasurementB () -> 0x0757 (1879)",
                                       "call 3: CheckLimitA () -> TRUE"}));
  // Bit 0 starts a conversion and stays set while it runs: after 21 is written the reads give 21,
  // 21 and 20, and after A5 they give A5 and A4. The value 20 is written before 21, so bit 5 is on
  // before the start.
  EXPECT_EQ (
      LinesWith (Output.Out, "i2c 6:5E w 50 "),
      (std::vector<std::string>{"i2c 6:5E w 50 r 00", "i2c 6:5E w 50 20", "i2c 6:5E w 50 r 20",
                                "i2c 6:5E w 50 20", "i2c 6:5E w 50 21", "i2c 6:5E w 50 r 21",
                                "i2c 6:5E w 50 r 21", "i2c 6:5E w 50 r 20", "i2c 6:5E w 50 A5",
                                "i2c 6:5E w 50 r A5", "i2c 6:5E w 50 r A4"}));
  // A read of register 0x01 would continue with "r", so this counts writes of 04 alone.
  EXPECT_EQ (LinesWith (Output.Out, "i2c 6:5E w 01 04").size (), 2u);
}

// The variant's devices from the scenario: what each setting does, and the
// settings it cannot use.
TEST (Variant1PmicSim, Variant1PmicField) {
  // The calls run in order on one simulated board, so state carries over. The count of setting
  // attempts goes on from the second call to the third, and the 0x21 in register 0x12 is there for
  // the rewrite and gone for the read after it. Reordering the list changes the results.
  ExpectCallsShownOn (
      R"({"variant": 1, "variant1Pmic": {"limitConversion": {"result": 0, "polls": "never"},)"
      R"( "settingTakesAt": 22}, "devices": [{"bus": 6, "address": "0x5E",)"
      R"( "registers": {"0x12": "0x21"}}], "calls": [)",
      {{R"("CheckLimitA")", "CheckLimitA () -> FALSE"},
       // 21 attempts, then the 22nd write takes.
       {R"("WriteVerifiedSetting")", "WriteVerifiedSetting () -> EFI_TIMEOUT"},
       {R"("WriteVerifiedSetting")", "WriteVerifiedSetting () -> EFI_SUCCESS"},
       {R"("RewriteEventRegister")", "RewriteEventRegister () -> 0x21 (33)"},
       {R"("ReadRegister", "register": "0x12")", "ReadRegister (register=0x12) -> 0x00 (0)"}});
  // The limits are tested one step outside the range: 0x400 and 1024 are both one above 0x3FF,
  // once as a hexadecimal string and once as a plain number, and attempts count from 1, so 0 is
  // refused. The message starts with the path of the field at fault.
  const struct {
    const char *Scenario;
    const char *Error;
  } Refused[] = {
      {R"({"variant": 1, "variant1Pmic": {"conversion": {"polls": 1}}})",
       "variant1Pmic.conversion.result: missing"},
      {R"({"variant": 1, "variant1Pmic": {"conversion": {"result": "0x400"}}})",
       "variant1Pmic.conversion.result: expected a 10-bit result (0 to 0x3FF)"},
      {R"({"variant": 1, "variant1Pmic": {"limitConversion": {"result": 1, "polls": "always"}}})",
       "variant1Pmic.limitConversion.polls: expected a number of reads or \"never\""},
      {R"({"variant": 1, "variant1Pmic": {"settingTakesAt": 0}})",
       "variant1Pmic.settingTakesAt: expected an attempt from 1 or \"never\""},
      {R"({"variant": 1, "variant1Pmic": {"resultWaiting": 1024}})",
       "variant1Pmic.resultWaiting: expected a 10-bit result (0 to 0x3FF)"},
      {R"({"variant": 1, "variant1Pmic": {"companion": {}}})",
       "variant1Pmic.companion: unknown field"},
      {R"({"variant": 1, "variant1Pmic": {}, "variant3Pmic": {}})",
       "variant1Pmic: not with \"variant3Pmic\": both PMICs answer at 6:5E"},
  };
  for (const auto &Case : Refused) {
    RunOutput Output = RunSim (Case.Scenario);
    // Exit code 2 marks a scenario that was refused, as against 0 for one that ran. These checks
    // do not stop the loop, so one wrong message does not hide the others.
    EXPECT_EQ (Output.ExitCode, 2) << Case.Scenario;
    EXPECT_EQ (Output.Error, Case.Error) << Case.Scenario;
  }
}

TEST (Variant1PmicSim, ModeSettingExample) {
  RunOutput Output = RunSim (Example ("variant1-mode-setting.json"));
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // Calls 2 to 4 pass the same mode and still leave different values in the companion register, so
  // the argument alone does not decide what is written.
  EXPECT_EQ (LinesWith (Output.Out, "call "),
             (std::vector<std::string>{
                 "call 1: GetModeInfo () -> TRUE, info = 0x01",
                 "call 2: ApplyModeSetting (mode=0x00000000) -> EFI_SUCCESS",
                 "call 3: ApplyModeSetting (mode=0x00000000) -> EFI_SUCCESS",
                 "call 4: ApplyModeSetting (mode=0x00000000) -> EFI_SUCCESS",
                 "call 5: ApplyModeSetting (mode=0xFFFFFFFF) -> EFI_SUCCESS",
                 "call 6: GetModeInfo () -> FALSE, info = NULL",
             }));
  // Fields 2, 0, 1 and 3: bits 2:0 of companion register 0x00 become 2,
  // stay, become 5 and stay 5.
  EXPECT_EQ (
      LinesWith (Output.Out, "i2c 2:6B w 00 "),
      (std::vector<std::string>{"i2c 2:6B w 00 r 37", "i2c 2:6B w 00 32", "i2c 2:6B w 00 r 32",
                                "i2c 2:6B w 00 35", "i2c 2:6B w 00 r 35", "i2c 2:6B w 00 35"}));
}
} // namespace
