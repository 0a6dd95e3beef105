// PMIC variant 1 on the simulated board: the PMIC at 6:5E and the companion
// device at 2:6B, with the behaviour the variant's operations rely on.
// Every register reads 0 until a test sets it, and the generic device model
// (sim/SimI2cDevice.h) remains open for values and faults:
//
//   SimVariant1Pmic Pmic (Board);
//   Pmic.Pmic ().Set (0x12, 0x21);
//   Pmic.Companion ().Set (0x08, 0x80);
//   Pmic.Conversion (0x210, 2);      // result 0x210, running bit reads set twice
//   Pmic.ResultWaiting (0x155);      // a finished conversion not yet taken
//   Pmic.LimitConversion (0x37F, 0); // the conversion 0xA5 starts
//   Pmic.SettingTakesAt (21);        // register 0x27 reads back at the 21st write
//
// Behaviour:
// - Event register 0x12 clears the bits written as 1.
// - Conversions: a write of register 0x50 with bit 0 set starts a
//   conversion, and clears the ready bit (bit 2 of register 0x01); writing
//   0xA5 starts the limit conversion instead. Bit 0 of register 0x50 reads
//   set for the given number of reads after the start; at the next read of
//   0x50 (or, for a conversion, of 0x01) the conversion ends: bit 0 clears,
//   the result lands in 0x54/0x55 (0x58/0x59 for the limit conversion, whose
//   end leaves the ready bit alone) and the ready bit is set. Writing 0x04 to
//   register 0x01 clears it. Without a duration a conversion never ends.
//   The result registers' unused high bits read set, which the driver must
//   mask off.
#pragma once

#include "SimBoard.h"
#include "SimI2cDevice.h"

#include <cstdint>

class SimVariant1Pmic {
public:
  static constexpr unsigned Bus = 6;
  static constexpr uint8_t PmicAddress = 0x5E;
  static constexpr unsigned CompanionBus = 2;
  static constexpr uint8_t CompanionAddress = 0x6B;

  explicit SimVariant1Pmic (SimBoard &Board);

  SimI2cDevice &Pmic () { return PmicDevice; }
  SimI2cDevice &Companion () { return CompanionDevice; }

  // The result of the next conversion and the number of reads of register
  // 0x50 for which its running bit reads set (SimI2cDevice::Always: never
  // ends).
  SimVariant1Pmic &Conversion (uint16_t Result, unsigned Polls);
  SimVariant1Pmic &LimitConversion (uint16_t Result, unsigned Polls);
  // A conversion that ended before the call: its result is in 0x54/0x55 and
  // the ready bit is set.
  SimVariant1Pmic &ResultWaiting (uint16_t Result);
  // Register 0x27 reads 0 after each of the first Attempt - 1 writes and
  // what was written from the Attempt-th write on (SimI2cDevice::Always:
  // never).
  SimVariant1Pmic &SettingTakesAt (unsigned Attempt);

private:
  struct Engine {
    uint8_t HighRegister;
    uint8_t LowRegister;
    bool SetsReady;
    uint16_t Result = 0;
    unsigned Polls = SimI2cDevice::Always;
    unsigned Remaining = 0;
    bool Running = false;
  };
  void Start (Engine &Which);
  void End (Engine &Which);
  void Store (const Engine &Which, uint16_t Result);
  void ControlWritten (uint8_t Written);
  uint8_t ControlRead (uint8_t Value);
  uint8_t StatusRead (uint8_t Value);

  SimI2cDevice &PmicDevice;
  SimI2cDevice &CompanionDevice;
  Engine Main{0x54, 0x55, true};
  Engine Limit{0x58, 0x59, false};
};
