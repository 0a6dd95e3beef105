// The driver's only way to the hardware: fixed-width accesses to physical
// memory and to I/O ports. The image links the real instructions
// (soc/target); the host build links the simulated board behind the same
// functions.
#pragma once

#include "../uefi/UefiBase.h"

UINT8 MmioRead8 (UINT32 Address);
UINT16 MmioRead16 (UINT32 Address);
UINT32 MmioRead32 (UINT32 Address);
VOID MmioWrite8 (UINT32 Address, UINT8 Value);
VOID MmioWrite16 (UINT32 Address, UINT16 Value);
VOID MmioWrite32 (UINT32 Address, UINT32 Value);

UINT8 IoRead8 (UINT16 Port);
UINT32 IoRead32 (UINT16 Port);
VOID IoWrite8 (UINT16 Port, UINT8 Value);
VOID IoWrite32 (UINT16 Port, UINT32 Value);
