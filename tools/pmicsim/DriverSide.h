// What the driver does on its I2C buses when it runs a scenario on the
// simulated board: its transactions in order, the waits it asked for
// between them, and where another master may use the bus between them.
#pragma once

#include "sim/SimTrace.h"

#include <cstdint>
#include <string>
#include <vector>

class DriverUnderTest;

struct DriverTransaction {
  std::string Text; // "i2c 6:6E w 61 r 40"
  unsigned Bus = 0;
  std::string Target;             // its address as the text has it: "6E", "080"
  std::vector<TraceToken> Pieces; // as the trace recorded them
  bool Open = false;              // no stop yet when the run ended
  uint64_t StartNs = 0;           // its start condition on the simulated board
  uint64_t EndNs = 0;             // the end of its stop
  uint64_t WaitBeforeUs = 0;      // asked for since the bus's previous transaction
  unsigned WaitsBefore = 0;       // how many waits make WaitBeforeUs up
  // Another master may have used the bus since the bus's previous
  // transaction: the board arbitrates the bus (the driver asks for the
  // semaphore) and the driver did not hold the semaphore all that time.
  bool SharedBefore = false;
  std::string During; // the piece of the run it belongs to: "boot", "call 2: InitializeDevice"
};

struct DriverRun {
  std::string Name;                            // the scenario's
  std::vector<DriverTransaction> Transactions; // every bus's, in order
  bool Arbitrated = false;                     // the driver asked for the PMIC bus semaphore
};

// The waits that count between two transactions: the driver's waits of 5 us
// or more (the controller's shorter polls wait on the wire itself).
constexpr uint32_t CountedWaitUs = 5;

// Runs the scenario on Driver (null: the host build); false with Why in one
// line when it cannot be used.
bool RunDriver (const std::string &ScenarioText, DriverRun &Out, std::string &Why,
                DriverUnderTest *Driver = nullptr);
