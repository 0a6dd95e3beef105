#pragma once

#include "../uefi/UefiBase.h"

// The ACPI power-management timer: a free-running 24-bit counter at
// 3.579545 MHz, read as 32 bits from I/O port 0x408.
#define PM_TIMER_MASK 0xFFFFFF

// Readings in a row that show the same count before a wait takes the timer
// for stopped. One tick is 279 ns and a read of the timer port takes a good
// part of a microsecond, so a running counter never shows one value more
// than a few times in a row; a port nobody decodes reads all ones for ever,
// and a frozen counter some other constant.
#define PM_TIMER_STOPPED_READINGS 100

// Busy-waits on the power-management timer; returns its argument. On a
// timer that has stopped the wait ends after PM_TIMER_STOPPED_READINGS
// readings of the same count instead of spinning for ever. Each wait is
// counted, as asked for, on the clock of the polls' time bounds
// (TimeBound.h).
//
// On the host every call reaches the simulated board first, so that the
// trace shows the wait the caller asked for: the host link wraps this
// function by its mangled name (--wrap=_Z17DelayMicrosecondsj in
// cmake/Host.cmake) and sim/SimWaits.cpp defines the wrapper. The image
// calls it directly. A new signature changes the mangled name: the host
// link then fails until the wrap and the wrapper name it too.
UINT32 DelayMicroseconds (UINT32 Microseconds);
