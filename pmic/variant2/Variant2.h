// PMIC variant 2: one device at 0x34 on I2C bus 6. Every single access is a
// guarded access of its own (the PMIC bus semaphore on steppings above 1);
// a register list holds the guard once around the whole list.
#pragma once

#include "../EventRegister.h"
#include "../GuardedDevice.h"
#include "../PmicOpsTable.h"
#include "Variant2Registers.h"

namespace Variant2 {
inline constexpr UINT8 Bus = 6;
inline constexpr UINT8 Address = 0x34;

// The device's register accessors and list appliers. A failed read gives
// 0xFF, a read that succeeds without delivering a byte 0. Writes report
// EFI_SUCCESS whatever the bus did.
using Pmic = GuardedDevice<Bus, Address>;
// A read-modify-write: two guarded accesses, nothing held between them. The
// register becomes (value read & Keep) | Set; a failed read is used as 0xFF.
EFI_STATUS UpdateRegister (UINT8 Register, UINT8 Keep, UINT8 Set);

// Status bits, event flags, levels and readings.
BOOLEAN EFIAPI GetStatusBitA (VOID);
BOOLEAN EFIAPI GetStatusBitC (VOID);
BOOLEAN EFIAPI GetStatusBitD (VOID);
BOOLEAN EFIAPI GetStatusBitF (VOID);
using Events = EventRegisterQueries<Pmic, EventRegister>;
EFI_STATUS EFIAPI GetEventFlagsC (UINT32 *Flags);
VOID EFIAPI ClearEventFlagsA (VOID);
UINT8 EFIAPI ReadLevelA (VOID);
UINT8 EFIAPI ReadLevelB (VOID);
UINT16 EFIAPI ReadMeasurementB (VOID);
BOOLEAN EFIAPI CheckLimitA (VOID);
EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *Identity, UINT8 *Field);

// Type detection: at least 100 ms, then at most ModeInfoPolls polls of the
// busy bit, each after a 10 us wait; a poll begun once the polls have taken
// 100 ms is the last (each is a guarded access, which can wait for the bus
// semaphore or a controller that does not come up). A detection that does
// not finish reports ModeInfoTimedOut as its type code (type 3).
inline constexpr UINT32 ModeInfoSettleMicroseconds = 100000;
inline constexpr UINT32 ModeInfoPollMicroseconds = 10;
inline constexpr UINT32 ModeInfoPolls = 9;
inline constexpr UINT32 ModeInfoPollTimeLimitMicroseconds = 100000;
inline constexpr UINT8 ModeInfoTimedOut = 0x70;
BOOLEAN EFIAPI GetModeInfo (UINT8 *Mode);

// Initialisation and configuration.
EFI_STATUS EFIAPI ApplyPresetA (VOID);
EFI_STATUS EFIAPI ApplyPresetB (VOID);
EFI_STATUS EFIAPI ApplyPresetC (VOID);
EFI_STATUS EFIAPI ApplyPresetE (VOID);
EFI_STATUS EFIAPI InitializeDevice (VOID);
EFI_STATUS ConfigureSocForPmic ();
EFI_STATUS ApplyLevelProfile ();
EFI_STATUS EFIAPI SaveControlField (UINT8 *Saved);
EFI_STATUS EFIAPI RestoreControlField (UINT8 Field);
// Writes 0x2C to 0x24 until it reads back (VerifiedSetting.h).
EFI_STATUS EFIAPI WriteVerifiedSetting (VOID);
EFI_STATUS EFIAPI ApplyModeSetting (UINT32 Mode);
} // namespace Variant2
