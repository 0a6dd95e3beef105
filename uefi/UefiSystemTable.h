// The system table and the boot and runtime services tables in their standard
// layout, so that real firmware can call through them. Entries the driver and
// its tests use carry their prototypes; every other entry is an opaque
// pointer that keeps the layout.
#pragma once

#include "UefiBase.h"

// Lays the tables out in memory order so that a pointer handed over by the firmware can be used
// directly: the system table leads to the console, to the boot and runtime services and to the
// configuration-table array, and a service is found by its position alone. An entry of this opaque
// type takes up one pointer and needs a prototype before it can be called. The asserts at the end
// pin key positions, so an entry added or dropped ahead of one of them stops the build.
typedef VOID *EFI_OPAQUE_SERVICE;

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
// Every service offset below is counted from the end of this header, so its size must be the same
// on 32-bit and 64-bit builds.
static_assert (sizeof (EFI_TABLE_HEADER) == 24, "table header is 24 bytes");

// The firmware sees only the number, which follows from the position: EfiLoaderData is 2 and
// EfiBootServicesData is 4. The fixed UINT32 base keeps the argument four bytes wide whatever the
// compiler would choose.
enum EFI_MEMORY_TYPE : UINT32 {
  EfiReservedMemoryType,
  EfiLoaderCode,
  EfiLoaderData,
  EfiBootServicesCode,
  EfiBootServicesData,
  EfiRuntimeServicesCode,
  EfiRuntimeServicesData,
};

// Numbered from zero like the memory types, so ByProtocol reaches the firmware as 2.
enum EFI_LOCATE_SEARCH_TYPE : UINT32 { AllHandles, ByRegisterNotify, ByProtocol };

enum EFI_RESET_TYPE : UINT32 { EfiResetCold, EfiResetWarm, EfiResetShutdown };

struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  // The length of the whole node, header included, low byte first: a 20-byte node holds 0x14,
  // 0x00. Two bytes instead of a UINT16 leave the struct without an alignment need, as nodes are
  // packed one after another and may start at an odd address.
  UINT8 Length[2];
};

struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL;
// String has to end with a zero CHAR16, since no length is passed.
typedef EFI_STATUS (EFIAPI *EFI_TEXT_STRING) (EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This,
                                              const CHAR16 *String);
struct EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL {
  EFI_OPAQUE_SERVICE Reset;
  EFI_TEXT_STRING OutputString;
  EFI_OPAQUE_SERVICE TestString;
  EFI_OPAQUE_SERVICE QueryMode;
  EFI_OPAQUE_SERVICE SetMode;
  EFI_OPAQUE_SERVICE SetAttribute;
  EFI_OPAQUE_SERVICE ClearScreen;
  EFI_OPAQUE_SERVICE SetCursorPosition;
  EFI_OPAQUE_SERVICE EnableCursor;
  VOID *Mode;
};

// Returns the level that was in force before; that value is what RestoreTPL must be given, so
// raise and restore calls nest in pairs.
typedef EFI_TPL (EFIAPI *EFI_RAISE_TPL) (EFI_TPL NewTpl);
typedef VOID (EFIAPI *EFI_RESTORE_TPL) (EFI_TPL OldTpl);
typedef EFI_STATUS (EFIAPI *EFI_ALLOCATE_POOL) (EFI_MEMORY_TYPE PoolType, UINTN Size,
                                                VOID **Buffer);
typedef EFI_STATUS (EFIAPI *EFI_FREE_POOL) (VOID *Buffer);
// Interface receives a pointer to the protocol as installed on the handle. It still belongs to
// whoever installed it and is not for the caller to free.
typedef EFI_STATUS (EFIAPI *EFI_HANDLE_PROTOCOL) (EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                  VOID **Interface);
// The firmware records the Table pointer without copying what it points to, so that memory has to
// outlive the call. An entry with the same Guid is replaced, and a null Table removes it.
typedef EFI_STATUS (EFIAPI *EFI_INSTALL_CONFIGURATION_TABLE) (const EFI_GUID *Guid, VOID *Table);
// With a SourceBuffer the image is taken from memory; with a null one it is looked up through
// DevicePath. Loading does not run the image: the handle returned goes on to StartImage, or to
// UnloadImage if it is not to be started.
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_LOAD) (BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                             EFI_DEVICE_PATH_PROTOCOL *DevicePath,
                                             VOID *SourceBuffer, UINTN SourceSize,
                                             EFI_HANDLE *ImageHandle);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_START) (EFI_HANDLE ImageHandle, UINTN *ExitDataSize,
                                              CHAR16 **ExitData);
typedef EFI_STATUS (EFIAPI *EFI_IMAGE_UNLOAD) (EFI_HANDLE ImageHandle);
typedef EFI_STATUS (EFIAPI *EFI_STALL) (UINTN Microseconds);
// On success Buffer is a pool array of NoHandles entries that the caller releases with FreePool.
// SearchKey matters only for ByRegisterNotify, and Protocol only for ByProtocol.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_HANDLE_BUFFER) (EFI_LOCATE_SEARCH_TYPE SearchType,
                                                       const EFI_GUID *Protocol, VOID *SearchKey,
                                                       UINTN *NoHandles, EFI_HANDLE **Buffer);
