#include "Variant0.h"
#include "Variant0Lists.h"

#include "../PowerUnitBlock.h"
#include "../../soc/PowerUnitRegisters.h"

namespace Variant0 {
namespace {
// Offset 0x104 of the power unit's block when the platform option is not
// set; bit 8, the semaphore mode, is clear.
constexpr UINT32 PowerUnitSettingOptionClear = 0x000F5A00;
static_assert ((PowerUnitSettingOptionClear & SemaphoreModeRequired) == 0, "");
} // namespace

VOID InitializePowerUnitBlock () {
  ProgramPowerUnitBlock (PowerUnitSettingOptionClear);
}

// The power unit's block is set before the first PMIC transaction.
EFI_STATUS EFIAPI InitializeDevice (VOID) {
  InitializePowerUnitBlock ();
  return ApplyRegisterList (Variant0InitList, VARIANT0_INIT_COUNT);
}
} // namespace Variant0
