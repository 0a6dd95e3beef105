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
//
// The clock's ledger is kept here whole: the delay counts every wait into
// it, and the semaphore and the transactions tell it which waits were for a
// grant and whether that grant's transactions failed.
#pragma once

#include "../uefi/UefiBase.h"

// The microseconds the driver's waits have asked for so far, modulo 2^32,
// as the bounds count them.
UINT32 MicrosecondsWaited ();
// One wait of DelayMicroseconds, as asked for.
VOID CountWait (UINT32 Microseconds);
// The semaphore was granted after Waits microseconds of polling: they are
// left out while the grant's transactions complete.
VOID LeaveOutGrantWaits (UINT32 Waits);
// A transaction under the grant failed, or lost its byte: the waits left
// out for the grant count after all. Once for each grant.
VOID ChargeGrantWaits ();
// The semaphore was given back: a later transaction without it has no
// grant to charge.
VOID ForgetGrantWaits ();

// Starts the clock for a poll that may wait Microseconds (less than half an
// hour): the deadline to hand to TimeBoundExpired.
UINT32 TimeBoundStart (UINT32 Microseconds);
// TRUE once the deadline has passed. Called as each pass begins: a pass
// begun after it is the last, so the device has had the whole time when it
// is polled for the last time, however long each pass takes.
BOOLEAN TimeBoundExpired (UINT32 Deadline);
