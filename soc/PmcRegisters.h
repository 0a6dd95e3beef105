// The registers of the SoC's power-management controller that the driver
// uses.
#pragma once

#include "Sideband.h"

// The controller's register block, as the LPC bridge reports it; the low
// nine bits of the report are not address bits.
inline constexpr UINT32 PmcBaseRegister = EcamAddress (0, 31, 0, 0x44);
inline constexpr UINT32 PmcBaseMask = ~0x1FFu;
// In that block, one bit per SoC function: set, the function is disabled
// and does not answer (the I2C controllers have bits 25 to 31).
inline constexpr UINT32 PmcFunctionDisable = 0x34;

// Two registers at fixed addresses that the initialisation of variants 1
// and 2 programs for its PMIC: 0xBC by a read-modify-write, 0xB0 by a read
// whose value is not used and then the variant's value.
inline constexpr UINT32 PmcRegisterB0 = 0xFED030B0;
inline constexpr UINT32 PmcRegisterBC = 0xFED030BC;
