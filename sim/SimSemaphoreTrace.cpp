#include "SimSemaphoreTrace.h"

namespace {
constexpr uint32_t Owned = 0x1;
} // namespace

// A write that makes the request is the acquisition's start; each read
// while it is pending is a poll, and the one that reads bit 0 set is the
// grant. A grant written back clear is a release. A request still pending
// when it is written back (the driver gave up: its read-modify-write read
// is no poll) has timed out, and the write that then clears the request
// withdraws it.
bool SimSemaphoreTrace::Observe (SimTrace &Trace, uint64_t TimeNs, bool Write, uint32_t Value,
                                 Semaphore Before, Semaphore After) {
  if (Write && Before.Owned && !After.Owned) {
    if (Now == State::Requested) {
      End (Trace, SemaphoreEvent::Granted, TimeNs);
    }
    TraceEvent Event{TimeNs, TraceKind::Semaphore};
    Event.Unit = static_cast<uint32_t> (SemaphoreEvent::Released);
    Trace.Record (std::move (Event));
    Now = State::Free;
    return true;
  }
  bool Own = !Write || Now != State::Free || Before.Requested != After.Requested ||
             Before.Owned != After.Owned;
  switch (Now) {
  case State::Free:
    if (Write && !Before.Requested && After.Requested) {
      TraceEvent Event{TimeNs, TraceKind::Semaphore};
      Event.Unit = static_cast<uint32_t> (SemaphoreEvent::Requested);
      Index = Trace.Record (std::move (Event), true);
      Trace.SetPollingWaits (true);
      RequestNs = TimeNs;
      Polls = 0;
      Now = State::Requested;
    }
    return Own;
  case State::Requested:
    if (!Write) {
      ++Polls;
      if ((Value & Owned) != 0) {
        End (Trace, SemaphoreEvent::Granted, TimeNs);
        Now = State::Free;
      }
    } else if ((Value & Owned) == 0) {
      Polls -= Polls != 0 ? 1 : 0;
      End (Trace, After.Requested ? SemaphoreEvent::TimedOut : SemaphoreEvent::Withdrawn, TimeNs);
      Now = After.Requested ? State::TimedOut : State::Free;
    }
    return Own;
  case State::TimedOut:
    if (Write && !After.Requested) {
      if (TraceEvent *Event = Trace.Find (Index)) {
        if (Event->Kind == TraceKind::Semaphore && Event->TimeNs == RequestNs) {
          Event->Unit = static_cast<uint32_t> (SemaphoreEvent::Withdrawn);
        }
      }
      Trace.Close (Index);
      Now = State::Free;
    }
    return Own;
  }
  return Own;
}

void SimSemaphoreTrace::End (SimTrace &Trace, SemaphoreEvent Outcome, uint64_t TimeNs) {
  Trace.SetPollingWaits (false);
  if (TraceEvent *Event = Trace.Find (Index)) {
    if (Event->Kind == TraceKind::Semaphore && Event->TimeNs == RequestNs) {
      Event->Unit = static_cast<uint32_t> (Outcome);
      Event->Value = Polls;
      Event->EndNs = TimeNs;
    }
  }
  if (Outcome != SemaphoreEvent::TimedOut) {
    Trace.Close (Index);
  }
}
