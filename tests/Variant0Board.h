// A board with PMIC variant 0 fitted: the platform record reports variant 0,
// the driver has started and selected the variant's table, and the main and
// auxiliary devices sit on bus 6. The trace starts empty after start-up, so
// a test sees only what its own calls did.
#pragma once

#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"
#include "sim/SimVariant0Pmic.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

class Variant0Board {
public:
  Variant0Board () {
    Board.Firmware ().AddPlatformInfo (0);
    Board.Firmware ().Boot ();
    if (PmicSelectedOps () == NULL) {
      ADD_FAILURE () << "variant 0 not selected";
    }
    Board.Trace ().Clear ();
  }

  const PmicOpsTable &Ops () const { return *PmicSelectedOps (); }
  SimI2cDevice &Main () { return Pmic.Main (); }
  SimI2cDevice &Aux () { return Pmic.Aux (); }
  Lines I2cLines () { return Board.Trace ().I2cLines (); }

  SimBoard Board;
  SimVariant0Pmic Pmic{Board};
};

// Golden trace lines of one-byte transactions on bus 6.
inline std::string MainRead (uint8_t Register, uint8_t Value) {
  return "i2c 6:6E w " + Hex (Register, 2) + " r " + Hex (Value, 2);
}
inline std::string MainWrite (uint8_t Register, uint8_t Value) {
  return "i2c 6:6E w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
inline std::string AuxWrite (uint8_t Register, uint8_t Value) {
  return "i2c 6:5E w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
