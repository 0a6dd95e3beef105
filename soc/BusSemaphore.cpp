#include "BusSemaphore.h"

#include "../soc/DriverState.h"
#include "Delay.h"
#include "HardwareAccess.h"
#include "PowerUnitRegisters.h"
#include "Sideband.h"
#include "Stepping.h"
#include "TimeBound.h"

namespace {
constexpr UINT32 SemaphoreModeUnread = 0xFFFFFFFF;
constexpr UINT32 SemaphoreWaits = 3000; // of 10 us: about 30 ms
constexpr UINT32 SemaphorePollMicroseconds = 10;

constexpr UINT16 ResetControlPort = 0xCF9;
constexpr UINT8 ResetSystemReset = 0x02;
constexpr UINT8 ResetFullCpuReset = 0x0E;
} // namespace

constinit DRIVER_STATE UINT32 SemaphoreModeLatch = SemaphoreModeUnread;

BOOLEAN PmicBusSemaphoreRequired () {
  if (SemaphoreModeLatch == SemaphoreModeUnread) {
    SemaphoreModeLatch =
        SidebandRead (PowerUnitPort, PowerUnitSemaphoreMode) & SemaphoreModeRequired;
  }
  return SemaphoreModeLatch != 0;
}

BOOLEAN PmicBusSemaphoreHeld () {
  return (SidebandRead (PowerUnitPort, PowerUnitSemaphore) & SemaphoreOwned) != 0;
}

// The power unit may keep the bus for a good part of the 30 ms before it
// grants a request. That is a busy bus, not a failed pass of a poll: the
// waits for a grant that came stay out of the polls' time bounds. A request
// that times out counts against them, and so does a grant whose
// transaction then fails (ChargeGrantWaits): a poll whose passes fail at
// once must still end by time.
EFI_STATUS AcquirePmicBusSemaphore () {
  UINT32 Mark = MicrosecondsWaited ();
  SidebandUpdate (PowerUnitPort, PowerUnitSemaphore, 0, SemaphoreRequest);
  // The wait comes before each poll; the last wait is not followed by one.
  for (UINT32 Wait = 1; Wait <= SemaphoreWaits; ++Wait) {
    DelayMicroseconds (SemaphorePollMicroseconds);
    if (Wait == SemaphoreWaits) {
      break;
    }
    if (PmicBusSemaphoreHeld ()) {
      LeaveOutGrantWaits (MicrosecondsWaited () - Mark);
      return EFI_SUCCESS;
    }
  }
  ReleasePmicBusSemaphore ();
  // A release writes the request back as read, so it is still pending. The
  // power unit could grant it after we are gone, and the next transaction
  // would take that grant for a guarded access's and never give it back:
  // withdraw the request, and give back a grant that came meanwhile.
  SidebandUpdate (PowerUnitPort, PowerUnitSemaphore, SemaphoreRequest | SemaphoreOwned, 0);
  return EFI_TIMEOUT;
}

VOID ReleasePmicBusSemaphore () {
  SidebandUpdate (PowerUnitPort, PowerUnitSemaphore, SemaphoreOwned, 0);
  ForgetGrantWaits ();
}

VOID PlatformReset () {
  IoWrite8 (ResetControlPort, ResetSystemReset);
  IoWrite8 (ResetControlPort, ResetFullCpuReset);
}

// Early steppings need no arbitration. A bus the power unit will not give up
// is fatal: the platform is reset. On hardware the reset ends execution; the
// access after it is still attempted.
VOID BeginGuardedAccess () {
  if (GetSocStepping () > 1 && AcquirePmicBusSemaphore () == EFI_TIMEOUT) {
    PlatformReset ();
  }
}

VOID EndGuardedAccess () {
  if (GetSocStepping () > 1) {
    ReleasePmicBusSemaphore ();
  }
}
