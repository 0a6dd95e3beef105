#include "Variant4.h"

#include "../PowerUnitBlock.h"
#include "../../soc/PowerUnitRegisters.h"

namespace {
// Offset 0x104 when the platform option is not set; bit 8, the semaphore
// mode, is clear.
constexpr UINT32 ModeValueOptionClear = 0x000F0000;
static_assert ((ModeValueOptionClear & SemaphoreModeRequired) == 0, "");
} // namespace

EFI_STATUS EFIAPI Variant4::InitializeDevice (VOID) {
  ProgramPowerUnitBlock (ModeValueOptionClear);
  return EFI_SUCCESS;
}
