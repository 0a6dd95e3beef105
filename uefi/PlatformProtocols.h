// Protocols that other drivers of the platform install and this driver reads.
#pragma once

#include "UefiBase.h"

// Interface of the device-area protocol: a pointer to the platform's device
// area, in which controllers taken off PCI have their register bases recorded.
struct DEVICE_AREA_PROTOCOL {
  VOID *Area;
};

// Interface of the platform-option protocol: an opaque record of which the
// driver reads one flag byte.
struct PLATFORM_OPTION_PROTOCOL {
  UINT8 Reserved[16];
  UINT8 OptionFlag;
};
static_assert (__builtin_offsetof(PLATFORM_OPTION_PROTOCOL, OptionFlag) == 16, "");
