#include "FaultMatrix.h"

#include "sim/SimTrace.h"

#include <map>

namespace FaultMatrix {
namespace {

// --- what the failure rules make of each row

// Results by class: a healthy board, every transaction failed, every read
// empty, every value byte refused. In the Failed column EFI_DEVICE_ERROR is
// the failed transaction's status, which is EFI_NOT_READY where the
// controller is not ready. NULL in the Healthy column: the healthy cell's
// result; in another: that class is held to the other properties only.
// Stubs need no row: they give their constant.
struct Expected {
  const char *Healthy;
  const char *Failed;
  const char *ReadsEmpty;
  const char *WritesRefused;
};

using ExpectedRows = std::map<std::string, Expected>;

const ExpectedRows Variant0Expected = {
    {"ReadRegister", {"0x05 (5)", "0xFF (255)", "0x00 (0)", "0x05 (5)"}},
    {"WriteRegister", {"EFI_SUCCESS", "EFI_DEVICE_ERROR", "EFI_SUCCESS", "EFI_DEVICE_ERROR"}},
    {"ReadAuxRegister", {"0x77 (119)", "0xFF (255)", "0x00 (0)", "0x77 (119)"}},
    {"WriteAuxRegister", {"EFI_SUCCESS", "EFI_DEVICE_ERROR", "EFI_SUCCESS", "EFI_DEVICE_ERROR"}},
    {"ApplyPresetA", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetB", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetC", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyPresetD", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"InitializeDevice", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyRegisterList", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"GetEventFlagsA",
     {"EFI_SUCCESS, flags = 0x3C", "EFI_SUCCESS, flags = 0xFF", "EFI_SUCCESS, flags = 0x00",
      "EFI_SUCCESS, flags = 0x3C"}},
    {"GetStatusBitA", {"TRUE", "TRUE", "FALSE", "TRUE"}},
    {"GetStatusBitB", {"FALSE", "TRUE", "FALSE", "FALSE"}},
    {"GetStatusBitC", {"TRUE", "TRUE", "FALSE", "TRUE"}},
    {"ClearEventFlagsA", {"done", "done", "done", "done"}},
    {"ClearEventFlagsD", {"done", "done", "done", "done"}},
    {"GetEventFlagsD", {"0x1234 (4660)", "0xFFFF (65535)", "0x0000 (0)", "0x1234 (4660)"}},
    {"GetStatusBitD", {"FALSE", "FALSE", "TRUE", "FALSE"}},
    {"SaveControlField",
     {"EFI_SUCCESS, saved = 0x5A", "EFI_DEVICE_ERROR, saved = 0xFF", "EFI_SUCCESS, saved = 0x00",
      "EFI_DEVICE_ERROR, saved = 0x5A"}},
    {"RestoreControlField", {"EFI_SUCCESS", "EFI_DEVICE_ERROR", "EFI_SUCCESS", "EFI_DEVICE_ERROR"}},
    {"GetStatusBitE", {"TRUE", "FALSE", "TRUE", "TRUE"}},
    {"ApplyProtectedSettingA", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    {"ApplyProtectedSettingB", {"done", "done", "done", "done"}},
    {"SetSwitchA", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
    // A conversion whose start was refused never runs: the result registers
    // still hold the last one.
    {"ReadMeasurementA", {"0x0210 (528)", "0x03FF (1023)", "0x0000 (0)", "0x0210 (528)"}},
    {"ReadMeasurementB", {"0x03A5 (933)", "0x03FF (1023)", "0x0000 (0)", "0x03A5 (933)"}},
    {"GetStatusFieldA", {"0x01 (1)", "0x03 (3)", "0x00 (0)", "0x01 (1)"}},
    {"GetStatusFieldB", {"0x05 (5)", "0x0F (15)", "0x00 (0)", "0x05 (5)"}},
    {"GetDeviceIdentity",
     {"EFI_SUCCESS, first = 0x2B, second = 0x10", "EFI_SUCCESS, first = 0xFF, second = 0xFF",
      "EFI_SUCCESS, first = 0x00, second = 0x00", "EFI_SUCCESS, first = 0x2B, second = 0x10"}},
};

// The guarded variants report no failed write, and a failed read is 0xFF
// that flows on as data; their rows give what every read failing makes of
// each operation (NULL where the rules leave it to the operation's own
// arithmetic).
const ExpectedRows Variant1Expected = {
    {"ReadRegister", {nullptr, "0xFF (255)", nullptr, nullptr}},
    {"WriteRegister", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyPresetC", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"InitializeDevice", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyRegisterList", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"GetEventFlagsA", {nullptr, "EFI_DEVICE_ERROR, flags = 0x00", nullptr, nullptr}},
    {"GetEventFlagsB", {nullptr, "EFI_SUCCESS, flags = 0x0000001C", nullptr, nullptr}},
    {"GetEventFlagsC", {nullptr, "EFI_SUCCESS, flags = 0x00000005", nullptr, nullptr}},
    {"ClearEventFlagsB", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ClearEventFlagsA", {nullptr, "done", nullptr, nullptr}},
    {"GetEventFlagsD", {nullptr, "0x001C (28)", nullptr, nullptr}},
    {"GetStatusBitC", {nullptr, "TRUE", nullptr, nullptr}},
    {"GetStatusBitD", {nullptr, "FALSE", nullptr, nullptr}},
    {"GetDeviceIdentity", {nullptr, "EFI_SUCCESS, first = 0x03, second = 0x07", nullptr, nullptr}},
    {"CheckLimitA", {nullptr, "FALSE", nullptr, nullptr}},
    {"WriteVerifiedSetting", {nullptr, "EFI_TIMEOUT", nullptr, nullptr}},
    {"ApplyPresetE", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"GetModeInfo", {nullptr, "TRUE, info = 0x02", nullptr, nullptr}},
    {"GetEventFlagsE", {nullptr, "EFI_SUCCESS, flags = 0x000000FF", nullptr, nullptr}},
    {"ReadMeasurementC", {nullptr, "0x03FF (1023)", nullptr, nullptr}},
    {"ReadMeasurementB", {nullptr, "0x127E (4734)", nullptr, nullptr}},
    {"ReadCounterA", {nullptr, "0xFFFFFFFF (4294967295)", nullptr, nullptr}},
    {"ReadCounterB", {nullptr, "0x00FFFFFF (16777215)", nullptr, nullptr}},
    {"ApplyModeSetting", {nullptr, nullptr, nullptr, nullptr}},
    {"RewriteEventRegister", {nullptr, "0xFF (255)", nullptr, nullptr}},
};

const ExpectedRows Variant2Expected = {
    {"ReadRegister", {nullptr, "0xFF (255)", nullptr, nullptr}},
    {"WriteRegister", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyPresetA", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyPresetB", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyPresetC", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"InitializeDevice", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ApplyRegisterList", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"GetEventFlagsA", {nullptr, "EFI_DEVICE_ERROR, flags = 0x00", nullptr, nullptr}},
    {"GetEventFlagsB", {nullptr, "EFI_SUCCESS, flags = 0x0000001C", nullptr, nullptr}},
    {"GetEventFlagsC", {nullptr, nullptr, nullptr, nullptr}},
    {"GetStatusBitA", {nullptr, "TRUE", nullptr, nullptr}},
    {"GetStatusBitC", {nullptr, "TRUE", nullptr, nullptr}},
    {"ClearEventFlagsA", {nullptr, "done", nullptr, nullptr}},
    {"GetEventFlagsD", {nullptr, "0x001C (28)", nullptr, nullptr}},
    {"GetStatusBitD", {nullptr, nullptr, nullptr, nullptr}},
    {"SaveControlField", {nullptr, nullptr, nullptr, nullptr}},
    {"RestoreControlField", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"ReadMeasurementB", {nullptr, nullptr, nullptr, nullptr}},
    {"GetDeviceIdentity", {nullptr, nullptr, nullptr, nullptr}},
    {"ReadLevelA", {nullptr, "0xFF (255)", nullptr, nullptr}},
    {"CheckLimitA", {nullptr, nullptr, nullptr, nullptr}},
    {"WriteVerifiedSetting", {nullptr, "EFI_TIMEOUT", nullptr, nullptr}},
    {"ReadLevelB", {nullptr, nullptr, nullptr, nullptr}},
    {"ApplyPresetE", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"GetModeInfo", {nullptr, "TRUE, info = 0x03", nullptr, nullptr}},
    {"GetEventFlagsE", {nullptr, nullptr, nullptr, nullptr}},
    {"ApplyModeSetting", {nullptr, nullptr, nullptr, nullptr}},
    {"RewriteEventRegister", {nullptr, nullptr, nullptr, nullptr}},
    {"GetStatusBitF", {nullptr, "FALSE", nullptr, nullptr}},
};

// Variant 3 presets its bytes to 0 and uses a read's status only in
// GetEventFlagsA and its conversion's poll: a failed read leaves 0.
const ExpectedRows Variant3Expected = {
    {"InitializeDevice", {nullptr, "EFI_SUCCESS", nullptr, nullptr}},
    {"GetEventFlagsA", {nullptr, nullptr, nullptr, nullptr}},
    {"GetStatusBitC", {nullptr, nullptr, nullptr, nullptr}},
    {"ClearEventFlagsA", {nullptr, "done", nullptr, nullptr}},
    {"ClearEventFlagsD", {nullptr, "done", nullptr, nullptr}},
    {"GetEventFlagsD", {nullptr, nullptr, nullptr, nullptr}},
    {"GetStatusBitD", {nullptr, "TRUE", nullptr, nullptr}},
    {"ReadMeasurementA", {nullptr, "0x0000 (0)", nullptr, nullptr}},
    {"CheckLimitA", {nullptr, "FALSE", nullptr, nullptr}},
    {"RewriteEventRegister", {nullptr, "0x00 (0)", nullptr, nullptr}},
};

// Variant 4's own operation programs the power unit over the sideband and
// makes no transaction.
const ExpectedRows Variant4Expected = {
    {"InitializeDevice", {"EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS", "EFI_SUCCESS"}},
};

const ExpectedRows *ExpectedFor (unsigned Variant) {
  switch (Variant) {
  case 0:
    return &Variant0Expected;
  case 1:
    return &Variant1Expected;
  case 2:
    return &Variant2Expected;
  case 3:
    return &Variant3Expected;
  case 4:
    return &Variant4Expected;
  default:
    return nullptr;
  }
}

// Start-up's status and the variable afterwards under each firmware fault:
// no blob, no variable written; a failing variable service or pool, the
// variable as it was, and start-up still succeeds.
const std::map<std::string, std::pair<const char *, const char *>> StartupExpected = {
    {"GetVariable fails", {"EFI_SUCCESS", "earlier"}},
    {"SetVariable fails", {"EFI_SUCCESS", "earlier"}},
    {"ReadSection fails", {"EFI_NOT_FOUND", "earlier"}},
    {"AllocatePool fails", {"EFI_SUCCESS", "earlier"}},
    {"LocateHandleBuffer fails", {"EFI_NOT_FOUND", "earlier"}},
};

std::string Substitute (std::string Text, const std::string &From, const std::string &To) {
  for (size_t At = Text.find (From); At != std::string::npos; At = Text.find (From, At)) {
    Text.replace (At, From.size (), To);
    At += To.size ();
  }
  return Text;
}

// The worst cases under the semaphore faults, in milliseconds of virtual
// time. A transaction that goes ahead after waiting for a semaphore never
// granted costs about 31 ms (3000 waits of 10 us), twice that in a guarded
// access; a busy power unit's grant after 500 polls about 5 ms each time.
// A row's worst case is its transactions times that: a register list costs
// two an entry (variant 0's; the guarded lists of variants 1 and 2 reset
// once and go on), a poll its whole count when the semaphore is granted and
// its time bound when it is not. The bounds are the matrix's worst cells
// rounded up by 5 %, with their transaction counts. Rows not listed make at
// most one transaction; stubs none.
const std::map<std::string, uint64_t> SemaphoreWorstCaseMs[Variants] = {
    {
        {"DriverEntry", 1},
        {"ApplyPresetA", 920}, // identity 0x1F: 2 + 62 transactions at 31 ms
        {"ApplyPresetB", 400},
        {"ApplyPresetC", 1050}, // 32 transactions
        {"ApplyPresetD", 400},
        {"ApplyProtectedSettingB", 270},
        {"ReadMeasurementA", 230},
        {"ReadMeasurementB", 230},
        {"GetStatusFieldB", 140},
    },
    {
        {"DriverEntry", 1},
        {"InitializeDevice", 950},  // 24 transactions
        {"ReadMeasurementB", 1180}, // 500 ms of polls, each 2 guarded accesses of 62 ms
        {"CheckLimitA", 400},
        {"WriteVerifiedSetting", 140},
        {"ApplyPresetE", 330},
        {"ReadMeasurementC", 980},
        {"ReadCounterA", 270},
        {"ReadCounterB", 200},
        {"RewriteEventRegister", 140},
    },
    {
        {"DriverEntry", 1},
        {"InitializeDevice", 5480}, // some 146 transactions
        {"ClearEventFlagsA", 140},
        {"GetStatusBitD", 140},
        {"SaveControlField", 270},
        {"RestoreControlField", 400},
        {"ReadMeasurementB", 270},
        {"GetDeviceIdentity", 140},
        {"CheckLimitA", 140},
        {"GetEventFlagsC", 140},
        {"WriteVerifiedSetting", 140},
        {"ApplyPresetE", 590},
        {"GetModeInfo", 570},
        {"RewriteEventRegister", 140},
    },
    {
        {"DriverEntry", 1},
        {"InitializeDevice", 1800}, // some 55 transactions
        {"ReadMeasurementA", 450},
        {"CheckLimitA", 450},
    },
    {
        {"DriverEntry", 1}, {"InitializeDevice", 1}, // sideband writes only
    },
};
constexpr uint64_t OneTransactionMs = 110;

} // namespace

uint64_t BoundNs (unsigned Variant, const std::string &Row, const Fault &Injected) {
  if (!Injected.Semaphore) {
    return OneSecondNs;
  }
  auto Found = SemaphoreWorstCaseMs[Variant].find (Row);
  return (Found == SemaphoreWorstCaseMs[Variant].end () ? OneTransactionMs : Found->second) *
         1000000;
}

std::vector<std::string> Check (const Cell &Result, const Cell &Healthy) {
  std::vector<std::string> Broken;
  const Fault &Injected = *Result.Injected;
  auto Expect = [&] (bool Holds, const std::string &What) {
    if (!Holds) {
      Broken.push_back (What);
    }
  };

  uint64_t Bound = BoundNs (Result.Variant, Result.Row, Injected);
  Expect (Result.ElapsedNs <= Bound, "took " + std::to_string (Result.ElapsedNs / 1000) +
                                         " us, over its bound of " + std::to_string (Bound / 1000) +
                                         " us");
  Expect (!Result.SemaphoreHeld, "PMIC bus semaphore left held");
  Expect (!Result.SemaphoreRequested, "PMIC bus semaphore left requested");
  Expect (Result.PoolBlocks == 0, std::to_string (Result.PoolBlocks) + " pool blocks left");
  Expect (!Result.TplRaised, "task priority left raised");
  for (const std::string &Misuse : Result.FirmwareFaults) {
    Expect (false, "firmware misuse: " + Misuse);
  }

  // Only a guarded access that could not get the semaphore resets the
  // platform, with the two reset values each time.
  bool Guarded = Result.Variant == 1 || Result.Variant == 2;
  bool ResetAllowed = Guarded && std::string (Injected.Name) == "semaphore never granted";
  if (!ResetAllowed) {
    Expect (Result.ResetWrites.empty (), "wrote the reset port");
  }
  for (size_t Index = 0; Index < Result.ResetWrites.size (); ++Index) {
    Expect (Result.ResetWrites[Index] == (Index % 2 == 0 ? 0x02 : 0x0E),
            "reset port written " + Hex (Result.ResetWrites[Index], 2));
  }

  // The variable is the blob or what an earlier boot left, never anything else.
  Expect (Result.Nvram == "blob" || Result.Nvram == "earlier", "nvram variable " + Result.Nvram);

  if (Result.Row == StartupRow) {
    auto Found = StartupExpected.find (Injected.Name);
    const char *Status = Found == StartupExpected.end () ? "EFI_SUCCESS" : Found->second.first;
    const char *Nvram = Found == StartupExpected.end () ? "blob" : Found->second.second;
    Expect (Result.Result == Status, "start-up gave " + Result.Result + ", not " + Status);
    Expect (Result.Nvram == Nvram, "nvram variable " + Result.Nvram + ", not " + Nvram);
    return Broken;
  }

  // On hardware the reset ends the call; what the simulated driver does
  // after it is no result of the operation.
  if (ResetAllowed && !Result.ResetWrites.empty ()) {
    return Broken;
  }

  if (Result.Stub) {
    Expect (Result.Accesses == 0, "a stub touched the hardware");
    Expect (Result.Result == Healthy.Result, "a stub gave " + Result.Result);
    return Broken;
  }

  const char *Wanted = nullptr;
  const ExpectedRows *Rows = ExpectedFor (Result.Variant);
  auto Found = Rows != nullptr ? Rows->find (Result.Row) : ExpectedRows::const_iterator ();
  if (Rows != nullptr && Found != Rows->end ()) {
    switch (Injected.Class) {
    case Outcome::Healthy:
    case Outcome::Firmware:
      // The healthy cell against the table; a fault the driver rides out
      // against the healthy cell, call by call.
      Wanted =
          Result.Injected == &Faults ().front () ? Found->second.Healthy : Healthy.Result.c_str ();
      break;
    case Outcome::Failed:
    case Outcome::NotReady:
      Wanted = Found->second.Failed;
      break;
    case Outcome::ReadsEmpty:
      Wanted = Found->second.ReadsEmpty;
      break;
    case Outcome::WritesRefused:
      Wanted = Found->second.WritesRefused;
      break;
    }
  } else if (Rows != nullptr) {
    Expect (false, "no expected results for " + Result.Row);
  }
  if (Wanted == nullptr &&
      (Injected.Class == Outcome::Healthy || Injected.Class == Outcome::Firmware)) {
    Wanted = Healthy.Result.c_str ();
  }
  if (Wanted != nullptr) {
    std::string Text = Wanted;
    // The guarded variants' statuses never come from a transaction.
    if (Injected.Class == Outcome::NotReady && !Guarded) {
      Text = Substitute (Text, "EFI_DEVICE_ERROR", "EFI_NOT_READY");
    }
    Expect (Result.Result == Text, "gave " + Result.Result + ", not " + Text);
  }
  return Broken;
}

} // namespace FaultMatrix
