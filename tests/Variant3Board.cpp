#include "Variant3Board.h"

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
} // namespace

Lines DriverWire (const SimTrace &Trace, const Lines &Expected) {
  Lines Wire;
  const std::vector<TraceEvent> &Events = Trace.All ();
  bool AfterReceive = false;
  size_t Index = 0;
  while (Index < Events.size ()) {
    const TraceEvent &Event = Events[Index];
    if (Event.Kind != TraceKind::Timer) {
      if (Event.Kind == TraceKind::Decoded &&
          (StartsWith (Event.Text, "i2c ") || StartsWith (Event.Text, "sb "))) {
        Wire.push_back (Event.Text);
      }
      AfterReceive =
          StartsWith (Event.Text, "i2c") && Event.Text.find (" r32 10 -> ") != std::string::npos;
      ++Index;
      continue;
    }
    // One run of readings, unwrapped.
    std::vector<uint64_t> Readings;
    uint64_t Wraps = 0;
    for (; Index < Events.size () && Events[Index].Kind == TraceKind::Timer; ++Index) {
      uint64_t Ticks = Events[Index].TimerTicks;
      if (!Readings.empty () && Ticks + Wraps < Readings.back ()) {
        Wraps += 1u << 24;
      }
      Readings.push_back (Ticks + Wraps);
    }
    size_t Start = 0;
    if (AfterReceive) {
      Start = WaitEnd (Readings, 0, ControllerPoll) + 1;
    } else if (WaitEnd (Readings, 0, ControllerPoll) == Readings.size () - 1) {
      Start = Readings.size (); // a poll of the controller's between its accesses
    }
    AfterReceive = false;
    while (Start < Readings.size ()) {
      uint64_t Microseconds = 0;
      size_t End = Readings.size ();
      if (NamedWait (Expected, Wire.size (), Microseconds)) {
        End = WaitEnd (Readings, Start, Microseconds);
      }
      if (End == Readings.size ()) {
        uint64_t Ticks = Readings.back () - Readings[Start];
        Wire.push_back ("delay " +
                        std::to_string (Ticks == 0 ? 0 : ((Ticks - 1) * 100 + 179) / 358) +
                        " (not a whole wait)");
        break;
      }
      Wire.push_back ("delay " + std::to_string (Microseconds));
      Start = End + 1;
    }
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
