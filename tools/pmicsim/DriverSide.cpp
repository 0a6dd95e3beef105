#include "DriverSide.h"

#include "Runner.h"

#include <map>

namespace {

// Follows the run's events: every wait the driver asked for (at the compact
// level the semaphore's 10 us polls come as waits too), each acquisition
// and release of the semaphore, and each transaction.
class Follower {
public:
  explicit Follower (DriverRun &Out) : Out (Out) {}

  void Event (const TraceEvent &Event, const std::string &Piece) {
    switch (Event.Kind) {
    case TraceKind::Delay:
      // A wait between a transaction's bytes lengthens the transaction, not
      // the gap after it.
      if (Event.Value >= CountedWaitUs && !Event.Inside) {
        for (auto &[Bus, Since] : Buses) {
          Since.WaitedUs += Event.Value;
          ++Since.Waits;
        }
      }
      break;
    case TraceKind::Semaphore:
      Semaphore (static_cast<SemaphoreEvent> (Event.Unit));
      break;
    case TraceKind::I2c:
      Transaction (Event, Piece);
      break;
    default:
      break;
    }
  }

  void Finish () {
    for (DriverTransaction &Item : Out.Transactions) {
      Item.SharedBefore = Item.SharedBefore && Out.Arbitrated;
    }
  }

private:
  struct Since {
    uint64_t WaitedUs = 0;
    unsigned Waits = 0;
    bool Free = true; // the driver did not hold the semaphore at some time
  };

  void Semaphore (SemaphoreEvent What) {
    Out.Arbitrated = true;
    bool Releases = What != SemaphoreEvent::Granted && What != SemaphoreEvent::Requested;
    if (What == SemaphoreEvent::Granted) {
      Held = true;
    } else if (Releases) {
      Held = false;
      for (auto &[Bus, Since] : Buses) {
        Since.Free = true;
      }
    }
  }

  void Transaction (const TraceEvent &Event, const std::string &Piece) {
    DriverTransaction Item;
    Item.Text = Event.LineText ();
    Item.Bus = Event.Unit;
    Item.Target = TargetText (Event.Where);
    Item.Pieces = Event.Tokens;
    Item.Open = Event.Open;
    Item.StartNs = Event.TimeNs;
    Item.EndNs = Event.EndNs;
    Item.During = Piece;
    auto Found = Buses.find (Item.Bus);
    // Waits before a bus's first transaction have nothing to be measured
    // from; what may happen before it is the capture's start to judge.
    if (Found != Buses.end ()) {
      Item.WaitBeforeUs = Found->second.WaitedUs;
      Item.WaitsBefore = Found->second.Waits;
    }
    Item.SharedBefore = Found == Buses.end () || Found->second.Free || !Held;
    Buses[Item.Bus] = Since{0, 0, !Held};
    Out.Transactions.push_back (std::move (Item));
  }

  DriverRun &Out;
  std::map<unsigned, Since> Buses; // since each bus's last transaction
  bool Held = false;
};

} // namespace

// The run's own events at the compact level: its transactions, its waits
// and the semaphore's acquisitions, as the board recorded them.
bool RunDriver (const std::string &ScenarioText, DriverRun &Out, std::string &Why,
                DriverUnderTest *Driver) {
  Out = DriverRun{};
  Follower Follow (Out);
  RunOptions Options;
  Options.Driver = Driver;
  Options.Level = ReportLevel::Compact;
  Options.Events = [&] (const TraceEvent &Event, const std::string &Piece) {
    Follow.Event (Event, Piece);
  };
  RunOutput Run = RunScenario (ScenarioText, Options);
  if (Run.ExitCode != 0) {
    Why = Run.Error;
    return false;
  }
  Follow.Finish ();
  Out.Name = Run.Name;
  return true;
}
