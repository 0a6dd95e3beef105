#include "Variant2.h"
#include "Variant2Registers.h"

#include "../../soc/StartupContext.h"
#include "../VerifiedSetting.h"

namespace Variant2 {
namespace {
constexpr UINT8 FieldEnable = 0x08; // bit 3 of 0x36 and of 0x8F
constexpr UINT8 VerifiedValue = 0x2C;
} // namespace

// Hands back bits 1:0 of 0x36 and clears both enables. Without room for
// the field nothing is read or written.
EFI_STATUS EFIAPI SaveControlField (UINT8 *Saved) {
  if (Saved == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Value = Pmic::ReadRegister (ControlFieldRegister);
  *Saved = Value & 0x03;
  EFI_STATUS Status = Pmic::WriteRegister (ControlFieldRegister, Value & ~FieldEnable);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  return UpdateRegister (ControlEnableRegister, static_cast<UINT8> (~FieldEnable), 0);
}

// Puts the field back first, then sets both enables.
EFI_STATUS EFIAPI RestoreControlField (UINT8 Field) {
  EFI_STATUS Status = UpdateRegister (ControlFieldRegister, 0xFC, Field & 0x03);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  Status = UpdateRegister (ControlFieldRegister, 0xFF, FieldEnable);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  return UpdateRegister (ControlEnableRegister, 0xFF, FieldEnable);
}

EFI_STATUS EFIAPI WriteVerifiedSetting (VOID) {
  return WriteVerifiedRegister (Bus, Address, VerifiedRegister, VerifiedValue);
}

// Modes 2 and 3 set the three mode registers; every mode ends with a read
// of 0x33. Only this variant's device has them.
EFI_STATUS EFIAPI ApplyModeSetting (UINT32 Mode) {
  if (Startup.PmicVariant != 2) {
    return EFI_UNSUPPORTED;
  }
  if (Mode == 2 || Mode == 3) {
    UpdateRegister (ModeRegisterB, 0xF9, 0x79);
    UpdateRegister (ModeRegisterA, 0xB6, 0x32);
    UpdateRegister (ModeRegisterC, 0x0F, 0x40);
  }
  Pmic::ReadRegister (ModeRegisterB);
  return EFI_SUCCESS;
}
} // namespace Variant2
