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

#include <sys/stat.h>

namespace {
// Shared by both Usage functions and PrintHelp. Its final newline ends the error message, so the
// messages put in front of it carry none of their own.
const char UsageLine[] =
    "usage: pmicsim [--image PATH] [--json] [--trace=results|wire|compact|all] [--vcd FILE]"
    " SCENARIO.json"
    " | pmicsim --cost SCENARIO.json..."
    " | pmicsim --against CAPTURE [--image PATH] [--bus N[:SCL:SDA]]... [--capture-format FORMAT]"
    " [--full] [--tolerance US] [--decode-limit SECONDS] [--json] SCENARIO.json\n";
const char Version[] = "pmicsim 1.0\n";

// Returns the exit code as well as printing, so a caller can end with "return Usage (...)" and
// main passes the 2 on unchanged.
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

// Ties the word typed after --trace to its ReportLevel. The names are also spelt out in UsageLine,
// in the --trace help and in TakeTrace's message, so a new level has to be added in those places
// too.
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
  // Room for one byte more than the limit: a file of exactly 16777216 bytes still passes, while
  // one more byte proves the file too large without reading the rest. An endless device stops
  // there as well.
  Text.assign (MaxScenarioBytes + 1, '\0');
  size_t Read = std::fread (Text.data (), 1, Text.size (), File);
  bool Failed = std::ferror (File) != 0;
  // Kept before fclose, which may set errno itself and so replace the reason of the failed read.
  int Reason = errno;
  std::fclose (File);
  if (Failed) {
    std::cerr << "pmicsim: " << Path << ": cannot read the scenario: " << std::strerror (Reason)
              << "\n";
    return 2;
  }
  // Cuts off the zero bytes the buffer was filled with. An empty file gives an empty text and is
  // left for the scenario's own parser to judge.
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
  // RunScenario can return before its own flush, as when the waveforms cannot be written. Flushing
  // here puts the report out ahead of the message on stderr.
  Report.flush ();
  if (Output.ExitCode != 0) {
    std::cerr << "pmicsim: " << Path << ": " << Output.Error << "\n";
  }
  return Output.ExitCode;
}

// What the command line asks for.
struct CommandLine {
  RunOptions Options;
  // These and the three paths below point into main's argument array, which lasts as long as the
  // process, so nothing here owns or frees them. A null path means the option was not given.
  std::vector<const char *> Paths;
  const char *VcdPath = nullptr;
  const char *CapturePath = nullptr;
  const char *ImagePath = nullptr;
  AgainstOptions Against;
  bool AgainstOnly = false; // an option of --against was given
  bool Help = false, ShowVersion = false;
};

// One option: "--name VALUE" and "--name=VALUE" alike when it takes a
// value. Take returns what is wrong with the value, or nothing.
struct Option {
  const char *Name;
  const char *Short; // or null
  const char *Value; // what it takes, for the help; null: a flag
  const char *Help;
  // A plain function pointer, so the lambdas in the table capture nothing and reach their state
  // through Line alone. A non-empty return becomes the text of the usage error.
  std::string (*Take) (CommandLine &Line, const std::string &Value);
};

// The last --trace wins when it is given more than once. An unknown word leaves the level as it
// was and comes back as the error.
std::string TakeTrace (CommandLine &Line, const std::string &Value) {
  for (const LevelName &Level : Levels) {
    if (Value == Level.Name) {
      Line.Options.Level = Level.Level;
      return "";
    }
  }
  return "unknown trace level \"" + Value + "\" (results, wire, compact or all)";
}

