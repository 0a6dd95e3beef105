// The registers of PMIC variant 0 the driver uses, by role.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant0 {
// Main device (0x6E).
enum MainRegister : UINT8 {
  IdentityFirstRegister = 0x00,
  IdentitySecondRegister = 0x01,
  StatusRegister = 0x1E,       // bits 2, 1, 0: status bits A, B, C
  EventHighRegister = 0x20,    // event flags D, high byte
  EventLowRegister = 0x21,     // event flags D, low byte
  EventARegister = 0x22,       // event flags A; written all ones to clear
  ControlFieldRegister = 0x26, // low four bits: the control field
  StatusDRegister = 0x27,      // bit 4 clear: status bit D
  StatusERegister = 0x28,      // bit 4 clear: status bit E
  StatusFieldBRegister0 = 0x35,
  StatusFieldBRegister1 = 0x38,
  StatusFieldBRegister2 = 0x39,
  StatusFieldBRegister3 = 0x45,
  StatusFieldARegister0 = 0x49,
  StatusFieldARegister1 = 0x4A,
  SwitchARegister = 0x61,           // bit 0 on, bit 1 always set
  ConversionControlRegister = 0x72, // start bits; each reads 1 until its conversion ends
  MeasurementBHighRegister = 0x80,
  MeasurementBLowRegister = 0x81,
  MeasurementAHighRegister = 0x82,
  MeasurementALowRegister = 0x83,
  ProtectedSettingRegister = 0xF5, // writable only inside the window the first key opens
};

// First identity byte (register 0x00) of the device revisions the
// initialisation knows: 0x00 and 0x2B take the short preset list, 0x1F the
// extended list and the protected setting.
enum DeviceIdentity : UINT8 {
  IdentityShortPresetA = 0x00,
  IdentityShortPresetB = 0x2B,
  IdentityExtended = 0x1F,
};

// Auxiliary device (0x5E).
enum AuxRegister : UINT8 {
  SecondKeyRegister = 0x09, // takes the second access key; 0 closes
  ProtectedAuxRegister0 = 0x20,
  ProtectedAuxRegister1 = 0x21,
  ProtectedAuxRegister2 = 0x22,
  FirstKeyRegister = 0xFC, // takes the first access key, then 0xFF opens or 0 closes
};
} // namespace Variant0
