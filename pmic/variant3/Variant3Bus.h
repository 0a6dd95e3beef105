// The one-byte transactions of variant 3 on bus 6, and its waits. Unlike the
// accessors of the other variants, a read hands back the transaction's
// status and never turns a failure into 0xFF.
#pragma once

#include "Variant3.h"

#include "../../soc/Delay.h"
#include "../../soc/RegisterTransactions.h"
#include "../DeviceAccess.h"

namespace Variant3 {
inline EFI_STATUS Write (UINT8 Address, UINT8 Register, UINT8 Value) {
  return WriteDeviceRegister (Bus, Address, Register, Value);
}

// A read that fails, or ends without a byte, leaves *Value as it was.
inline EFI_STATUS Read (UINT8 Address, UINT8 Register, UINT8 *Value) {
  return I2cReadRegister (Bus, Address, Register, Value);
}

inline VOID Wait (UINT32 Microseconds) {
  DelayMicroseconds (Microseconds);
}
} // namespace Variant3
