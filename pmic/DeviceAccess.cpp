/*
 * Turns the I2C register transactions into one-byte calls, the guarded pair running the plain pair
 * between semaphore begin and end.
 */
#include "DeviceAccess.h"

#include "../soc/BusSemaphore.h"
#include "../soc/RegisterTransactions.h"

UINT8 ReadDeviceRegister (UINT8 Bus, UINT8 Address, UINT8 Register) {
  UINT8 Value = 0;
  if (I2cReadRegister (Bus, Address, Register, &Value) != EFI_SUCCESS) {
    // Callers cannot tell this from a register that really holds 0xFF.
    return 0xFF;
  }
  return Value;
}

EFI_STATUS WriteDeviceRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  return I2cWriteRegister (Bus, Address, Register, &Value);
}

UINT8 GuardedReadRegister (UINT8 Bus, UINT8 Address, UINT8 Register) {
  BeginGuardedAccess ();
  UINT8 Value = ReadDeviceRegister (Bus, Address, Register);
  EndGuardedAccess ();
  return Value;
}

EFI_STATUS GuardedWriteRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  BeginGuardedAccess ();
  // The status is dropped, so a failed write still goes on to end the guarded access.
  WriteDeviceRegister (Bus, Address, Register, Value);
  EndGuardedAccess ();
  return EFI_SUCCESS;
}
