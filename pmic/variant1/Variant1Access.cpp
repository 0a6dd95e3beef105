/*
 * Binds the variant's bus numbers and addresses to the shared access functions, so callers name
 * only a register. The accessors for single registers take the guard per access; both
 * ApplyRegisterList forms share one binding, which pairs plain accessors with the calls that begin
 * and end the guard.
 */
#include "Variant1.h"

#include "../DeviceAccess.h"
#include "../../soc/BusSemaphore.h"

namespace Variant1 {
namespace {
UINT8 ReadRegisterUnguarded (UINT8 Register) {
  return ReadDeviceRegister (Bus, PmicAddress, Register);
}

// A list's entries reach the PMIC directly while the list holds the guard,
// so the power unit cannot use the bus between them.
constinit const RegisterListBinding PmicListBinding = {
    ReadRegisterUnguarded, WriteRegisterUnguarded, BeginGuardedAccess, EndGuardedAccess};
} // namespace

UINT8 EFIAPI ReadRegister (UINT8 Register) {
  return GuardedReadRegister (Bus, PmicAddress, Register);
}

// A ReadRegister followed by this write is two guarded accesses, and the power unit may use the
// bus between them.
EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister (Bus, PmicAddress, Register, Value);
}

UINT8 ReadCompanionRegister (UINT8 Register) {
  return GuardedReadRegister (CompanionBus, CompanionAddress, Register);
}

EFI_STATUS WriteCompanionRegister (UINT8 Register, UINT8 Value) {
  return GuardedWriteRegister (CompanionBus, CompanionAddress, Register, Value);
}

EFI_STATUS WriteRegisterUnguarded (UINT8 Register, UINT8 Value) {
  WriteDeviceRegister (Bus, PmicAddress, Register, Value);
  // The status is fixed, so it is no proof that the device took the value.
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count) {
  return ApplyRegisterListWith (PmicListBinding, List, Count);
}

EFI_STATUS ApplyRegisterList (const RegisterListStep *List, UINT32 Count) {
  return ApplyRegisterListWith (PmicListBinding, List, Count);
}
} // namespace Variant1
