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

#include "Waveform.h"
#include "sim/SimTrace.h"

#include <cstdint>
#include <string>
#include <vector>

struct CallCost {
  std::string Scenario;
  std::string Slot;
  uint64_t VirtualNs = 0;
  uint64_t WaitNs = 0;          // the operation's own waits
  uint64_t SemaphoreWaitNs = 0; // before the semaphore's polls
  uint64_t WireNs = 0;
  bool Polls = false; // reads a device register more than once
  uint64_t BoundNs () const { return WaitNs + SemaphoreWaitNs + WireNs; }
};

// The cost of the call whose events the trace holds (and nothing before
// them), made between FromNs and ToNs.
CallCost MeasureCall (const SimTrace &Trace, const WaveformRecorder &Wire, uint64_t FromNs,
                      uint64_t ToNs);

// Whether a call belongs in the table: initialisation, and every operation
// that waits or polls of its own.
bool WorthCosting (const CallCost &Cost);

// The table, one line per call.
std::string CostTable (const std::vector<CallCost> &Costs);
