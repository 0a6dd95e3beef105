// The PMIC bus semaphore as the power unit saw it, read from the sideband
// accesses of 04:10E and the power unit's state around each: one trace
// event per acquisition, from the request to the grant (with the polls it
// took) or to the time-out, the release that follows it and the withdrawal
// of the request; one per release. The raw sideband lines and the waits
// between the polls stay in the trace, shown from compact on; these events
// are what the wire level shows instead.
#pragma once

#include "SimTrace.h"

#include <cstdint>

class SimSemaphoreTrace {
public:
  struct Semaphore {
    bool Requested;
    bool Owned;
  };
  // A sideband read (the value it returned) or write (the value written)
  // of the semaphore register at TimeNs, with the power unit's state before
  // and after it. True when it is one of the semaphore's own accesses (a
  // request, poll, check, release or withdrawal), false for a write that
  // leaves the semaphore as it was (a rewrite of the power unit's block).
  bool Observe (SimTrace &Trace, uint64_t TimeNs, bool Write, uint32_t Value, Semaphore Before,
                Semaphore After);

private:
  enum class State { Free, Requested, TimedOut };
  void End (SimTrace &Trace, SemaphoreEvent Outcome, uint64_t TimeNs);

  State Now = State::Free;
  size_t Index = SIZE_MAX;
  uint64_t RequestNs = 0;
  uint32_t Polls = 0;
};
