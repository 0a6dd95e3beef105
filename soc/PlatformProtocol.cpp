#include "PlatformProtocol.h"

#include "StartupContext.h"

VOID *LocatePlatformProtocol (const EFI_GUID *Guid) {
  VOID *Interface = NULL;
  if (Startup.BootServices == NULL ||
      EFI_ERROR (Startup.BootServices->LocateProtocol (Guid, NULL, &Interface))) {
    return NULL;
  }
  return Interface;
}
