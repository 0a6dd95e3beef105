#include "Variant4.h"

#include "../../driver/Guids.h"
#include "../../driver/PlatformProtocols.h"
#include "../../driver/StartupContext.h"
#include "../../soc/Sideband.h"

namespace {
constexpr UINT8 PowerUnitPort = 0x04;
constexpr UINT32 ModeOffset = 0x104;
constexpr UINT32 LastBlockOffset = 0x10E; // the PMIC bus semaphore
// Offset 0x104 when the platform option is not set; bit 8, the semaphore
// mode, is clear in both values.
constexpr UINT32 ModeValueOptionClear = 0x000F0000;
constexpr UINT32 ModeValueOptionSet = 0;

// The option flag, or 0 (the option not set) when no platform component
// offers the protocol: the block is then programmed as on a board without
// the option, which still leaves the semaphore and its mode bit clear. A
// failed look-up may leave the pointer as it was, so it starts out NULL and
// is not trusted after an error.
UINT8 PlatformOptionFlag () {
  VOID *Interface = NULL;
  EFI_STATUS Status =
      Startup.BootServices->LocateProtocol (&PlatformOptionProtocolGuid, NULL, &Interface);
  if (EFI_ERROR (Status) || Interface == NULL) {
    return 0;
  }
  return static_cast<const PLATFORM_OPTION_PROTOCOL *> (Interface)->OptionFlag;
}
} // namespace

EFI_STATUS EFIAPI Variant4::InitializeDevice (VOID) {
  UINT8 Flag = PlatformOptionFlag ();
  SidebandWrite (PowerUnitPort, ModeOffset, Flag == 0 ? ModeValueOptionClear : ModeValueOptionSet);
  for (UINT32 Offset = ModeOffset + 1; Offset <= LastBlockOffset; ++Offset) {
    SidebandWrite (PowerUnitPort, Offset, 0);
  }
  return EFI_SUCCESS;
}
