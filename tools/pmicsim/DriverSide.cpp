#include "DriverSide.h"

#include "Runner.h"

#include <map>
#include <sstream>

namespace {

// The waits of a semaphore acquisition ("sem acquire granted after 3 polls
// in 30.750 us"): 10 us before each poll, and one more after the last poll
// of one that timed out.
uint64_t AcquisitionWaitUs (const std::string &Text) {
  size_t After = Text.find (" after ");
  if (!Text.starts_with ("sem acquire ") || After == std::string::npos) {
    return 0;
  }
  uint64_t Polls = std::stoull (Text.substr (After + 7));
  return 10 * (Polls + (Text.find (" timed out ") != std::string::npos ? 1 : 0));
}

} // namespace

// The run's report at the wire level, read back: its "i2c B:..." lines are
// the transactions, and its "delay N" lines and the polls of its "sem
// acquire" lines the driver's waits (those of 5 us or more; the
// controller's shorter polls wait on the wire itself).
bool RunDriver (const std::string &ScenarioText, DriverRun &Out, std::string &Why) {
  RunOptions Options;
  Options.Level = ReportLevel::Wire;
  RunOutput Run = RunScenario (ScenarioText, Options);
  if (Run.ExitCode != 0) {
    Why = Run.Error;
    return false;
  }
  Out = DriverRun{};
  std::map<unsigned, uint64_t> Waited; // by bus, since its last transaction
  std::string During = "boot";
  std::istringstream Report (Run.Out);
  for (std::string Line; std::getline (Report, Line);) {
    if (Line.starts_with ("scenario ")) {
      Out.Name = Line.substr (9);
    } else if (Line.starts_with ("call ")) {
      During = Line.substr (0, Line.find (" ("));
    }
    // A trace line: "  [   12.345 us] i2c 6:6E w 61 43".
    size_t Bracket = Line.find ("] ");
    if (!Line.starts_with ("  [") || Bracket == std::string::npos) {
      continue;
    }
    std::string Text = Line.substr (Line.find_first_not_of (' ', Bracket + 1));
    uint64_t Us =
        Text.starts_with ("delay ") ? std::stoull (Text.substr (6)) : AcquisitionWaitUs (Text);
    if (Us != 0) {
      for (auto &Bus : Waited) {
        Bus.second += Us;
      }
    } else if (Text.starts_with ("i2c ") && Text.size () > 5) {
      unsigned Bus = static_cast<unsigned> (Text[4] - '0');
      // Waits before a bus's first transaction have nothing to be measured from.
      uint64_t Before = Waited.count (Bus) ? Waited[Bus] : 0;
      Waited[Bus] = 0;
      Out.Transactions.push_back ({Text, Bus, Before, During});
    }
  }
  return true;
}
