// Base types and status codes of the UEFI environment the driver runs in.
// Declared here from the compiler's built-in types: the image is freestanding
// and includes no C library header.
#pragma once

// UEFI's calling convention: cdecl on IA32, the Microsoft x64 convention on
// X64 (the default of the image's compiler target, named here so that no
// other target can change it). On the host the simulated firmware is our
// own code and calls with the host's convention.
#if defined(HOST_BUILD)
#define EFIAPI
#elif defined(__i386__)
#define EFIAPI __attribute__ ((cdecl))
#elif defined(__x86_64__)
#define EFIAPI __attribute__ ((ms_abi))
#else
#error "the image is built for IA32 or X64"
#endif

typedef unsigned char UINT8;
typedef unsigned short UINT16;
typedef unsigned int UINT32;
// 64-bit fields sit on 8-byte boundaries in every firmware structure, as
// the firmware's compiler lays them out; the 32-bit host build's own ABI
// would put them on 4.
typedef unsigned long long UINT64 __attribute__ ((aligned (8)));
typedef signed char INT8;
typedef short INT16;
typedef int INT32;
typedef long long INT64 __attribute__ ((aligned (8)));
typedef __UINTPTR_TYPE__ UINTN;
typedef __INTPTR_TYPE__ INTN;
typedef unsigned char BOOLEAN;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;

typedef UINTN EFI_STATUS;
typedef VOID *EFI_HANDLE;
typedef VOID *EFI_EVENT;
typedef UINTN EFI_TPL;
typedef UINT64 EFI_PHYSICAL_ADDRESS;

static_assert (alignof (UINT64) == 8 && alignof (INT64) == 8, "");
static_assert (sizeof (UINTN) == sizeof (VOID *), "");

#define TRUE ((BOOLEAN)1)
#define FALSE ((BOOLEAN)0)
#ifndef NULL
#define NULL nullptr
#endif

#define EFI_ERROR_BIT ((UINTN)1 << (sizeof (UINTN) * 8 - 1))
#define EFI_ERROR_CODE(Code) (EFI_ERROR_BIT | (UINTN)(Code))
#define EFI_ERROR(Status) (((EFI_STATUS)(Status)&EFI_ERROR_BIT) != 0)

#define EFI_SUCCESS ((EFI_STATUS)0)
#define EFI_LOAD_ERROR EFI_ERROR_CODE (1)
#define EFI_INVALID_PARAMETER EFI_ERROR_CODE (2)
#define EFI_UNSUPPORTED EFI_ERROR_CODE (3)
#define EFI_BAD_BUFFER_SIZE EFI_ERROR_CODE (4)
#define EFI_BUFFER_TOO_SMALL EFI_ERROR_CODE (5)
#define EFI_NOT_READY EFI_ERROR_CODE (6)
#define EFI_DEVICE_ERROR EFI_ERROR_CODE (7)
#define EFI_WRITE_PROTECTED EFI_ERROR_CODE (8)
#define EFI_OUT_OF_RESOURCES EFI_ERROR_CODE (9)
#define EFI_NOT_FOUND EFI_ERROR_CODE (14)
#define EFI_ACCESS_DENIED EFI_ERROR_CODE (15)
#define EFI_TIMEOUT EFI_ERROR_CODE (18)
#define EFI_ABORTED EFI_ERROR_CODE (21)
#define EFI_SECURITY_VIOLATION EFI_ERROR_CODE (26)

#define TPL_APPLICATION ((EFI_TPL)4)
#define TPL_CALLBACK ((EFI_TPL)8)
#define TPL_NOTIFY ((EFI_TPL)16)
#define TPL_HIGH_LEVEL ((EFI_TPL)31)

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert (sizeof (EFI_GUID) == 16, "EFI_GUID is 16 bytes");

// The data model of the architecture: UINTN and pointers are the natural
// word, 4 bytes on IA32 and 8 on X64.
#if defined(__i386__)
static_assert (sizeof (UINTN) == 4 && sizeof (VOID *) == 4, "IA32 words are 32 bits");
#elif defined(__x86_64__)
static_assert (sizeof (UINTN) == 8 && sizeof (VOID *) == 8, "X64 words are 64 bits");
#endif
static_assert (sizeof (UINTN) == sizeof (VOID *), "UINTN holds a pointer");

// GUIDs compare as four 32-bit words.
BOOLEAN CompareGuid (const EFI_GUID *A, const EFI_GUID *B);
