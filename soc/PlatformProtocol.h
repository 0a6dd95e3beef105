// A protocol the platform's firmware installs, looked up through the boot
// services.
#pragma once

#include "../uefi/UefiBase.h"

// The protocol's interface; NULL before start-up found the boot services,
// when none is installed, and when it was installed with a NULL interface.
// While lookups are held it makes no call: it gives what the last lookup
// made before the hold found, for that protocol, and NULL for any other.
VOID *LocatePlatformProtocol (const EFI_GUID *Guid);

// UEFI allows LocateProtocol only up to TPL_NOTIFY. Before the task priority
// is raised above it, the protocol the raised code will look up is looked up
// once, and held until ReleaseProtocolLookups, when the priority is back.
VOID HoldProtocolLookups (const EFI_GUID *Guid);
VOID ReleaseProtocolLookups ();
