#include "TaskPriority.h"

#include "../soc/PlatformProtocol.h"
#include "../soc/StartupContext.h"
#include "../uefi/Guids.h"

// Every transaction looks up the device area to see whether its controller
// has moved; at TPL_HIGH_LEVEL that lookup is answered from the one made
// here, below the level.
EFI_TPL RaiseToHighLevel () {
  HoldProtocolLookups (&DeviceAreaProtocolGuid);
  EFI_BOOT_SERVICES *BootServices = Startup.BootServices;
  if (BootServices == NULL) {
    return TPL_HIGH_LEVEL;
  }
  return BootServices->RaiseTPL (TPL_HIGH_LEVEL);
}

VOID RestorePriority (EFI_TPL Previous) {
  EFI_BOOT_SERVICES *BootServices = Startup.BootServices;
  if (BootServices != NULL) {
    BootServices->RestoreTPL (Previous);
  }
  ReleaseProtocolLookups ();
}
