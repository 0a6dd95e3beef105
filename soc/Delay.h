#pragma once

#include "../uefi/UefiBase.h"

// Busy-waits on the ACPI power-management timer; returns its argument.
UINT32 DelayMicroseconds (UINT32 Microseconds);

// The same timer as a stopwatch, for a wait whose single pass can take long
// (a transaction on a stuck controller) and that is therefore bounded in
// time as well as in passes: StopwatchStart () reads the timer, and
// MicrosecondsSince (Start) is the time since that reading. Spans shorter
// than the counter's wrap (about 4.6 s) are measured right.
UINT32 StopwatchStart ();
UINT32 MicrosecondsSince (UINT32 Start);
