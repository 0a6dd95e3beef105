// PMIC variant 3: fixed registers of fixed devices on I2C bus 6, each reached
// by a register transaction of its own. There are no register accessors and
// no guard: every transaction arbitrates the PMIC bus by itself, so the
// power unit may take the bus between any two steps of a sequence.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant3 {
inline constexpr UINT8 Bus = 6;
inline constexpr UINT8 PmicAddress = 0x6E;      // setup pairs, conversion control, events
inline constexpr UINT8 AuxAddress = 0x5E;       // board settings, the indirect window
inline constexpr UINT8 ConverterAddress = 0x4F; // conversion start and result

// The initialisation: the devices of the board, then the capture of the two
// event registers into CapturedEventFlags and their clear. Always
// EFI_SUCCESS.
EFI_STATUS EFIAPI InitializeDevice (VOID);
// The extra settings of boards with board code 8; the status of its last
// write. Only the initialisation runs it.
EFI_STATUS ApplyBoardCode8Settings ();

// The extended registers of the device at 0x5E, behind its window: the
// number goes to 0x25 (high) and 0x26 (low), the data to 0x27, the command
// to 0x24 and the byte read comes from 0x28.
VOID ReadIndirectRegister (UINT8 High, UINT8 Low, UINT8 *Value);
EFI_STATUS WriteIndirectRegister (UINT8 High, UINT8 Low, UINT8 Value);

// One conversion of the device at 0x4F, scaled by the range code that comes
// with it: 0 to 1066. The status is polled at most MeasurementPolls times,
// and a poll begun after 100 ms is the last: a poll is three transactions,
// each of which can wait some 30 ms for the bus semaphore.
inline constexpr UINT32 MeasurementPolls = 10;
inline constexpr UINT32 MeasurementTimeLimitMicroseconds = 100000;
UINT16 EFIAPI ReadMeasurementA (VOID);
// The reading lies within 90 to 110.
BOOLEAN EFIAPI CheckLimitA (VOID);

BOOLEAN EFIAPI GetStatusBitC (VOID);
BOOLEAN EFIAPI GetStatusBitD (VOID);
EFI_STATUS EFIAPI GetEventFlagsA (UINT8 *Flags);
VOID EFIAPI ClearEventFlagsA (VOID);
VOID EFIAPI ClearEventFlagsD (VOID);
// The event registers 0x20 (high byte) and 0x21 as the last initialisation
// found them; no bus access.
UINT16 EFIAPI GetEventFlagsD (VOID);
UINT8 EFIAPI RewriteEventRegister (VOID);

// What the last initialisation read from event registers 0x20 and 0x21.
extern UINT8 CapturedEventFlags[2];
} // namespace Variant3
