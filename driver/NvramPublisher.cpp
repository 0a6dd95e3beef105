// Keeps the variable "nvram" equal to the raw section of the blob's
// firmware-volume file: created when missing, rewritten when its content
// differs at equal size.
#include "../uefi/Guids.h"
#include "DriverEntry.h"
#include "../uefi/UefiFirmwareVolume.h"

namespace {
constexpr CHAR16 NvramVariableName[] = u"nvram";
constexpr UINT32 NvramAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

BOOLEAN SameBytes (const UINT8 *Left, const UINT8 *Right, UINTN Size) {
  for (UINTN Index = 0; Index < Size; ++Index) {
    if (Left[Index] != Right[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

// Rewrites the variable when it holds other bytes of the blob's size. The
// caller's service tables are used: the context's would be read again
// after the calls before.
VOID RefreshNvramVariable (EFI_BOOT_SERVICES *Boot, EFI_RUNTIME_SERVICES *Runtime, UINTN StoredSize,
                           const VOID *Blob, UINTN BlobSize) {
  VOID *Stored = NULL;
  if (EFI_ERROR (Boot->AllocatePool (EfiBootServicesData, StoredSize, &Stored))) {
    return;
  }
  UINTN ReadSize = StoredSize;
  EFI_STATUS Status =
      Runtime->GetVariable (NvramVariableName, &NvramVariableGuid, NULL, &ReadSize, Stored);
  // Compare only what was really read into the buffer just allocated.
  if (!EFI_ERROR (Status) && ReadSize == StoredSize && StoredSize != 0 && StoredSize == BlobSize &&
      !SameBytes (static_cast<const UINT8 *> (Stored), static_cast<const UINT8 *> (Blob),
                  StoredSize)) {
    Runtime->SetVariable (NvramVariableName, &NvramVariableGuid, NvramAttributes, BlobSize, Blob);
  }
  Boot->FreePool (Stored);
}
} // namespace

EFI_STATUS PublishNvramVariable () {
  EFI_BOOT_SERVICES *Boot = Startup.BootServices;
  EFI_RUNTIME_SERVICES *Runtime = Startup.RuntimeServices;

  UINTN HandleCount = 0;
  EFI_HANDLE *Handles = NULL;
  if (EFI_ERROR (Boot->LocateHandleBuffer (ByProtocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, NULL,
                                           &HandleCount, &Handles))) {
    return EFI_NOT_FOUND;
  }

  VOID *Blob = NULL;
  UINTN BlobSize = 0;
  BOOLEAN Found = HandleCount == 0;
  for (UINTN Index = 0; Index < HandleCount && !Found; ++Index) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *Volume = NULL;
    // A protocol may be installed with a NULL interface; there is no volume
    // to read then.
    if (EFI_ERROR (Boot->HandleProtocol (Handles[Index], &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
                                         reinterpret_cast<VOID **> (&Volume))) ||
        Volume == NULL) {
      continue;
    }
    UINT32 AuthenticationStatus = 0;
    Blob = NULL;
    BlobSize = 0;
    Found = !EFI_ERROR (Volume->ReadSection (Volume, &NvramFileGuid, EFI_SECTION_RAW, 0, &Blob,
                                             &BlobSize, &AuthenticationStatus));
  }
  if (Handles != NULL) {
    Boot->FreePool (Handles);
  }
  if (!Found) {
    return EFI_NOT_FOUND;
  }

  UINTN StoredSize = 0;
  EFI_STATUS Status =
      Runtime->GetVariable (NvramVariableName, &NvramVariableGuid, NULL, &StoredSize, NULL);
  if (Status == EFI_NOT_FOUND) {
    Runtime->SetVariable (NvramVariableName, &NvramVariableGuid, NvramAttributes, BlobSize, Blob);
  } else if (Status == EFI_BUFFER_TOO_SMALL) {
    RefreshNvramVariable (Boot, Runtime, StoredSize, Blob, BlobSize);
  }

  if (Blob != NULL) {
    Boot->FreePool (Blob);
  }
  return EFI_SUCCESS;
}
