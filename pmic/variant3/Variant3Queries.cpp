#include "Variant3.h"
#include "Variant3Bus.h"
#include "Variant3Registers.h"

namespace Variant3 {
namespace {
// The device needs 500 us before each write that clears event flags.
constexpr UINT32 ClearSettle = 500;
constexpr UINT32 StatusSettle = 10;
} // namespace

// A read that fails, or ends without its byte, leaves 0: status bit C reads
// clear.
BOOLEAN EFIAPI GetStatusBitC (VOID) {
  UINT8 Value = 0;
  Read (PmicAddress, StatusCRegister, &Value);
  return Value & 0x01;
}

// A failed read leaves 0, in which bit 4 is clear: TRUE.
BOOLEAN EFIAPI GetStatusBitD (VOID) {
  UINT8 Value = 0;
  ReadSettle (PmicAddress, StatusDRegister, &Value, StatusSettle);
  return ((Value >> 4) & 1) ^ 1;
}

// *Flags changes only when the read delivers a byte. A caller without room
// for it gets EFI_INVALID_PARAMETER and the device is not read.
EFI_STATUS EFIAPI GetEventFlagsA (UINT8 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return Read (PmicAddress, EventARegister, Flags);
}

VOID EFIAPI ClearEventFlagsA (VOID) {
  Wait (ClearSettle);
  Write (PmicAddress, EventARegister, 0xFF);
}

VOID EFIAPI ClearEventFlagsD (VOID) {
  Wait (ClearSettle);
  WriteSettle (PmicAddress, EventHighRegister, 0xFF, ClearSettle);
  Write (PmicAddress, EventLowRegister, 0xFF);
}

UINT16 EFIAPI GetEventFlagsD (VOID) {
  return static_cast<UINT16> ((CapturedEventFlags[0] << 8) | CapturedEventFlags[1]);
}

// A failed read-back gives 0.
UINT8 EFIAPI RewriteEventRegister (VOID) {
  UINT8 Value = 0;
  WriteSettle (PmicAddress, StatusDRegister, 0x40, StatusSettle);
  ReadSettle (PmicAddress, StatusDRegister, &Value, StatusSettle);
  return Value;
}
} // namespace Variant3
