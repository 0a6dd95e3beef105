/*
 * Filters a simulator trace down to bus traffic and the driver's waits, and totals the waits in
 * such a list.
 */
#include "Variant3Board.h"

namespace {

// "delay N" names a wait of N microseconds.
bool NamedWait (const Lines &Expected, size_t Position, uint64_t &Microseconds) {
  if (Position >= Expected.size () || !Expected[Position].starts_with ("delay ")) {
    return false;
  }
  // Skips the six characters of "delay ", so "delay 50" gives 50; stoull throws if no number
  // follows.
  Microseconds = std::stoull (Expected[Position].substr (6));
  return true;
}
} // namespace

Lines DriverWire (const SimTrace &Trace) {
  Lines Wire;
  for (const std::string &Line : Trace.Lines ({"i2c ", "sb ", "delay "})) {
    // Compares the whole line, so "delay 20" stays while every wait of exactly 2 goes.
    if (Line != "delay 2") {
      Wire.push_back (Line);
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
