// The PMIC bus (I2C row 6) is shared with the SoC's power unit, which
// arbitrates it through a semaphore in its sideband block.
#pragma once

#include "../uefi/UefiBase.h"

// 0xFFFFFFFF until the first register transaction latches the semaphore
// mode, bit 8 of the power unit's register 0x104 (0 or 0x100), for the life
// of the driver.
extern UINT32 SemaphoreModeLatch;

// Whether the platform arbitrates the PMIC bus: the semaphore mode, read on
// the first call of the boot and kept. The initialisation of variants 0 and
// 4 rewrites the mode register later; the latch keeps what it saw first.
BOOLEAN PmicBusSemaphoreRequired ();

EFI_STATUS AcquirePmicBusSemaphore ();
VOID ReleasePmicBusSemaphore ();
// True while the driver owns the semaphore (bit 0 of the semaphore register).
BOOLEAN PmicBusSemaphoreHeld ();
VOID PlatformReset ();
VOID BeginGuardedAccess ();
VOID EndGuardedAccess ();
