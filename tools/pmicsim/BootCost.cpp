#include "BootCost.h"

#include <algorithm>
#include <cstdio>

namespace {

// A read of an I2C controller's register ("i2c6 r16 74 -> 0001"): what the
// controller's own polls look at after each wait.
bool ControllerRead (const std::string &Line) {
  return Line.size () > 5 && Line.starts_with ("i2c") && Line[3] >= '0' && Line[3] <= '9' &&
         Line.compare (4, 2, " r") == 0;
}

// "i2c 6:5E w 12 r 07" reads and "i2c 6:5E w 12 07" writes register 12 of
// 6:5E, named "6:5E w 12".
std::string RegisterOf (const std::string &Line) {
  size_t Third = Line.find (' ', Line.find (" w ") + 3);
  return Line.substr (4, Third == std::string::npos ? std::string::npos : Third - 4);
}

bool IsRead (const std::string &Line) {
  return Line.find (" r ") != std::string::npos;
}

// A read of the PMIC bus semaphore while it is requested ("sb r 04:10E ->
// 00000002", granted: ...3): a poll of the acquisition. A transaction's
// check of a free semaphore reads 0.
bool SemaphorePending (const std::string &Line) {
  const char Prefix[] = "sb r 04:10E -> ";
  return Line.starts_with (Prefix) && Line.size () > sizeof Prefix - 1 &&
         (std::stoul (Line.substr (sizeof Prefix - 1), nullptr, 16) & 2) != 0;
}

// The received byte taken from an I2C controller's data register
// ("i2c6 r32 10 -> 00000007"): the 2 us wait after it is the read's wait for
// its stop, which is on the wire.
constexpr uint64_t ReadStopWaitNs = 2000;
bool ByteTaken (const std::string &Line) {
  return ControllerRead (Line) && Line.compare (4, 8, " r32 10 ") == 0;
}

std::string Microseconds (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%.1f", static_cast<double> (Ns) / 1000.0);
  return Text;
}

} // namespace

// The wait the driver asked for ("delay N", N in microseconds).
std::optional<uint64_t> RequestedWaitNs (const std::string &Line) {
  if (!Line.starts_with ("delay ")) {
    return std::nullopt;
  }
  return std::stoull (Line.substr (6)) * 1000;
}

void CostMeter::Begin (uint64_t NowNs) {
  InCall = true;
  Cost = CallCost{};
  FromNs = NowNs;
  Read.clear ();
  AfterRequestOrPoll = false;
  AfterByteTaken = false;
  Waiting.reset ();
}

// A wait is the controller's own when the next line other than a
// transaction reads a controller register; one between a request or poll of
// the semaphore and a poll that finds it pending is the semaphore's; any
// other, the operation's.
void CostMeter::Resolve (const std::string *Next) {
  if (!Waiting) {
    return;
  }
  const Wait Item = *Waiting;
  Waiting.reset ();
  if (Next != nullptr && ControllerRead (*Next)) {
    return;
  }
  if (Next != nullptr && Item.AfterRequestOrPoll && SemaphorePending (*Next)) {
    Cost.SemaphoreWaitNs += Item.Ns;
  } else {
    Cost.WaitNs += Item.Ns;
  }
}

void CostMeter::Line (const std::string &Text) {
  // The semaphore's own lines ("sem ...") stand for sideband lines that come
  // with them.
  if (!InCall || Text.starts_with ("sem ")) {
    return;
  }
  if (Text.starts_with ("i2c ")) {
    if (Text.find (" w ") == std::string::npos) {
      return; // refused at its address
    }
    std::string Register = RegisterOf (Text);
    if (!IsRead (Text)) {
      Read.erase (Register);
    } else if (!Read.insert (std::move (Register)).second) {
      Cost.Polls = true;
    }
    return;
  }
  Resolve (&Text);
  if (std::optional<uint64_t> Ns = RequestedWaitNs (Text)) {
    // After a read's byte, its 2 us wait while the stop goes out is the
    // wire's.
    uint64_t Own = AfterByteTaken && *Ns == ReadStopWaitNs ? 0 : *Ns;
    Waiting = Wait{Own, AfterRequestOrPoll};
  }
  AfterRequestOrPoll = Text.starts_with ("sb w 04:10E ") || SemaphorePending (Text);
  AfterByteTaken = ByteTaken (Text);
}

void CostMeter::Wire (const SimI2cWireEvent &Piece, uint64_t NowNs) {
  if (Piece.EndNs () > NowNs) {
    Ahead.push_back ({Piece.StartNs, Piece.EndNs ()});
  } else if (InCall && Piece.StartNs >= FromNs) {
    Cost.WireNs += Piece.EndNs () - Piece.StartNs;
  }
}

// A read returns while its stop is still going out: only the part of a
// piece before the return is the call's.
CallCost CostMeter::End (uint64_t NowNs) {
  Resolve (nullptr);
  std::vector<Piece> Later;
  for (const Piece &Item : Ahead) {
    if (Item.StartNs >= NowNs) {
      Later.push_back (Item);
    } else if (Item.StartNs >= FromNs) {
      Cost.WireNs += std::min (Item.EndNs, NowNs) - Item.StartNs;
    }
  }
  Ahead = std::move (Later);
  Cost.VirtualNs = NowNs - FromNs;
  InCall = false;
  return Cost;
}

bool WorthCosting (const CallCost &Cost) {
  return Cost.Slot == "InitializeDevice" || Cost.WaitNs != 0 || Cost.Polls;
}

std::string CostTable (const std::vector<CallCost> &Costs) {
  const char Format[] = "%-30s %-28s %11s %11s %11s %11s %11s %7s\n";
  char Line[256];
  std::snprintf (Line, sizeof Line, Format, "scenario", "call", "virtual us", "waits us", "sem us",
                 "wire us", "bound us", "ratio");
  std::string Out = Line;
  for (const CallCost &Cost : Costs) {
    char Ratio[16] = "-";
    if (Cost.BoundNs () != 0) {
      std::snprintf (Ratio, sizeof Ratio, "%.3f",
                     static_cast<double> (Cost.VirtualNs) / static_cast<double> (Cost.BoundNs ()));
    }
    // "2: InitializeDevice", as the scenario's report names the call.
    const std::string Call = std::to_string (Cost.Call) + ": " + Cost.Slot;
    std::snprintf (Line, sizeof Line, Format, Cost.Scenario.c_str (), Call.c_str (),
                   Microseconds (Cost.VirtualNs).c_str (), Microseconds (Cost.WaitNs).c_str (),
                   Microseconds (Cost.SemaphoreWaitNs).c_str (),
                   Microseconds (Cost.WireNs).c_str (), Microseconds (Cost.BoundNs ()).c_str (),
                   Ratio);
    Out += Line;
  }
  return Out;
}
