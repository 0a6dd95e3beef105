// A bound in time for a poll whose single pass is a transaction or a wait
// for the PMIC bus semaphore. A pass costs microseconds on a healthy bus but
// up to some 100 ms when the semaphore is not granted or the controller does
// not come up, so a bound in passes alone can hold the boot for minutes.
//
// The time is the time the driver has spent waiting in DelayMicroseconds
// since the poll began: the waits of a transaction (the controller's state
// waits, the byte waits, the semaphore's polls of a request that timed out)
// are counted with the time they asked for. That is never more than the
// time that has passed, needs no timer reading of its own, and keeps
// counting on a timer that stopped. The waits for a semaphore the power unit
// then granted are left out while its transactions complete: a busy bus
// must not cut a poll short, so on a bus whose every transaction completes
// a poll runs its whole count.
#pragma once

#include "../uefi/UefiBase.h"

// Starts the clock for a poll that may wait Microseconds (less than half an
// hour): the deadline to hand to TimeBoundExpired.
UINT32 TimeBoundStart (UINT32 Microseconds);
// TRUE once the deadline has passed. Called as each pass begins: a pass
// begun after it is the last, so the device has had the whole time when it
// is polled for the last time, however long each pass takes.
BOOLEAN TimeBoundExpired (UINT32 Deadline);