// One table serves both ParseCommandLine and PrintHelp, so an option added here is parsed and
// listed at once. The entries for --vcd, --image and --against only refuse a repeat;
// ParseCommandLine stores their paths.
const Option Options[] = {
    {"--json", nullptr, nullptr,
     "print the report as JSON (with --against: the comparison, every row)",
     [] (CommandLine &Line, const std::string &) {
       Line.Options.Json = true;
       return std::string ();
     }},
    {"--trace", nullptr, "LEVEL",
     "how much of the trace each result shows: results, wire (the default), compact or all",
     TakeTrace},
    {"--vcd", nullptr, "FILE", "also write the run's I2C traffic to FILE as a Value Change Dump",
     [] (CommandLine &Line, const std::string &) {
       // VcdPath is set after Take has returned, so it is still null at the first --vcd and
       // non-null only at a second one. An empty first value counts too, since its pointer is not
       // null. --image and --against work the same way.
       return std::string (Line.VcdPath ? "--vcd given twice" : "");
     }},
    {"--image", nullptr, "PATH",
     "run the shipped IA32 or X64 image (PmicNvramDxe.efi, its linker map beside it) on the "
     "emulated processor instead of the host build of the driver (with --against: the capture "
     "is compared with the image's run)",
     [] (CommandLine &Line, const std::string &) {
       return std::string (Line.ImagePath ? "--image given twice" : "");
     }},
    {"--cost", nullptr, nullptr,
     "print the boot-cost table of the scenarios (several may be given) instead of reports",
     [] (CommandLine &Line, const std::string &) {
       Line.Options.Cost = true;
       return std::string ();
     }},
    {"--against", nullptr, "CAPTURE",
     "compare a logic analyser's capture (any file sigrok-cli reads) with the driver's run",
     [] (CommandLine &Line, const std::string &) {
       return std::string (Line.CapturePath ? "--against given twice" : "");
     }},
    {"--bus", nullptr, "N[:SCL:SDA]",
     "with --against: the capture's channels of bus N, by name or number (N alone: i2cN_scl and "
     "i2cN_sda as --vcd names them); once per bus; the driver's other buses by those names",
     [] (CommandLine &Line, const std::string &Value) {
       Line.AgainstOnly = true;
       // The entry is added first and filled in place. A value that does not parse leaves an
       // unfinished entry behind, but the error returned ends the program before Against is used.
       Line.Against.Buses.emplace_back ();
       if (!ParseCaptureBus (Value, Line.Against.Buses.back ())) {
         return "--bus \"" + Value + "\": expected N, or N:SCL:SDA with N a bus from 0 to 6";
       }
       return std::string ();
     }},
    {"--capture-format", nullptr, "FORMAT",
     "with --against: sigrok-cli's input format of the capture (csv:samplerate=4000000)",
     [] (CommandLine &Line, const std::string &Value) {
       Line.AgainstOnly = true;
       Line.Against.Format = Value;
       return std::string ();
     }},
    {"--full", nullptr, nullptr,
     "with --against: require every one of the driver's transactions on every bus it uses",
     [] (CommandLine &Line, const std::string &) {
       Line.AgainstOnly = Line.Against.Full = true;
       return std::string ();
     }},
    {"--tolerance", nullptr, "US",
     "with --against: how much shorter than the driver's waits a gap may be beyond two samples "
     "and a timer count per wait (default 0)",
     [] (CommandLine &Line, const std::string &Value) {
       Line.AgainstOnly = true;
       return std::string (ParseTolerance (Value, Line.Against.ToleranceUs)
                               ? ""
                               : "--tolerance \"" + Value +
                                     "\": expected a number of microseconds");
     }},
    {"--decode-limit", nullptr, "SECONDS",
     "with --against: the time sigrok-cli may take to read the capture (default 60, and 60 more "
     "for each MiB of it)",
     [] (CommandLine &Line, const std::string &Value) {
       Line.AgainstOnly = true;
       uint64_t Seconds = 0;
       // Reads the number with the same parser as --tolerance. There 0 is a valid value; here it
       // would leave no time at all, so it is refused separately.
       if (!ParseTolerance (Value, Seconds) || Seconds == 0) {
         return "--decode-limit \"" + Value + "\": expected a number of seconds from 1";
       }
       Line.Against.DecodeLimitSeconds = Seconds;
       return std::string ();
     }},
    {"--help", "-h", nullptr, "print this help and exit",
     [] (CommandLine &Line, const std::string &) {
       Line.Help = true;
       return std::string ();
     }},
    {"--version", nullptr, nullptr, "print the version and exit",
     [] (CommandLine &Line, const std::string &) {
       Line.ShowVersion = true;
       return std::string ();
     }},
};

void PrintHelp () {
  std::cout << UsageLine << "\n"
            << "Runs the driver on the simulated board the scenario describes and reports what it\n"
               "did; or compares a capture of a real board's buses with that run.\n\noptions:\n";
  for (const Option &Item : Options) {
    // Builds the left-hand text: "--trace LEVEL" for an option with a value, "--json" for a flag,
    // and "-h, --help" where there is a short name.
    std::string Form = std::string (Item.Name) + (Item.Value ? std::string (" ") + Item.Value : "");
    if (Item.Short) {
      Form = std::string (Item.Short) + ", " + Form;
    }
    std::cout << "  " << Form << "\n      " << Item.Help << "\n";
  }
}

