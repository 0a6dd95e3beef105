// The registers of PMIC variant 2 the driver reads or updates by role.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant2 {
enum DeviceRegister : UINT8 {
  PresenceRegister = 0x00,      // bit 5: status bit C, the device present for the detection
  StatusARegister = 0x01,       // bit 5
  EventRegister = 0x02,         // event bits 7:0; writing 1 clears
  IdentityRegister = 0x03,      // bits 5:4 a two-bit field, the other six the identity
  VerifiedRegister = 0x24,      // bits 6:0 read back what was written
  DetectControlRegister = 0x2C, // bit 0 starts the type detection, bit 2 reads 1 while busy
  DetectResultRegister = 0x2F,  // bits 7:5 the type code
  ModeRegisterA = 0x30,
  ModeRegisterB = 0x33,
  ModeRegisterC = 0x35,
  ControlFieldRegister = 0x36,    // bits 1:0 the field, bit 3 its enable
  ControlEnableRegister = 0x8F,   // bit 3: the second enable of the field
  EventSourceRegisterA = 0x48,    // bits 4:2
  EventSourceRegisterB = 0x49,    // bit 7
  StatusDRegister = 0x4C,         // bits 6:5
  LimitHighRegister = 0x58,       // the limit reading's bits 11:4
  LimitLowRegister = 0x59,        // bits 3:0: the reading's bits 3:0
  MeasurementHighRegister = 0x78, // the reading's bits 11:4
  MeasurementLowRegister = 0x79,  // bits 7:4: the reading's bits 3:0
  FallbackHighRegister = 0xA0,    // the same reading where 0x78/0x79 hold none
  FallbackLowRegister = 0xA1,
  StatusFRegister = 0xB8,  // bits 5 and 3
  LevelRegister = 0xB9,    // bit 7 valid, bits 6:0 the level
  ProfileRegisterA = 0xE0, // 0xE0 and 0xE1 read 0 until a profile is programmed
  ProfileRegisterB = 0xE1,
};
} // namespace Variant2
