#include "SimTrace.h"

#include <cstdint>
#include <cstdio>

std::string Hex (uint64_t Value, int Digits) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%0*llX", Digits, static_cast<unsigned long long> (Value));
  return Text;
}

void SimTrace::StreamTo (TraceLevel NewLevel, Sink NewOut) {
  Flush ();
  Level = NewLevel;
  Out = std::move (NewOut);
}

void SimTrace::Clear () {
  if (Out) {
    Base += Events.size ();
  } else {
    Base = 0;
  }
  Events.clear ();
  Held.clear ();
  NewestAccess = SIZE_MAX;
  Run = TimerRun{};
}

size_t SimTrace::Record (TraceEvent Event, bool Hold) {
  if (!Recording ()) {
    return Size ();
  }
  EndTimerRun ();
  size_t Index = Size ();
  if (Event.Kind == TraceKind::Access) {
    NewestAccess = Index;
  }
  Events.push_back (std::move (Event));
  if (Out) {
    if (Hold) {
      Held.push_back (Index);
    }
    Drain (false);
  }
  return Index;
}

void SimTrace::Access (uint64_t TimeNs, std::string Text) {
  Record ({TimeNs, TraceKind::Access, std::move (Text)});
}

void SimTrace::TimerRead (uint64_t TimeNs, uint32_t Ticks) {
  if (!Recording ()) {
    return;
  }
  if (Out && Level == TraceLevel::Compact) {
    // Only the run's ends make its delay line.
    if (!Run.Active) {
      Run = TimerRun{true, TimeNs, Ticks, Ticks, 0};
    } else {
      Run.Wraps += Ticks < Run.Previous ? 1 : 0;
      Run.Previous = Ticks;
    }
    return;
  }
  Record ({TimeNs, TraceKind::Timer, std::string (), false, Ticks});
}

std::string TraceEvent::RawText () const {
  return Kind == TraceKind::Timer ? "io r32 408 -> " + Hex (TimerTicks, 8) : Text;
}

size_t SimTrace::Decoded (uint64_t TimeNs, std::string Text) {
  return Record ({TimeNs, TraceKind::Decoded, std::move (Text)});
}

size_t SimTrace::Firmware (uint64_t TimeNs, std::string Text) {
  return Record ({TimeNs, TraceKind::Firmware, std::move (Text)});
}

size_t SimTrace::Open (uint64_t TimeNs, std::string Text) {
  return Record ({TimeNs, TraceKind::Decoded, std::move (Text)}, true);
}

void SimTrace::Close (size_t Index) {
  for (size_t Position = 0; Position < Held.size (); ++Position) {
    if (Held[Position] == Index) {
      Held.erase (Held.begin () + static_cast<std::ptrdiff_t> (Position));
      break;
    }
  }
  if (Out) {
    Drain (false);
  }
}

void SimTrace::CoverSince (size_t MarkIndex) {
  for (size_t Index = MarkIndex > Base ? MarkIndex - Base : 0; Index < Events.size (); ++Index) {
    if (Events[Index].Kind == TraceKind::Access) {
      Events[Index].Covered = true;
    }
  }
}

bool SimTrace::Amend (size_t Index, const std::string &Expected, std::string Text) {
  if (Index < Base || Index - Base >= Events.size ()) {
    return false;
  }
  TraceEvent &Event = Events[Index - Base];
  if (Event.Kind != TraceKind::Decoded || Event.Text != Expected) {
    return false;
  }
  Event.Text = std::move (Text);
  return true;
}

void SimTrace::CoverLast () {
  if (NewestAccess != SIZE_MAX && NewestAccess >= Base && NewestAccess - Base < Events.size ()) {
    Events[NewestAccess - Base].Covered = true;
  }
}

// A run of timer reads is one busy wait. The driver waits for
// us * 358 / 100 + 1 ticks; a timer read costs less than a tick, so the run
// spans exactly that many ticks. Rounding (ticks - 1) * 100 / 358
// to the nearest microsecond gives back the requested time in both cases.
static std::string DelayLine (uint32_t FirstTicks, uint32_t LastTicks, uint32_t Wraps) {
  uint64_t Ticks = (static_cast<uint64_t> (Wraps) << 24) + LastTicks - FirstTicks;
  uint64_t Microseconds = Ticks == 0 ? 0 : ((Ticks - 1) * 100 + 179) / 358;
  return "delay " + std::to_string (Microseconds);
}

// A compactly streamed run ends at the next event: its delay line takes
// the run's place in the order.
void SimTrace::EndTimerRun () {
  if (!Run.Active) {
    return;
  }
  Run.Active = false;
  Events.push_back (
      {Run.TimeNs, TraceKind::Decoded, DelayLine (Run.First, Run.Previous, Run.Wraps)});
}

