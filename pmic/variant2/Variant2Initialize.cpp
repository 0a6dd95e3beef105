#include "Variant2.h"
#include "Variant2Lists.h"
#include "Variant2Registers.h"

#include "../../soc/HardwareAccess.h"
#include "../../soc/PmcRegisters.h"
#include "../../soc/PowerUnitRegisters.h"
#include "../../soc/Sideband.h"
#include "../../soc/Stepping.h"

namespace Variant2 {
namespace {
// The power-management controller's set-up for this PMIC: bit 1 of 0xBC
// set, 0xB0 written whole. None of the SoC's accesses takes the PMIC bus
// semaphore.
constexpr UINT32 PmcRegisterBCSet = 1u << 1;
constexpr UINT32 PmcRegisterB0Value = 0x00070221;

// The profile selectors: a byte in the firmware flash window and, when that
// byte is erased (0xFF), bit 0 of a board byte.
constexpr UINT32 FlashProfileSelector = 0xFFC41007;
constexpr UINT32 BoardProfileSelector = 0xFED8C860;

// Profile A for a flash selector of 0x00, or of 0xFF on a board whose
// selector bit is clear; profile B otherwise. The flash byte is read afresh
// for each comparison, the board byte only behind an erased flash byte.
const LevelProfile &ChooseProfile () {
  if ((MmioRead8 (FlashProfileSelector) == 0xFF && (MmioRead8 (BoardProfileSelector) & 1) == 0) ||
      MmioRead8 (FlashProfileSelector) == 0x00) {
    return Variant2ProfileA;
  }
  return Variant2ProfileB;
}

// The byte register 0x26 takes, from the top byte of the power unit's
// trims: two straight pieces that meet at 171 (50), half a step per unit
// from 71 up, a quarter step above 171. Below 71 the quotient is negative
// and its low byte is what the device gets (0 gives 0xDD).
UINT8 DerivedLevel (UINT8 Source) {
  INT32 Value = Source;
  INT32 Level = Value <= 0xAB ? (Value - 71) / 2 : (Value - 171) / 4 + 50;
  return static_cast<UINT8> (Level);
}

// The writes after the profile, in this order; register 0x26 takes the
// derived level.
struct SettingWrite {
  UINT8 Register;
  UINT8 Value;
};
constexpr UINT8 DerivedLevelRegister = 0x26;
constexpr SettingWrite SettingWrites[] = {
    {0x14, 0x50}, {DerivedLevelRegister, 0},
    {0x25, 0xAD}, {0x14, 0x40},
    {0xF4, 0x06}, {0xF2, 0x84},
    {0xFF, 0x01}, {0x09, 0x2D},
    {0xFF, 0x00},
};
} // namespace

// Steppings 0 and 1 need none of it.
EFI_STATUS ConfigureSocForPmic () {
  if (GetSocStepping () <= 1) {
    return EFI_SUCCESS;
  }
  SidebandUpdate (PowerUnitPort, PowerUnitPmicSetupA, PmicSetupAClear, PmicSetupASet);
  SidebandUpdate (PowerUnitPort, PowerUnitPmicSetupB, 0, PmicSetupBSet);
  MmioWrite32 (PmcRegisterBC, MmioRead32 (PmcRegisterBC) | PmcRegisterBCSet);
  return EFI_SUCCESS;
}

// The profile values go only into a device that has none yet (0xE0 and 0xE1
// both read 0; a failed read counts as programmed), so values already there
// survive a second initialisation. The profile's list is applied every time.
EFI_STATUS ApplyLevelProfile () {
  if (Pmic::ReadRegister (ProfileRegisterA) == 0 && Pmic::ReadRegister (ProfileRegisterB) == 0) {
    const LevelProfile &Profile = ChooseProfile ();
    for (UINT32 Index = 0; Index < VARIANT2_PROFILE_VALUE_COUNT; ++Index) {
      Pmic::WriteRegister (Variant2ProfileRegisters[Index], Profile.Values[Index]);
    }
  }
  return Pmic::ApplyRegisterRun (Variant2ProfileFirstLevelRegister, ChooseProfile ().Levels,
                                 VARIANT2_PROFILE_LEVEL_COUNT);
}

// The results of the SoC set-up and of the profile are not examined.
EFI_STATUS EFIAPI InitializeDevice (VOID) {
  ConfigureSocForPmic ();
  ApplyLevelProfile ();
  UINT8 Level =
      DerivedLevel (static_cast<UINT8> (SidebandRead (PowerUnitPort, PowerUnitPmicTrims) >> 24));
  for (const SettingWrite &Setting : SettingWrites) {
    Pmic::WriteRegister (Setting.Register,
                         Setting.Register == DerivedLevelRegister ? Level : Setting.Value);
  }
  // The sequence on this register is a read, then the store; the value read
  // is not needed.
  MmioRead32 (PmcRegisterB0);
  MmioWrite32 (PmcRegisterB0, PmcRegisterB0Value);
  return Pmic::ApplyRegisterList (Variant2InitList, VARIANT2_INIT_COUNT);
}
} // namespace Variant2
