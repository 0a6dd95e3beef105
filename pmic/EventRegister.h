// An event register whose bits are cleared by writing them as 1, on a device
// reached by guarded one-byte accesses (DeviceAccess.h). Variants 1 and 2
// bind these to their own device and register.
#pragma once

#include "../uefi/UefiBase.h"

// The register read at TPL_HIGH_LEVEL: *Flags is the whole register when any
// of bits 3:0 is set, else 0. A caller without room for the flags gets
// EFI_INVALID_PARAMETER; nothing is raised or read.
EFI_STATUS GetEventFlagsAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register, UINT32 *Flags);

// Writing back what was read clears exactly the events seen; read and
// write-back at TPL_HIGH_LEVEL, so no event is lost between them. Gives the
// value read.
UINT8 RewriteEventRegisterAtHighLevel (UINT8 Bus, UINT8 Address, UINT8 Register);
