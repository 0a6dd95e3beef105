// The DXE services table of PI firmware, found in the configuration table
// under EFI_DXE_SERVICES_TABLE_GUID. Only the dispatcher and volume services
// carry prototypes; the memory and I/O space services keep the layout.
#pragma once

#include "UefiSystemTable.h"

#define DXE_SERVICES_SIGNATURE 0x565245535F455844ull // "DXE_SERV"

// Hands a firmware volume held in memory to the DXE core, which produces a
// firmware-volume handle for it and adds its drivers to the dispatcher.
typedef EFI_STATUS (EFIAPI *EFI_PROCESS_FIRMWARE_VOLUME) (const VOID *FirmwareVolumeHeader,
                                                          UINTN Size,
                                                          EFI_HANDLE *FirmwareVolumeHandle);
// Loads and starts every driver whose dependency is now satisfied.
typedef EFI_STATUS (EFIAPI *EFI_DISPATCH) ();

struct EFI_DXE_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_OPAQUE_SERVICE AddMemorySpace;
  EFI_OPAQUE_SERVICE AllocateMemorySpace;
  EFI_OPAQUE_SERVICE FreeMemorySpace;
  EFI_OPAQUE_SERVICE RemoveMemorySpace;
  EFI_OPAQUE_SERVICE GetMemorySpaceDescriptor;
  EFI_OPAQUE_SERVICE SetMemorySpaceAttributes;
  EFI_OPAQUE_SERVICE GetMemorySpaceMap;
  EFI_OPAQUE_SERVICE AddIoSpace;
  EFI_OPAQUE_SERVICE AllocateIoSpace;
  EFI_OPAQUE_SERVICE FreeIoSpace;
  EFI_OPAQUE_SERVICE RemoveIoSpace;
  EFI_OPAQUE_SERVICE GetIoSpaceDescriptor;
  EFI_OPAQUE_SERVICE GetIoSpaceMap;
  EFI_DISPATCH Dispatch;
  EFI_OPAQUE_SERVICE Schedule;
  EFI_OPAQUE_SERVICE Trust;
  EFI_PROCESS_FIRMWARE_VOLUME ProcessFirmwareVolume;
  EFI_OPAQUE_SERVICE SetMemorySpaceCapabilities;
};
static_assert (__builtin_offsetof(EFI_DXE_SERVICES, Dispatch) == EFI_SERVICE_OFFSET (13), "");
static_assert (__builtin_offsetof(EFI_DXE_SERVICES, ProcessFirmwareVolume) ==
                   EFI_SERVICE_OFFSET (16),
               "");