// Reads the command line into Line: 0, or the exit code of a usage error
// already reported.
int ParseCommandLine (int Count, char **Arguments, CommandLine &Line) {
  for (int Index = 1; Index < Count; ++Index) {
    std::string Argument = Arguments[Index];
    // An empty argument or a lone "-" counts as a path. "--" gets no special meaning and is
    // refused as an unknown option, so a scenario whose name starts with a dash has to be given as
    // "./-name.json".
    if (Argument.size () < 2 || Argument[0] != '-') {
      Line.Paths.push_back (Arguments[Index]);
      continue;
    }
    // Splits at the first "=" only: "--trace=all" gives the name "--trace" and the value "all",
    // and "--capture-format=csv:samplerate=4000000" keeps its second "=" in the value. With no
    // "=", substr up to npos takes the whole argument as the name.
    size_t Equals = Argument.find ('=');
    std::string Name = Argument.substr (0, Equals);
    const Option *Found = nullptr;
    for (const Option &Item : Options) {
      if (Name == Item.Name || (Item.Short && Name == Item.Short)) {
        Found = &Item;
      }
    }
    if (Found == nullptr) {
      return Usage ("unknown option \"" + Argument + "\"");
    }
    std::string Value;
    if (Found->Value == nullptr) {
      if (Equals != std::string::npos) {
        return Usage (Name + " takes no value");
      }
    } else if (Equals != std::string::npos) {
      Value = Argument.substr (Equals + 1);
    } else if (Index + 1 < Count) {
      // The next argument is the value whatever it looks like: "--vcd --json" names a file
      // "--json" and does not turn JSON on. Moving Index on also keeps the value from being read
      // again as a path.
      Value = Arguments[++Index];
    } else {
      return Usage (Name + " needs " +
                    (Name == "--vcd"       ? std::string ("the file to write")
                     : Name == "--against" ? std::string ("the capture to compare")
                                           : std::string ("its ") + Found->Value));
    }
    if (std::string Problem = Found->Take (Line, Value); !Problem.empty ()) {
      return Usage (Problem);
    }
    // The path is taken from the argument array and not from Value, which ends with this round of
    // the loop. Index already stands on the argument holding the value: "--vcd=out.vcd" has Equals
    // at 5 and the path at offset 6, while "--vcd out.vcd" starts at offset 0.
    if (Name == "--vcd") {
      Line.VcdPath = Arguments[Index] + (Equals == std::string::npos ? 0 : Equals + 1);
    } else if (Name == "--image") {
      Line.ImagePath = Arguments[Index] + (Equals == std::string::npos ? 0 : Equals + 1);
    } else if (Name == "--against") {
      Line.CapturePath = Arguments[Index] + (Equals == std::string::npos ? 0 : Equals + 1);
    }
  }
  return 0;
}

// The options that do not go together; 0 when they all do.
int CheckCombination (const CommandLine &Line) {
  // Runs after the whole line has been read, so the order in which options were given makes no
  // difference. The first conflict found is the one reported.
  const RunOptions &Options = Line.Options;
  if (Line.Paths.empty ()) {
    return Usage ("no scenario file given");
  }
  if (!Options.Cost && Line.Paths.size () != 1) {
    return Usage ("one scenario file at a time (" + std::to_string (Line.Paths.size ()) +
                  " given); --cost takes several");
  }
  if (Options.Cost && (Line.VcdPath || Options.Json)) {
    return Usage (std::string ("--cost does not take ") + (Options.Json ? "--json" : "--vcd"));
  }
  if (Line.AgainstOnly && !Line.CapturePath) {
    return Usage ("--bus, --capture-format, --full, --tolerance and --decode-limit go with "
                  "--against");
  }
  // Wire is the default level, so an explicit --trace=wire cannot be told from no --trace and
  // passes here; the other levels are refused.
  if (Line.CapturePath && (Options.Cost || Line.VcdPath || Options.Level != ReportLevel::Wire)) {
    return Usage ("--against takes no --cost, --vcd or --trace");
  }
  return 0;
}

// The capture against the driver's run (--against).
int RunAgainst (CommandLine &Line) {
  std::string Text;
  if (int Status = ReadScenario (Line.Paths[0], Text)) {
    return Status;
  }
  // Copied only now because --json may stand before or after --against on the command line.
  Line.Against.Json = Line.Options.Json;
  AgainstResult Result =
      CompareAgainst (Line.CapturePath, Line.Paths[0], Text, Line.Against, std::cout);
  std::cout.flush ();
  // Only code 2 comes with a message for stderr. Other codes go back to the shell as
  // CompareAgainst gave them.
  if (Result.ExitCode == 2) {
    std::cerr << "pmicsim: " << Result.Error << "\n";
  }
  return Result.ExitCode;
}

