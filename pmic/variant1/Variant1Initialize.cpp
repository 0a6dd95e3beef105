#include "Variant1.h"
#include "Variant1Lists.h"
#include "Variant1Registers.h"

#include "../../soc/HardwareAccess.h"
#include "../../soc/PmcRegisters.h"
#include "../../soc/PowerUnitRegisters.h"
#include "../../soc/Sideband.h"
#include "../MaskedField.h"
#include "../VerifiedSetting.h"

namespace Variant1 {
namespace {
// The power-management controller's set-up for this PMIC: bits 1 and 2 of
// 0xBC set, 0xB0 written whole.
constexpr UINT32 PmcRegisterBCSet = 0x6;
constexpr UINT32 PmcRegisterB0Value = 0x000C0621;

// Bytes 3 and 2 of the power unit's trims give the fields of PMIC registers
// 0x23 and 0x22: ((Byte - 51) / 2) * 4, the division truncating toward zero, cut to eight
// bits: bits 7:2 of the PMIC register. A byte below 51 gives what the
// device has always been given for it.
UINT8 UnitField (UINT8 Byte) {
  INT32 Steps = (static_cast<INT32> (Byte) - 51) / 2;
  return static_cast<UINT8> (Steps * 4);
}

VOID ProgramUnitField (UINT8 Register, UINT8 Byte) {
  UINT8 Old = Pmic::ReadRegister (Register);
  Pmic::WriteRegister (Register, MaskedField (Old, 0x03, UnitField (Byte)));
}

// One write of ApplyPresetE: to the companion device or to the PMIC.
struct PresetWrite {
  BOOLEAN Companion;
  UINT8 Register;
  UINT8 Value;
};

constexpr BOOLEAN Companion = TRUE, Pmic = FALSE;

constinit const PresetWrite PresetEWrites[] = {
    {Companion, 0x00, 0x35},       {Companion, 0x01, 0x1A},       {Companion, 0x02, 0x80},
    {Companion, 0x03, 0x11},       {Companion, 0x04, 0xD6},       {Companion, 0x05, 0x8C},
    {Pmic, PresetERegister, 0x00}, {Pmic, PresetERegister, 0x3D},
};

constexpr UINT8 VerifiedSettingValue = 0x59;
} // namespace

// The sideband and memory accesses need no PMIC bus semaphore; each PMIC
// access takes the guard by itself, and the list holds it throughout.
EFI_STATUS EFIAPI InitializeDevice (VOID) {
  SidebandUpdate (PowerUnitPort, PowerUnitPmicSetupA, PmicSetupAClear, PmicSetupASet);
  MmioWrite32 (PmcRegisterBC, MmioRead32 (PmcRegisterBC) | PmcRegisterBCSet);
  UINT32 Fields = SidebandRead (PowerUnitPort, PowerUnitPmicTrims);
  ProgramUnitField (UnitFieldHighRegister, static_cast<UINT8> (Fields >> 24));
  ProgramUnitField (UnitFieldLowRegister, static_cast<UINT8> (Fields >> 16));
  MmioRead32 (PmcRegisterB0);
  MmioWrite32 (PmcRegisterB0, PmcRegisterB0Value);
  Pmic::ApplyRegisterList (Variant1InitList, VARIANT1_INIT_COUNT);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyPresetC (VOID) {
  return Pmic::ApplyRegisterList (Variant1PresetCList, VARIANT1_PRESET_C_COUNT);
}

EFI_STATUS EFIAPI WriteVerifiedSetting (VOID) {
  return WriteVerifiedRegister (Bus, PmicAddress, VerifiedSettingRegister, VerifiedSettingValue);
}

EFI_STATUS EFIAPI ApplyPresetE (VOID) {
  for (const PresetWrite &Write : PresetEWrites) {
    if (Write.Companion) {
      Companion::WriteRegister (Write.Register, Write.Value);
    } else {
      Pmic::WriteRegister (Write.Register, Write.Value);
    }
  }
  return EFI_SUCCESS;
}

// Code 1 sets the low field to 2, codes 2 and 3 to 5; code 0 leaves the
// companion alone. The mode argument is not used by this PMIC.
EFI_STATUS EFIAPI ApplyModeSetting (UINT32) {
  UINT8 Code = 0;
  GetModeInfo (&Code);
  if (Code == 1) {
    SetCompanionLowField (2);
  } else if (Code == 2 || Code == 3) {
    SetCompanionLowField (5);
  }
  return EFI_SUCCESS;
}

// The value is ORed in whole; callers pass values of three bits.
VOID SetCompanionLowField (UINT8 Value) {
  UINT8 Old = Companion::ReadRegister (CompanionControlRegister);
  Companion::WriteRegister (CompanionControlRegister, MaskedField (Old, 0xF8, Value));
}
} // namespace Variant1
