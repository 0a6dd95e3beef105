// An event register whose bits are cleared by writing them as 1, on a device
// whose every access is guarded (GuardedDevice.h). Variants 1 and 2 have the
// same register on their own devices and bind its queries to it,
//
//   using Events = EventRegisterQueries<Pmic, EventRegister>;
//
// their operations tables taking the slots from Events.
#pragma once

#include "../uefi/UefiBase.h"

// Events 0, 2 and 1 of the register as flags 0x01, 0x02 and 0x04. A value
// of 0xFF is what a device that does not answer gives, and no set of events
// reads so: EFI_DEVICE_ERROR with no flag set.
EFI_STATUS LowEventFlags (UINT8 Events, UINT8 *Flags);
// Events 7, 5 and 6 of the register as flags 0x04, 0x08 and 0x10.
UINT8 HighEventFlags (UINT8 Events);

// The register read at TPL_HIGH_LEVEL: *Flags is the whole register when any
// of bits 3:0 is set, else 0. A caller without room for the flags gets
// EFI_INVALID_PARAMETER; nothing is raised or read.
EFI_STATUS GetEventFlagsAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register, UINT32 *Flags);

// Writing back what was read clears exactly the events seen; read and
// write-back at TPL_HIGH_LEVEL, so no event is lost between them. Gives the
// value read.
UINT8 RewriteEventRegisterAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register);

// The register's slots. A, B and D are one guarded read each; E reads the
// register at TPL_HIGH_LEVEL, and the rewrite reads it and writes it back
// there. A caller without room for the flags gets EFI_INVALID_PARAMETER and
// the device is not read.
template <class Device, UINT8 Register> struct EventRegisterQueries {
  // The low events (LowEventFlags): the one query that tells a failed read
  // from flags.
  static EFI_STATUS EFIAPI GetEventFlagsA (UINT8 *Flags) {
    if (Flags == NULL) {
      return EFI_INVALID_PARAMETER;
    }
    return LowEventFlags (Device::ReadRegister (Register), Flags);
  }

  // The high events (HighEventFlags), B through the caller's word, D as
  // its result.
  static EFI_STATUS EFIAPI GetEventFlagsB (UINT32 *Flags) {
    if (Flags == NULL) {
      return EFI_INVALID_PARAMETER;
    }
    *Flags = GetEventFlagsD ();
    return EFI_SUCCESS;
  }

  static UINT16 EFIAPI GetEventFlagsD (VOID) {
    return HighEventFlags (Device::ReadRegister (Register));
  }

  static EFI_STATUS EFIAPI GetEventFlagsE (UINT32 *Flags) {
    return GetEventFlagsAtHighLevel (Device::Bus, Device::Address, Register, Flags);
  }

  static UINT8 EFIAPI RewriteEventRegister (VOID) {
    return RewriteEventRegisterAtHighLevel (Device::Bus, Device::Address, Register);
  }
};