// The boot-cost table of the scenarios (--cost).
int RunCosts (const CommandLine &Line) {
  // Only the table is printed; the calls' reports go nowhere.
  struct Discard : std::streambuf {
    // The buffer has no storage, so the characters written arrive here. Returning the character
    // means success; returning end-of-file would mark the stream bad, and RunScenario would then
    // report a report not written whole and exit with 1.
    int overflow (int Character) override { return Character; }
  } Sink;
  std::ostream Nowhere (&Sink);
  std::vector<CallCost> Costs;
  for (const char *Path : Line.Paths) {
    RunOutput Output;
    // The first scenario that fails ends the whole command, and no table is printed for those
    // already run.
    if (int Status = Run (Path, Line.Options, Output, Nowhere)) {
      return Status;
    }
    // The file name without directory and extension: "boards/a.json" becomes "a". Files of the
    // same name in different directories therefore appear under the same name in the table.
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

// The report of one scenario, and its waveforms with --vcd.
int PrintReport (CommandLine &Line) {
  // The dump's place is taken before the run, so that a wrong one is told
  // at once and not after the report.
  WaveformFile Waveform;
  if (const char *VcdPath = Line.VcdPath) {
    std::string Error;
    // Device and inode together identify a file, and stat follows links, so another spelling, a
    // symbolic link or a hard link to the scenario is recognised. A dump that does not exist yet
    // fails the first stat and goes on to Open.
    struct stat Dump, Scenario;
    if (*VcdPath == '\0') {
      return Usage ("--vcd needs the name of the file to write, not an empty one");
    }
    // However it is spelt: the scenario would be lost under the dump.
    if (stat (VcdPath, &Dump) == 0 && stat (Line.Paths[0], &Scenario) == 0 &&
        Dump.st_dev == Scenario.st_dev && Dump.st_ino == Scenario.st_ino) {
      std::cerr << "pmicsim: " << VcdPath << ": cannot write the waveforms: it is the scenario\n";
      return 2;
    }
    if (!Waveform.Open (VcdPath, Error)) {
      std::cerr << "pmicsim: " << VcdPath << ": cannot write the waveforms: " << Error << "\n";
      return 2;
    }
    // Points at a local of this function, so it is valid only until the Run below has returned;
    // main does not use Line's options after that.
    Line.Options.Waveform = &Waveform;
  }
  RunOutput Output;
  return Run (Line.Paths[0], Line.Options, Output, std::cout);
}
} // namespace

// Settles the whole command line before anything is loaded or run, then hands over to one of three
// modes: comparison, cost table or report. What that mode returns is the exit code.
int main (int Count, char **Arguments) {
  // A report over the file-size limit is a write that fails and is
  // reported (exit 1), not the end of the process.
  std::signal (SIGXFSZ, SIG_IGN);
  CommandLine Line;
  if (int Status = ParseCommandLine (Count, Arguments, Line)) {
    return Status;
  }
  // Help and version are answered before CheckCombination, which would refuse them when no
  // scenario is given. A usage error found while parsing still comes first.
  if (Line.Help) {
    PrintHelp ();
    return 0;
  }
  if (Line.ShowVersion) {
    std::cout << Version;
    return 0;
  }
  if (int Status = CheckCombination (Line)) {
    return Status;
  }
  // The image runs in place of the host build (tools/pmicsim/ImageDriver.cpp).
  std::unique_ptr<DriverUnderTest> Image;
  if (Line.ImagePath) {
    std::string Why;
    if (!(Image = LoadImageDriver (Line.ImagePath, Why))) {
      std::cerr << "pmicsim: " << Why << "\n";
      return 2;
    }
    // Image keeps ownership, and the two option sets hold bare pointers to the same driver, so
    // Image has to stay alive until the chosen mode has returned. Without --image this code does
    // not set them, and RunScenario falls back to HostDriver.
    Line.Options.Driver = Line.Against.Driver = Image.get ();
    Line.Against.DriverName = std::string ("the image ") + Line.ImagePath;
  }
  if (Line.CapturePath) {
    return RunAgainst (Line);
  }
  return Line.Options.Cost ? RunCosts (Line) : PrintReport (Line);
}
