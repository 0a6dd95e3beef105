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
  std::vector<CaptureBus> Buses; // named on the command line; the driver's others by default names
  bool Full = false;             // the capture must hold the driver's whole sequence
  uint64_t ToleranceUs = 0;      // how much shorter than the rule allows a gap may be
  std::optional<uint64_t> DecodeLimitSeconds; // none: scaled to the capture
  bool Json = false;                          // the report as JSON
  // The driver that runs the scenario: null for the host build, or a
  // shipped image on the emulated processor, named by DriverName.
  DriverUnderTest *Driver = nullptr;
  std::string DriverName = "the host build";
};

// A tolerance or a time limit on the command line: decimal, at most 10^9.
bool ParseTolerance (const std::string &Text, uint64_t &Us);

enum class RowKind {
  Agree,       // the same transaction on both sides
  Changed,     // in the same place, but not the same
  Missing,     // the driver's, not in the capture where it belongs
  Extra,       // the capture's, where only the driver may use the bus
  OtherMaster, // the capture's, where the board lets another master use the bus
  Before,      // the capture's, before the driver's first transaction: earlier firmware
  After,       // the capture's, after the driver's last: later software
  NotCaptured, // the driver's, before the capture began or after it ended
  Unaligned,   // no alignment: the two sides' transactions side by side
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
  uint64_t AllowedNs; // how much shorter than the wait the gap may be
};

// How one bus came out.
enum class BusVerdict {
  Agrees,          // every one of the driver's transactions compared agrees
  Differs,         // a difference (FirstDivergence)
  NoAlignment,     // no three transactions in a row agree: a difference
  NotCaptured,     // the capture lacks the bus's channels
  NothingCaptured, // the capture holds none of the driver's devices' traffic
  NotUsed,         // the driver makes no transaction on it
};

struct BusComparison {
  unsigned Bus = 6;
  BusVerdict Verdict = BusVerdict::Agrees;
  std::vector<AlignedRow> Rows;
  std::vector<GapFinding> ShortGaps; // shorter than the wait by more than allowed: differences
  std::vector<GapFinding> LongGaps;  // longer than the wait by more than LongGapUs
  size_t Agreeing = 0;
  size_t Compared = 0; // of the driver's transactions: agreeing, changed or missing
  size_t Driver = 0;   // the driver's transactions on the bus
  size_t LateBy = 0;   // the driver's first transactions, before the capture began
  size_t EarlyBy = 0;  // ... and its last ones, after it ended
  bool Differs = false;
  std::optional<size_t> FirstDivergence; // a row
};

// How much longer than the driver's wait a gap is before it is listed.
constexpr uint64_t LongGapUs = 50;

// The driver's transactions on one bus against the capture's.
BusComparison CompareBus (unsigned Bus, const std::vector<CapturedTransaction> &Captured,
                          const std::vector<const DriverTransaction *> &Driver, uint64_t SampleRate,
                          const AgainstOptions &Options);

struct AgainstResult {
  int ExitCode = 0;  // 0 agree, 1 differ, 2 nothing compared, or unusable input
  std::string Error; // one line, with exit code 2
  std::vector<BusComparison> Buses;
};

// Runs the scenario, reads the capture and prints the report to Out. The
// paths name the files in the report and the error.
AgainstResult CompareAgainst (const std::string &CapturePath, const std::string &ScenarioPath,
                              const std::string &ScenarioText, const AgainstOptions &Options,
                              std::ostream &Out);
