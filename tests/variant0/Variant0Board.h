// A booted board with PMIC variant 0 fitted (BootedBoard.h): the main and
// auxiliary devices sit on bus 6.
#pragma once

#include "BootedBoard.h"
#include "sim/SimVariant0Pmic.h"

#include <string>

class Variant0Board : public BootedBoard<0, SimVariant0Pmic> {
public:
  SimI2cDevice &Main () { return Model.Main (); }
  SimI2cDevice &Aux () { return Model.Aux (); }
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
