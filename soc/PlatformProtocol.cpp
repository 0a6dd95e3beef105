/*
 * Lookups outside a hold refill a one-entry cache, failures included, and lookups during a hold
 * are answered from it alone.
 */
#include "PlatformProtocol.h"

#include "DriverState.h"
#include "StartupContext.h"

namespace {
constinit DRIVER_STATE BOOLEAN LookupsHeld = FALSE;
constinit DRIVER_STATE const EFI_GUID *LastGuid = NULL;
constinit DRIVER_STATE VOID *LastInterface = NULL;
} // namespace

VOID *LocatePlatformProtocol (const EFI_GUID *Guid) {
  if (LookupsHeld) {
    // Compares addresses, not GUID contents: an equal GUID stored elsewhere gets NULL.
    return Guid == LastGuid ? LastInterface : NULL;
  }
  VOID *Interface = NULL;
  if (Startup.BootServices == NULL ||
      EFI_ERROR (Startup.BootServices->LocateProtocol (Guid, NULL, &Interface))) {
    Interface = NULL;
  }
  LastGuid = Guid;
  LastInterface = Interface;
  return Interface;
}

VOID HoldProtocolLookups (const EFI_GUID *Guid) {
  // Fills the cache while calls are still allowed; during an existing hold it changes nothing.
  LocatePlatformProtocol (Guid);
  LookupsHeld = TRUE;
}

VOID ReleaseProtocolLookups () {
  LookupsHeld = FALSE;
}
