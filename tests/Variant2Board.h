// A board with PMIC variant 2 fitted: the platform record reports variant 2,
// the driver has started and selected the variant's table, the device sits
// at 6:34 and the two profile selector bytes are claimed (both 0 until a
// test sets them). The SoC stepping is the test's choice: from 2 on every
// access is guarded by the PMIC bus semaphore. The trace starts empty after
// start-up, so a test sees only what its own calls did; the semaphore must
// be free again when the test ends.
#pragma once

#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"
#include "sim/SimVariant2Pmic.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// LPC bridge revision bytes that decode to the steppings the variant tells
// apart.
inline constexpr uint8_t RevisionStepping0 = 0x00;
inline constexpr uint8_t RevisionStepping1 = 0x04;
inline constexpr uint8_t RevisionStepping2 = 0x08;

inline constexpr uint32_t FlashSelectorAddress = 0xFFC41007;
inline constexpr uint32_t BoardSelectorAddress = 0xFED8C860;

class Variant2Board {
public:
  explicit Variant2Board (uint8_t Revision = RevisionStepping0) {
    Board.SetRevision (Revision);
    Board.Firmware ().AddPlatformInfo (2);
    Board.Firmware ().Boot ();
    if (PmicSelectedOps () == NULL) {
      ADD_FAILURE () << "variant 2 not selected";
    }
    Board.Trace ().Clear ();
  }
  ~Variant2Board () { EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ()) << "semaphore left held"; }

  const PmicOpsTable &Ops () const { return *PmicSelectedOps (); }
  SimI2cDevice &Device () { return Pmic.Device (); }
  Lines I2cLines () { return Board.Trace ().I2cLines (); }
  // The selector bytes: flash byte F and board byte G.
  void Selectors (uint8_t Flash, uint8_t BoardByte) {
    FlashSelector.Set (FlashSelectorAddress, Flash, 8);
    BoardSelector.Set (BoardSelectorAddress, BoardByte, 8);
  }

  SimBoard Board;
  SimVariant2Pmic Pmic{Board};
  SimRegisterBlock &FlashSelector = Board.Registers (FlashSelectorAddress, 1);
  SimRegisterBlock &BoardSelector = Board.Registers (BoardSelectorAddress, 1);
};

// Golden trace lines of one-byte transactions with the device.
inline std::string DeviceRead (uint8_t Register, uint8_t Value) {
  return "i2c 6:34 w " + Hex (Register, 2) + " r " + Hex (Value, 2);
}
inline std::string DeviceWrite (uint8_t Register, uint8_t Value) {
  return "i2c 6:34 w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
