// A board with PMIC variant 3 fitted: the platform record reports variant 3
// and the case's board code, the driver has started and selected the
// variant's table, and the variant's devices sit on bus 6. The trace starts
// empty after start-up, so a test sees only what its own calls did, and the
// PMIC bus semaphore must be free when the test is done with the board.
#pragma once

#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"
#include "sim/SimVariant3Pmic.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

class Variant3Board {
public:
  explicit Variant3Board (uint8_t BoardCode = 0) {
    Board.Firmware ().AddPlatformInfo (3, BoardCode);
    Board.Firmware ().Boot ();
    if (PmicSelectedOps () == NULL) {
      ADD_FAILURE () << "variant 3 not selected";
    }
    Board.Trace ().Clear ();
  }
  ~Variant3Board () { EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ()); }

  const PmicOpsTable &Ops () const { return *PmicSelectedOps (); }
  SimI2cDevice &Pmic () { return Model.Pmic (); }
  SimI2cDevice &Aux () { return Model.Aux (); }
  SimI2cDevice &Converter () { return Model.Converter (); }
  Lines I2cLines () { return Board.Trace ().I2cLines (); }

  SimBoard Board;
  SimVariant3Pmic Model{Board};
};

// The transactions, sideband messages and the driver's waits since the
// trace was cleared, as "i2c ...", "sb ..." and "delay N" lines, without
// the controller's own 2 us polls.
Lines DriverWire (const SimTrace &Trace);

// The sum of the waits the lines name, in microseconds.
uint64_t WaitSum (const Lines &Wire);
