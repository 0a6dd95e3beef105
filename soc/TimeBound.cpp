#include "TimeBound.h"

#include "Delay.h"

VOID TimeBoundStart (TimeBound *Bound, UINT32 Microseconds) {
  Bound->LastTicks = PmTimerTicks ();
  Bound->ElapsedTicks = 0;
  Bound->LimitTicks = Microseconds * 358 / 100;
}

BOOLEAN TimeBoundExpired (TimeBound *Bound) {
  UINT32 Now = PmTimerTicks ();
  Bound->ElapsedTicks += (Now - Bound->LastTicks) & PM_TIMER_MASK;
  Bound->LastTicks = Now;
  return Bound->ElapsedTicks >= Bound->LimitTicks;
}
