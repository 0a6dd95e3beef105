#include "TimeBound.h"

#include "Delay.h"

UINT32 TimeBoundStart (UINT32 Microseconds) {
  return MicrosecondsWaited () + Microseconds;
}

// The counter wraps every 71 minutes; the difference, taken as signed,
// stays right across the wrap for any span the driver waits.
BOOLEAN TimeBoundExpired (UINT32 Deadline) {
  return static_cast<INT32> (MicrosecondsWaited () - Deadline) >= 0;
}
