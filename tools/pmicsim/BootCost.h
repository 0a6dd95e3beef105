// What a call costs in boot time, against what the hardware makes it cost.
//
// The virtual time is the board's clock from the call to its return. The
// lower bound is the time the operation cannot do without: its transfers'
// time on the wire at the programmed clock, the waits it makes of its own
// (settle times, the waits between the polls of a device), and the wait
// before each poll of the PMIC bus semaphore, each as requested of the
// delay. A wait of the I2C controller's code for its FIFOs, its enable
// status or its activity waits on the wire, whose time is already in the
// bound: it is told apart by the controller register it reads next.
#pragma once

#include "sim/SimI2c.h"
#include "sim/SimTrace.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CallCost {
  std::string Scenario;
  std::string Slot;
  unsigned Call = 0; // its number in the scenario's calls, as the report counts them
  uint64_t VirtualNs = 0;
  uint64_t WaitNs = 0;          // the operation's own waits
  uint64_t SemaphoreWaitNs = 0; // before the semaphore's polls
  uint64_t WireNs = 0;
  bool Polls = false; // reads a device register more than once
  uint64_t BoundNs () const { return WaitNs + SemaphoreWaitNs + WireNs; }
};

// Measures each call from what the board hands out while it runs: the
// trace's compact events and the pieces its controllers put on the wire, each
// looked at once as it comes, so that a call that polls for seconds costs no
// more memory than a short one.
class CostMeter {
public:
  void Begin (uint64_t NowNs);
  // An event of the call the compact trace shows, once final.
  void Event (const TraceEvent &Event);
  // A piece on the wire, handed out at NowNs.
  void Wire (const SimI2cWireEvent &Piece, uint64_t NowNs);
  // The call's cost, once its events are all handed out.
  CallCost End (uint64_t NowNs);

private:
  void Resolve (const TraceEvent *Next);

  bool InCall = false;
  CallCost Cost;
  uint64_t FromNs = 0;
  // A device register: its bus, its target and the piece after the
  // transaction's write-direction address (a byte, the register's number,
  // or a refusal), none while the transaction is still open after it.
  struct Register {
    uint32_t Bus;
    uint32_t Target;
    bool Named;
    TraceToken::Kind What;
    uint8_t Value;
    auto operator<=> (const Register &) const = default;
  };
  // A register read again with no write to it in between is polled.
  std::set<Register> Read;
  // Whether the last event other than an I2C transaction requested the PMIC
  // bus semaphore or found it still pending.
  bool AfterRequestOrPoll = false;
  // Whether it took a read's byte from an I2C controller.
  bool AfterByteTaken = false;
  // A wait whose kind the next event other than an I2C transaction tells.
  struct Wait {
    uint64_t Ns;
    bool AfterRequestOrPoll;
  };
  std::optional<Wait> Waiting;
  // Pieces that end after they are handed out, and so perhaps after the
  // call has ended: they count for the call they start in, up to its end.
  struct Piece {
    uint64_t StartNs;
    uint64_t EndNs;
  };
  std::vector<Piece> Ahead;
};

// Whether a call belongs in the table: initialisation, and every operation
// that waits or polls of its own.
bool WorthCosting (const CallCost &Cost);

// The table, one line per call.
std::string CostTable (const std::vector<CallCost> &Costs);
