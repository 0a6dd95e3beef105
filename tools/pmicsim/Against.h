// A logic analyser's capture of a real board against what the driver does
// on the simulated board the scenario describes: transaction by transaction,
// in order, with their bytes and acknowledges; the capture's gaps only as
// "at least the waits the driver asked for".
#pragma once

#include "Capture.h"
#include "DriverSide.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

struct AgainstOptions {
  std::string Format;            // sigrok-cli's input format, empty: its own choice
  std::vector<CaptureBus> Buses; // empty: bus 6 on i2c6_scl and i2c6_sda
  bool Full = false;             // the capture must hold the driver's whole sequence
  uint64_t ToleranceUs = 50;     // how far a gap may be off the driver's wait unreported
};

// A tolerance on the command line: decimal microseconds, at most 10^9.
bool ParseTolerance (const std::string &Text, uint64_t &Us);

enum class RowKind {
  Agree,       // the same transaction on both sides
  Changed,     // in the same place, but not the same
  Missing,     // the driver's, not in the capture where it belongs
  Extra,       // the capture's, where the driver's sequence no longer follows
  OtherMaster, // the capture's, between two of the driver's that agree
  Before,      // the capture's, before the first that agrees
  After,       // the capture's, after the driver's last
  NotCaptured, // the driver's, before the capture began or after it ended
};

struct AlignedRow {
  RowKind Kind;
  std::optional<size_t> Capture; // index into the bus's captured transactions
  std::optional<size_t> Driver;  // index into the bus's driver transactions
};

// A gap of the capture between two transactions that agree, against what
// the driver waited between them.
struct GapFinding {
  size_t Row; // of the later transaction
  uint64_t GapNs;
  uint64_t WaitUs;
};

struct BusComparison {
  unsigned Bus = 6;
  std::vector<AlignedRow> Rows;
  std::vector<GapFinding> ShortGaps; // shorter than the wait by more than the tolerance
  std::vector<GapFinding> LongGaps;  // longer than the wait by more than the tolerance
  size_t Agreeing = 0;
  size_t LateBy = 0;  // the driver's first transactions, which the capture lacks
  size_t EarlyBy = 0; // ... and its last ones
  bool Differs = false;
  std::optional<size_t> FirstDivergence; // a row
};

// The driver's transactions on one bus against the capture's.
BusComparison CompareBus (unsigned Bus, const std::vector<CapturedTransaction> &Captured,
                          const std::vector<const DriverTransaction *> &Driver, uint64_t SampleRate,
                          const AgainstOptions &Options);

struct AgainstResult {
  int ExitCode = 0;  // 0 agree, 1 differ, 2 the capture or the scenario cannot be used
  std::string Error; // one line, with exit code 2
  std::vector<BusComparison> Buses;
};

// Runs the scenario, reads the capture and prints the report to Out. The
// paths name the files in the report and the error.
AgainstResult CompareAgainst (const std::string &CapturePath, const std::string &ScenarioPath,
                              const std::string &ScenarioText, const AgainstOptions &Options,
                              std::ostream &Out);
