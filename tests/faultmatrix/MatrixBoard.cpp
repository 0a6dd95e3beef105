/*
 * Builds the simulated board for one variant and offers the hooks through which faults reach it.
 * The constructor sets up firmware, volume, variable and protocols first, then fits and describes
 * the variant's devices unless the board is to stay empty. One address table serves both the
 * constructor and EachDevice, so a fault reaches the same devices that were fitted.
 */
#include "MatrixBoard.h"

#include "uefi/Guids.h"

namespace FaultMatrix {

// The extern declarations in the header give these constants external linkage. The two differ only
// from the fifth byte on, so a comparison that stops after four bytes would take them for equal.
const std::vector<uint8_t> Blob = {0x4E, 0x56, 0x52, 0x4D, 0x01, 0x02, 0x03, 0x04};
const std::vector<uint8_t> Earlier = {0x4E, 0x56, 0x52, 0x4D, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

void DescribeVariant0 (SimVariant0Pmic &Pmic) {
  Pmic.Identity (0x2B, 0x10);
  const std::pair<uint8_t, uint8_t> Main[] = {
      {0x1E, 0x05}, {0x20, 0x12}, {0x21, 0x34}, {0x22, 0x3C}, {0x26, 0x5A},
      {0x27, 0x10}, {0x28, 0x00}, {0x35, 0x01}, {0x38, 0x00}, {0x39, 0x01},
      {0x45, 0x00}, {0x49, 0x01}, {0x4A, 0x00}, {0x61, 0x40}};
  for (auto [Register, Value] : Main) {
    Pmic.Main ().Set (Register, Value);
  }
  Pmic.Aux ().Set (0x10, 0x77);
  Pmic.ConversionA (0x210, 2);
  Pmic.ConversionB (0x3A5, 2);
}

// The other variants' devices answer healthily: conversions and the type
// detection end after a few polls.
void DescribeVariant1 (SimVariant1Pmic &Pmic) {
  Pmic.Pmic ().Set (0x12, 0x21);
  Pmic.Companion ().Set (0x08, 0x40);
  Pmic.Conversion (0x210, 2);
  Pmic.LimitConversion (0x37F, 2);
}

void DescribeVariant2 (SimVariant2Pmic &Pmic) {
  Pmic.TypeDetection (0x40, 2);
}

void DescribeVariant3 (SimVariant3Pmic &Pmic) {
  Pmic.Pmic ().Set (0x20, 0x12);
  Pmic.Conversion (0x11, 0x80, 2);
}

// Where each variant's devices sit: bus and 7-bit address.
const std::vector<std::pair<unsigned, uint8_t>> &DeviceAddresses (unsigned Variant) {
  static const std::vector<std::pair<unsigned, uint8_t>> Addresses[] = {
      {{6, 0x6E}, {6, 0x5E}},
      {{6, 0x5E}, {2, 0x6B}},
      {{6, 0x34}},
      {{6, 0x6E}, {6, 0x5E}, {6, 0x4F}, {6, 0x10}, {6, 0x18}, {6, 0x12}, {6, 0x1A}},
      {}};
  // The index is not checked: Variant must be 0 to 4. Variant 4 has an empty list, so loops over
  // it do nothing.
  return Addresses[Variant];
}

} // namespace

MatrixBoard::MatrixBoard (unsigned Variant, bool Fitted) : Variant (Variant) {
  SimFirmware &Firmware = Board.Firmware ();
  Firmware.AddPlatformInfo (static_cast<uint8_t> (Variant));
  // Kept so that a fault can later make this volume's ReadSection fail.
  Volume = &Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
  Firmware.PutVariable (u"nvram", NvramVariableGuid, 7, Earlier);
  Firmware.InstallProtocol (PlatformOptionProtocolGuid, &Option);
  Board.I2c ().InstallDeviceArea ();
  Board.SetRevision (0x08); // stepping 2: guarded accesses take the semaphore
  if (!Fitted) {
    return;
  }
  // Has to come before the switch, which dereferences the variant's member of Pmics.
  Pmics.Fit (Board, Variant);
  switch (Variant) {
  case 0:
    DescribeVariant0 (*Pmics.Variant0);
    break;
  case 1:
    DescribeVariant1 (*Pmics.Variant1);
    break;
  case 2:
    DescribeVariant2 (*Pmics.Variant2);
    break;
  case 3:
    DescribeVariant3 (*Pmics.Variant3);
    break;
  }
  // Goes through all listed addresses, also those the description set no registers for: variant 3
  // has seven.
  for (auto [Bus, Address] : DeviceAddresses (Variant)) {
    Board.Device (Bus, Address);
  }
}

void MatrixBoard::EachDevice (const std::function<void (SimI2cDevice &)> &Do) {
  for (auto [Bus, Address] : DeviceAddresses (Variant)) {
    Do (Board.Device (Bus, Address));
  }
}

void MatrixBoard::EachController (const std::function<void (SimI2cController &)> &Do) {
  // Both controllers are visited for every variant, even where the devices sit on bus 6 alone.
  for (unsigned Row : {2u, 6u}) {
    Do (Board.I2c ().Controller (Row));
  }
}

void MatrixBoard::SemaphoreMode (SemaphoreGrant Grant, unsigned Polls) {
  // Sets the mode before choosing the grant; a grant of Never leaves Polls at its default of 0.
  Board.Sideband ().Set (0x04, 0x104, 0x100);
  Board.Sideband ().SetSemaphoreGrant (Grant, Polls);
}

} // namespace FaultMatrix
