#include "Variant0.h"
#include "Variant0AccessKeys.h"
#include "Variant0Registers.h"

#include "../../soc/Delay.h"

namespace Variant0 {
namespace {
// The device needs 50 us after each write of a protected sequence.
constexpr UINT32 ProtectedWriteSettleMicroseconds = 50;
constexpr UINT8 WindowOpen = 0xFF;
constexpr UINT8 WindowClosed = 0x00;

VOID SettledAuxWrite (UINT8 Register, UINT8 Value) {
  WriteAuxRegister (Register, Value);
  DelayMicroseconds (ProtectedWriteSettleMicroseconds);
}

VOID SetFirstKeyWindow (UINT8 State) {
  for (UINT8 KeyByte : FirstAccessKey) {
    SettledAuxWrite (FirstKeyRegister, KeyByte);
  }
  SettledAuxWrite (FirstKeyRegister, State);
}
} // namespace

// No write status is examined: the window is closed also after a failed
// write inside it.
EFI_STATUS EFIAPI ApplyProtectedSettingA (VOID) {
  UINT8 First = 0;
  UINT8 Second = 0;
  GetDeviceIdentity (&First, &Second);
  if (First != IdentityExtended) {
    return EFI_SUCCESS;
  }
  SetFirstKeyWindow (WindowOpen);
  WriteRegister (ProtectedSettingRegister, 0x50);
  DelayMicroseconds (ProtectedWriteSettleMicroseconds);
  SetFirstKeyWindow (WindowClosed);
  return EFI_SUCCESS;
}

VOID EFIAPI ApplyProtectedSettingB (VOID) {
  for (UINT8 KeyByte : SecondAccessKey) {
    SettledAuxWrite (SecondKeyRegister, KeyByte);
  }
  SettledAuxWrite (ProtectedAuxRegister0, 0x36);
  SettledAuxWrite (ProtectedAuxRegister1, 0x49);
  SettledAuxWrite (ProtectedAuxRegister2, 0xE3);
  SettledAuxWrite (SecondKeyRegister, WindowClosed);
}
} // namespace Variant0
