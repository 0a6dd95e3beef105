#include "BootCost.h"

#include <cstdio>
#include <set>

namespace {

bool StartsWith (const std::string &Text, const char *Prefix) {
  return Text.rfind (Prefix, 0) == 0;
}

// A read of an I2C controller's register ("i2c6 r16 74 -> 0001"): what the
// controller's own polls look at after each wait.
bool ControllerRead (const std::string &Line) {
  return Line.size () > 5 && StartsWith (Line, "i2c") && Line[3] >= '0' && Line[3] <= '9' &&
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
  return StartsWith (Line, Prefix) && Line.size () > sizeof Prefix - 1 &&
         (std::stoul (Line.substr (sizeof Prefix - 1), nullptr, 16) & 2) != 0;
}

std::string Microseconds (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%.1f", static_cast<double> (Ns) / 1000.0);
  return Text;
}

} // namespace

CallCost MeasureCall (const SimTrace &Trace, const WaveformRecorder &Wire, uint64_t FromNs,
                      uint64_t ToNs) {
  CallCost Cost;
  Cost.VirtualNs = ToNs - FromNs;
  Cost.WireNs = Wire.WireNs (FromNs, ToNs);
  // The semaphore's own lines ("sem ...") stand for sideband lines kept
  // alongside them.
  std::vector<std::string> Lines;
  for (std::string &Line : Trace.Lines ()) {
    if (!StartsWith (Line, "sem ")) {
      Lines.push_back (std::move (Line));
    }
  }
  // A register read again with no write to it in between is polled.
  std::set<std::string> Read;
  for (size_t Index = 0; Index < Lines.size (); ++Index) {
    const std::string &Line = Lines[Index];
    if (StartsWith (Line, "i2c ")) {
      if (Line.find (" w ") == std::string::npos) {
        continue; // refused at its address
      }
      std::string Register = RegisterOf (Line);
      if (!IsRead (Line)) {
        Read.erase (Register);
      } else if (!Read.insert (Register).second) {
        Cost.Polls = true;
      }
      continue;
    }
    if (!StartsWith (Line, "delay ")) {
      continue;
    }
    size_t Next = Index + 1;
    while (Next < Lines.size () && StartsWith (Lines[Next], "i2c ")) {
      ++Next;
    }
    if (Next < Lines.size () && ControllerRead (Lines[Next])) {
      continue; // the controller waiting on its wire
    }
    uint64_t Ns = std::stoull (Line.substr (6)) * 1000;
    size_t Before = Index;
    while (Before > 0 && StartsWith (Lines[Before - 1], "i2c ")) {
      --Before;
    }
    bool AfterRequestOrPoll = Before > 0 && (StartsWith (Lines[Before - 1], "sb w 04:10E ") ||
                                             SemaphorePending (Lines[Before - 1]));
    if (Next < Lines.size () && AfterRequestOrPoll && SemaphorePending (Lines[Next])) {
      Cost.SemaphoreWaitNs += Ns;
    } else {
      Cost.WaitNs += Ns;
    }
  }
  return Cost;
}

bool WorthCosting (const CallCost &Cost) {
  return Cost.Slot == "InitializeDevice" || Cost.WaitNs != 0 || Cost.Polls;
}

std::string CostTable (const std::vector<CallCost> &Costs) {
  const char Format[] = "%-30s %-22s %11s %11s %11s %11s %11s %7s\n";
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
    std::snprintf (Line, sizeof Line, Format, Cost.Scenario.c_str (), Cost.Slot.c_str (),
                   Microseconds (Cost.VirtualNs).c_str (), Microseconds (Cost.WaitNs).c_str (),
                   Microseconds (Cost.SemaphoreWaitNs).c_str (),
                   Microseconds (Cost.WireNs).c_str (), Microseconds (Cost.BoundNs ()).c_str (),
                   Ratio);
    Out += Line;
  }
  return Out;
}
