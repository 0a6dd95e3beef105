// The one-byte transactions of variant 3 on bus 6, and its waits. Unlike the
// accessors of the other variants, a read hands back the transaction's
// status and never turns a failure into 0xFF.
#pragma once

#include "Variant3.h"

#include "../../soc/Delay.h"
#include "../../soc/RegisterTransactions.h"
#include "../DeviceAccess.h"

namespace Variant3 {
// Write and Read stand for the transaction itself, bus 6 filled in: kept
// inline, since a call of their own costs more than the bus argument.
__attribute__ ((always_inline)) inline EFI_STATUS Write (UINT8 Address, UINT8 Register,
                                                         UINT8 Value) {
  return WriteDeviceRegister (Bus, Address, Register, Value);
}

// A read that fails, or ends without a byte, leaves *Value as it was.
__attribute__ ((always_inline)) inline EFI_STATUS Read (UINT8 Address, UINT8 Register,
                                                        UINT8 *Value) {
  return I2cReadRegister (Bus, Address, Register, Value);
}

inline VOID Wait (UINT32 Microseconds) {
  DelayMicroseconds (Microseconds);
}

// A write or a read, then the settle time the device needs after it whatever
// the transaction did; the transaction's status.
EFI_STATUS WriteSettle (UINT8 Address, UINT8 Register, UINT8 Value, UINT32 Settle);
EFI_STATUS ReadSettle (UINT8 Address, UINT8 Register, UINT8 *Value, UINT32 Settle);
} // namespace Variant3
