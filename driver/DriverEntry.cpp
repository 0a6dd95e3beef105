#include "DriverEntry.h"

// The DXE dispatcher calls this once. Start-up cannot fail: without a
// platform record or a known variant no operations table is selected, and
// "nvram" is published all the same. The publisher's status is the
// driver's.
extern "C" EFI_STATUS EFIAPI DriverEntry (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  InitializeLibraries (ImageHandle, SystemTable);
  return PublishNvramVariable ();
}
