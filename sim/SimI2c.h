// The SoC's seven I2C host controllers, their buses and devices, and what the
// platform records about them: the function-disable bits of the
// power-management controller and the device area that other firmware
// publishes through the device-area protocol for controllers taken off PCI.
//
// On a fresh board every controller is on PCI with memory decoding off and
// held in reset, every bus is empty and no function is disabled. Like the
// rest of the simulated firmware, the device-area protocol is there only
// when a test installs it (hiding a controller does). A test changes only
// what its case needs:
//
//   Board.I2c ().Device (6, 0x6E).Set (0x61, 0x40);   // also Board.Device (6, 0x6E)
//   Board.I2c ().Controller (6).Decode (0xFE990000);  // placed by earlier firmware
//   Board.I2c ().InstallDeviceArea ();                // all-zero area: nothing hidden
//   Board.I2c ().Hide (6, 0xFE9A0000);                // off PCI, recorded in the area
//   Board.I2c ().SetAreaEntry (6, 0);                 // ... or not recorded
//   Board.I2c ().RemoveDeviceArea ();                 // protocol missing
//   Board.I2c ().FunctionDisable (6);
//   Board.I2c ().Controller (6).StuckActive ();       // and NoRoom, EnableStatusStuck, ...
//
// Device behaviour and faults: sim/SimI2cDevice.h; controller registers,
// wire timing and trace lines: sim/SimI2cController.h.
#pragma once

#include "../uefi/PlatformProtocols.h"
#include "SimI2cController.h"

#include <array>

class SimI2c {
public:
  static constexpr unsigned Rows = 7;
  // Offsets of the rows' bases in the device area.
  static constexpr uint32_t AreaOffsets[Rows] = {0x1F8, 0x208, 0x218, 0x228, 0x238, 0x248, 0x258};
  static constexpr size_t AreaSize = 0x400;

  explicit SimI2c (SimBoard &Board);

  SimI2cController &Controller (unsigned Row);
  SimI2cBus &Bus (unsigned Row);
  SimI2cDevice &Device (unsigned Row, uint8_t Address) { return Bus (Row).Device (Address); }
  // Hears what every controller puts on its wire from now on.
  void ListenToWire (const SimI2cWireListener &Listener);

  // The row's bit (25 + row) in the function-disable register.
  void FunctionDisable (unsigned Row, bool Disabled = true);
  // Installs the device-area protocol (once); its area starts all zero.
  void InstallDeviceArea ();
  // Takes the controller off PCI, answering at Base, and records Base in
  // the device area (installing the protocol).
  void Hide (unsigned Row, uint32_t Base);
  void SetAreaEntry (unsigned Row, uint32_t Base);
  uint32_t AreaEntry (unsigned Row) const;
  // The device-area protocol is not there: LocateProtocol fails.
  void RemoveDeviceArea ();
  DEVICE_AREA_PROTOCOL &DeviceArea () { return Protocol; }

private:
  SimBoard &Board;
  std::array<SimI2cBus, Rows> Buses;
  std::array<SimI2cController *, Rows> Controllers{};
  alignas (8) std::array<uint8_t, AreaSize> Area{};
  DEVICE_AREA_PROTOCOL Protocol{};
  bool Installed = false;
};
