// PMIC variant 1: the PMIC at 0x5E on I2C bus 6 and a companion device at
// 0x6B on bus 2. Every access is a guarded access of its own: on steppings
// that arbitrate the PMIC bus it holds the semaphore for that one
// transaction, the companion's included; only a register list holds it
// across all its entries.
#pragma once

#include "../EventRegister.h"
#include "../GuardedDevice.h"
#include "../PmicOpsTable.h"
#include "Variant1Registers.h"

namespace Variant1 {
inline constexpr UINT8 Bus = 6;
inline constexpr UINT8 PmicAddress = 0x5E;
inline constexpr UINT8 CompanionBus = 2;
inline constexpr UINT8 CompanionAddress = 0x6B;

// The register accessors and list appliers of the two devices. A failed
// read gives 0xFF, a read that ends without a byte 0; writes always report
// EFI_SUCCESS.
using Pmic = GuardedDevice<Bus, PmicAddress>;
using Companion = GuardedDevice<CompanionBus, CompanionAddress>;

// The event register's queries, the clearing of its low and high events,
// the status register, identity and counters.
using Events = EventRegisterQueries<Pmic, EventRegister>;
EFI_STATUS EFIAPI GetEventFlagsC (UINT32 *Flags);
VOID EFIAPI ClearEventFlagsA (VOID);
EFI_STATUS EFIAPI ClearEventFlagsB (VOID);
BOOLEAN EFIAPI GetStatusBitC (VOID);
BOOLEAN EFIAPI GetStatusBitD (VOID);
EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *First, UINT8 *Second);
UINT32 EFIAPI ReadCounterA (VOID);
UINT32 EFIAPI ReadCounterB (VOID);
// The companion device's mode field as a code: FALSE for field 0.
BOOLEAN EFIAPI GetModeInfo (UINT8 *Code);

// Conversions: 10-bit readings. The polls for a result follow each other
// without a delay: with two guarded read accesses per poll of RunConversion
// 1000 polls take about half a second at 400 kHz, far longer than a
// conversion. CheckLimitA's wait, one read per poll, has the same bound. A
// guarded access can wait some 60 ms for the bus semaphore, or 100 ms for a
// controller that does not come up, so a poll begun once the polls have
// waited 500 ms, as long as the 1000 polls wait on a healthy bus, is the
// last, with the result the count gives when it runs out.
inline constexpr UINT32 ConversionPollLimit = 1000;
inline constexpr UINT32 ConversionTimeLimitMicroseconds = 500000;
UINT16 ReadConversionResult ();
// 0 when the conversion did not finish within the bounds.
UINT16 RunConversion ();
UINT16 EFIAPI ReadMeasurementC (VOID);
// The trimmed and scaled reading; 0 when the raw reading lies below the
// offset trim (a conversion that did not finish gives 0).
UINT16 EFIAPI ReadMeasurementB (VOID);
// The trims ReadMeasurementB last read from the device.
extern UINT8 MeasurementOffsetTrim;
extern INT8 MeasurementGainTrim;
// FALSE when the limit conversion does not finish within the bounds.
BOOLEAN EFIAPI CheckLimitA (VOID);

// Initialisation and configuration.
EFI_STATUS EFIAPI InitializeDevice (VOID);
EFI_STATUS EFIAPI ApplyPresetC (VOID);
EFI_STATUS EFIAPI WriteVerifiedSetting (VOID);
EFI_STATUS EFIAPI ApplyPresetE (VOID);
EFI_STATUS EFIAPI ApplyModeSetting (UINT32 Mode);
VOID SetCompanionLowField (UINT8 Value);
} // namespace Variant1
