// Misuse of the simulated firmware (a pool block never freed, a double free,
// a task priority left raised) fails the test that caused it.
#include "sim/SimFirmware.h"

#include <gtest/gtest.h>

namespace {
// Turns a report from the simulated firmware into a failure of whichever test is running. As a
// global environment it covers the tests of the whole program, except where a test puts its own
// reporter in place for a while.
class FirmwareFaultsFailTests : public testing::Environment {
public:
  void SetUp () override {
    SimFirmware::SetFaultReporter (
        [] (const std::string &Fault) { ADD_FAILURE () << "simulated firmware: " << Fault; });
  }
  void TearDown () override { SimFirmware::SetFaultReporter (nullptr); }
};

// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here deletes it.
testing::Environment *const Installed =
    testing::AddGlobalTestEnvironment (new FirmwareFaultsFailTests);
} // namespace
