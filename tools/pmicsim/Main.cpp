// pmicsim: runs the real driver code on a simulated board described by a
// scenario file.
#include "Runner.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {
int Usage () {
  std::cerr << "usage: pmicsim [--json] [--trace=results|wire|compact|all] SCENARIO.json\n";
  return 2;
}
} // namespace

int main (int Count, char **Arguments) {
  RunOptions Options;
  const char *Path = nullptr;
  for (int Index = 1; Index < Count; ++Index) {
    const char *Argument = Arguments[Index];
    if (std::strcmp (Argument, "--json") == 0) {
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
  if (!File) {
    std::cerr << "pmicsim: " << Path << ": cannot read the scenario\n";
    return 2;
  }
  std::ostringstream Text;
  Text << File.rdbuf ();
  RunOutput Output = RunScenario (Text.str (), Options);
  if (Output.ExitCode != 0) {
    std::cerr << "pmicsim: " << Path << ": " << Output.Error << "\n";
    return Output.ExitCode;
  }
  std::cout << Output.Out;
  return 0;
}
