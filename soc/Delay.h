#pragma once

#include "../uefi/UefiBase.h"

// Busy-waits on the ACPI power-management timer; returns its argument.
UINT32 DelayMicroseconds (UINT32 Microseconds);
