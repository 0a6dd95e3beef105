// PMIC variant 2 on the simulated board: the device at 6:34 with the
// behaviour the variant's operations rely on. Every register reads 0 until a
// test sets it; the generic device model (sim/SimI2cDevice.h) remains open
// for values and faults:
//
//   SimVariant2Pmic Pmic (Board);
//   Pmic.Device ().Set (0xE0, 0x94);      // a profile already programmed
//   Pmic.TypeDetection (0x40, 3);         // type code 0x40, busy for 3 polls
//   Pmic.Device ().RefuseAddress ();      // the device stops answering
//
// Behaviour:
// - The event register 0x02 clears the bits written as 1.
// - Type detection: writing bit 0 of 0x2C starts it. Bit 2 of 0x2C then
//   reads set for the given number of reads of 0x2C, after which it clears
//   and 0x2F holds the type code. Without a duration it never finishes;
//   without a described detection, 0x2C and 0x2F are plain registers.
#pragma once

#include "SimBoard.h"
#include "SimI2cDevice.h"

#include <cstdint>

class SimVariant2Pmic {
public:
  static constexpr unsigned Bus = 6;
  static constexpr uint8_t Address = 0x34;

  explicit SimVariant2Pmic (SimBoard &Board);

  SimI2cDevice &Device () { return PmicDevice; }

  SimVariant2Pmic &TypeDetection (uint8_t Code, unsigned BusyPolls = SimI2cDevice::Always);
  bool DetectionStarted () const { return Starts != 0; }
  unsigned DetectionStarts () const { return Starts; }

private:
  void ControlWritten (uint8_t Written);
  uint8_t ControlRead (uint8_t Value);

  SimI2cDevice &PmicDevice;
  bool Described = false;
  uint8_t Code = 0;
  unsigned BusyPolls = SimI2cDevice::Always;
  unsigned Remaining = 0;
  bool Running = false;
  unsigned Starts = 0;
};
