#include "Variant3.h"
#include "Variant3Bus.h"
#include "Variant3Registers.h"
#include "Variant3Tables.h"

#include "../../soc/DriverState.h"
#include "../../soc/Sideband.h"
#include "../../soc/StartupContext.h"

namespace Variant3 {
constinit DRIVER_STATE UINT8 CapturedEventFlags[2] = {0, 0};

namespace {
constexpr UINT8 BoardWithIndirectSettings = 8;
constexpr UINT8 BoardsWithExtraSettings[] = {9, 10};

// Sideband port 0x04 offset 0x137: its top byte is the trim 0x5E:0x3B takes.
constexpr UINT8 PowerUnitPort = 0x04;
constexpr UINT32 TrimSourceOffset = 0x137;

// Byte 2 of the platform-information record. Start-up selects this table
// from that record, but the initialisation may also run on a board that
// left none (or before start-up found it): then there is no board code and
// no board-specific step runs.
const UINT8 *BoardCode () {
  return Startup.Platform != NULL ? &Startup.Platform->BoardCode : NULL;
}

BOOLEAN HasExtraSettings (UINT8 Code) {
  for (UINT8 Board : BoardsWithExtraSettings) {
    if (Code == Board) {
      return TRUE;
    }
  }
  return FALSE;
}

// Each register of the list is written, then read back; the device needs
// 50 us after either.
VOID WriteSetupPairs () {
  for (const Variant3SetupPair &Pair : Variant3SetupPairs) {
    Write (PmicAddress, Pair.Register, Pair.Value);
    Wait (50);
    UINT8 Readback = 0;
    Read (PmicAddress, Pair.Register, &Readback);
    Wait (50);
  }
}

// Read, set the bits, write back, with the device's settle time after the
// read and after the write.
VOID SetAuxBits (UINT8 Register, UINT8 Bits, UINT32 Settle) {
  UINT8 Value = 0;
  Read (AuxAddress, Register, &Value);
  Value |= Bits;
  Wait (Settle);
  Write (AuxAddress, Register, Value);
  Wait (Settle);
}

// A write the device needs a settle time before.
struct SettledWrite {
  UINT16 SettleBefore; // microseconds
  UINT8 Address;
  UINT8 Register;
  UINT8 Value;
};

// Register 0x1D of 0x5E, then register 0x30 of each of the four devices at
// 0x10, 0x18, 0x12 and 0x1A, every board.
constexpr SettledWrite CommonSettings[] = {
    {5, AuxAddress, AuxSetupRegister, 0x7E},
    {50, 0x10, 0x30, 0xD3},
    {50, 0x18, 0x30, 0xD3},
    {50, 0x12, 0x30, 0xD3},
    {50, 0x1A, 0x30, 0xD3},
};

// Boards 9 and 10.
constexpr SettledWrite ExtraSettings[] = {
    {100, PmicAddress, BoardSettingA, 0x33},
    {100, PmicAddress, BoardSettingB, 0x02},
    {100, ConverterAddress, ConverterBoardSetting, 0x2A},
};

template <UINT32 Count> VOID WriteSettled (const SettledWrite (&Writes)[Count]) {
  for (const SettledWrite &Each : Writes) {
    Wait (Each.SettleBefore);
    Write (Each.Address, Each.Register, Each.Value);
  }
}

// Reads the two event registers into CapturedEventFlags. A failed first
// read leaves byte 0 zero; a failed second one zeroes both. A read that
// ends without its byte but without an error leaves that byte as it was.
VOID CaptureEventFlags () {
  if (EFI_ERROR (Read (PmicAddress, EventHighRegister, &CapturedEventFlags[0]))) {
    CapturedEventFlags[0] = 0;
  }
  Wait (500);
  if (EFI_ERROR (Read (PmicAddress, EventLowRegister, &CapturedEventFlags[1]))) {
    CapturedEventFlags[0] = 0;
    CapturedEventFlags[1] = 0;
  }
}
} // namespace

EFI_STATUS ApplyBoardCode8Settings () {
  // Bit 0 of 0x07 is set again, as the common steps just did.
  SetAuxBits (AuxControlRegister, 0x01, 50);
  SetAuxBits (AuxBoard8Register, 0x40, 50);

  UINT8 Value = 0;
  ReadIndirectRegister (0x6B, 0x05, &Value);
  Value &= 0xCF;
  WriteIndirectRegister (0x6B, 0x05, Value);

  Value = 0;
  ReadIndirectRegister (0x6B, 0x01, &Value);
  Value = static_cast<UINT8> ((Value & 0xEF) | 0x20);
  return WriteIndirectRegister (0x6B, 0x01, Value);
}

// The statuses of the writes and read-backs are not examined: each step is
// made whatever the bus did, and the result is always EFI_SUCCESS.
EFI_STATUS EFIAPI InitializeDevice (VOID) {
  const UINT8 *Code = BoardCode ();

  Write (ConverterAddress, ConverterSetupRegister, 0x19);
  Wait (50);
  UINT8 Readback = 0;
  Read (ConverterAddress, ConverterSetupRegister, &Readback);
  Wait (50);

  WriteSetupPairs ();

  // 0x38 to 0x3B; the last takes the top byte of the power unit's value.
  UINT32 Trim = SidebandRead (PowerUnitPort, TrimSourceOffset);
  const UINT8 Trims[] = {0x00, 0x50, 0x02, static_cast<UINT8> (Trim >> 24)};
  for (UINT8 Index = 0; Index < sizeof Trims; ++Index) {
    Write (AuxAddress, static_cast<UINT8> (AuxTrimRegisters + Index), Trims[Index]);
    Wait (5);
  }

  SetAuxBits (AuxControlRegister, 0x01, 5);

  if (Code != NULL && *Code == BoardWithIndirectSettings) {
    ApplyBoardCode8Settings ();
  }

  WriteSettled (CommonSettings);
  if (Code != NULL && HasExtraSettings (*Code)) {
    WriteSettled (ExtraSettings);
  }

  Wait (50);
  Wait (500);
  CaptureEventFlags ();
  ClearEventFlagsD ();
  return EFI_SUCCESS;
}
} // namespace Variant3