// Gives the first instance found, without saying which handle holds it; where several may exist,
// LocateHandleBuffer followed by HandleProtocol visits them all.
typedef EFI_STATUS (EFIAPI *EFI_LOCATE_PROTOCOL) (const EFI_GUID *Protocol, VOID *Registration,
                                                  VOID **Interface);

// Usable only until ExitBootServices succeeds. The order of the entries is the interface itself,
// so they cannot be regrouped or removed, even those nothing calls.
struct EFI_BOOT_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_RAISE_TPL RaiseTPL;
  EFI_RESTORE_TPL RestoreTPL;
  EFI_OPAQUE_SERVICE AllocatePages;
  EFI_OPAQUE_SERVICE FreePages;
  EFI_OPAQUE_SERVICE GetMemoryMap;
  EFI_ALLOCATE_POOL AllocatePool;
  EFI_FREE_POOL FreePool;
  EFI_OPAQUE_SERVICE CreateEvent;
  EFI_OPAQUE_SERVICE SetTimer;
  EFI_OPAQUE_SERVICE WaitForEvent;
  EFI_OPAQUE_SERVICE SignalEvent;
  EFI_OPAQUE_SERVICE CloseEvent;
  EFI_OPAQUE_SERVICE CheckEvent;
  EFI_OPAQUE_SERVICE InstallProtocolInterface;
  EFI_OPAQUE_SERVICE ReinstallProtocolInterface;
  EFI_OPAQUE_SERVICE UninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL HandleProtocol;
  // A slot with no service behind it; without it every later entry, LoadImage included, would move
  // up by one pointer.
  VOID *Reserved;
  EFI_OPAQUE_SERVICE RegisterProtocolNotify;
  EFI_OPAQUE_SERVICE LocateHandle;
  EFI_OPAQUE_SERVICE LocateDevicePath;
  EFI_INSTALL_CONFIGURATION_TABLE InstallConfigurationTable;
  EFI_IMAGE_LOAD LoadImage;
  EFI_IMAGE_START StartImage;
  EFI_OPAQUE_SERVICE Exit;
  EFI_IMAGE_UNLOAD UnloadImage;
  EFI_OPAQUE_SERVICE ExitBootServices;
  EFI_OPAQUE_SERVICE GetNextMonotonicCount;
  EFI_STALL Stall;
  EFI_OPAQUE_SERVICE SetWatchdogTimer;
  EFI_OPAQUE_SERVICE ConnectController;
  EFI_OPAQUE_SERVICE DisconnectController;
  EFI_OPAQUE_SERVICE OpenProtocol;
  EFI_OPAQUE_SERVICE CloseProtocol;
  EFI_OPAQUE_SERVICE OpenProtocolInformation;
  EFI_OPAQUE_SERVICE ProtocolsPerHandle;
  EFI_LOCATE_HANDLE_BUFFER LocateHandleBuffer;
  EFI_LOCATE_PROTOCOL LocateProtocol;
  EFI_OPAQUE_SERVICE InstallMultipleProtocolInterfaces;
  EFI_OPAQUE_SERVICE UninstallMultipleProtocolInterfaces;
  EFI_OPAQUE_SERVICE CalculateCrc32;
  EFI_OPAQUE_SERVICE CopyMem;
  EFI_OPAQUE_SERVICE SetMem;
  EFI_OPAQUE_SERVICE CreateEventEx;
};

#define EFI_VARIABLE_NON_VOLATILE 0x00000001u
#define EFI_VARIABLE_BOOTSERVICE_ACCESS 0x00000002u
// Has to be combined with EFI_VARIABLE_BOOTSERVICE_ACCESS; a variable with runtime access alone is
// refused.
#define EFI_VARIABLE_RUNTIME_ACCESS 0x00000004u

// DataSize is the room in Data on entry and the variable's size on return. When the room is too
// small the call fails but still reports the size needed, so a caller can allocate and ask again.
typedef EFI_STATUS (EFIAPI *EFI_GET_VARIABLE) (const CHAR16 *VariableName,
                                               const EFI_GUID *VendorGuid, UINT32 *Attributes,
                                               UINTN *DataSize, VOID *Data);
// A variable is identified by its name and VendorGuid together. A DataSize of zero deletes it
// instead of storing an empty value.
typedef EFI_STATUS (EFIAPI *EFI_SET_VARIABLE) (const CHAR16 *VariableName,
                                               const EFI_GUID *VendorGuid, UINT32 Attributes,
                                               UINTN DataSize, const VOID *Data);
// Has no status to return, because control does not come back to the caller.
typedef VOID (EFIAPI *EFI_RESET_SYSTEM) (EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
                                         UINTN DataSize, VOID *ResetData);

