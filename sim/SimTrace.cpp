#include "SimTrace.h"

#include <cstdio>

std::string Hex (uint64_t Value, int Digits) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%0*llX", Digits, static_cast<unsigned long long> (Value));
  return Text;
}

void SimTrace::Access (uint64_t TimeNs, std::string Text) {
  if (!Recording) {
    return;
  }
  Events.push_back ({TimeNs, TraceKind::Access, std::move (Text)});
}

void SimTrace::TimerRead (uint64_t TimeNs, uint32_t Ticks) {
  if (!Recording) {
    return;
  }
  Events.push_back ({TimeNs, TraceKind::Timer, std::string (), false, Ticks});
}

std::string TraceEvent::RawText () const {
  return Kind == TraceKind::Timer ? "io r32 408 -> " + Hex (TimerTicks, 8) : Text;
}

void SimTrace::Decoded (uint64_t TimeNs, std::string Text) {
  if (!Recording) {
    return;
  }
  Events.push_back ({TimeNs, TraceKind::Decoded, std::move (Text)});
}

void SimTrace::Firmware (uint64_t TimeNs, std::string Text) {
  if (!Recording) {
    return;
  }
  Events.push_back ({TimeNs, TraceKind::Firmware, std::move (Text)});
}

void SimTrace::CoverSince (size_t MarkIndex) {
  for (size_t Index = MarkIndex; Index < Events.size (); ++Index) {
    if (Events[Index].Kind == TraceKind::Access) {
      Events[Index].Covered = true;
    }
  }
}

bool SimTrace::Amend (size_t Index, const std::string &Expected, std::string Text) {
  if (Index >= Events.size () || Events[Index].Kind != TraceKind::Decoded ||
      Events[Index].Text != Expected) {
    return false;
  }
  Events[Index].Text = std::move (Text);
  return true;
}

void SimTrace::CoverLast () {
  for (size_t Index = Events.size (); Index-- > 0;) {
    if (Events[Index].Kind == TraceKind::Access) {
      Events[Index].Covered = true;
      return;
    }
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

static std::string Stamp (uint64_t TimeNs) {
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
      Out.push_back (Stamp (Item.TimeNs) + Item.Text);
    }
  } else if (Level == TraceLevel::Accesses) {
    for (size_t Index = From; Index < Events.size (); ++Index) {
      Out.push_back (Stamp (Events[Index].TimeNs) + Events[Index].RawText ());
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
