// The registers of PMIC variant 1 and its companion device that the driver
// uses, by role.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant1 {
// PMIC (6:5E).
enum PmicRegister : UINT8 {
  IdentityRegister = 0x00,         // bits 7:6 and 5:3: the two identity fields
  ConversionStatusRegister = 0x01, // bit 2: a result is ready; 0x04 written takes it
  StatusRegister = 0x03,           // bits 0, 4 and 5
  EventRegister = 0x12,            // events; a one written clears its bit
  MeasurementSelectRegister = 0x18,
  // Bits 7:2 from byte 3 (0x23) and byte 2 (0x22) of the power unit's
  // register 0x137; bits 1:0 are kept.
  UnitFieldHighRegister = 0x23,
  UnitFieldLowRegister = 0x22,
  VerifiedSettingRegister = 0x27,
  ConversionControlRegister = 0x50, // bit 0 starts a conversion and reads 1 while it runs
  MeasurementTrimRegister = 0x53,   // offset trim in bits 7:4, signed gain trim in 3:0
  ConversionHighRegister = 0x54,    // bits 1:0: the result's bits 9:8
  ConversionLowRegister = 0x55,
  LimitHighRegister = 0x58, // the limit conversion's result, split the same way
  LimitLowRegister = 0x59,
  PresetERegister = 0x60,
  CounterARegister = 0x63, // 0x63 to 0x66, most significant first
  CounterBRegister = 0x67, // 0x67 to 0x69, most significant first
};

inline constexpr UINT8 ConversionReady = 0x04;   // register 0x01
inline constexpr UINT8 ConversionRunning = 0x01; // register 0x50
// Written to register 0x50: starts the limit conversion into 0x58 and 0x59.
inline constexpr UINT8 LimitConversionStart = 0xA5;

// Companion device (2:6B).
enum CompanionRegister : UINT8 {
  CompanionControlRegister = 0x00, // bits 2:0: the low field the mode setting chooses
  CompanionModeRegister = 0x08,    // bits 7:6: the mode field
};
} // namespace Variant1
