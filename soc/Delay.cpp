#include "Delay.h"

#include "HardwareAccess.h"
#include "TimeBound.h"

namespace {
constexpr UINT16 PmTimerPort = 0x408;

UINT32 PmTimerTicks () {
  return IoRead32 (PmTimerPort) & PM_TIMER_MASK;
}

// The readings of one wait: the last count and how often in a row it came.
struct TimerReadings {
  UINT32 Last;
  UINT32 Same;
};

// Reads the counter into *Now and tells whether it still runs: a count seen
// PM_TIMER_STOPPED_READINGS times in a row has not moved over far more
// readings than one tick can take. One copy for both loops of the wait.
__attribute__ ((noinline)) BOOLEAN ReadRunningTimer (TimerReadings *Readings, UINT32 *Now) {
  *Now = PmTimerTicks ();
  if (*Now != Readings->Last) {
    Readings->Last = *Now;
    Readings->Same = 1;
    return TRUE;
  }
  return ++Readings->Same < PM_TIMER_STOPPED_READINGS;
}
} // namespace

// The timer runs at 3.579545 MHz; 3.58 ticks per microsecond is close enough
// for the driver's waits and never waits too little.
UINT32 DelayMicroseconds (UINT32 Microseconds) {
  CountWait (Microseconds);
  UINT32 Start = PmTimerTicks ();
  UINT32 Target = Microseconds * 358 / 100 + Start + 1;
  UINT32 Wraps = Target >> 24;
  Target &= PM_TIMER_MASK;
  TimerReadings Timer = {Start, 1};

  // First let the counter wrap as often as the target lies beyond it. Only a
  // reading below the previous one is a wrap: two equal readings are the
  // same tick seen twice, and counting them would end the wait early.
  UINT32 Previous = Start;
  while (Wraps != 0) {
    UINT32 Now;
    if (!ReadRunningTimer (&Timer, &Now)) {
      return Microseconds; // stopped
    }
    if (Now < Previous) {
      --Wraps;
    }
    Previous = Now;
  }

  UINT32 Current = Previous;
  while (Target > Current) {
    if (Previous > Current) {
      break; // wrapped past the target
    }
    Previous = Current;
    if (!ReadRunningTimer (&Timer, &Current)) {
      break; // stopped
    }
  }
  return Microseconds;
}
