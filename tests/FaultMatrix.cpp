#include "FaultMatrix.h"

#include "pmic/PmicLayer.h"
#include "pmic/PmicStubs.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "sim/SimVariant0Pmic.h"
#include "sim/SimVariant1Pmic.h"
#include "sim/SimVariant2Pmic.h"
#include "sim/SimVariant3Pmic.h"
#include "tools/pmicsim/Runner.h"
#include "tools/pmicsim/Slots.h"
#include "uefi/Guids.h"

#include <functional>
#include <map>
#include <memory>

namespace FaultMatrix {
namespace {

// --- the board every cell starts from

// A healthy variant-0 PMIC whose registers make each query's answer differ
// from what a failed read (0xFF) or an empty one (0) gives.
void DescribeVariant0 (SimVariant0Pmic &Pmic) {
  Pmic.Identity (0x2B, 0x10);
  const std::pair<uint8_t, uint8_t> Main[] = {
      {0x1E, 0x05}, {0x20, 0x12}, {0x21, 0x34}, {0x22, 0x3C}, {0x26, 0x5A},
      {0x27, 0x10}, {0x28, 0x00}, {0x35, 0x01}, {0x38, 0x00}, {0x39, 0x01},
      {0x45, 0x00}, {0x49, 0x01}, {0x4A, 0x00}, {0x61, 0x40}};
  for (auto [Register, Value] : Main) {
    Pmic.Main ().Set (Register, Value);
  }
  Pmic.Aux ().Set (0x10, 0x77);
  Pmic.ConversionA (0x210, 2);
  Pmic.ConversionB (0x3A5, 2);
}

// The other variants' devices answer healthily: conversions and the type
// detection end after a few polls.
void DescribeVariant1 (SimVariant1Pmic &Pmic) {
  Pmic.Pmic ().Set (0x12, 0x21);
  Pmic.Companion ().Set (0x08, 0x40);
  Pmic.Conversion (0x210, 2);
  Pmic.LimitConversion (0x37F, 2);
}

void DescribeVariant2 (SimVariant2Pmic &Pmic) {
  Pmic.TypeDetection (0x40, 2);
}

void DescribeVariant3 (SimVariant3Pmic &Pmic) {
  Pmic.Pmic ().Set (0x20, 0x12);
  Pmic.Conversion (0x11, 0x80, 2);
}

// Where each variant's devices sit: bus and 7-bit address.
const std::vector<std::pair<unsigned, uint8_t>> &DeviceAddresses (unsigned Variant) {
  static const std::vector<std::pair<unsigned, uint8_t>> Addresses[Variants] = {
      {{6, 0x6E}, {6, 0x5E}},
      {{6, 0x5E}, {2, 0x6B}},
      {{6, 0x34}},
      {{6, 0x6E}, {6, 0x5E}, {6, 0x4F}, {6, 0x10}, {6, 0x18}, {6, 0x12}, {6, 0x1A}},
      {}};
  return Addresses[Variant];
}

// The bytes the firmware volume carries and the variable an earlier boot
// left: same size, other bytes, so that start-up takes its refresh path
// (probe, pool buffer, read, compare, write, free).
const std::vector<uint8_t> Blob = {0x4E, 0x56, 0x52, 0x4D, 0x01, 0x02, 0x03, 0x04};
const std::vector<uint8_t> Earlier = {0x4E, 0x56, 0x52, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF};

struct MatrixBoard {
  SimBoard Board;
  std::unique_ptr<SimVariant0Pmic> Variant0;
  std::unique_ptr<SimVariant1Pmic> Variant1;
  std::unique_ptr<SimVariant2Pmic> Variant2;
  std::unique_ptr<SimVariant3Pmic> Variant3;
  PLATFORM_OPTION_PROTOCOL Option{};
  SimVolume *Volume = nullptr;
  unsigned Variant;

