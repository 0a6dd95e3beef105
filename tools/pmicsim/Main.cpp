// pmicsim: runs the real driver code on a simulated board described by a
// scenario file.
#include "Runner.h"

#include <cstring>
#include <fstream>
#include <iostream>

namespace {
const char UsageLine[] =
    "usage: pmicsim [--json] [--trace=results|wire|compact|all] SCENARIO.json\n";

int Usage () {
  std::cerr << UsageLine;
  return 2;
}

// A scenario is a page of JSON; a file far larger than any is a mistake
// (or a device that never ends), not a board.
constexpr std::streamsize MaxScenarioBytes = 16 << 20;
} // namespace

int main (int Count, char **Arguments) {
  RunOptions Options;
  const char *Path = nullptr;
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
    } else if (Argument[0] == '-' || Path != nullptr) {
      return Usage ();
    } else {
      Path = Argument;
    }
  }
  if (Path == nullptr) {
    return Usage ();
  }
  std::ifstream File (Path, std::ios::binary);
  std::string Text (MaxScenarioBytes + 1, '\0');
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
  RunOutput Output = RunScenario (Text, Options, std::cout);
  std::cout.flush ();
  if (Output.ExitCode != 0) {
    std::cerr << "pmicsim: " << Path << ": " << Output.Error << "\n";
  }
  return Output.ExitCode;
}
