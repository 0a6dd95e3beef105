// A booted board with PMIC variant 3 fitted (BootedBoard.h): the platform
// record carries the case's board code, and the variant's devices sit on
// bus 6.
#pragma once

#include "BootedBoard.h"
#include "sim/SimVariant3Pmic.h"

#include <cstdint>

class Variant3Board : public BootedBoard<3, SimVariant3Pmic> {
public:
  explicit Variant3Board (uint8_t BoardCode = 0) : BootedBoard (BoardCode) {}

  SimI2cDevice &Pmic () { return Model.Pmic (); }
  SimI2cDevice &Aux () { return Model.Aux (); }
  SimI2cDevice &Converter () { return Model.Converter (); }
};

// The transactions, sideband messages and the driver's waits since the
// trace was cleared, as "i2c ...", "sb ..." and "delay N" lines, without
// the controller's own 2 us polls.
Lines DriverWire (const SimTrace &Trace);

// The sum of the waits the lines name, in microseconds.
uint64_t WaitSum (const Lines &Wire);
