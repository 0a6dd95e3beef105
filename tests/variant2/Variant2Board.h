// A booted board with PMIC variant 2 fitted (BootedBoard.h): the device
// sits at 6:34 and the two profile selector bytes are claimed (both 0 until
// a test sets them). The SoC stepping is the test's choice: from 2 on every
// access is guarded by the PMIC bus semaphore.
#pragma once

#include "BootedBoard.h"
#include "sim/SimVariant2Pmic.h"

#include <string>

// LPC bridge revision bytes that decode to the steppings the variant tells
// apart.
inline constexpr uint8_t RevisionStepping0 = 0x00;
inline constexpr uint8_t RevisionStepping1 = 0x04;
inline constexpr uint8_t RevisionStepping2 = 0x08;

inline constexpr uint32_t FlashSelectorAddress = 0xFFC41007;
inline constexpr uint32_t BoardSelectorAddress = 0xFED8C860;

class Variant2Board : public BootedBoard<2, SimVariant2Pmic> {
public:
  explicit Variant2Board (uint8_t Revision = RevisionStepping0) : BootedBoard (0, Revision) {}

  SimI2cDevice &Device () { return Model.Device (); }
  // The selector bytes: flash byte F and board byte G.
  void Selectors (uint8_t Flash, uint8_t BoardByte) {
    FlashSelector.Set (FlashSelectorAddress, Flash, 8);
    BoardSelector.Set (BoardSelectorAddress, BoardByte, 8);
  }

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
