// The top of the image: the entry point, start-up and the nvram publisher.
// The context start-up fills in is declared below it (soc/StartupContext.h),
// where the layers that read it find it.
#pragma once

#include "../soc/StartupContext.h"

extern "C" EFI_STATUS EFIAPI DriverEntry (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS InitializeLibraries (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
EFI_STATUS GetConfigurationTable (const EFI_GUID *Guid, VOID **Table);
// The first platform-information GUID HOB at or after HobStart that holds
// the whole record, or NULL.
const EFI_HOB_GUID_TYPE *FindGuidHob (const VOID *HobStart);
EFI_STATUS PublishNvramVariable ();