  MatrixBoard (unsigned Variant, bool Fitted) : Variant (Variant) {
    SimFirmware &Firmware = Board.Firmware ();
    Firmware.AddPlatformInfo (static_cast<uint8_t> (Variant));
    Volume = &Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
    Firmware.PutVariable (u"nvram", NvramVariableGuid, 7, Earlier);
    Firmware.InstallProtocol (PlatformOptionProtocolGuid, &Option);
    Board.I2c ().InstallDeviceArea ();
    Board.SetRevision (0x08); // stepping 2: guarded accesses take the semaphore
    if (!Fitted) {
      return; // nothing answers at the devices' addresses
    }
    switch (Variant) {
    case 0:
      Variant0 = std::make_unique<SimVariant0Pmic> (Board);
      DescribeVariant0 (*Variant0);
      break;
    case 1:
      Variant1 = std::make_unique<SimVariant1Pmic> (Board);
      DescribeVariant1 (*Variant1);
      break;
    case 2:
      Variant2 = std::make_unique<SimVariant2Pmic> (Board);
      DescribeVariant2 (*Variant2);
      break;
    case 3:
      Variant3 = std::make_unique<SimVariant3Pmic> (Board);
      DescribeVariant3 (*Variant3);
      break;
    }
    for (auto [Bus, Address] : DeviceAddresses (Variant)) {
      Board.Device (Bus, Address);
    }
  }