struct EFI_RUNTIME_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_OPAQUE_SERVICE GetTime;
  EFI_OPAQUE_SERVICE SetTime;
  EFI_OPAQUE_SERVICE GetWakeupTime;
  EFI_OPAQUE_SERVICE SetWakeupTime;
  EFI_OPAQUE_SERVICE SetVirtualAddressMap;
  EFI_OPAQUE_SERVICE ConvertPointer;
  EFI_GET_VARIABLE GetVariable;
  EFI_OPAQUE_SERVICE GetNextVariableName;
  EFI_SET_VARIABLE SetVariable;
  EFI_OPAQUE_SERVICE GetNextHighMonotonicCount;
  EFI_RESET_SYSTEM ResetSystem;
  EFI_OPAQUE_SERVICE UpdateCapsule;
  EFI_OPAQUE_SERVICE QueryCapsuleCapabilities;
  EFI_OPAQUE_SERVICE QueryVariableInfo;
};

// VendorGuid tells what VendorTable points to, so a reader compares GUIDs before using the
// pointer.
struct EFI_CONFIGURATION_TABLE {
  EFI_GUID VendorGuid;
  VOID *VendorTable;
};

struct EFI_SYSTEM_TABLE {
  EFI_TABLE_HEADER Hdr;
  CHAR16 *FirmwareVendor;
  // On a 64-bit build four bytes of padding follow, as the next handle needs 8-byte alignment:
  // this field is at 32 and ConsoleInHandle at 40. A 32-bit build has no gap.
  UINT32 FirmwareRevision;
  EFI_HANDLE ConsoleInHandle;
  VOID *ConIn;
  EFI_HANDLE ConsoleOutHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_HANDLE StandardErrorHandle;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *StdErr;
  EFI_RUNTIME_SERVICES *RuntimeServices;
  EFI_BOOT_SERVICES *BootServices;
  // The count of entries in ConfigurationTable; the array has no end marker, so a walk must stop
  // at this number.
  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE *ConfigurationTable;
};

// The layouts real firmware expects, checked for the word size of the build.
#define EFI_SERVICE_OFFSET(Index) (sizeof (EFI_TABLE_HEADER) + (Index) * sizeof (VOID *))
// The index counts the pointers ahead of an entry. AllocatePool has five before it, which gives 24
// + 5 * 4 = 44 on a 32-bit build and 24 + 5 * 8 = 64 on a 64-bit one.
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, RaiseTPL) == EFI_SERVICE_OFFSET (0), "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == EFI_SERVICE_OFFSET (5), "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == EFI_SERVICE_OFFSET (16),
               "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LoadImage) == EFI_SERVICE_OFFSET (22), "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == EFI_SERVICE_OFFSET (36),
               "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == EFI_SERVICE_OFFSET (37),
               "");
// With 44 entries in all, this also catches one lost or added after LocateProtocol, where no
// offset is checked.
static_assert (sizeof (EFI_BOOT_SERVICES) == EFI_SERVICE_OFFSET (44), "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == EFI_SERVICE_OFFSET (6), "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, SetVariable) == EFI_SERVICE_OFFSET (8), "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, ResetSystem) == EFI_SERVICE_OFFSET (10),
               "");
static_assert (sizeof (EFI_RUNTIME_SERVICES) == EFI_SERVICE_OFFSET (14), "");
// This size is the step from one array entry to the next, so a wrong value would spoil every entry
// after the first.
static_assert (sizeof (EFI_CONFIGURATION_TABLE) == 16 + sizeof (VOID *), "");
// The same in numbers, per architecture, as the firmware of each lays them out.
#if defined(__i386__)
static_assert (sizeof (EFI_CONFIGURATION_TABLE) == 20, "IA32 configuration-table entry");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 56, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 60, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 64, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 68, "");
static_assert (sizeof (EFI_SYSTEM_TABLE) == 72, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 44, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 88, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 168, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 172, "");
static_assert (sizeof (EFI_BOOT_SERVICES) == 200, "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 48, "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 56, "");
#elif defined(__x86_64__)
static_assert (sizeof (EFI_CONFIGURATION_TABLE) == 24, "X64 configuration-table entry");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, FirmwareRevision) == 32, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, ConsoleInHandle) == 40, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, RuntimeServices) == 88, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, BootServices) == 96, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, NumberOfTableEntries) == 104, "");
static_assert (__builtin_offsetof(EFI_SYSTEM_TABLE, ConfigurationTable) == 112, "");
static_assert (sizeof (EFI_SYSTEM_TABLE) == 120, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, AllocatePool) == 64, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, HandleProtocol) == 152, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateHandleBuffer) == 312, "");
static_assert (__builtin_offsetof(EFI_BOOT_SERVICES, LocateProtocol) == 320, "");
static_assert (sizeof (EFI_BOOT_SERVICES) == 376, "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, GetVariable) == 72, "");
static_assert (__builtin_offsetof(EFI_RUNTIME_SERVICES, SetVariable) == 88, "");
#endif
