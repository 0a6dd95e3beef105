// A device whose every register access is a guarded access of its own: on
// steppings that arbitrate the PMIC bus each read and each write holds the
// power unit's semaphore for its one transaction, on whichever bus the
// device sits. Only a register list holds it across all its entries, so the
// power unit cannot use the bus between them.
//
// Variants 1 and 2 reach their devices so and differ only in bus and
// address: each binds this to its devices,
//
//   using Pmic = GuardedDevice<6, 0x5E>;
//   UINT8 Events = Pmic::ReadRegister (0x12);
//
// and its operations table takes the accessors and the list applier from
// it. The reads give 0xFF for a failed transaction (DeviceAccess.h); the
// writes report EFI_SUCCESS whatever the bus did.
#pragma once

#include "DeviceAccess.h"
#include "RegisterList.h"

#include "../soc/BusSemaphore.h"

template <UINT8 DeviceBus, UINT8 DeviceAddress> struct GuardedDevice {
  static constexpr UINT8 Bus = DeviceBus;
  static constexpr UINT8 Address = DeviceAddress;

  static UINT8 EFIAPI ReadRegister (UINT8 Register) {
    return GuardedReadRegister (Bus, Address, Register);
  }

  static EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value) {
    return GuardedWriteRegister (Bus, Address, Register, Value);
  }

  // A caller's list and the variant's own constant lists, all of each under
  // one guard.
  static EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count) {
    return ApplyRegisterListWith (ListBinding, List, Count);
  }
  static EFI_STATUS ApplyRegisterList (const RegisterListStep *List, UINT32 Count) {
    return ApplyRegisterListWith (ListBinding, List, Count);
  }
  // A run of registers each replaced whole (ApplyRegisterRunWith), the same way.
  static EFI_STATUS ApplyRegisterRun (UINT8 First, const UINT8 *Values, UINT32 Count) {
    return ApplyRegisterRunWith (ListBinding, First, Values, Count);
  }

private:
  // Only while a register list holds the guard.
  static UINT8 ReadUnguarded (UINT8 Register) {
    return ReadDeviceRegister (Bus, Address, Register);
  }
  static EFI_STATUS WriteUnguarded (UINT8 Register, UINT8 Value) {
    WriteDeviceRegister (Bus, Address, Register, Value);
    return EFI_SUCCESS;
  }

  static constexpr RegisterListBinding ListBinding = {ReadUnguarded, WriteUnguarded,
                                                      BeginGuardedAccess, EndGuardedAccess};
};