  template <typename Action> void EachDevice (Action Do) {
    for (auto [Bus, Address] : DeviceAddresses (Variant)) {
      Do (Board.Device (Bus, Address));
    }
  }
  template <typename Action> void EachController (Action Do) {
    for (unsigned Row : {2u, 6u}) {
      Do (Board.I2c ().Controller (Row));
    }
  }
  void SemaphoreMode (SemaphoreGrant Grant, unsigned Polls = 0) {
    Board.Sideband ().Set (0x04, 0x104, 0x100);
    Board.Sideband ().SetSemaphoreGrant (Grant, Polls);
  }
};

// --- the faults

struct FaultDefinition {
  Fault Public;
  bool Fitted; // the devices are on the bus
  std::function<void (MatrixBoard &)> Inject;
};

const std::vector<FaultDefinition> &Definitions () {
  using O = Outcome;
  static const std::vector<FaultDefinition> All = {
      {{"none", O::Healthy}, true, [] (MatrixBoard &) {}},
      {{"address NACK", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachDevice ([] (SimI2cDevice &D) { D.RefuseAddress (); }); }},
      {{"register NACK", O::Failed},
       true,
       [] (MatrixBoard &B) {
         B.EachDevice ([] (SimI2cDevice &D) {
           for (unsigned Register = 0; Register < 256; ++Register) {
             D.RefuseRegister (static_cast<uint8_t> (Register));
           }
         });
       }},
      {{"data NACK", O::WritesRefused},
       true,
       [] (MatrixBoard &B) {
         B.EachDevice ([] (SimI2cDevice &D) {
           for (unsigned Register = 0; Register < 256; ++Register) {
             D.RefuseWrite (static_cast<uint8_t> (Register));
           }
         });
       }},
      {{"read never delivers", O::ReadsEmpty},
       true,
       [] (MatrixBoard &B) {
         B.EachDevice ([] (SimI2cDevice &D) {
           for (unsigned Register = 0; Register < 256; ++Register) {
             D.LoseRead (static_cast<uint8_t> (Register));
           }
         });
       }},
      {{"dead device", O::Failed}, false, [] (MatrixBoard &) {}},
      {{"controller stuck active", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.StuckActive (); }); }},
      {{"controller no room", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.NoRoom (); }); }},
      {{"bus stalled", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.StallBus (); }); }},
      {{"enable status stuck", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         B.EachController ([] (SimI2cController &C) { C.EnableStatusStuck (); });
       }},
      {{"controller function-disabled", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         B.Board.I2c ().FunctionDisable (2);
         B.Board.I2c ().FunctionDisable (6);
       }},
      {{"controller hidden, area entry 0", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         for (unsigned Row : {2u, 6u}) {
           B.Board.I2c ().Hide (Row, 0xFE9A0000 + (Row << 12));
           B.Board.I2c ().SetAreaEntry (Row, 0);
         }
       }},
      {{"semaphore never granted", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.SemaphoreMode (SemaphoreGrant::Never); }},
      {{"semaphore granted late", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.SemaphoreMode (SemaphoreGrant::AfterPolls, 100); }},
      {{"device-area protocol missing", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.I2c ().RemoveDeviceArea (); }},
      {{"platform-option protocol missing", O::Healthy},
       true,
       [] (MatrixBoard &B) {
         B.Board.Firmware ().FailLocateProtocol (PlatformOptionProtocolGuid, EFI_NOT_FOUND);
       }},
      {{"PM timer all ones", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.StopTimer (0xFFFFFFFF); }},
      {{"PM timer frozen", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.StopTimer (0x00123456); }},
      {{"GetVariable fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailGetVariable (EFI_DEVICE_ERROR); }},
      {{"SetVariable fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailSetVariable (EFI_DEVICE_ERROR); }},
      {{"ReadSection fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Volume->FailReadSection (EFI_DEVICE_ERROR); }},
      {{"AllocatePool fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailAllocatePool (); }},
      {{"LocateHandleBuffer fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailLocateHandleBuffer (EFI_OUT_OF_RESOURCES); }},
  };
  return All;
}

const FaultDefinition &DefinitionOf (const Fault &Injected) {
  for (const FaultDefinition &Definition : Definitions ()) {
    if (std::string (Definition.Public.Name) == Injected.Name) {
      return Definition;
    }
  }
  return Definitions ().front ();
}

// --- calling a row

// The arguments every call gets: a register and value the presets know, a
// one-entry list, outputs preset to 0xA5 so that one left untouched shows.
std::vector<uint64_t> InputsFor (const SlotInfo &Slot) {
  switch (Slot.Kind) {
  case SlotKind::ReadRegister:
    return {Slot.Index == 0 ? 0x1Eu : 0x10u};
  case SlotKind::WriteRegister:
    return {Slot.Index == 1 ? 0x61u : 0x10u, Slot.Index == 1 ? 0x43u : 0x01u};
  case SlotKind::SetByte:
    return {Slot.Index == 27 ? 0x01u : 0x5Au};
  case SlotKind::ApplyModeSetting:
    return {0};
  default:
    return {};
  }
}

const std::vector<RegisterListEntry> CallerList = {{0x61, {}, 0, 0x03, 0x03, {}}};

const void *const StubPointers[] = {
    reinterpret_cast<const void *> (&ReturnTrue),
    reinterpret_cast<const void *> (&ReturnFalse),
    reinterpret_cast<const void *> (&ReturnZero),
    reinterpret_cast<const void *> (&DoNothing),
    reinterpret_cast<const void *> (&ReturnFalseForRegister),
    reinterpret_cast<const void *> (&ReturnZeroStatus),
    reinterpret_cast<const void *> (&ReturnZeroForWrite),
    reinterpret_cast<const void *> (&ReturnZeroForList),
    reinterpret_cast<const void *> (&ReturnZeroForByte),
    reinterpret_cast<const void *> (&ReturnZeroForValue),
    reinterpret_cast<const void *> (&ReturnZeroForIdentity),
    reinterpret_cast<const void *> (&ReturnZero16),
    reinterpret_cast<const void *> (&ReturnZero8),
};

bool IsStub (const void *Pointer) {
  for (const void *Stub : StubPointers) {
    if (Pointer == Stub) {
      return true;
    }
  }
  return false;
}

std::string NvramState (SimFirmware &Firmware) {
  const SimVariable *Stored = Firmware.FindVariable (u"nvram", NvramVariableGuid);
  if (Stored == nullptr) {
    return "absent";
  }
  if (Stored->Data == Blob && Stored->Attributes == 7) {
    return "blob";
  }
  return Stored->Data == Earlier ? "earlier" : "other";
}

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

// The worst cases under a single fault, in milliseconds of virtual time,
// from what one transaction can cost: about 103 ms when it fails on a
// controller stuck active or whose enable is never confirmed (10000 waits of
// 10 us), about 31 ms when it goes ahead after waiting for a semaphore never
// granted (3000 waits of 10 us), twice that in a guarded access. A row's
// worst case is the larger of its transactions on the path a failed read
// takes times 103 ms and its transactions on the healthy path times 31 ms: a
// register list costs two a entry (variant 0's; the guarded lists of
// variants 1 and 2 fail once), a conversion its start, 100 ms of polls, the
// poll that overruns them and the one begun after them. The rows of
// variants 1 to 3 are the matrix's worst cells rounded up by 5 %, with their
// transaction counts. Rows not listed make at most one transaction; stubs
// none.
const std::map<std::string, uint64_t> WorstCaseMs[Variants] = {
    {
        {"DriverEntry", 1},
        {"ApplyRegisterList", 220},      // the matrix's one-entry list
        {"ApplyPresetA", 2000},          // identity 0x1F: 2 + 62 transactions at 31 ms
        {"ApplyPresetB", 1300},          // 12 transactions
        {"ApplyPresetC", 3400},          // 32 transactions
        {"ApplyPresetD", 1300},          // 12 transactions
        {"InitializeDevice", 850},       // 8 transactions
        {"ClearEventFlagsD", 220},       // 2 transactions
        {"GetEventFlagsD", 220},         // 2
        {"SaveControlField", 220},       // 2
        {"SetSwitchA", 220},             // 2
        {"GetStatusFieldA", 220},        // 2
        {"GetStatusFieldB", 440},        // 4
        {"GetDeviceIdentity", 220},      // 2
        {"ApplyProtectedSettingA", 300}, // identity 0x1F: 2 + 7 transactions at 31 ms
        {"ApplyProtectedSettingB", 850}, // 8 transactions
        {"ReadMeasurementA", 570},       // the start, polls for 150 ms and one begun after them
        {"ReadMeasurementB", 570},
    },
    {
        {"DriverEntry", 1},
        {"ApplyPresetC", 220},         // a list under one guard: its first read fails
        {"ApplyRegisterList", 220},    // and the rest of the list follows at no cost
        {"InitializeDevice", 2600},    // 24 transactions
        {"ApplyPresetE", 870},         // 8
        {"WriteVerifiedSetting", 440}, // 2 attempts: the second begins after 100 ms
        {"ReadCounterA", 440},         // 4
        {"ReadCounterB", 330},         // 3
        {"ApplyModeSetting", 330},     // 3
        {"RewriteEventRegister", 220}, // 2
        {"ReadMeasurementC", 1180},    // 500 ms of polls, each 2 guarded accesses of
        {"ReadMeasurementB", 1500},    // some 60 ms without the semaphore, 3 and 6
        {"CheckLimitA", 760},          // more accesses around them
    },
    {
        {"DriverEntry", 1},
        {"ApplyPresetA", 220}, // lists under one guard, 2 transactions
        {"ApplyPresetB", 220},
        {"ApplyPresetC", 220},
        {"ApplyRegisterList", 220},
        {"InitializeDevice", 15800},   // some 146 transactions
        {"ApplyPresetE", 980},         // 9
        {"RestoreControlField", 650},  // 6
        {"SaveControlField", 440},     // 4
        {"WriteVerifiedSetting", 440}, // 2 attempts: the second begins after 100 ms
        {"ClearEventFlagsA", 220},     // 2
        {"GetStatusBitD", 220},
        {"GetDeviceIdentity", 220},
        {"CheckLimitA", 220},
        {"GetEventFlagsC", 220},
        {"RewriteEventRegister", 220},
        {"ReadMeasurementB", 270}, // 4 guarded accesses without the semaphore
        {"GetModeInfo", 570},      // 100 ms settling, then polls for 100 ms
    },
    {
        {"DriverEntry", 1},
        {"InitializeDevice", 5960},    // some 55 transactions
        {"ClearEventFlagsD", 220},     // 2
        {"RewriteEventRegister", 220}, // 2
        {"ReadMeasurementA", 550},     // the set-up and a start, then the status
        {"CheckLimitA", 550},          // read that fails ends the poll
    },
    {{"DriverEntry", 1}, {"InitializeDevice", 1}}, // sideband writes only
};
constexpr uint64_t OneTransactionMs = 110;

} // namespace

const std::vector<Fault> &Faults () {
  static const std::vector<Fault> All = [] {
    std::vector<Fault> List;
    for (const FaultDefinition &Definition : Definitions ()) {
      List.push_back (Definition.Public);
    }
    return List;
  }();
  return All;
}

const Fault *FindFault (const std::string &Name) {
  for (const Fault &Candidate : Faults ()) {
    if (Name == Candidate.Name) {
      return &Candidate;
    }
  }
  return nullptr;
}

std::vector<std::string> Rows (unsigned Variant) {
  MatrixBoard Board (Variant, true);
  Board.Board.Firmware ().Boot ();
  std::vector<std::string> Names = {StartupRow};
  const PmicOpsTable *Table = PmicSelectedOps ();
  for (const SlotInfo &Slot : AllSlots ()) {
    if (Table != nullptr && SlotPointer (*Table, Slot) != nullptr) {
      Names.push_back (Slot.Name);
    }
  }
  return Names;
}

uint64_t WorstCaseNs (unsigned Variant, const std::string &Row) {
  auto Found = WorstCaseMs[Variant].find (Row);
  return (Found == WorstCaseMs[Variant].end () ? OneTransactionMs : Found->second) * 1000000;
}

Cell Run (unsigned Variant, const std::string &Row, const Fault &Injected) {
  const FaultDefinition &Definition = DefinitionOf (Injected);
  MatrixBoard Board (Variant, Definition.Fitted);
  Cell Result;
  Result.Variant = Variant;
  Result.Row = Row;
  Result.Injected = &Faults ()[static_cast<size_t> (&Definition - Definitions ().data ())];
  Definition.Inject (Board);
  // Millions of timer reads under the long faults: the cells look only at
  // the board's state afterwards.
  Board.Board.Trace ().SetRecording (false);
  SimFirmware &Firmware = Board.Board.Firmware ();

  auto Measure = [&] (const std::function<void ()> &Call) {
    uint64_t Accesses = Board.Board.AccessCount ();
    uint64_t Start = Board.Board.NowNs ();
    Call ();
    Result.ElapsedNs = Board.Board.NowNs () - Start;
    Result.Accesses = Board.Board.AccessCount () - Accesses;
  };

  if (Row == StartupRow) {
    Measure ([&] { Result.Result = StatusName (Firmware.Boot ()); });
  } else {
    Firmware.Boot ();
    const SlotInfo *Slot = FindSlot (Row);
    const PmicOpsTable *Table = PmicSelectedOps ();
    if (Slot != nullptr && Table != nullptr && SlotPointer (*Table, *Slot) != nullptr) {
      Result.Stub = IsStub (SlotPointer (*Table, *Slot));
      std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
      Measure ([&] {
        Result.Result = ResultText (
            *Slot, CallSlot (*Table, *Slot, InputsFor (*Slot), Presets, {}, CallerList));
      });
    } else {
      Result.Result = "no such slot";
    }
  }

  Result.SemaphoreHeld = Board.Board.Sideband ().SemaphoreHeld ();
  Result.SemaphoreRequested = Board.Board.Sideband ().SemaphoreRequested ();
  Result.PoolBlocks = Firmware.OutstandingBlocks ();
  Result.FirmwareFaults = Firmware.Faults ();
  Result.TplRaised = Firmware.CurrentTpl () != TPL_APPLICATION;
  Result.ResetWrites = Board.Board.ResetWrites ();
  Result.Nvram = NvramState (Firmware);
  return Result;
}

std::vector<std::string> Check (const Cell &Result, const Cell &Healthy) {
  std::vector<std::string> Broken;
  const Fault &Injected = *Result.Injected;
  auto Expect = [&] (bool Holds, const std::string &What) {
    if (!Holds) {
      Broken.push_back (What);
    }
  };

  uint64_t Bound = WorstCaseNs (Result.Variant, Result.Row);
  Expect (Result.ElapsedNs <= Bound, "took " + std::to_string (Result.ElapsedNs / 1000) +
                                         " us, over its worst case of " +
                                         std::to_string (Bound / 1000) + " us");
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
      Wanted = Found->second.Healthy;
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
    Wanted = Healthy.Result.c_str (); // at least as on a healthy board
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
