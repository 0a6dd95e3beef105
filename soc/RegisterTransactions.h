// One-byte register reads and writes to a device with a 7-bit address on
// one of the I2C buses (a row of the controller table). On the PMIC bus they
// hold the power unit's semaphore when the platform asks for it and the
// caller does not hold it already.
#pragma once

#include "../uefi/UefiBase.h"

#define PMIC_BUS 6

// Target address, register number, then after a restart one byte read with
// stop. A read the controller never completes leaves *Value as preset.
EFI_STATUS I2cReadRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 *Value);
// Target address, register number, then *Value with stop.
EFI_STATUS I2cWriteRegister (UINT8 Bus, UINT8 Address, UINT8 Register, const UINT8 *Value);
