// pmicsim: runs the real driver code on a simulated board described by a
// scenario file.
#include "Against.h"
#include "Runner.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {
const char UsageLine[] =
    "usage: pmicsim [--json] [--trace=results|wire|compact|all] [--vcd FILE] SCENARIO.json"
    " | pmicsim --cost SCENARIO.json..."
    " | pmicsim --against CAPTURE [--bus N[:SCL:SDA]]... [--capture-format FORMAT] [--full]"
    " [--tolerance US] SCENARIO.json\n";

int Usage () {
  std::cerr << UsageLine;
  return 2;
}

// A scenario is a page of JSON; a file far larger than any is a mistake
// (or a device that never ends), not a board.
constexpr std::streamsize MaxScenarioBytes = 16 << 20;

// The scenario's text, or an exit code with its message on stderr.
int ReadScenario (const char *Path, std::string &Text) {
  std::ifstream File (Path, std::ios::binary);
  Text.assign (MaxScenarioBytes + 1, '\0');
  File.read (Text.data (), MaxScenarioBytes + 1);
  if (File.bad () || (File.fail () && !File.eof ())) {
    std::cerr << "pmicsim: " << Path << ": cannot read the scenario\n";
    return 2;
  }
  Text.resize (static_cast<size_t> (File.gcount ()));
  if (Text.size () > MaxScenarioBytes) {
    std::cerr << "pmicsim: " << Path << ": larger than " << (MaxScenarioBytes >> 20)
              << " MiB, not a scenario\n";
    return 2;
  }
  return 0;
}

// Runs one scenario; its report goes to Report as the run goes.
int Run (const char *Path, const RunOptions &Options, RunOutput &Output, std::ostream &Report) {
  std::string Text;
  if (int Status = ReadScenario (Path, Text)) {
    return Status;
  }
  Output = RunScenario (Text, Options, Report);
  Report.flush ();
  if (Output.ExitCode != 0) {
    std::cerr << "pmicsim: " << Path << ": " << Output.Error << "\n";
  }
  return Output.ExitCode;
}
} // namespace

int main (int Count, char **Arguments) {
  RunOptions Options;
  std::vector<const char *> Paths;
  const char *VcdPath = nullptr;
  const char *CapturePath = nullptr;
  AgainstOptions Against;
  bool AgainstOnly = false; // an option of --against was given
  for (int Index = 1; Index < Count; ++Index) {
    const char *Argument = Arguments[Index];
    if (std::strcmp (Argument, "--help") == 0) {
      std::cout << UsageLine;
      return 0;
    } else if (std::strcmp (Argument, "--json") == 0) {
      Options.Json = true;
    } else if (std::strcmp (Argument, "--trace=results") == 0) {
      Options.Level = ReportLevel::Results;
    } else if (std::strcmp (Argument, "--trace=wire") == 0) {
      Options.Level = ReportLevel::Wire;
    } else if (std::strcmp (Argument, "--trace=compact") == 0) {
      Options.Level = ReportLevel::Compact;
    } else if (std::strcmp (Argument, "--trace=all") == 0) {
      Options.Level = ReportLevel::All;
    } else if (std::strcmp (Argument, "--vcd") == 0 && Index + 1 < Count && !VcdPath) {
      VcdPath = Arguments[++Index];
    } else if (std::strcmp (Argument, "--cost") == 0) {
      Options.Cost = true;
    } else if (std::strcmp (Argument, "--against") == 0 && Index + 1 < Count && !CapturePath) {
      CapturePath = Arguments[++Index];
    } else if (std::strcmp (Argument, "--bus") == 0 && Index + 1 < Count) {
      Against.Buses.emplace_back ();
      AgainstOnly = true;
      if (!ParseCaptureBus (Arguments[++Index], Against.Buses.back ())) {
        return Usage ();
      }
    } else if (std::strcmp (Argument, "--capture-format") == 0 && Index + 1 < Count) {
      Against.Format = Arguments[++Index];
      AgainstOnly = true;
    } else if (std::strcmp (Argument, "--full") == 0) {
      Against.Full = AgainstOnly = true;
    } else if (std::strcmp (Argument, "--tolerance") == 0 && Index + 1 < Count) {
      AgainstOnly = true;
      if (!ParseTolerance (Arguments[++Index], Against.ToleranceUs)) {
        return Usage ();
      }
    } else if (Argument[0] == '-') {
      return Usage ();
    } else {
      Paths.push_back (Argument);
    }
  }
  if (Paths.empty () || (!Options.Cost && Paths.size () != 1) ||
      (Options.Cost && (VcdPath || Options.Json)) || (AgainstOnly && !CapturePath) ||
      (CapturePath &&
       (Options.Cost || VcdPath || Options.Json || Options.Level != ReportLevel::Wire))) {
    return Usage ();
  }

  if (CapturePath) {
    std::string Text;
    if (int Status = ReadScenario (Paths[0], Text)) {
      return Status;
    }
    AgainstResult Result = CompareAgainst (CapturePath, Paths[0], Text, Against, std::cout);
    std::cout.flush ();
    if (Result.ExitCode == 2) {
      std::cerr << "pmicsim: " << Result.Error << "\n";
    }
    return Result.ExitCode;
  }

  if (Options.Cost) {
    // Only the table is printed; the calls' reports go nowhere.
    std::ostream Nowhere (nullptr);
    std::vector<CallCost> Costs;
    for (const char *Path : Paths) {
      RunOutput Output;
      if (int Status = Run (Path, Options, Output, Nowhere)) {
        return Status;
      }
      std::string Name = std::filesystem::path (Path).stem ().string ();
      for (CallCost &Cost : Output.Costs) {
        if (WorthCosting (Cost)) {
          Cost.Scenario = Name;
          Costs.push_back (Cost);
        }
      }
    }
    std::cout << CostTable (Costs);
    return 0;
  }

  // The dump's place is taken before the run, so that a wrong one is told
  // at once and not after the report.
  WaveformFile Waveform;
  if (VcdPath) {
    std::string Error;
    if (!Waveform.Open (VcdPath, Error)) {
      std::cerr << "pmicsim: " << VcdPath << ": cannot write the waveforms: " << Error << "\n";
      return 2;
    }
    Options.Waveform = &Waveform;
  }
  RunOutput Output;
  return Run (Paths[0], Options, Output, std::cout);
}
