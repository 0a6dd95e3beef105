// A booted board with PMIC variant 1 fitted (BootedBoard.h): the PMIC sits
// on bus 6 and the companion device on bus 2. The SoC is of stepping 0 (no
// arbitration of the PMIC bus) unless a test says otherwise.
#pragma once

#include "BootedBoard.h"
#include "sim/SimVariant1Pmic.h"

#include <initializer_list>
#include <string>

class Variant1Board : public BootedBoard<1, SimVariant1Pmic> {
public:
  // Revision bytes of a stepping that needs no arbitration (0) and of one
  // that does (2).
  static constexpr uint8_t EarlyRevision = 0x00;
  static constexpr uint8_t ArbitratedRevision = 0x08;

  SimI2cDevice &Pmic () { return Model.Pmic (); }
  SimI2cDevice &Companion () { return Model.Companion (); }
  // Every access takes the semaphore: stepping 2, and the semaphore mode
  // set for the register transactions as well.
  void Arbitrate () {
    Board.SetRevision (ArbitratedRevision);
    Board.Sideband ().Set (0x04, 0x104, 0x100);
  }
  Lines Trace (std::initializer_list<const char *> Prefixes) {
    return Board.Trace ().Lines (Prefixes);
  }
};

// Golden trace lines of one-byte transactions.
inline std::string PmicRead (uint8_t Register, uint8_t Value) {
  return "i2c 6:5E w " + Hex (Register, 2) + " r " + Hex (Value, 2);
}
inline std::string PmicWrite (uint8_t Register, uint8_t Value) {
  return "i2c 6:5E w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
inline std::string CompanionRead (uint8_t Register, uint8_t Value) {
  return "i2c 2:6B w " + Hex (Register, 2) + " r " + Hex (Value, 2);
}
inline std::string CompanionWrite (uint8_t Register, uint8_t Value) {
  return "i2c 2:6B w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
