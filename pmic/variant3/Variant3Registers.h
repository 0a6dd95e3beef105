// The registers of variant 3 the driver uses, by device and role.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant3 {
// Device at 0x6E.
enum PmicRegister : UINT8 {
  ConversionMaskRegister = 0x02,   // written 0xF7 before a conversion
  ConversionStatusRegister = 0x08, // 0x02: result ready; written 0xFF to clear
  ConversionSetupRegister = 0x15,  // written 0xFD before a conversion
  StatusCRegister = 0x1E,          // bit 0: status bit C
  EventHighRegister = 0x20,        // captured by the initialisation
  EventLowRegister = 0x21,
  EventARegister = 0x22,  // event flags A
  StatusDRegister = 0x27, // bit 4 clear: status bit D; rewritten with 0x40
  BoardSettingA = 0xCD,   // boards 9 and 10
  BoardSettingB = 0x9D,
};

// Device at 0x5E.
enum AuxRegister : UINT8 {
  AuxControlRegister = 0x07, // bit 0 set by the initialisation
  AuxBoard8Register = 0x17,  // bit 6 set on board 8
  AuxSetupRegister = 0x1D,   // written 0x7E
  IndirectCommand = 0x24,    // 0x01 write, 0x02 read: goes last
  IndirectHigh = 0x25,
  IndirectLow = 0x26,
  IndirectData = 0x27,
  IndirectResult = 0x28,
  AuxTrimRegisters = 0x38, // 0x38 to 0x3B: 0x00, 0x50, 0x02 and the power unit's byte
};

inline constexpr UINT8 IndirectWriteCommand = 0x01;
inline constexpr UINT8 IndirectReadCommand = 0x02;

// Device at 0x4F.
enum ConverterRegister : UINT8 {
  ConversionStartRegister = 0x02, // written 0x10 to start
  ResultHighRegister = 0x06,      // range code in bits 7:4, code bits 11:8 in 3:0
  ResultLowRegister = 0x07,
  ConverterBoardSetting = 0xCC, // boards 9 and 10
  ConverterSetupRegister = 0xDF,
};
} // namespace Variant3
