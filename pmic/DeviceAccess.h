// One-byte register access to a device of the PMIC layer, by bus and 7-bit
// address: the plain transaction, and the guarded access that brackets it
// with the PMIC bus semaphore (BeginGuardedAccess/EndGuardedAccess).
// GuardedDevice.h binds them to the devices of the variants whose every
// access is guarded.
#pragma once

#include "../uefi/UefiBase.h"

// A read whose transaction fails gives 0xFF. The byte is preset to 0: a read
// the controller ends without delivering a byte leaves it so, and that is
// not an error.
UINT8 ReadDeviceRegister (UINT8 Bus, UINT8 Address, UINT8 Register);
// The transaction's own status.
EFI_STATUS WriteDeviceRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);

// The same read and write, each one guarded access of its own. The write
// reports EFI_SUCCESS whatever the bus did: the guarded variants never
// report a failed write.
UINT8 GuardedReadRegister (UINT8 Bus, UINT8 Address, UINT8 Register);
EFI_STATUS GuardedWriteRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value);
