// PMIC variant 4's own operation.
#pragma once

#include "../../uefi/UefiBase.h"

namespace Variant4 {
// Programs the power unit's block at sideband port 0x04, offsets 0x104 to
// 0x10E. Always EFI_SUCCESS.
EFI_STATUS EFIAPI InitializeDevice (VOID);
} // namespace Variant4
