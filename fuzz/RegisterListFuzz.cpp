// ApplyRegisterList of every variant's table with arbitrary caller lists:
// any registers, ops (the four and any other code), masks and values, and
// reserved bytes that are not zero; on a device that may refuse its
// address, lose reads or refuse writes, with the power unit granting the
// semaphore at once or after some polls. The slot always answers
// EFI_SUCCESS and gives the semaphore back; on a device without faults the
// registers end as the list says.
#include "FuzzInput.h"

#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "sim/SimI2cDevice.h"

#include <array>
#include <cstring>

namespace {

// Each table by variant; a table without a list applier (a NULL slot) is
// left out of a run.
const PmicOpsTable *const Tables[] = {&Variant0OpsTable, &Variant1OpsTable, &Variant2OpsTable,
                                      &Variant3OpsTable, &Variant4OpsTable};

// The device each variant applies a caller's list to (bus 6); 0 for a
// variant whose slot holds the stub and touches no device.
constexpr uint8_t ListDevice[] = {0x6E, 0x5E, 0x34, 0, 0};

constexpr size_t MostEntries = 16;

uint8_t Apply (const RegisterListEntry &Entry, uint8_t Current) {
  switch (Entry.Op) {
  case MaskedReplace:
    return static_cast<uint8_t> ((Current & ~Entry.Mask) | (Entry.Value & Entry.Mask));
  case MaskedAnd:
    return static_cast<uint8_t> (Entry.Value & Entry.Mask & Current);
  case MaskedOr:
    return static_cast<uint8_t> (Current | (Entry.Value & Entry.Mask));
  case ClearMask:
    return static_cast<uint8_t> (Current & ~Entry.Mask);
  default:
    return Current;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  FuzzInput Input (Data, Size);
  unsigned Variant = Input.Below (4);
  const PmicOpsTable &Table = *Tables[Variant];
  if (Table.ApplyRegisterList == nullptr) {
    return 0;
  }

  SimBoard Board;
  Board.SetRevision (Input.Byte ()); // the stepping decides whether the guard is taken
  Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Variant));
  uint8_t Choice = Input.Byte ();
  if (Choice & 1) {
    Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::AfterPolls, Input.Below (8));
  }
  Board.Firmware ().Boot ();

  std::array<uint8_t, 256> Registers{};
  uint8_t Seed = Input.Byte ();
  SimI2cDevice *Device = nullptr;
  if (ListDevice[Variant] != 0) {
    // The device's registers tell what happened; the trace would only cost.
    Board.Trace ().StreamTo (TraceLevel::Results, nullptr);
    Device = &Board.Device (6, ListDevice[Variant]);
    for (unsigned Register = 0; Register < 256; ++Register) {
      Registers[Register] = static_cast<uint8_t> (Register * 37 + Seed);
      Device->Set (static_cast<uint8_t> (Register), Registers[Register]);
    }
  }
  bool Faulty = Device != nullptr && (Choice & 2);
  if (Faulty) {
    uint8_t Faults = Input.Byte ();
    unsigned Times = Input.Below (3);
    if (Faults & 1) {
      Device->RefuseAddress (Times);
    }
    if (Faults & 2) {
      Device->LoseRead (Input.Byte (), Times);
    }
    if (Faults & 4) {
      Device->RefuseWrite (Input.Byte (), Times);
    }
    if (Faults & 8) {
      Device->RefuseRegister (Input.Byte (), Times);
    }
  }

  // The caller's list, in storage of exactly its size.
  std::vector<uint8_t> Bytes = Input.Rest ();
  size_t Count = Bytes.size () / sizeof (RegisterListEntry);
  Count = Count < MostEntries ? Count : MostEntries;
  std::vector<RegisterListEntry> List (Count);
  if (Count != 0) {
    std::memcpy (List.data (), Bytes.data (), Count * sizeof (RegisterListEntry));
  }
  size_t Before = Device != nullptr ? Device->WriteLog ().size () : Board.Trace ().Size ();
  EFI_STATUS Status = Table.ApplyRegisterList (List.data (), static_cast<UINT32> (Count));

  FUZZ_CHECK (Status == EFI_SUCCESS);
  FUZZ_CHECK (!Board.Sideband ().SemaphoreHeld ());
  FUZZ_CHECK (Board.ResetWrites ().empty ());
  if (Device == nullptr) {
    FUZZ_CHECK (Board.Trace ().Size () == Before); // the stub touches nothing
  } else if (Count == 0) {
    FUZZ_CHECK (Device->WriteLog ().size () == Before);
  }
  if (Device != nullptr && !Faulty) {
    for (const RegisterListEntry &Entry : List) {
      if (Entry.Mask != 0) {
        Registers[Entry.Register] = Apply (Entry, Registers[Entry.Register]);
      }
    }
    for (unsigned Register = 0; Register < 256; ++Register) {
      FUZZ_CHECK (Device->Get (static_cast<uint8_t> (Register)) == Registers[Register]);
    }
  }
  return 0;
}
