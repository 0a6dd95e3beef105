#include "Variant2.h"
#include "Variant2Lists.h"
#include "Variant2Registers.h"

namespace Variant2 {
EFI_STATUS EFIAPI ApplyPresetA (VOID) {
  return Pmic::ApplyRegisterList (Variant2PresetAList, VARIANT2_PRESET_COUNT);
}

EFI_STATUS EFIAPI ApplyPresetB (VOID) {
  return Pmic::ApplyRegisterList (Variant2PresetBList, VARIANT2_PRESET_COUNT);
}

EFI_STATUS EFIAPI ApplyPresetC (VOID) {
  return Pmic::ApplyRegisterList (Variant2PresetCList, VARIANT2_PRESET_COUNT);
}

// Bit 0 of 0x2F is set in 0x2F itself, like every other read-modify-write
// here. Register 0x35 keeps bits 2:0 and gets bit 6.
EFI_STATUS EFIAPI ApplyPresetE (VOID) {
  UpdateRegister (ModeRegisterA, 0xFC, 0x10);
  UpdateRegister (DetectControlRegister, 0xFF, 0x01);
  UpdateRegister (DetectResultRegister, 0xFF, 0x01);
  UpdateRegister (ModeRegisterC, 0x07, 0x40);
  Pmic::WriteRegister (ModeRegisterB, 0xE7);
  return EFI_SUCCESS;
}
} // namespace Variant2
