// A setting the device may drop: written with a guarded access and read
// back with another until bits 6:0 read the value (bit 7 is not part of the
// setting). Variants 1 and 2 have such a setting on their own devices and
// bind this to it.
#pragma once

#include "../uefi/UefiBase.h"

// At most VERIFIED_SETTING_ATTEMPTS writes. The clock starts once the first
// write is done, and an attempt begun after 100 ms on it is the last. The
// clock counts the driver's waits as the polls' time bounds do
// (soc/TimeBound.h): the waits for a bus semaphore granted for a
// transaction that then completed are left out, those of a request that
// timed out or of a transaction that failed count. A controller that does
// not come up costs its first transaction of the boot 100 ms, and each later
// one fails at once. EFI_TIMEOUT when no read-back matched.
#define VERIFIED_SETTING_ATTEMPTS 21
EFI_STATUS WriteVerifiedRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);
