// pmicsim's boot cost of a call: its virtual time against the waits it must
// make and its transfers' time on the wire, on the shipped examples.
#include "PmicSimRun.h"

#include <filesystem>

namespace {

constexpr uint64_t BitNs = (0x71 + 0xCE) * 10; // fast speed at 100 MHz

std::vector<CallCost> Costs (const std::string &Example_) {
  RunOptions Options;
  Options.Cost = true;
  RunOutput Output = RunScenario (Example (Example_), Options);
  EXPECT_EQ (Output.ExitCode, 0) << Output.Error;
  return Output.Costs;
}

// A copy: the callers pass the costs of a run that ends with the statement.
CallCost Call (const std::vector<CallCost> &All, const std::string &Slot) {
  for (const CallCost &Cost : All) {
    if (Cost.Slot == Slot) {
      return Cost;
    }
  }
  ADD_FAILURE () << "no call of " << Slot;
  return CallCost{};
}

// The waits an initialisation must make are the ones its steps ask for:
// variant 3 settles 4285 us on board 3 and 300 us more on board 9, whose
// transactions also poll the PMIC bus semaphore (10 us before each poll).
TEST (BootCost, WaitsAreTheOperationsOwnAndTheSemaphores) {
  const struct {
    const char *Example;
    uint64_t WaitNs;
    bool Semaphore;
  } Cases[] = {
      {"variant3-board3.json", 4285000, false},
      {"variant3-board9.json", 4585000, true},
      {"variant0-initialize.json", 0, true},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Example);
    const CallCost &Init = Call (Costs (Case.Example), "InitializeDevice");
    EXPECT_EQ (Init.WaitNs, Case.WaitNs);
    EXPECT_EQ (Init.SemaphoreWaitNs != 0, Case.Semaphore);
    EXPECT_EQ (Init.SemaphoreWaitNs % 10000, 0u);
  }
}

// One register read is 39 bit times on the wire: start, address, register,
// repeated start, address, byte, stop.
TEST (BootCost, WireTimeIsTheBitsOfTheTransfers) {
  const CallCost &Flags = Call (Costs ("variant0-initialize.json"), "GetEventFlagsA");
  EXPECT_EQ (Flags.WireNs, 39 * BitNs);
}

// No call of any example is faster than its bound, and the driver's own
// pace adds little: a few percent, apart from a read that never delivers.
TEST (BootCost, NoCallBeatsItsBound) {
  for (const auto &Entry : std::filesystem::directory_iterator (PMIC_SOURCE_DIR "/examples")) {
    std::string Name = Entry.path ().filename ().string ();
    for (const CallCost &Cost : Costs (Name)) {
      SCOPED_TRACE (Name + " " + Cost.Slot);
      EXPECT_GE (Cost.VirtualNs, Cost.BoundNs ());
      if (Name != "variant0-bus-faults.json" && Cost.BoundNs () != 0) {
        EXPECT_LE (Cost.VirtualNs, Cost.BoundNs () + Cost.BoundNs () / 20);
      }
    }
  }
}

} // namespace
