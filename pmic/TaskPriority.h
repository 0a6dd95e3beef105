// The task priority at which the PMIC layer makes a sequence on a device
// register that nothing else in the boot may interleave.
#pragma once

#include "../uefi/UefiBase.h"

// Raises the task priority to TPL_HIGH_LEVEL through the boot services and
// returns the level to restore. Before start-up found the boot services
// there is no priority to raise: nothing is called.
EFI_TPL RaiseToHighLevel ();
VOID RestorePriority (EFI_TPL Previous);
