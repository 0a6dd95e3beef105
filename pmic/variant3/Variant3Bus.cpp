/*
 * Makes one transaction and then delays unconditionally, keeping the status so a caller can still
 * stop at a failed step.
 */
#include "Variant3Bus.h"

namespace Variant3 {
EFI_STATUS WriteSettle (UINT8 Address, UINT8 Register, UINT8 Value, UINT32 Settle) {
  EFI_STATUS Status = Write (Address, Register, Value);
  Wait (Settle);
  return Status;
}

EFI_STATUS ReadSettle (UINT8 Address, UINT8 Register, UINT8 *Value, UINT32 Settle) {
  EFI_STATUS Status = Read (Address, Register, Value);
  Wait (Settle);
  return Status;
}
} // namespace Variant3
