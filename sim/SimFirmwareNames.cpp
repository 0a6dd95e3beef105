// How firmware calls name GUIDs and statuses in the trace.
#include "SimFirmware.h"

#include "../uefi/Guids.h"
#include "SimTrace.h"

#include <cstdio>
#include <cstring>

namespace {
// Keeps the address of a GUID rather than a copy, so what it points to must outlive the table.
struct KnownGuid {
  const EFI_GUID *Guid;
  const char *Name;
};

// A GUID missing here still prints, in its numeric form. The search stops at the first match, so a
// second entry for the same GUID would have no effect.
constexpr KnownGuid KnownGuids[] = {
    {&EFI_HOB_LIST_GUID, "HobList"},
    {&EFI_DXE_SERVICES_TABLE_GUID, "DxeServicesTable"},
    {&PlatformInfoHobGuid, "PlatformInfoHob"},
    {&EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, "FirmwareVolume2"},
    {&EFI_HII_FONT_PROTOCOL_GUID, "HiiFont"},
    {&EFI_HII_STRING_PROTOCOL_GUID, "HiiString"},
    {&EFI_HII_IMAGE_PROTOCOL_GUID, "HiiImage"},
    {&EFI_HII_DATABASE_PROTOCOL_GUID, "HiiDatabase"},
    {&EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, "HiiConfigRouting"},
    {&DeviceAreaProtocolGuid, "DeviceArea"},
    {&PlatformOptionProtocolGuid, "PlatformOption"},
    {&NvramFileGuid, "NvramFile"},
    {&NvramVariableGuid, "NvramVariable"},
};

struct KnownStatus {
  EFI_STATUS Status;
  const char *Name;
};

// Read in both directions, by value in StatusName and by text in StatusByName. Values and names
// must both stay unique, or a status would not survive the round trip.
constexpr KnownStatus KnownStatuses[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {SIM_EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
};
} // namespace

std::string GuidName (const EFI_GUID &Guid) {
  for (const KnownGuid &Known : KnownGuids) {
    if (std::memcmp (Known.Guid, &Guid, sizeof Guid) == 0) {
      return Known.Name;
    }
  }
  // The text form takes 32 hex digits, 4 hyphens and the terminator, 37 bytes in all.
  char Text[40];
  std::snprintf (Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1,
                 Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3],
                 Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

std::string StatusName (EFI_STATUS Status) {
  for (const KnownStatus &Known : KnownStatuses) {
    if (Known.Status == Status) {
      return Known.Name;
    }
  }
  // Two hex digits are requested for each byte of the status, so 16 when EFI_STATUS is 8 bytes
  // wide.
  return "status " + Hex (Status, 2 * static_cast<int> (sizeof (EFI_STATUS)));
}

// The match is exact and case-sensitive, and the hex form StatusName gives unknown values is not
// accepted. On false, Status keeps what the caller had in it.
bool StatusByName (const std::string &Name, EFI_STATUS &Status) {
  for (const KnownStatus &Known : KnownStatuses) {
    if (Name == Known.Name) {
      Status = Known.Status;
      return true;
    }
  }
  return false;
}
