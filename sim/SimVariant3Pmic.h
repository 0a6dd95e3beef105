// PMIC variant 3 on the simulated board: the devices at 0x6E, 0x5E and 0x4F
// and the four at 0x10, 0x18, 0x12 and 0x1A on bus 6, each a generic device
// (sim/SimI2cDevice.h) with what this PMIC adds. Every register reads 0
// until a test sets it; values, behaviours and faults stay open:
//
//   SimVariant3Pmic Pmic (Board);
//   Pmic.Pmic ().Set (0x20, 0x12);
//   Pmic.Conversion (0x11, 0x80, 2);         // ready on the third status read
//   Pmic.Aux ().RefuseWrite (0x27, 1);       // the window's data byte refused once
//   Pmic.SetExtended (0x6B05, 0x30);
//
// Behaviour:
// - Conversions: a write of bit 4 to 0x4F:0x02 starts one. Its status,
//   0x6E:0x08, reads the busy byte (0x00, or 0x03 or 0x06 as a test gives
//   it) for the given number of status reads, then 0x02, and the result
//   stands in 0x4F:0x06 (range code and high bits) and 0x4F:0x07. A start
//   while one runs does not restart it. Writing 0xFF to the status clears
//   it; a conversion still running goes on. Without a duration, or with
//   Never, the status never becomes 0x02.
// - The indirect window of 0x5E: 0x25 and 0x26 hold the high and low byte
//   of an extended register number, 0x27 the byte to write; command 0x01
//   written to 0x24 stores 0x27 into that extended register, command 0x02
//   loads it into 0x28. Extended registers read 0 until set.
// - Event registers 0x6E:0x20 to 0x22 clear the bits written as 1.
#pragma once

#include "SimBoard.h"
#include "SimI2cDevice.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class SimVariant3Pmic {
public:
  static constexpr unsigned Bus = 6;
  static constexpr uint8_t PmicAddress = 0x6E;
  static constexpr uint8_t AuxAddress = 0x5E;
  static constexpr uint8_t ConverterAddress = 0x4F;
  static constexpr uint8_t RailAddresses[] = {0x10, 0x18, 0x12, 0x1A};
  static constexpr unsigned Never = SimI2cDevice::Always;
  static constexpr uint8_t Ready = 0x02;

  explicit SimVariant3Pmic (SimBoard &Board);

  SimI2cDevice &Pmic () { return PmicDevice; }
  SimI2cDevice &Aux () { return AuxDevice; }
  SimI2cDevice &Converter () { return ConverterDevice; }
  // One of the devices at 0x10, 0x18, 0x12 and 0x1A.
  SimI2cDevice &Rail (uint8_t Address);

  // The result of the conversions from now on (0x4F:0x06 and 0x4F:0x07),
  // the status reads after a start that still find one running, and the
  // status byte those reads give.
  SimVariant3Pmic &Conversion (uint8_t High, uint8_t Low, unsigned BusyReads = 0,
                               uint8_t Busy = 0x00);
  // The status read that follows the Nth start from now is refused (NACK on
  // its register number).
  SimVariant3Pmic &RefuseStatusRead (unsigned Nth);
  unsigned ConversionStarts () const { return Starts; }
  bool ConversionRunning () const { return Running; }

  // The extended register file behind the window of 0x5E.
  SimVariant3Pmic &SetExtended (uint16_t Number, uint8_t Value);
  uint8_t Extended (uint16_t Number) const;
  // Every command that stored a byte, as (number, value), in order.
  const std::vector<std::pair<uint16_t, uint8_t>> &ExtendedWrites () const { return Committed; }

private:
  void StartWritten (uint8_t Written);
  void StatusWritten (uint8_t Written);
  uint8_t StatusRead (uint8_t Value);
  void CommandWritten (uint8_t Written);
  uint16_t WindowNumber () const;

  SimI2cDevice &PmicDevice;
  SimI2cDevice &AuxDevice;
  SimI2cDevice &ConverterDevice;
  SimBoard &Board;
  unsigned BusyReadsPerConversion = Never;
  uint8_t BusyStatus = 0x00;
  unsigned Remaining = 0;
  unsigned Starts = 0;
  unsigned StartsToRefusal = 0;
  bool Running = false;
  std::map<uint16_t, uint8_t> ExtendedFile;
  std::vector<std::pair<uint16_t, uint8_t>> Committed;
};
