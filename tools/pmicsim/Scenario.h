// A scenario: the board the driver boots on and the slots to call after the
// boot, read from JSON (the format is docs/scenario.md). A scenario
// that cannot be used is reported as one ScenarioError that names the field:
// "devices[0].address: expected a 7-bit address (0 to 0x7F)".
#pragma once

#include "pmic/RegisterList.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class SimBoard;
struct SlotInfo;

class ScenarioError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct ScenarioCall {
  const SlotInfo *Slot = nullptr;
  std::vector<uint64_t> Inputs;        // by SlotInfo::Inputs
  std::vector<uint64_t> OutputPresets; // by SlotInfo::Outputs
  std::vector<bool> NullOutputs;       // by SlotInfo::Outputs: passed as NULL
  std::vector<RegisterListEntry> List; // ApplyRegisterList
};

struct Scenario {
  std::string Name;
  std::vector<ScenarioCall> Calls;
  // Interfaces the scenario installed in the firmware and the device models
  // it attached; kept while it runs.
  std::vector<std::shared_ptr<void>> Interfaces;
};

// Text for one line of a report or message: bytes outside printable ASCII
// as \xNN, so that nothing a scenario holds can break a line or a terminal.
std::string Printable (const std::string &Text);

// Reads the scenario and lays its board out on Board, a fresh power-on.
// Throws ScenarioError before anything runs when any part is unusable.
Scenario LoadScenario (const std::string &Text, SimBoard &Board);
