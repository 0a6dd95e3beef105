// PMIC variant 0: a main register set at 0x6E and an auxiliary one at 0x5E
// on I2C bus 6. Every access is a register transaction of its own, without
// the guarded access: the transactions take the PMIC bus semaphore per
// access when the platform asks for it.
#pragma once

#include "../PmicOpsTable.h"

namespace Variant0 {
inline constexpr UINT8 Bus = 6;
inline constexpr UINT8 MainAddress = 0x6E;
inline constexpr UINT8 AuxAddress = 0x5E;

// Register accessors. A failed read gives 0xFF; a read that succeeds without
// delivering a byte gives 0.
UINT8 EFIAPI ReadRegister (UINT8 Register);
EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value);
UINT8 EFIAPI ReadAuxRegister (UINT8 Register);
EFI_STATUS EFIAPI WriteAuxRegister (UINT8 Register, UINT8 Value);
// Register lists on the main device, entry after entry, no guard: a
// caller's, and the variant's own constant ones.
EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count);
EFI_STATUS ApplyRegisterList (const RegisterListStep *List, UINT32 Count);

// Queries and controls of the main device.
EFI_STATUS EFIAPI GetEventFlagsA (UINT8 *Flags);
VOID EFIAPI ClearEventFlagsA (VOID);
VOID EFIAPI ClearEventFlagsD (VOID);
UINT16 EFIAPI GetEventFlagsD (VOID);
BOOLEAN EFIAPI GetStatusBitA (VOID);
BOOLEAN EFIAPI GetStatusBitB (VOID);
BOOLEAN EFIAPI GetStatusBitC (VOID);
BOOLEAN EFIAPI GetStatusBitD (VOID);
BOOLEAN EFIAPI GetStatusBitE (VOID);
UINT8 EFIAPI GetStatusFieldA (VOID);
UINT8 EFIAPI GetStatusFieldB (VOID);
EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *First, UINT8 *Second);
EFI_STATUS EFIAPI SaveControlField (UINT8 *Saved);
EFI_STATUS EFIAPI RestoreControlField (UINT8 Value);
EFI_STATUS EFIAPI SetSwitchA (UINT8 On);

// Conversions: 10-bit readings. The device clears the conversion's start bit
// when the result is ready; the polls for it follow each other without a
// delay. One poll is a read transaction of about 120 us at 400 kHz, so 1000
// polls give the device some 120 ms, far longer than a conversion; the
// driver waits about 100 ms of them. A poll that waits (for the bus
// semaphore, for a controller that does not come up) takes up to 100 ms by
// itself, so a poll begun once the polls have waited 150 ms is the last.
// When either bound runs out, the reading is MeasurementTimedOut: all ones,
// what a device that stopped answering gives for its result registers.
inline constexpr UINT32 MeasurementPollLimit = 1000;
inline constexpr UINT32 MeasurementTimeLimitMicroseconds = 150000;
inline constexpr UINT16 MeasurementTimedOut = 0x3FF;
UINT16 EFIAPI ReadMeasurementA (VOID);
UINT16 EFIAPI ReadMeasurementB (VOID);

// Initialisation sequences.
EFI_STATUS EFIAPI ApplyPresetA (VOID);
EFI_STATUS EFIAPI ApplyPresetB (VOID);
EFI_STATUS EFIAPI ApplyPresetC (VOID);
EFI_STATUS EFIAPI ApplyPresetD (VOID);
EFI_STATUS EFIAPI InitializeDevice (VOID);
VOID InitializePowerUnitBlock ();
EFI_STATUS EFIAPI ApplyProtectedSettingA (VOID);
VOID EFIAPI ApplyProtectedSettingB (VOID);
} // namespace Variant0
