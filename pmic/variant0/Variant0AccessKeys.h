// The access keys of variant 0's auxiliary device. Their byte values are
// fixed by the device and supplied by the integrator at build time
// (PMIC_V0_AUX_KEY1, PMIC_V0_AUX_KEY2: see the README). Without them the
// keys are all zero, the values that close the protected registers, so an
// image built without the device's keys never opens them.
#pragma once

#include "../../uefi/UefiBase.h"

#ifndef PMIC_V0_AUX_KEY1
#define PMIC_V0_AUX_KEY1 0x00, 0x00
#endif
#ifndef PMIC_V0_AUX_KEY2
#define PMIC_V0_AUX_KEY2 0x00, 0x00, 0x00, 0x00
#endif

namespace Variant0 {
// Written byte by byte to auxiliary register 0xFC before it opens (0xFF) or
// closes (0x00) the protected registers of the main device.
inline constexpr UINT8 FirstAccessKey[] = {PMIC_V0_AUX_KEY1};
// Written byte by byte to auxiliary register 0x09 to open its protected
// registers; 0x00 written there closes them again.
inline constexpr UINT8 SecondAccessKey[] = {PMIC_V0_AUX_KEY2};

static_assert (sizeof (FirstAccessKey) == 2, "PMIC_V0_AUX_KEY1 is two bytes");
static_assert (sizeof (SecondAccessKey) == 4, "PMIC_V0_AUX_KEY2 is four bytes");
} // namespace Variant0
