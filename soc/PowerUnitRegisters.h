// The registers of the SoC's power unit that the driver uses, all on one
// sideband port (SidebandRead and SidebandWrite reach them). The power unit
// drives the PMIC bus too and arbitrates it with the driver through the
// semaphore here; it also keeps PMIC set-up and trim values that the
// variants' initialisation sets or reads.
#pragma once

#include "../uefi/UefiBase.h"

inline constexpr UINT8 PowerUnitPort = 0x04;

// The PMIC set-up of variants 1 and 2: both clear bit 27 and set bit 26 of
// the first register; variant 2 also sets bit 8 of the second.
inline constexpr UINT32 PowerUnitPmicSetupA = 0x006;
inline constexpr UINT32 PmicSetupAClear = 1u << 27;
inline constexpr UINT32 PmicSetupASet = 1u << 26;
inline constexpr UINT32 PowerUnitPmicSetupB = 0x007;
inline constexpr UINT32 PmicSetupBSet = 1u << 8;

// Trim bytes for the PMIC, only read: variant 1 takes bytes 3 and 2,
// variants 2 and 3 the top byte.
inline constexpr UINT32 PowerUnitPmicTrims = 0x137;

// The block the initialisation of variants 0 and 4 rewrites, its first to
// its last register. Bit 8 of the first says whether accesses to the PMIC
// bus must hold the semaphore; the last is the semaphore.
inline constexpr UINT32 PowerUnitSemaphoreMode = 0x104;
inline constexpr UINT32 SemaphoreModeRequired = 1u << 8;
inline constexpr UINT32 PowerUnitSemaphore = 0x10E;
inline constexpr UINT32 SemaphoreOwned = 1u << 0;   // reads 1 while the driver owns the bus
inline constexpr UINT32 SemaphoreRequest = 1u << 1; // written 1 to ask for it
