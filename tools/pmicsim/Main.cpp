// pmicsim: runs the real driver code on a simulated board described by a
// scenario file.
#include "Against.h"
#include "Runner.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {
const char UsageLine[] =
    "usage: pmicsim [--image PATH] [--json] [--trace=results|wire|compact|all] [--vcd FILE]"
    " SCENARIO.json"
    " | pmicsim --cost SCENARIO.json..."
    " | pmicsim --against CAPTURE [--bus N[:SCL:SDA]]... [--capture-format FORMAT] [--full]"
    " [--tolerance US] SCENARIO.json\n";

int Usage () {
  std::cerr << UsageLine;
  return 2;
}

// A command line it cannot use: what is wrong with it and the usage, on
// one line.
int Usage (const std::string &Problem) {
  std::cerr << "pmicsim: " << Problem << "; ";
  return Usage ();
}

struct LevelName {
  const char *Name;
  ReportLevel Level;
};
constexpr LevelName Levels[] = {
    {"results", ReportLevel::Results},
    {"wire", ReportLevel::Wire},
    {"compact", ReportLevel::Compact},
    {"all", ReportLevel::All},
};

// A scenario is a page of JSON; a file far larger than any is a mistake
// (or a device that never ends), not a board.
constexpr std::streamsize MaxScenarioBytes = 16 << 20;

// The scenario's text, or an exit code with its message on stderr.
int ReadScenario (const char *Path, std::string &Text) {
  std::FILE *File = std::fopen (Path, "rb");
  if (File == nullptr) {
    std::cerr << "pmicsim: " << Path << ": cannot read the scenario: " << std::strerror (errno)
              << "\n";
    return 2;
  }
  Text.assign (MaxScenarioBytes + 1, '\0');
  size_t Read = std::fread (Text.data (), 1, Text.size (), File);
  bool Failed = std::ferror (File) != 0;
  int Reason = errno;
  std::fclose (File);
  if (Failed) {
    std::cerr << "pmicsim: " << Path << ": cannot read the scenario: " << std::strerror (Reason)
              << "\n";
    return 2;
  }
  Text.resize (Read);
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
  // A report over the file-size limit is a write that fails and is
  // reported (exit 1), not the end of the process.
  std::signal (SIGXFSZ, SIG_IGN);
  RunOptions Options;
  std::vector<const char *> Paths;
  const char *VcdPath = nullptr;
  const char *CapturePath = nullptr;
  const char *ImagePath = nullptr;
  AgainstOptions Against;
  bool AgainstOnly = false; // an option of --against was given
  for (int Index = 1; Index < Count; ++Index) {
    const char *Argument = Arguments[Index];
    if (std::strcmp (Argument, "--help") == 0) {
      std::cout << UsageLine;
      return 0;
    } else if (std::strcmp (Argument, "--json") == 0) {
      Options.Json = true;
    } else if (std::strncmp (Argument, "--trace=", 8) == 0) {
      const LevelName *Found = nullptr;
      for (const LevelName &Level : Levels) {
        Found = std::strcmp (Argument + 8, Level.Name) == 0 ? &Level : Found;
      }
      if (Found == nullptr) {
        return Usage (std::string ("unknown trace level \"") + (Argument + 8) +
                      "\" (results, wire, compact or all)");
      }
      Options.Level = Found->Level;
    } else if (std::strcmp (Argument, "--vcd") == 0) {
      if (Index + 1 >= Count) {
        return Usage ("--vcd needs the file to write");
      }
      if (VcdPath) {
        return Usage ("--vcd given twice");
      }
      VcdPath = Arguments[++Index];
    } else if (std::strcmp (Argument, "--image") == 0) {
      if (Index + 1 >= Count || ImagePath) {
        return Usage (ImagePath ? "--image given twice" : "--image needs the image to run");
      }
      ImagePath = Arguments[++Index];
    } else if (std::strcmp (Argument, "--cost") == 0) {
      Options.Cost = true;
    } else if (std::strcmp (Argument, "--against") == 0) {
      if (Index + 1 >= Count) {
        return Usage ("--against needs the capture to compare");
      }
      if (CapturePath) {
        return Usage ("--against given twice");
      }
      CapturePath = Arguments[++Index];
    } else if (std::strcmp (Argument, "--bus") == 0 && Index + 1 < Count) {
      Against.Buses.emplace_back ();
      AgainstOnly = true;
      if (!ParseCaptureBus (Arguments[++Index], Against.Buses.back ())) {
        return Usage (std::string ("--bus \"") + Arguments[Index] +
                      "\": expected N, or N:SCL:SDA with N a bus from 0 to 6");
      }
    } else if (std::strcmp (Argument, "--capture-format") == 0 && Index + 1 < Count) {
      Against.Format = Arguments[++Index];
      AgainstOnly = true;
    } else if (std::strcmp (Argument, "--full") == 0) {
      Against.Full = AgainstOnly = true;
    } else if (std::strcmp (Argument, "--tolerance") == 0 && Index + 1 < Count) {
      AgainstOnly = true;
      if (!ParseTolerance (Arguments[++Index], Against.ToleranceUs)) {
        return Usage (std::string ("--tolerance \"") + Arguments[Index] +
                      "\": expected a number of microseconds");
      }
    } else if (Argument[0] == '-' && Argument[1] != '\0') {
      return Usage (std::string ("unknown option \"") + Argument + "\"");
    } else {
      Paths.push_back (Argument);
    }
  }
  if (Paths.empty ()) {
    return Usage ("no scenario file given");
  }
  if (!Options.Cost && Paths.size () != 1) {
    return Usage ("one scenario file at a time (" + std::to_string (Paths.size ()) +
                  " given); --cost takes several");
  }
  if (Options.Cost && (VcdPath || Options.Json)) {
    return Usage (std::string ("--cost does not take ") + (Options.Json ? "--json" : "--vcd"));
  }
  if (AgainstOnly && !CapturePath) {
    return Usage ("--bus, --capture-format, --full and --tolerance go with --against");
  }
  if (CapturePath &&
      (Options.Cost || VcdPath || Options.Json || Options.Level != ReportLevel::Wire)) {
    return Usage ("--against takes no --cost, --vcd, --json or --trace");
  }

  // The image runs in place of the host build (tools/pmicsim/ImageDriver.cpp).
  std::unique_ptr<DriverUnderTest> Image;
  if (ImagePath) {
    std::string Why;
    if (CapturePath || !(Image = LoadImageDriver (ImagePath, Why))) {
      std::cerr << "pmicsim: " << (CapturePath ? "--against takes no --image" : Why) << "\n";
      return 2;
    }
    Options.Driver = Image.get ();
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
    struct Discard : std::streambuf {
      int overflow (int Character) override { return Character; }
    } Sink;
    std::ostream Nowhere (&Sink);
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
