#include "Variant3.h"
#include "Variant3Bus.h"
#include "Variant3Registers.h"
#include "Variant3Tables.h"

#include "../../soc/DriverState.h"
#include "../../soc/PowerUnitRegisters.h"
#include "../../soc/Sideband.h"
#include "../../soc/StartupContext.h"

namespace Variant3 {
constinit DRIVER_STATE UINT8 CapturedEventFlags[2] = {0, 0};

namespace {
constexpr UINT8 BoardWithIndirectSettings = 8;

// Byte 2 of the platform-information record. Start-up selects this table
// from that record, but the initialisation may also run on a board that
// left none (or before start-up found it): then the code is taken as 0,
// which names none of the boards with steps of their own.
UINT8 BoardCode () {
  return Startup.Platform != NULL ? Startup.Platform->BoardCode : 0;
}

// Boards 9 and 10.
BOOLEAN HasExtraSettings (UINT8 Code) {
  return Code == 9 || Code == 10;
}

// The register is written, then read back; the device needs 50 us after
// either.
VOID WriteAndReadBack (UINT8 Address, UINT8 Register, UINT8 Value) {
  WriteSettle (Address, Register, Value, 50);
  UINT8 Readback = 0;
  ReadSettle (Address, Register, &Readback, 50);
}

// Read, set the bits, write back, with the device's settle time after the
// read and after the write.
VOID SetAuxBits (UINT8 Register, UINT8 Bits, UINT32 Settle) {
  UINT8 Value = 0;
  ReadSettle (AuxAddress, Register, &Value, Settle);
  WriteSettle (AuxAddress, Register, static_cast<UINT8> (Value | Bits), Settle);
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

VOID WriteSettled (const SettledWrite *Writes, UINT32 Count) {
  for (UINT32 Index = 0; Index < Count; ++Index) {
    Wait (Writes[Index].SettleBefore);
    Write (Writes[Index].Address, Writes[Index].Register, Writes[Index].Value);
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
  UINT8 Code = BoardCode ();

  WriteAndReadBack (ConverterAddress, ConverterSetupRegister, 0x19);
  for (const Variant3SetupPair &Pair : Variant3SetupPairs) {
    WriteAndReadBack (PmicAddress, Pair.Register, Pair.Value);
  }

  // 0x38 to 0x3B; the last takes the top byte of the power unit's trims.
  UINT32 Trim = SidebandRead (PowerUnitPort, PowerUnitPmicTrims);
  const UINT8 Trims[] = {0x00, 0x50, 0x02, static_cast<UINT8> (Trim >> 24)};
  for (UINT8 Index = 0; Index < sizeof Trims; ++Index) {
    WriteSettle (AuxAddress, static_cast<UINT8> (AuxTrimRegisters + Index), Trims[Index], 5);
  }

  SetAuxBits (AuxControlRegister, 0x01, 5);

  if (Code == BoardWithIndirectSettings) {
    ApplyBoardCode8Settings ();
  }

  WriteSettled (CommonSettings, sizeof CommonSettings / sizeof CommonSettings[0]);
  if (HasExtraSettings (Code)) {
    WriteSettled (ExtraSettings, sizeof ExtraSettings / sizeof ExtraSettings[0]);
  }

  Wait (50);
  Wait (500);
  CaptureEventFlags ();
  ClearEventFlagsD ();
  return EFI_SUCCESS;
}
} // namespace Variant3
