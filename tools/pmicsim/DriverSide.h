// What the driver does on its I2C buses when it runs a scenario on the
// simulated board: its transactions in order and the waits it asked for
// between them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DriverTransaction {
  std::string Text; // "i2c 6:6E w 61 r 40"
  unsigned Bus = 0;
  uint64_t WaitBeforeUs = 0; // asked for since the bus's previous transaction
  std::string During; // the piece of the run it belongs to: "boot", "call 2: InitializeDevice"
};

struct DriverRun {
  std::string Name;                            // the scenario's
  std::vector<DriverTransaction> Transactions; // every bus's, in order
};

// Runs the scenario; false with Why in one line when it cannot be used.
bool RunDriver (const std::string &ScenarioText, DriverRun &Out, std::string &Why);
