/*
 * Ties the shared access, guard and list helpers to one bus and address, so the rest of the
 * variant passes only register numbers. Single accesses use the guarded helpers, while lists and
 * runs go through DeviceBinding, whose read and write are unguarded because its begin callback
 * already holds the guard.
 */
#include "Variant2.h"

#include "../DeviceAccess.h"
#include "../../soc/BusSemaphore.h"

namespace Variant2 {
namespace {
UINT8 ReadRegisterUnguarded (UINT8 Register) {
  return ReadDeviceRegister (Bus, Address, Register);
}

// A list is one piece for the power unit: the guard is held from before the
// first entry until after the last.
constinit const RegisterListBinding DeviceBinding = {ReadRegisterUnguarded, WriteRegisterUnguarded,
                                                     BeginGuardedAccess, EndGuardedAccess};
} // namespace

UINT8 EFIAPI ReadRegister (UINT8 Register) {
  return GuardedReadRegister (Bus, Address, Register);
}

EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister (Bus, Address, Register, Value);
}

EFI_STATUS WriteRegisterUnguarded (UINT8 Register, UINT8 Value) {
  WriteDeviceRegister (Bus, Address, Register, Value);
  return EFI_SUCCESS;
}

EFI_STATUS UpdateRegister (UINT8 Register, UINT8 Keep, UINT8 Set) {
  // Set is not limited by Keep, so a bit in both ends as 1. Keep 0xFC and Set 0x10 turn a read of
  // 0x83 into 0x90.
  return WriteRegister (Register, static_cast<UINT8> ((ReadRegister (Register) & Keep) | Set));
}

EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count) {
  return ApplyRegisterListWith (DeviceBinding, List, Count);
}

EFI_STATUS ApplyRegisterList (const RegisterListStep *List, UINT32 Count) {
  return ApplyRegisterListWith (DeviceBinding, List, Count);
}

EFI_STATUS ApplyRegisterRun (UINT8 First, const UINT8 *Values, UINT32 Count) {
  return ApplyRegisterRunWith (DeviceBinding, First, Values, Count);
}
} // namespace Variant2
