// A setting the device may drop: written with a guarded access and read
// back with another until bits 6:0 read the value (bit 7 is not part of the
// setting). Variants 1 and 2 have such a setting on their own devices and
// bind this to it.
#pragma once

#include "../uefi/UefiBase.h"

// At most VERIFIED_SETTING_ATTEMPTS writes. An attempt begun after 100 ms of
// waits that were not for the bus semaphore is the last: a controller that
// does not come up costs each attempt that long. EFI_TIMEOUT when no
// read-back matched.
#define VERIFIED_SETTING_ATTEMPTS 21
EFI_STATUS WriteVerifiedRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);
