// What start-up learns about the firmware and the board, kept for the life of
// the image: zero until InitializeLibraries sets it, read-only afterwards.
#pragma once

#include "UefiHob.h"
#include "UefiSystemTable.h"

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

extern StartupContext Startup;

extern "C" EFI_STATUS EFIAPI DriverEntry (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS InitializeLibraries (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS GetConfigurationTable (const EFI_GUID *Guid, VOID **Table);
// The first platform-information GUID HOB at or after HobStart, or NULL.
const EFI_HOB_GUID_TYPE *FindGuidHob (const VOID *HobStart);
EFI_STATUS PublishNvramVariable ();
