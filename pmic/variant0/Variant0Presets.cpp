#include "Variant0.h"
#include "Variant0Lists.h"
#include "Variant0Registers.h"

namespace Variant0 {
// The identity's first byte chooses the list; any other value, 0xFF from a
// failed read included, leaves the device as it is.
EFI_STATUS EFIAPI ApplyPresetA (VOID) {
  UINT8 First = 0;
  UINT8 Second = 0;
  GetDeviceIdentity (&First, &Second);
  if (First == IdentityShortPresetA || First == IdentityShortPresetB) {
    return ApplyRegisterList (Variant0PresetAList, VARIANT0_PRESET_A_COUNT);
  }
  if (First == IdentityExtended) {
    return ApplyRegisterList (Variant0PresetAExtendedList, VARIANT0_PRESET_A_EXTENDED_COUNT);
  }
  return EFI_SUCCESS;
}

// Each pin's low register bits get the table's values; the top bit of
// RegisterA and the top three bits of RegisterB keep what was read.
EFI_STATUS EFIAPI ApplyPresetB (VOID) {
  for (UINT32 Row = 0; Row < VARIANT0_GPIO_CONFIGURED; ++Row) {
    const GpioConfigEntry &Pin = Variant0GpioTable[Row];
    UINT8 Value = ReadRegister (Pin.RegisterA);
    WriteRegister (Pin.RegisterA, static_cast<UINT8> ((Pin.ValueA & 0x7F) | (Value & 0x80)));
    Value = ReadRegister (Pin.RegisterB);
    WriteRegister (Pin.RegisterB, static_cast<UINT8> ((Pin.ValueB & 0x1F) | (Value & 0xE0)));
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyPresetC (VOID) {
  return ApplyRegisterList (Variant0PresetCList, VARIANT0_PRESET_C_COUNT);
}

EFI_STATUS EFIAPI ApplyPresetD (VOID) {
  return ApplyRegisterList (Variant0PresetDList, VARIANT0_PRESET_D_COUNT);
}
} // namespace Variant0
