/*
 * Carries one scenario from its text to a finished report: the text sets up a board, the driver
 * boots on it, and the listed calls are made in order. Trace events stream from the board to the
 * cost meter, to the caller's Events function or, through the writer, to the spool that the next
 * piece of the report prints. The board's trace is flushed before a piece is written, so that its
 * last lines belong to it. The result is 2 for a refused scenario, a stopped driver or unwritten
 * waveforms, and 1 for an incomplete report.
 */
#include "Runner.h"

#include "ReportWriter.h"
#include "Scenario.h"
#include "Spool.h"
#include "uefi/Guids.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <ostream>
#include <sstream>

namespace {

// What the board records at each report level: only what it shows.
TraceLevel Recorded (ReportLevel Level) {
  switch (Level) {
  case ReportLevel::Results:
    return TraceLevel::Results;
  case ReportLevel::Wire:
    return TraceLevel::Wire;
  case ReportLevel::Compact:
    return TraceLevel::Compact;
  case ReportLevel::All:
    break;
  }
  return TraceLevel::Accesses;
}

} // namespace

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options,
                       std::ostream &Out) {
  RunOutput Output;
  SimBoard Board;
  RunReport Run;
  // Installed before the scenario is loaded, so faults raised by its set-up are collected too. The
  // function refers to the local Run, so the previous reporter is put back both on the early
  // return and at the end.
  SimFaultReporter Previous = SimFirmware::SetFaultReporter (
      [&] (const std::string &Fault) { Run.Faults.push_back (Fault); });

  Scenario Scene;
  try {
    Scene = LoadScenario (ScenarioText, Board);
  } catch (const ScenarioError &Error) {
    SimFirmware::SetFaultReporter (Previous);
    Output.ExitCode = 2;
    Output.Error = Error.what ();
    return Output;
  }
  Run.Name = Output.Name = Scene.Name;

  // The board hands each line over once it is final, at the level asked
  // for; a piece's lines wait in the spool until the piece's own line has
  // been printed.
  Spool Trace (Options.TraceInMemory);
  std::unique_ptr<ReportWriter> Writer =
      Options.Json ? JsonReportWriter (Out) : TextReportWriter (Out);
  Board.Trace ().Clear (); // the scenario's set-up
  // Costs are measured from the calls' compact events as they come.
  CostMeter Meter;
  // Captured by reference below, so Events is told the piece current when an event arrives. It is
  // therefore renamed before the driver is called.
  std::string Piece = "boot";
  // Cost goes before Events, and either one leaves the spool unfilled, so the writer's pieces then
  // have no trace lines.
  if (Options.Cost) {
    Board.Trace ().StreamTo (TraceLevel::Compact,
                             [&] (const TraceEvent &Event) { Meter.Event (Event); });
  } else if (Options.Events) {
    Board.Trace ().StreamTo (Recorded (Options.Level),
                             [&] (const TraceEvent &Event) { Options.Events (Event, Piece); });
  } else {
    Board.Trace ().StreamTo (Recorded (Options.Level),
                             [&] (const TraceEvent &Event) { Trace.Add (Writer->Entry (Event)); });
  }
  // One listener serves both uses, since the waveform and the cost meter may each need the wire
  // events.
  if (Options.Waveform != nullptr || Options.Cost) {
    Board.I2c ().ListenToWire ([&] (unsigned Row, const SimI2cWireEvent &Event) {
      if (Options.Waveform != nullptr) {
        Options.Waveform->Draw (Row, Event);
      }
      if (Options.Cost) {
        Meter.Wire (Event, Board.NowNs ());
      }
    });
  }
  DriverUnderTest &Driver = Options.Driver != nullptr ? *Options.Driver : HostDriver ();
  Run.BootStatus = Driver.Boot (Board);
  Board.Trace ().Flush ();
  Run.TableSelected = Driver.TableSelected ();
  Run.Variant = Driver.Variant ();
  std::string Stopped = Driver.Failure ();
  Writer->Boot (Run, Trace);

  unsigned Number = 0;
  // The first piece of the report that lost trace lines, and how many the
  // report lost in all.
  std::string LostFrom = Trace.Lost () != 0 ? "the boot" : "";
  for (const ScenarioCall &Call : Scene.Calls) {
    if (!Stopped.empty ()) {
      break; // the image did not boot to its end: nothing more to call
    }
    CallReport Report;
    Report.Call = &Call;
    // A skipped call is still reported and numbered, so call 3 in the report is the scenario's
    // third call even if the first two were skipped.
    if (!Run.TableSelected) {
      Report.Skipped = "no table selected";
    } else if (!Driver.HasSlot (*Call.Slot)) {
      Report.Skipped = "the slot is NULL";
    } else {
      Piece = "call " + std::to_string (Number + 1) + ": " + Call.Slot->Name;
      Meter.Begin (Board.NowNs ());
      Report.Result =
          Driver.Call (*Call.Slot, Call.Inputs, Call.OutputPresets, Call.NullOutputs, Call.List);
      Stopped = Driver.Failure ();
      Board.Trace ().Flush ();
      // Leaves before Number is raised, so End is given the count of calls reported, without the
      // one that stopped the driver.
      if (!Stopped.empty ()) {
        break; // no result to report
      }
      if (Options.Cost) {
        Output.Costs.push_back (Meter.End (Board.NowNs ()));
        Output.Costs.back ().Slot = Call.Slot->Name;
        Output.Costs.back ().Call = Number + 1;
      }
    }
    ++Number;
    size_t LostBefore = Trace.Lost ();
    Writer->Call (Number, Report, Trace);
    if (LostFrom.empty () && Trace.Lost () != LostBefore) {
      LostFrom = "call " + std::to_string (Number);
    }
  }
  if (const SimVariable *Nvram = Board.Firmware ().FindVariable (u"nvram", NvramVariableGuid)) {
    Run.Nvram = *Nvram;
  }
  Run.SemaphoreHeld = Board.Sideband ().SemaphoreHeld ();
  Run.Resets = Board.ResetWrites ();
  // The listeners refer to locals of this function, so they are taken off once the last call is
  // done.
  Board.Trace ().StreamTo (TraceLevel::Accesses, nullptr);
  Board.I2c ().ListenToWire (nullptr);
  SimFirmware::SetFaultReporter (Previous);

  Writer->End (Run, Number);
  // Finish leaves its failure text in Output.Error, which is then wrapped in the full message. The
  // report's last piece has already been written by this point.
  if (Options.Waveform != nullptr && !Options.Waveform->Finish (Scene.Name, Output.Error)) {
    Output.ExitCode = 2;
    Output.Error = "cannot write the waveforms to " + Output.Error;
    return Output;
  }
  // Flushed before the stream is tested below, so that a failure to write the last buffered bytes
  // is seen as well. A stopped driver is reported ahead of lost trace lines, and those ahead of a
  // failed stream.
  Out.flush ();
  if (!Stopped.empty ()) {
    Output.ExitCode = 2;
    Output.Error = Stopped;
  } else if (Trace.Lost () != 0) {
    Output.ExitCode = 1;
    Output.Error = std::to_string (Trace.Lost ()) + " trace lines lost, from " + LostFrom +
                   " on: the temporary file could not take them";
  } else if (!Out) {
    Output.ExitCode = 1;
    Output.Error = "the report could not be written whole: its end is lost";
  }
  return Output;
}

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options) {
  std::ostringstream Text;
  RunOutput Output = RunScenario (ScenarioText, Options, Text);
  // Code 1 still hands over the text, as the run itself was completed; with code 2 Out is left
  // unset, even if some pieces had been written.
  if (Output.ExitCode != 2) {
    Output.Out = Text.str ();
  }
  return Output;
}
