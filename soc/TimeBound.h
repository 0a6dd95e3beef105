// A bound in time for a poll whose single pass is a transaction or a wait
// for the PMIC bus semaphore. A pass costs microseconds on a healthy bus but
// up to some 100 ms when the semaphore is not granted or the controller does
// not come up, so a bound in passes alone can hold the boot for minutes.
// Elapsed time is summed on the power-management timer from pass to pass,
// which keeps it right across the counter's wrap (every 4.7 s) as long as a
// single pass takes less than that. On a timer that has stopped no time
// passes and the poll's own bound in passes ends it.
#pragma once

#include "../uefi/UefiBase.h"

struct TimeBound {
  UINT32 LastTicks;
  UINT32 ElapsedTicks;
  UINT32 LimitTicks;
};

// Starts the clock for a poll that may run for Microseconds (at most about
// 11.9 s).
VOID TimeBoundStart (TimeBound *Bound, UINT32 Microseconds);
// TRUE once the time has run out; called once after each pass.
BOOLEAN TimeBoundExpired (TimeBound *Bound);
