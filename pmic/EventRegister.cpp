/*
 * Decodes event register bytes into flag sets and runs short register sequences at TPL_HIGH_LEVEL.
 * The two decoders work on a value already read. The other two functions make their own guarded
 * accesses between RaiseToHighLevel and RestorePriority, which must stay paired because the second
 * also releases the protocol lookups the first holds.
 */
#include "EventRegister.h"

#include "DeviceAccess.h"
#include "TaskPriority.h"

namespace {
UINT8 EventFlag (UINT8 Events, UINT8 Bit, UINT8 Flag) {
  return ((Events >> Bit) & 1) != 0 ? Flag : 0;
}
} // namespace

EFI_STATUS LowEventFlags (UINT8 Events, UINT8 *Flags) {
  *Flags = 0;
  if (Events == 0xFF) {
    return EFI_DEVICE_ERROR;
  }
  *Flags = static_cast<UINT8> (EventFlag (Events, 0, 0x01) | EventFlag (Events, 2, 0x02) |
                               EventFlag (Events, 1, 0x04));
  return EFI_SUCCESS;
}

UINT8 HighEventFlags (UINT8 Events) {
  return static_cast<UINT8> (EventFlag (Events, 7, 0x04) | EventFlag (Events, 5, 0x08) |
                             EventFlag (Events, 6, 0x10));
}

EFI_STATUS GetEventFlagsAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register, UINT32 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Flags = 0;
  EFI_TPL Previous = RaiseToHighLevel ();
  UINT8 Events = GuardedReadRegister (Bus, Address, Register);
  RestorePriority (Previous);
  // Bits 3:0 only decide; the result keeps the upper bits too. A read of 0x35 gives 0x35, while
  // 0x30 gives 0.
  if ((Events & 0x0F) != 0) {
    *Flags = Events;
  }
  return EFI_SUCCESS;
}

UINT8 RewriteEventRegisterAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register) {
  EFI_TPL Previous = RaiseToHighLevel ();
  UINT8 Events = GuardedReadRegister (Bus, Address, Register);
  GuardedWriteRegister (Bus, Address, Register, Events);
  RestorePriority (Previous);
  return Events;
}
