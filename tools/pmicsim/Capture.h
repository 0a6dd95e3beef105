// A logic analyser's capture of I2C buses, decoded by sigrok-cli's I2C
// decoder and read as the trace's transactions, each with its line
// ("i2c 6:6E w 61 r 40").
#pragma once

#include "sim/SimTrace.h"

#include <cstdint>
#include <string>
#include <vector>

// Which of the capture's channels carry one bus: names as the capture has
// them, or their numbers in the capture's order (0 is the first).
struct CaptureBus {
  unsigned Bus = 6;
  std::string Scl = "i2c6_scl";
  std::string Sda = "i2c6_sda";
  // Named on the command line: a channel the capture lacks is an error.
  // Otherwise the bus is one the driver uses, looked for by the names --vcd
  // writes, and is not captured when they are absent.
  bool Named = true;
};

// The bus by the names --vcd writes.
CaptureBus DefaultCaptureBus (unsigned Bus);

// "6" (the channels i2c6_scl and i2c6_sda, as pmicsim's --vcd names them)
// or "6:SCL:SDA"; false for anything else or a bus past row 6.
bool ParseCaptureBus (const std::string &Text, CaptureBus &Out);

struct CapturedTransaction {
  std::string Text;         // its line in the trace's notation; " ..." when it never stopped
  uint64_t StartSample = 0; // its start condition
  uint64_t EndSample = 0;   // the end of its stop
  uint32_t Target = 0;      // the address its first start names
  // Its pieces as the trace's transactions have them, without their times.
  std::vector<TraceToken> Pieces;
  bool Open = false; // it never stopped

  // The line of these pieces on Bus, as the trace shows a transaction.
  std::string Line (unsigned Bus) const;
};

struct CapturedBus {
  bool Captured = true; // false: the capture lacks its channels (Missing says which)
  std::string Missing;
  std::vector<CapturedTransaction> Transactions; // whole ones, in order
  // The capture ends inside a transaction, which is left out. (One it
  // begins inside is not told apart: the decoder waits for a start
  // condition, or reads what it takes for one as a transaction.)
  bool EndsInside = false;
};

struct Capture {
  std::string Path;
  uint64_t SampleRate = 0; // samples a second; 0 when the capture does not say
  std::vector<std::string> Channels;
  std::vector<CapturedBus> Buses; // one for each CaptureBus asked for, in order
};

// The time sigrok-cli is given to read a capture of Bytes bytes, whole:
// its decoder's time goes with the samples, which a small file may claim
// without end (a last timestamp of 2^64 - 1).
uint64_t DecodeLimitSeconds (uint64_t Bytes);

// Reads the capture with sigrok-cli (Format, when not empty, is its input
// format with options: "csv:samplerate=10000000"), within LimitSeconds (0:
// DecodeLimitSeconds of its size). False, with Why in one line, when
// sigrok-cli is missing, cannot read the file or takes longer, the capture
// has two channels of one name, or it lacks a channel of a bus named.
bool ReadCapture (const std::string &Path, const std::string &Format,
                  const std::vector<CaptureBus> &Buses, uint64_t LimitSeconds, Capture &Out,
                  std::string &Why);

// A time in the capture for people: "1234.567 us" from its first sample,
// or "sample 1234" when the capture has no sample rate.
std::string CaptureTime (const Capture &Taken, uint64_t Sample);
