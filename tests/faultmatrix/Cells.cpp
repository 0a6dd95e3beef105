/*
 * Lists the rows a variant can be called with and runs one row under one fault, each time on a
 * newly built simulated board. Run lays the fault before start-up, so the driver already boots
 * under it, and measures only the row's own call. It then copies what the board and firmware were
 * left with into a Cell, without judging it. The operations table is asked for only after a boot,
 * and the slot names Rows returns are what Run looks up again.
 */
#include "FaultCatalogue.h"

#include "pmic/PmicLayer.h"
#include "pmic/PmicStubs.h"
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

// Stubs are recognised by address alone. A stub left out of this list would be taken for a real
// operation, and Check would then want an expected row for it.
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
  // The blob's bytes stored with attributes other than 7 do not count as the blob, while an
  // earlier value is matched by its bytes alone.
  if (Stored->Data == Blob && Stored->Attributes == 7) {
    return "blob";
  }
  return Stored->Data == Earlier ? "earlier" : "other";
}

} // namespace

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

Cell Run (unsigned Variant, const std::string &Row, const Fault &Injected) {
  const FaultDefinition &Definition = DefinitionOf (Injected);
  MatrixBoard Board (Variant, Definition.Fitted);
  Cell Result;
  Result.Variant = Variant;
  Result.Row = Row;
  // Points at the catalogue's entry rather than the caller's object, because Check recognises the
  // fault-free cell by comparing this address with the first entry of Faults ().
  Result.Injected = FindFault (Injected.Name);
  Definition.Inject (Board);
  // Millions of timer reads under the long faults: the cells look only at
  // the board's state afterwards.
  Board.Board.Trace ().SetRecording (false);
  SimFirmware &Firmware = Board.Board.Firmware ();

  // Takes differences around the call, so the time and accesses of the start-up before a slot call
  // are left out.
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
    // The status is not looked at: a start-up that fails under the fault still leads to the slot
    // call if a table was selected.
    Firmware.Boot ();
    const SlotInfo *Slot = FindSlot (Row);
    const PmicOpsTable *Table = PmicSelectedOps ();
    if (Slot != nullptr && Table != nullptr && SlotPointer (*Table, *Slot) != nullptr) {
      Result.Stub = IsStub (SlotPointer (*Table, *Slot));
      auto Inputs = SlotInputs.find (Row);
      std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
      Measure ([&] {
        Result.Result = ResultText (
            *Slot, CallSlot (*Table, *Slot,
                             Inputs == SlotInputs.end () ? std::vector<uint64_t>{} : Inputs->second,
                             Presets, {}, CallerList));
      });
    } else {
      // No call was made, so the time and access counts stay 0.
      Result.Result = "no such slot";
    }
  }

  // These are end states, not differences: a pool block that start-up leaves allocated shows in a
  // slot's cell too.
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
