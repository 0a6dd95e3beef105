#include "BootCost.h"

#include "soc/PowerUnitRegisters.h"

#include <algorithm>
#include <cstdio>

namespace {

// A read of an I2C controller's register: what the controller's own polls
// look at after each wait.
bool ControllerRead (const TraceEvent &Event) {
  return Event.Kind == TraceKind::Controller && !Event.Write;
}

// The pieces of a transaction from its first write-direction address on.
// None when it has no such address; the address alone when a stop
// followed it at once.
std::vector<TraceToken>::const_iterator FirstWrite (const TraceEvent &Event) {
  return std::find_if (Event.Tokens.begin (), Event.Tokens.end (), [] (const TraceToken &Token) {
    return Token.What == TraceToken::Kind::Write;
  });
}

// Whether a transaction reads: a read-direction address with a piece, or
// its being still open, after it.
bool IsRead (const TraceEvent &Event) {
  for (size_t Index = 0; Index < Event.Tokens.size (); ++Index) {
    if (Event.Tokens[Index].What == TraceToken::Kind::Read &&
        (Index + 1 < Event.Tokens.size () || Event.Open)) {
      return true;
    }
  }
  return false;
}

bool SemaphoreMessage (const TraceEvent &Event) {
  return Event.Kind == TraceKind::Sideband && Event.Unit == PowerUnitPort &&
         Event.Where == PowerUnitSemaphore;
}

// The sideband opcode of a read.
constexpr uint8_t SidebandRead = 0x06;

// A read of the PMIC bus semaphore while it is requested (granted or not):
// a poll of the acquisition. A transaction's check of a free semaphore
// reads 0.
bool SemaphorePending (const TraceEvent &Event) {
  return SemaphoreMessage (Event) && Event.Width == SidebandRead &&
         (Event.Value & SemaphoreRequest) != 0;
}

// The received byte taken from an I2C controller's data register: the 2 us
// wait after it is the read's wait for its stop, which is on the wire.
constexpr uint32_t ControllerDataCommand = 0x10;
constexpr uint64_t ReadStopWaitNs = 2000;
bool ByteTaken (const TraceEvent &Event) {
  return ControllerRead (Event) && Event.Width == 32 && Event.Where == ControllerDataCommand;
}

std::string MicrosecondsText (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%.1f", static_cast<double> (Ns) / 1000.0);
  return Text;
}

} // namespace

void CostMeter::Begin (uint64_t NowNs) {
  InCall = true;
  Cost = CallCost{};
  FromNs = NowNs;
  Read.clear ();
  AfterRequestOrPoll = false;
  AfterByteTaken = false;
  Waiting.reset ();
}

// A wait is the controller's own when the next event other than a
// transaction reads a controller register; one between a request or poll
// of the semaphore and a poll that finds it pending is the semaphore's; any
// other, the operation's.
void CostMeter::Resolve (const TraceEvent *Next) {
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

void CostMeter::Event (const TraceEvent &Event) {
  // An acquisition or release stands for the sideband messages that come
  // with it.
  if (!InCall || Event.Kind == TraceKind::Semaphore) {
    return;
  }
  if (Event.Kind == TraceKind::I2c) {
    auto Write = FirstWrite (Event);
    bool Ends = Write != Event.Tokens.end () && Write + 1 == Event.Tokens.end ();
    if (Write == Event.Tokens.end () || (Ends && !Event.Open)) {
      return; // refused at its address
    }
    // The register is the piece after the address; none yet while open.
    Register Named{Event.Unit, Event.Where, !Ends, Ends ? TraceToken::Kind::Missing : Write[1].What,
                   Ends ? uint8_t{0} : Write[1].Value};
    if (!IsRead (Event)) {
      Read.erase (Named);
    } else if (!Read.insert (Named).second) {
      Cost.Polls = true;
    }
    return;
  }
  Resolve (&Event);
  if (Event.Kind == TraceKind::Delay) {
    // After a read's byte, its 2 us wait while the stop goes out is the
    // wire's.
    uint64_t Ns = uint64_t{Event.Value} * 1000;
    Waiting = Wait{AfterByteTaken && Ns == ReadStopWaitNs ? 0 : Ns, AfterRequestOrPoll};
  }
  AfterRequestOrPoll = (SemaphoreMessage (Event) && Event.Write) || SemaphorePending (Event);
  AfterByteTaken = ByteTaken (Event);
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
    std::snprintf (
        Line, sizeof Line, Format, Cost.Scenario.c_str (), Call.c_str (),
        MicrosecondsText (Cost.VirtualNs).c_str (), MicrosecondsText (Cost.WaitNs).c_str (),
        MicrosecondsText (Cost.SemaphoreWaitNs).c_str (), MicrosecondsText (Cost.WireNs).c_str (),
        MicrosecondsText (Cost.BoundNs ()).c_str (), Ratio);
    Out += Line;
  }
  return Out;
}
