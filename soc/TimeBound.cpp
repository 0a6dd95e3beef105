#include "TimeBound.h"

#include "DriverState.h"

namespace {
constinit DRIVER_STATE UINT32 WaitedMicroseconds = 0;
// The waits of the grant the driver holds, left out of the count until a
// transaction under it fails.
constinit DRIVER_STATE UINT32 GrantWaits = 0;
} // namespace

// One reading of the count for the whole image: the bounds below call it
// too, and every reading inlined would carry a relocation of its own.
__attribute__ ((noinline)) UINT32 MicrosecondsWaited () {
  return WaitedMicroseconds;
}

VOID CountWait (UINT32 Microseconds) {
  WaitedMicroseconds += Microseconds;
}

VOID LeaveOutGrantWaits (UINT32 Waits) {
  GrantWaits = Waits;
  WaitedMicroseconds -= Waits;
}

VOID ChargeGrantWaits () {
  WaitedMicroseconds += GrantWaits;
  GrantWaits = 0;
}

VOID ForgetGrantWaits () {
  GrantWaits = 0;
}

UINT32 TimeBoundStart (UINT32 Microseconds) {
  return MicrosecondsWaited () + Microseconds;
}

// The counter wraps every 71 minutes; the difference, taken as signed,
// stays right across the wrap for any span the driver waits.
BOOLEAN TimeBoundExpired (UINT32 Deadline) {
  return static_cast<INT32> (MicrosecondsWaited () - Deadline) >= 0;
}
