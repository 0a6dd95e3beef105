// A board with PMIC variant 1 fitted: the platform record reports variant 1,
// the driver has started and selected the variant's table, the PMIC sits on
// bus 6 and the companion device on bus 2. The SoC is of stepping 0 (no
// arbitration of the PMIC bus) unless a test says otherwise. The trace
// starts empty after start-up, so a test sees only what its own calls did.
#pragma once

#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"
#include "sim/SimVariant1Pmic.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

class Variant1Board {
public:
  // Revision bytes of a stepping that needs no arbitration (0) and of one
  // that does (2).
  static constexpr uint8_t EarlyRevision = 0x00;
  static constexpr uint8_t ArbitratedRevision = 0x08;

  Variant1Board () {
    Board.Firmware ().AddPlatformInfo (1);
    Board.Firmware ().Boot ();
    if (PmicSelectedOps () == NULL) {
      ADD_FAILURE () << "variant 1 not selected";
    }
    Board.Trace ().Clear ();
  }
  ~Variant1Board () {
    EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ()) << "the PMIC bus semaphore is left held";
  }

  const PmicOpsTable &Ops () const { return *PmicSelectedOps (); }
  SimI2cDevice &Pmic () { return Devices.Pmic (); }
  SimI2cDevice &Companion () { return Devices.Companion (); }
  // Every access takes the semaphore: stepping 2, and the semaphore mode
  // set for the register transactions as well.
  void Arbitrate () {
    Board.SetRevision (ArbitratedRevision);
    Board.Sideband ().Set (0x04, 0x104, 0x100);
  }
  Lines I2cLines () { return Board.Trace ().I2cLines (); }
  Lines Trace (std::initializer_list<const char *> Prefixes) {
    return Board.Trace ().Lines (Prefixes);
  }

  SimBoard Board;
  SimVariant1Pmic Devices{Board};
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
