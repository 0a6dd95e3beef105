// What start-up learns about the firmware and the board, kept for the life of
// the image: zero until start-up fills it in, read-only afterwards. The
// layers below the entry point read it (the boot services, the HOB list, the
// platform record, the PMIC variant); only start-up writes it.
#pragma once

#include "../uefi/UefiHob.h"
#include "../uefi/UefiSystemTable.h"

// The platform-information record an earlier boot phase leaves in a GUID
// HOB. The driver reads two of its bytes; the rest is opaque.
struct PlatformInfo {
  UINT8 Reserved0[2];
  UINT8 BoardCode;
  UINT8 Reserved1[166];
  UINT8 PmicVariant;
};
static_assert (__builtin_offsetof(PlatformInfo, BoardCode) == 2, "");
static_assert (__builtin_offsetof(PlatformInfo, PmicVariant) == 169, "");

// PmicVariant when no platform-information record was found.
#define PMIC_VARIANT_NONE ((UINT8)0xFF)

struct PmicOpsTable;

struct StartupContext {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_BOOT_SERVICES *BootServices;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  VOID *HiiString;
  VOID *HiiDatabase;
  VOID *HiiConfigRouting;
  VOID *HiiFont;
  VOID *HiiImage;
  VOID *HobList;
  VOID *DxeServices;
  const PlatformInfo *Platform;
  UINT8 PmicVariant;
  const PmicOpsTable *PmicOps; // the selected operations table, or NULL
};

// Defined by start-up (driver/StartupContext.cpp).
extern StartupContext Startup;
