// Runs a scenario: boots the driver on the simulated board the scenario
// describes, calls the slots it lists, and reports each result with what it
// did on the wire and in the SoC.
#pragma once

#include "BootCost.h"
#include "DriverUnderTest.h"
#include "ReportWriter.h"
#include "Slots.h"
#include "Waveform.h"
#include "sim/SimTrace.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

// How much of the trace a report shows.
enum class ReportLevel {
  Results, // results only
  Wire,    // I2C and sideband transactions, firmware calls, reset-port writes
           // and the driver's waits of 5 us or more
  Compact, // every decoded line (the controllers' registers included), every
           // undecoded access and every wait
  All,     // every register access
};

struct RunOptions {
  bool Json = false;
  ReportLevel Level = ReportLevel::Wire;
  // The buses drawn into this dump as the run goes, finished at its end.
  WaveformFile *Waveform = nullptr;
  bool Cost = false; // RunOutput::Costs, measured as each call runs
  // Bytes of a piece's trace lines kept in memory; the rest wait in an
  // unnamed temporary file until the piece is printed.
  size_t TraceInMemory = 1 << 20;
  // Set: each event the level shows goes here as the run makes it, with the
  // piece of the run it belongs to ("boot", "call 2: InitializeDevice"),
  // instead of into the report, for a reader that takes the run's events
  // themselves (--against).
  std::function<void (const TraceEvent &Event, const std::string &Piece)> Events = nullptr;
  // The driver booted: the host build when null, or an image (--image).
  DriverUnderTest *Driver = nullptr;
};

struct RunOutput {
  int ExitCode = 0;            // 0 ran, 1 ran but lost trace lines, 2 the scenario cannot be used
                               // (or the image stopped on the emulated processor)
  std::string Out;             // the report (the second form of RunScenario only)
  std::string Name;            // the scenario's
  std::string Error;           // one line when ExitCode is not 0
  std::vector<CallCost> Costs; // every call made, in order
};

// Runs the scenario and prints the report to Out as it goes: a call's piece
// once the call has returned, so a long run needs no more memory than its
// longest call's lines. Nothing is printed for a scenario that cannot be used.
RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options,
                       std::ostream &Out);
// The same, with the report in RunOutput::Out.
RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options);
