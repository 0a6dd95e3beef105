/*
 * Lists the rows of a variant and runs one of them as a cell. Each run builds its own board, lays
 * the fault on it, boots the driver and then makes at most one slot call. The call is measured by
 * the board's clock and access counter, and the state it leaves is copied into the Cell before the
 * board goes.
 */
#include "FaultCatalogue.h"

#include "tools/pmicsim/Runner.h"
#include "tools/pmicsim/Slots.h"
#include "uefi/Guids.h"

#include <map>

namespace FaultMatrix {
namespace {

// The arguments each slot gets, by name: a register and value the presets
// know (variant 0's 0x1E and its switch register 0x61), a one-entry list;
// slots not named take none. Outputs are preset to 0xA5 so that one left
// untouched shows.
const std::map<std::string, std::vector<uint64_t>> SlotInputs = {
    {"ReadRegister", {0x1E}},        {"WriteRegister", {0x61, 0x43}},
    {"ReadAuxRegister", {0x10}},     {"WriteAuxRegister", {0x10, 0x01}},
    {"RestoreControlField", {0x5A}}, {"SetSwitchA", {0x01}},
    {"ApplyModeSetting", {0}},
};

const std::vector<RegisterListEntry> CallerList = {{0x61, {}, 0, 0x03, 0x03, {}}};

// "blob" needs both the data and attributes 7, while "earlier" is judged by the data alone.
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

} // namespace

// Boots first, on a fitted board without a fault, and asks the driver for its slots only after
// start-up.
std::vector<std::string> Rows (unsigned Variant, DriverUnderTest &Driver) {
  MatrixBoard Board (Variant, true);
  Driver.Boot (Board.Board);
  std::vector<std::string> Names = {StartupRow};
  for (const SlotInfo &Slot : AllSlots ()) {
    if (Driver.HasSlot (Slot)) {
      Names.push_back (Slot.Name);
    }
  }
  return Names;
}

Cell Run (unsigned Variant, const std::string &Row, const Fault &Injected, DriverUnderTest &Driver,
          bool Traced) {
  const FaultDefinition &Definition = DefinitionOf (Injected);
  MatrixBoard Board (Variant, Definition.Fitted);
  Cell Result;
  Result.Variant = Variant;
  Result.Row = Row;
  // Points into the catalogue's static list, not at the caller's Fault: Check knows the healthy
  // cell by comparing this pointer with the address of the list's first entry.
  Result.Injected = FindFault (Injected.Name);
  // Laid on before either Boot below, so a slot's row also starts up under the fault, though only
  // its call is measured.
  Definition.Inject (Board);
  // Millions of timer reads under the long faults: the cells look only at
  // the board's state afterwards.
  Board.Board.Trace ().SetRecording (Traced);
  SimFirmware &Firmware = Board.Board.Firmware ();
  if (Traced) {
    Board.Board.Trace ().StreamTo (
        TraceLevel::Compact, [&] (const TraceEvent &Event) { Result.Trace.push_back (Event); });
  }

  auto Measure = [&] (const std::function<void ()> &Call) {
    uint64_t Accesses = Board.Board.AccessCount ();
    uint64_t Start = Board.Board.NowNs ();
    Call ();
    Result.ElapsedNs = Board.Board.NowNs () - Start;
    Result.Accesses = Board.Board.AccessCount () - Accesses;
  };

  if (Row == StartupRow) {
    Measure ([&] { Result.Result = StatusName (Driver.Boot (Board.Board)); });
  } else {
    Driver.Boot (Board.Board);
    const SlotInfo *Slot = FindSlot (Row);
    // If start-up already stopped the driver, no slot is called: the time and accesses stay 0 and
    // Stopped holds the reason.
    if (Slot != nullptr && Driver.Failure ().empty () && Driver.HasSlot (*Slot)) {
      Result.Stub = Driver.IsStub (*Slot);
      auto Inputs = SlotInputs.find (Row);
      std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
      Measure ([&] {
        Result.Result =
            ResultText (*Slot, Driver.Call (*Slot,
                                            Inputs == SlotInputs.end () ? std::vector<uint64_t>{}
                                                                        : Inputs->second,
                                            Presets, {}, CallerList));
      });
    } else {
      Result.Result = "no such slot";
    }
  }
  Result.Stopped = Driver.Failure ();
  // Flushed before the sink is removed, so that events still held back reach Result.Trace. The
  // sink refers to the local Result and must not outlive this function.
  Board.Board.Trace ().Flush ();
  Board.Board.Trace ().StreamTo (TraceLevel::Accesses, nullptr);

  Result.SemaphoreHeld = Board.Board.Sideband ().SemaphoreHeld ();
  Result.SemaphoreRequested = Board.Board.Sideband ().SemaphoreRequested ();
  Result.PoolBlocks = Firmware.OutstandingBlocks ();
  Result.FirmwareFaults = Firmware.Faults ();
  Result.TplRaised = Firmware.CurrentTpl () != TPL_APPLICATION;
  Result.ResetWrites = Board.Board.ResetWrites ();
  Result.Nvram = NvramState (Firmware);
  return Result;
}

} // namespace FaultMatrix
