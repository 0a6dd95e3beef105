#include "Variant3Board.h"

#include <optional>

namespace {
// The timer ticks DelayMicroseconds waits for (3.58 per microsecond, plus
// the tick it started in).
uint64_t WaitTicks (uint64_t Microseconds) {
  return Microseconds * 358 / 100 + 1;
}

// The index of the reading that ends a wait of Microseconds begun at Start,
// or Readings.size () when the run ends first.
size_t WaitEnd (const std::vector<uint64_t> &Readings, size_t Start, uint64_t Microseconds) {
  uint64_t Target = Readings[Start] + WaitTicks (Microseconds);
  for (size_t Index = Start + 1; Index < Readings.size (); ++Index) {
    if (Readings[Index] >= Target) {
      return Index;
    }
  }
  return Readings.size ();
}

bool StartsWith (const std::string &Text, const char *Prefix) {
  return Text.rfind (Prefix, 0) == 0;
}

// "delay N" names a wait of N microseconds.
bool NamedWait (const Lines &Expected, size_t Position, uint64_t &Microseconds) {
  if (Position >= Expected.size () || !StartsWith (Expected[Position], "delay ")) {
    return false;
  }
  Microseconds = std::stoull (Expected[Position].substr (6));
  return true;
}

constexpr uint64_t ControllerPoll = 2;

std::string DelayText (uint64_t Microseconds) {
  return "delay " + std::to_string (Microseconds);
}

// The readings from Start on as the waits the expected lines name from
// Position on, each ending where the delay loop ends; nothing unless they
// take up the run exactly.
std::optional<Lines> Fit (const std::vector<uint64_t> &Readings, size_t Start,
                          const Lines &Expected, size_t Position) {
  Lines Waits;
  while (Start < Readings.size ()) {
    uint64_t Microseconds = 0;
    if (!NamedWait (Expected, Position + Waits.size (), Microseconds)) {
      return std::nullopt;
    }
    size_t End = WaitEnd (Readings, Start, Microseconds);
    if (End == Readings.size ()) {
      return std::nullopt;
    }
    Waits.push_back (DelayText (Microseconds));
    Start = End + 1;
  }
  return Waits;
}

// One run of timer readings as the driver's waits.
Lines RunWaits (const std::vector<uint64_t> &Readings, const Lines &Expected, size_t Position) {
  if (std::optional<Lines> Waits = Fit (Readings, 0, Expected, Position)) {
    return *Waits;
  }
  // The controller's poll, alone or followed by the driver's waits.
  size_t PollEnd = WaitEnd (Readings, 0, ControllerPoll);
  if (PollEnd == Readings.size () - 1) {
    return {};
  }
  if (PollEnd < Readings.size ()) {
    if (std::optional<Lines> Waits = Fit (Readings, PollEnd + 1, Expected, Position)) {
      return *Waits;
    }
  }
  uint64_t Ticks = Readings.back () - Readings.front ();
  return {DelayText (Ticks == 0 ? 0 : ((Ticks - 1) * 100 + 179) / 358) + " (not whole waits)"};
}
} // namespace

Lines DriverWire (const SimTrace &Trace, const Lines &Expected) {
  Lines Wire;
  const std::vector<TraceEvent> &Events = Trace.All ();
  size_t Index = 0;
  while (Index < Events.size ()) {
    const TraceEvent &Event = Events[Index];
    if (Event.Kind != TraceKind::Timer) {
      if (Event.Kind == TraceKind::Decoded &&
          (StartsWith (Event.Text, "i2c ") || StartsWith (Event.Text, "sb "))) {
        Wire.push_back (Event.Text);
      }
      ++Index;
      continue;
    }
    // One run of readings, unwrapped.
    std::vector<uint64_t> Readings;
    uint64_t Wraps = 0;
    for (; Index < Events.size () && Events[Index].Kind == TraceKind::Timer; ++Index) {
      uint64_t Ticks = Events[Index].TimerTicks + Wraps;
      if (!Readings.empty () && Ticks < Readings.back ()) {
        Wraps += uint64_t (1) << 24;
        Ticks += uint64_t (1) << 24;
      }
      Readings.push_back (Ticks);
    }
    Lines Waits = RunWaits (Readings, Expected, Wire.size ());
    Wire.insert (Wire.end (), Waits.begin (), Waits.end ());
  }
  return Wire;
}

uint64_t WaitSum (const Lines &Wire) {
  uint64_t Sum = 0;
  for (size_t Position = 0; Position < Wire.size (); ++Position) {
    uint64_t Microseconds = 0;
    if (NamedWait (Wire, Position, Microseconds)) {
      Sum += Microseconds;
    }
  }
  return Sum;
}
