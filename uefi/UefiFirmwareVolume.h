// The firmware-volume protocol as far as the driver reads sections with it.
#pragma once

#include "UefiBase.h"

// Declares enough of the firmware-volume protocol to fetch one section of a file, chosen by the
// file's GUID, a section type and an instance number that tells sections of one type apart,
// counting from zero.
typedef UINT8 EFI_SECTION_TYPE;
#define EFI_SECTION_PE32 ((EFI_SECTION_TYPE)0x10)
#define EFI_SECTION_DXE_DEPEX ((EFI_SECTION_TYPE)0x13)
#define EFI_SECTION_RAW ((EFI_SECTION_TYPE)0x19)

struct EFI_FIRMWARE_VOLUME2_PROTOCOL;
// If *Buffer is null on entry, the firmware allocates it from pool and the caller has to free it.
typedef EFI_STATUS (EFIAPI *EFI_FV_READ_SECTION) (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                                  const EFI_GUID *NameGuid,
                                                  EFI_SECTION_TYPE SectionType,
                                                  UINTN SectionInstance, VOID **Buffer,
                                                  UINTN *BufferSize, UINT32 *AuthenticationStatus);

struct EFI_FIRMWARE_VOLUME2_PROTOCOL {
  VOID *GetVolumeAttributes;
  VOID *SetVolumeAttributes;
  VOID *ReadFile;
  EFI_FV_READ_SECTION ReadSection;
  VOID *WriteFile;
  VOID *GetNextFile;
  UINT32 KeySize;
  EFI_HANDLE ParentHandle;
  VOID *GetInfo;
  VOID *SetInfo;
};
// Three pointers come first: 12 bytes on a 32-bit build, 24 on a 64-bit one.
static_assert (__builtin_offsetof(EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) ==
                   3 * sizeof (VOID *),
               "");
