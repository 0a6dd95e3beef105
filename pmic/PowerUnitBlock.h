// The power unit's register block at sideband port 0x04, offsets 0x104 to
// 0x10E, which the initialisation of variants 0 and 4 sets. It holds the
// semaphore-mode bit (bit 8 of 0x104) that the register transactions latch
// and the PMIC bus semaphore (0x10E).
#pragma once

#include "../uefi/UefiBase.h"

// The flag of the platform's option protocol. A platform without the
// protocol, or a call before start-up found the boot services, reads as a
// flag of 0: the block is then set as on a board without the option. A
// failed look-up may leave the interface pointer as it was, so it starts out
// NULL and is not used after an error.
UINT8 PlatformOptionFlag ();

// Eleven complete sideband writes in ascending order: offset 0x104 gets
// SettingOptionClear when the platform option flag is 0 and 0 otherwise,
// offsets 0x105 to 0x10E get 0. Neither value may set bit 8, so the
// semaphore mode and the semaphore end up clear.
VOID ProgramPowerUnitBlock (UINT32 SettingOptionClear);
