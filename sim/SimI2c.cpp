/*
 * Builds one controller model per bus, hands the models to the board and keeps plain pointers to
 * them for later calls. The device area is a byte array that the published protocol points into,
 * so edits to an entry show through the protocol at once. Hiding a controller updates both its
 * model and that area.
 */
#include "SimI2c.h"

#include "../uefi/Guids.h"
#include "SimFirmware.h"

#include <cassert>
#include <cstring>

namespace {
constexpr uint32_t PmcFunctionDisable = SimBoard::DefaultPmcBase + 0x34;
// Row 0 uses bit 25 and row 6 uses bit 31, the top of the 32-bit register.
constexpr unsigned FirstFunctionDisableBit = 25;
} // namespace

SimI2c::SimI2c (SimBoard &Board) : Board (Board) {
  for (unsigned Row = 0; Row < Rows; ++Row) {
    auto Model = std::make_unique<SimI2cController> (Board, Row, Buses[Row]);
    // The pointer must be taken before the move below empties Model.
    Controllers[Row] = Model.get ();
    Board.Attach (std::move (Model));
  }
  Protocol.Area = Area.data ();
  Board.Trace ().SetCatchUp ([this] {
    for (SimI2cController *Model : Controllers) {
      Model->CatchUp ();
    }
  });
}

void SimI2c::InstallDeviceArea () {
  SimFirmware &Firmware = Board.Firmware ();
  // Lifts the failure RemoveDeviceArea sets, even when the protocol is already installed, so
  // removing and reinstalling works without a second handle.
  Firmware.FailLocateProtocol (DeviceAreaProtocolGuid, EFI_SUCCESS);
  if (!Installed) {
    Firmware.InstallProtocol (Firmware.NewHandle ("devicearea"), DeviceAreaProtocolGuid, &Protocol);
    Installed = true;
  }
}

SimI2cController &SimI2c::Controller (unsigned Row) {
  assert (Row < Rows);
  return *Controllers[Row];
}

void SimI2c::ListenToWire (const SimI2cWireListener &Listener) {
  for (SimI2cController *Model : Controllers) {
    Model->ListenToWire (Listener);
  }
}

SimI2cBus &SimI2c::Bus (unsigned Row) {
  assert (Row < Rows);
  return Buses[Row];
}

void SimI2c::FunctionDisable (unsigned Row, bool Disabled) {
  uint32_t Bit = 1u << (FirstFunctionDisableBit + Row);
  uint32_t Value = Board.Pmc ().Get (PmcFunctionDisable);
  Board.Pmc ().Set (PmcFunctionDisable, Disabled ? Value | Bit : Value & ~Bit);
}

void SimI2c::Hide (unsigned Row, uint32_t Base) {
  Controller (Row).Hide (Base);
  InstallDeviceArea ();
  SetAreaEntry (Row, Base);
}

void SimI2c::SetAreaEntry (unsigned Row, uint32_t Base) {
  std::memcpy (Area.data () + AreaOffsets[Row], &Base, sizeof Base);
}

uint32_t SimI2c::AreaEntry (unsigned Row) const {
  uint32_t Base;
  std::memcpy (&Base, Area.data () + AreaOffsets[Row], sizeof Base);
  return Base;
}

void SimI2c::RemoveDeviceArea () {
  Board.Firmware ().FailLocateProtocol (DeviceAreaProtocolGuid, EFI_NOT_FOUND);
}
