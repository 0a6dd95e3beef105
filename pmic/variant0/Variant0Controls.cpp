#include "Variant0.h"
#include "Variant0Registers.h"

namespace Variant0 {
// The field is cleared only when the caller can keep the previous value.
EFI_STATUS EFIAPI SaveControlField (UINT8 *Saved) {
  if (Saved == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Value = ReadRegister (ControlFieldRegister);
  *Saved = Value;
  return WriteRegister (ControlFieldRegister, Value & 0xF0);
}

EFI_STATUS EFIAPI RestoreControlField (UINT8 Value) {
  return WriteRegister (ControlFieldRegister, Value);
}

// Bit 1 of the switch register stays set in both states; only bit 0 turns
// the switch on or off.
EFI_STATUS EFIAPI SetSwitchA (UINT8 On) {
  UINT8 Value = ReadRegister (SwitchARegister);
  WriteRegister (SwitchARegister, On == 1 ? (Value | 0x03) : ((Value & 0xFE) | 0x02));
  return EFI_SUCCESS;
}
} // namespace Variant0
