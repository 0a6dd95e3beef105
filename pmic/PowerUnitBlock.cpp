#include "PowerUnitBlock.h"

#include "../uefi/Guids.h"
#include "../uefi/PlatformProtocols.h"
#include "../soc/PlatformProtocol.h"
#include "../soc/PowerUnitRegisters.h"
#include "../soc/Sideband.h"

UINT8 PlatformOptionFlag () {
  auto *Protocol = static_cast<const PLATFORM_OPTION_PROTOCOL *> (
      LocatePlatformProtocol (&PlatformOptionProtocolGuid));
  return Protocol != NULL ? Protocol->OptionFlag : 0;
}

VOID ProgramPowerUnitBlock (UINT32 SettingOptionClear) {
  SidebandWrite (PowerUnitPort, PowerUnitSemaphoreMode,
                 PlatformOptionFlag () == 0 ? SettingOptionClear : 0);
  for (UINT32 Offset = PowerUnitSemaphoreMode + 1; Offset <= PowerUnitSemaphore; ++Offset) {
    SidebandWrite (PowerUnitPort, Offset, 0);
  }
}
