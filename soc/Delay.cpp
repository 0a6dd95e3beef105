#include "Delay.h"

#include "HardwareAccess.h"

namespace {
constexpr UINT16 PmTimerPort = 0x408;
constexpr UINT32 PmTimerMask = 0xFFFFFF; // 24-bit counter

UINT32 ReadPmTimer () {
  return IoRead32 (PmTimerPort) & PmTimerMask;
}
} // namespace

// The timer runs at 3.579545 MHz; 3.58 ticks per microsecond is close enough
// for the driver's waits and never waits too little.
UINT32 DelayMicroseconds (UINT32 Microseconds) {
  UINT32 Start = ReadPmTimer ();
  UINT32 Target = Microseconds * 358 / 100 + Start + 1;
  UINT32 Wraps = Target >> 24;
  Target &= PmTimerMask;

  // First let the counter wrap as often as the target lies beyond it. Only a
  // reading below the previous one is a wrap: two equal readings are the
  // same tick seen twice, and counting them would end the wait early.
  UINT32 Previous = Start;
  while (Wraps != 0) {
    UINT32 Now = ReadPmTimer ();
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
    Current = ReadPmTimer ();
  }
  return Microseconds;
}

UINT32 StopwatchStart () {
  return ReadPmTimer ();
}

// The tick count is below 2^24, so the product stays within 32 bits.
UINT32 MicrosecondsSince (UINT32 Start) {
  UINT32 Ticks = (ReadPmTimer () - Start) & PmTimerMask;
  return Ticks * 100 / 358;
}
