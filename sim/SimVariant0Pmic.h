// PMIC variant 0 on the simulated board: the main register set at 6:6E and
// the auxiliary one at 6:5E, with the behaviour the variant's operations
// rely on. Attaching it puts both devices on bus 6; every register reads 0
// until a test sets it, and the generic device model (sim/SimI2cDevice.h)
// remains open for values and faults:
//
//   SimVariant0Pmic Pmic (Board);
//   Pmic.Main ().Set (0x61, 0x40);
//   Pmic.ConversionA (0x210, 3);     // result 0x210, start bit reads set 3 times
//   Pmic.Main ().RefuseAddress ();   // the device stops answering
//
// Behaviour:
// - Conversions: register 0x72 bit 1 (A) and bit 0 (B) start a conversion
//   when written 1; the bit reads as set for the given number of polls, then
//   clears, as the device does when the result is ready. Without a duration
//   the written bit stays set: a conversion that never ends.
// - Event registers 0x20, 0x21 and 0x22 clear the bits written as 1.
// - Protected registers: main register 0xF5 takes writes only while the
//   window is open, which the first access key written to auxiliary register
//   0xFC followed by 0xFF opens and the key followed by 0x00 closes.
//   Auxiliary registers 0x20 to 0x22 take writes only after the second
//   access key was written to auxiliary register 0x09, until 0x00 is written
//   there. The keys the device expects are those the driver was built with,
//   unless a test gives others.
#pragma once

#include "SimBoard.h"
#include "SimI2cDevice.h"

#include <cstdint>
#include <vector>

class SimVariant0Pmic {
public:
  static constexpr unsigned Bus = 6;
  static constexpr uint8_t MainAddress = 0x6E;
  static constexpr uint8_t AuxAddress = 0x5E;

  explicit SimVariant0Pmic (SimBoard &Board);

  SimI2cDevice &Main () { return MainDevice; }
  SimI2cDevice &Aux () { return AuxDevice; }

  SimVariant0Pmic &Identity (uint8_t First, uint8_t Second);
  // The 10-bit result of conversion A (registers 0x82, 0x83) or B (0x80,
  // 0x81) and the number of polls of register 0x72 for which its start bit
  // still reads set after the start. The unused high bits of the high
  // register read set, which the driver must mask off.
  SimVariant0Pmic &ConversionA (uint16_t Result, unsigned Polls);
  SimVariant0Pmic &ConversionB (uint16_t Result, unsigned Polls);

  // The keys the device expects (by default the driver's configured ones).
  SimVariant0Pmic &ExpectKeys (std::vector<uint8_t> First, std::vector<uint8_t> Second);
  bool MainWindowOpen () const { return MainOpen; }
  bool AuxWindowOpen () const { return AuxOpen; }

private:
  struct Conversion {
    uint8_t StartBit;
    unsigned Polls = SimI2cDevice::Always; // after a start
    unsigned Remaining = 0;
    bool Running = false;
  };
  SimVariant0Pmic &SetConversion (Conversion &Which, uint8_t High, uint8_t Low, uint16_t Result,
                                  unsigned Polls);
  void ControlWritten (uint8_t Written);
  uint8_t ControlRead (uint8_t Value);
  void FirstKeyRegisterWritten (uint8_t Written);
  void SecondKeyRegisterWritten (uint8_t Written);
  void SetMainWindow (bool Open);
  void SetAuxWindow (bool Open);

  SimI2cDevice &MainDevice;
  SimI2cDevice &AuxDevice;
  std::vector<uint8_t> FirstKey;
  std::vector<uint8_t> SecondKey;
  std::vector<uint8_t> FirstKeyWritten;  // bytes written to 0xFC since the last 0xFF/0x00
  std::vector<uint8_t> SecondKeyWritten; // key bytes written to 0x09 so far
  Conversion ConversionStateA{0x02};
  Conversion ConversionStateB{0x01};
  bool MainOpen = false;
  bool AuxOpen = false;
};
