/*
 * Fills a run of power unit registers through sideband writes, the first value depending on a flag
 * looked up afresh from the platform's option protocol.
 */
#include "PowerUnitBlock.h"

#include "../uefi/Guids.h"
#include "../uefi/PlatformProtocols.h"
#include "../soc/BusSemaphore.h"
#include "../soc/PlatformProtocol.h"
#include "../soc/Sideband.h"

namespace {
constexpr UINT8 PowerUnitPort = POWER_UNIT_PORT;
constexpr UINT32 FirstBlockOffset = POWER_UNIT_SEMAPHORE_MODE;
constexpr UINT32 LastBlockOffset = POWER_UNIT_SEMAPHORE;
} // namespace

UINT8 PlatformOptionFlag () {
  auto *Protocol = static_cast<const PLATFORM_OPTION_PROTOCOL *> (
      LocatePlatformProtocol (&PlatformOptionProtocolGuid));
  return Protocol != NULL ? Protocol->OptionFlag : 0;
}

VOID ProgramPowerUnitBlock (UINT32 SettingOptionClear) {
  SidebandWrite (PowerUnitPort, FirstBlockOffset,
                 PlatformOptionFlag () == 0 ? SettingOptionClear : 0);
  // The bound is inclusive: 0x105 to 0x10E makes ten writes, and the semaphore is cleared last,
  // after its mode bit.
  for (UINT32 Offset = FirstBlockOffset + 1; Offset <= LastBlockOffset; ++Offset) {
    SidebandWrite (PowerUnitPort, Offset, 0);
  }
}
