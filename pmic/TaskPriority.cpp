#include "TaskPriority.h"

#include "../soc/StartupContext.h"

EFI_TPL RaiseToHighLevel () {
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
}
