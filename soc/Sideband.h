// PCI configuration space through the fixed ECAM window, and the SoC's
// sideband message bus behind the host bridge's MCR/MDR/MCRX registers.
#pragma once

#include "../uefi/UefiBase.h"

#define ECAM_BASE 0xE0000000u

constexpr UINT32 EcamAddress (UINT32 Bus, UINT32 Device, UINT32 Function, UINT32 Offset) {
  return ECAM_BASE + (Bus << 20) + (Device << 15) + (Function << 12) + Offset;
}

UINT32 SidebandRead (UINT8 Port, UINT32 Offset);
VOID SidebandWrite (UINT8 Port, UINT32 Offset, UINT32 Value);
// A read, then the value written back with the bits of Clear cleared and
// those of Set set.
VOID SidebandUpdate (UINT8 Port, UINT32 Offset, UINT32 Clear, UINT32 Set);
