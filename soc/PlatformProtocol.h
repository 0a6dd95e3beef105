// A protocol the platform's firmware installs, looked up through the boot
// services.
#pragma once

#include "../uefi/UefiBase.h"

// The protocol's interface; NULL before start-up found the boot services,
// when none is installed, and when it was installed with a NULL interface.
VOID *LocatePlatformProtocol (const EFI_GUID *Guid);
