#include "EventRegister.h"

#include "DeviceAccess.h"
#include "TaskPriority.h"

EFI_STATUS GetEventFlagsAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register, UINT32 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Flags = 0;
  EFI_TPL Previous = RaiseToHighLevel ();
  UINT8 Events = GuardedReadRegister (Bus, Address, Register);
  RestorePriority (Previous);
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
