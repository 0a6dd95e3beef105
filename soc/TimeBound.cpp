#include "TimeBound.h"

#include "Delay.h"

VOID TimeBoundStart (TimeBound *Bound, UINT32 Microseconds) {
  Bound->StartMicroseconds = MicrosecondsWaited ();
  Bound->LimitMicroseconds = Microseconds;
}

// The difference is taken modulo 2^32, across the counter's wrap.
BOOLEAN TimeBoundExpired (const TimeBound *Bound) {
  return MicrosecondsWaited () - Bound->StartMicroseconds >= Bound->LimitMicroseconds;
}
