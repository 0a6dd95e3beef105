// The loaded-image protocol the firmware installs on every image handle, and
// the device-path node that names a file of a firmware volume.
#pragma once

#include "UefiSystemTable.h"

inline constexpr EFI_GUID EFI_LOADED_IMAGE_PROTOCOL_GUID = {
    0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_LOADED_IMAGE_PROTOCOL {
  UINT32 Revision;
  EFI_HANDLE ParentHandle;
  EFI_SYSTEM_TABLE *SystemTable;
  EFI_HANDLE DeviceHandle;
  EFI_DEVICE_PATH_PROTOCOL *FilePath;
  VOID *Reserved;
  UINT32 LoadOptionsSize;
  VOID *LoadOptions;
  VOID *ImageBase;
  UINT64 ImageSize;
  EFI_MEMORY_TYPE ImageCodeType;
  EFI_MEMORY_TYPE ImageDataType;
  EFI_OPAQUE_SERVICE Unload;
};
#if defined(__i386__)
static_assert (__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 32, "");
static_assert (__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) == 40, "");
#elif defined(__x86_64__)
static_assert (__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageBase) == 64, "");
static_assert (__builtin_offsetof(EFI_LOADED_IMAGE_PROTOCOL, ImageSize) == 72, "");
#endif

#define MEDIA_DEVICE_PATH ((UINT8)0x04)
#define MEDIA_PIWG_FW_FILE_DP ((UINT8)0x06)

// The path an image dispatched from a firmware volume is loaded from,
// relative to the volume's handle.
struct MEDIA_FW_VOL_FILEPATH_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID FvFileName;
};
static_assert (sizeof (MEDIA_FW_VOL_FILEPATH_DEVICE_PATH) == 20, "");
