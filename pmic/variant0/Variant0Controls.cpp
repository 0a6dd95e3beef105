#include "Variant0.h"
#include "Variant0Registers.h"

#include "../MaskedField.h"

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

// Bit 1 of the switch register is set in both states; only bit 0 turns the
// switch on or off.
EFI_STATUS EFIAPI SetSwitchA (UINT8 On) {
  UINT8 Value = ReadRegister (SwitchARegister);
  WriteRegister (SwitchARegister, MaskedField (Value, 0xFC, On == 1 ? 0x03 : 0x02));
  return EFI_SUCCESS;
}
} // namespace Variant0
