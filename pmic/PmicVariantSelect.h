#pragma once

#include "../uefi/UefiBase.h"

// Selects the operations table of PMIC variant 0 to 4 into the start-up
// context; any other value leaves the selection as it is.
VOID SelectPmicVariant (UINT8 Variant);
