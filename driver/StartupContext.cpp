#include "DriverEntry.h"

#include "../pmic/PmicVariantSelect.h"
#include "../soc/DriverState.h"
#include "../uefi/Guids.h"

constinit DRIVER_STATE StartupContext Startup = {};

namespace {
// Located for the libraries the image is built with, in this order; nothing
// reads them.
struct LibraryProtocol {
  const EFI_GUID *Guid;
  VOID **Interface;
};
constinit const LibraryProtocol LibraryProtocols[] = {
    {&EFI_HII_STRING_PROTOCOL_GUID, &Startup.HiiString},
    {&EFI_HII_DATABASE_PROTOCOL_GUID, &Startup.HiiDatabase},
    {&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &Startup.HiiConfigRouting},
    {&EFI_HII_FONT_PROTOCOL_GUID, &Startup.HiiFont},
    {&EFI_HII_IMAGE_PROTOCOL_GUID, &Startup.HiiImage},
};
} // namespace

EFI_STATUS GetConfigurationTable (const EFI_GUID *Guid, VOID **Table) {
  *Table = NULL;
  const EFI_SYSTEM_TABLE *System = Startup.SystemTable;
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    if (CompareGuid (&System->ConfigurationTable[Index].VendorGuid, Guid)) {
      *Table = System->ConfigurationTable[Index].VendorTable;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

const EFI_HOB_GUID_TYPE *FindGuidHob (const VOID *HobStart) {
  const UINT8 *Hob = static_cast<const UINT8 *> (HobStart);
  // Callers other than start-up pass the context's HOB list, NULL when the
  // firmware published none.
  if (Hob == NULL) {
    return NULL;
  }
  // Each HOB is read byte by byte: a length that is not a whole number of
  // 8-byte units leaves the next one at any address.
  const UINT8 *Name = reinterpret_cast<const UINT8 *> (&PlatformInfoHobGuid);
  for (;;) {
    UINT16 Type = static_cast<UINT16> (Hob[0] | Hob[1] << 8);
    UINT16 Length = static_cast<UINT16> (Hob[2] | Hob[3] << 8);
    if (Type == EFI_HOB_TYPE_END_OF_HOB_LIST) {
      return NULL;
    }
    // A HOB too short for its own header would never advance the walk, or
    // walk it off the list: the list ends there.
    if (Length < sizeof (EFI_HOB_GENERIC_HEADER)) {
      return NULL;
    }
    // A GUID HOB too short for its name, or for the record's bytes the
    // driver reads, is not the record; the walk goes on past it.
    if (Type == EFI_HOB_TYPE_GUID_EXTENSION &&
        Length >= sizeof (EFI_HOB_GUID_TYPE) + sizeof (PlatformInfo)) {
      UINTN Same = 0;
      while (Same < sizeof (EFI_GUID) &&
             Hob[sizeof (EFI_HOB_GENERIC_HEADER) + Same] == Name[Same]) {
        ++Same;
      }
      if (Same == sizeof (EFI_GUID)) {
        return reinterpret_cast<const EFI_HOB_GUID_TYPE *> (Hob);
      }
    }
    Hob += Length;
  }
}

EFI_STATUS InitializeLibraries (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Startup.ImageHandle = ImageHandle;
  Startup.SystemTable = SystemTable;
  EFI_BOOT_SERVICES *Boot = SystemTable->BootServices;
  Startup.BootServices = Boot;
  Startup.RuntimeServices = SystemTable->RuntimeServices;

  // Through the local pointer: each call stores into the context, which
  // would make the code read the context's copy again (on IA32 an absolute
  // address and a relocation each time).
  for (const LibraryProtocol &Library : LibraryProtocols) {
    Boot->LocateProtocol (Library.Guid, NULL, Library.Interface);
  }

  GetConfigurationTable (&EFI_HOB_LIST_GUID, &Startup.HobList);
  GetConfigurationTable (&EFI_DXE_SERVICES_TABLE_GUID, &Startup.DxeServices);

  if (Startup.HobList != NULL) {
    const EFI_HOB_GUID_TYPE *Hob = FindGuidHob (Startup.HobList);
    if (Hob != NULL) {
      Startup.Platform = reinterpret_cast<const PlatformInfo *> (
          reinterpret_cast<const UINT8 *> (Hob) + sizeof (EFI_HOB_GUID_TYPE));
    }
  }

  // Without the record there is no variant, and no table is selected.
  Startup.PmicVariant =
      Startup.Platform != NULL ? Startup.Platform->PmicVariant : PMIC_VARIANT_NONE;
  SelectPmicVariant (Startup.PmicVariant);
  return EFI_SUCCESS;
}