void SimTrace::Emit (const TraceEvent &Event) {
  if (Level == TraceLevel::Accesses) {
    Out (Event.TimeNs, Event.RawText ());
  } else if (!(Event.Kind == TraceKind::Access && Event.Covered)) {
    Out (Event.TimeNs, Event.Text);
  }
}

// Hands out the events nothing can change any more: those before the first
// line still held and, compactly, before the newest raw access, which a
// model may yet cover.
void SimTrace::Drain (bool Everything) {
  size_t Limit = Events.size ();
  for (size_t Index : Held) {
    if (!Everything && Index >= Base && Index - Base < Limit) {
      Limit = Index - Base;
    }
  }
  size_t Count = 0;
  while (Count < Limit) {
    const TraceEvent &Event = Events[Count];
    if (!Everything && Level == TraceLevel::Compact && Event.Kind == TraceKind::Access &&
        Base + Count == NewestAccess && !Event.Covered) {
      break;
    }
    Emit (Event);
    ++Count;
  }
  Events.erase (Events.begin (), Events.begin () + static_cast<std::ptrdiff_t> (Count));
  Base += Count;
}

void SimTrace::Flush () {
  if (!Out) {
    return;
  }
  EndTimerRun ();
  Drain (true);
  Held.clear ();
}

std::vector<SimTrace::Line> SimTrace::Compact (size_t From) const {
  std::vector<Line> Out;
  size_t Index = From;
  while (Index < Events.size ()) {
    const TraceEvent &Event = Events[Index];
    if (Event.Kind == TraceKind::Timer) {
      uint32_t First = Event.TimerTicks;
      uint32_t Previous = First;
      uint32_t Wraps = 0;
      size_t End = Index + 1;
      while (End < Events.size () && Events[End].Kind == TraceKind::Timer) {
        if (Events[End].TimerTicks < Previous) {
          ++Wraps;
        }
        Previous = Events[End].TimerTicks;
        ++End;
      }
      Out.push_back ({Event.TimeNs, DelayLine (First, Previous, Wraps)});
      Index = End;
      continue;
    }
    if (!(Event.Kind == TraceKind::Access && Event.Covered)) {
      Out.push_back ({Event.TimeNs, Event.Text});
    }
    ++Index;
  }
  return Out;
}

std::vector<std::string> SimTrace::Lines () const {
  std::vector<std::string> Out;
  for (const Line &Item : Compact (0)) {
    Out.push_back (Item.Text);
  }
  return Out;
}

std::vector<std::string> SimTrace::Lines (const std::vector<std::string> &Prefixes) const {
  std::vector<std::string> Out;
  for (const Line &Item : Compact (0)) {
    for (const std::string &Prefix : Prefixes) {
      if (Item.Text.compare (0, Prefix.size (), Prefix) == 0) {
        Out.push_back (Item.Text);
        break;
      }
    }
  }
  return Out;
}

std::vector<std::string> SimTrace::Lines (std::initializer_list<const char *> Prefixes) const {
  return Lines (std::vector<std::string> (Prefixes.begin (), Prefixes.end ()));
}

std::string TimeStamp (uint64_t TimeNs) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "[%10llu.%03llu us] ",
                 static_cast<unsigned long long> (TimeNs / 1000),
                 static_cast<unsigned long long> (TimeNs % 1000));
  return Text;
}

std::vector<std::string> SimTrace::Render (TraceLevel Level, size_t From) const {
  std::vector<std::string> Out;
  if (Level == TraceLevel::Compact) {
    for (const Line &Item : Compact (From)) {
      Out.push_back (TimeStamp (Item.TimeNs) + Item.Text);
    }
  } else if (Level == TraceLevel::Accesses) {
    for (size_t Index = From; Index < Events.size (); ++Index) {
      Out.push_back (TimeStamp (Events[Index].TimeNs) + Events[Index].RawText ());
    }
  }
  return Out;
}

std::vector<std::string>
SimTrace::AccessLines (std::initializer_list<const char *> Prefixes) const {
  std::vector<std::string> Out;
  for (const TraceEvent &Event : Events) {
    if (Event.Kind != TraceKind::Access && Event.Kind != TraceKind::Timer) {
      continue;
    }
    std::string Text = Event.RawText ();
    bool Wanted = Prefixes.size () == 0;
    for (const char *Prefix : Prefixes) {
      Wanted = Wanted || Text.rfind (Prefix, 0) == 0;
    }
    if (Wanted) {
      Out.push_back (Text);
    }
  }
  return Out;
}
