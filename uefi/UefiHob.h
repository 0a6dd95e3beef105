// Hand-off blocks left by the earlier boot phase.
#pragma once

#include "UefiBase.h"

#define EFI_HOB_TYPE_GUID_EXTENSION ((UINT16)0x0004)
#define EFI_HOB_TYPE_END_OF_HOB_LIST ((UINT16)0xFFFF)

struct EFI_HOB_GENERIC_HEADER {
  UINT16 HobType;
  UINT16 HobLength;
  UINT32 Reserved;
};

struct EFI_HOB_GUID_TYPE {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
  // The data area follows.
};

static_assert (sizeof (EFI_HOB_GENERIC_HEADER) == 8, "");
static_assert (sizeof (EFI_HOB_GUID_TYPE) == 24, "the data area starts 24 bytes in");
