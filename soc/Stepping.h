#pragma once

#include "../uefi/UefiBase.h"

// The SoC stepping decoded from the LPC bridge's revision byte: 0 to 31 for
// known steppings, 32 otherwise. Steppings 0 and 1 need no PMIC bus
// arbitration.
UINT32 GetSocStepping ();
