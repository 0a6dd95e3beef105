// The interface of the PMIC layer: one operations table per PMIC variant, a
// short header and 47 operations in a fixed order. Start-up selects the
// fitted variant's table (Startup.PmicOps); callers use only that table and
// test a slot for NULL before calling it.
#pragma once

#include "../uefi/UefiBase.h"
#include "RegisterList.h"

// The register number is the only argument, so an implementation supplies its own bus and device
// address. No status comes back either: variant 0 gives 0xFF for a failed read, which looks the
// same as a register holding 0xFF.
typedef UINT8 (EFIAPI *PMIC_READ_REGISTER) (UINT8 Register);
typedef EFI_STATUS (EFIAPI *PMIC_WRITE_REGISTER) (UINT8 Register, UINT8 Value);
typedef EFI_STATUS (EFIAPI *PMIC_OPERATION) (VOID);
// Count is a number of 12-byte RegisterListEntry items, not a size in bytes. The packed four-byte
// RegisterListStep cannot be passed here.
typedef EFI_STATUS (EFIAPI *PMIC_APPLY_REGISTER_LIST) (const RegisterListEntry *List, UINT32 Count);
typedef EFI_STATUS (EFIAPI *PMIC_GET_BYTE) (UINT8 *Value);
typedef EFI_STATUS (EFIAPI *PMIC_GET_WORD) (UINT32 *Value);
typedef BOOLEAN (EFIAPI *PMIC_QUERY_BIT) (VOID);
typedef VOID (EFIAPI *PMIC_ACTION) (VOID);
typedef UINT16 (EFIAPI *PMIC_READ_UINT16) (VOID);
typedef EFI_STATUS (EFIAPI *PMIC_SET_BYTE) (UINT8 Value);
typedef UINT8 (EFIAPI *PMIC_READ_UINT8) (VOID);
typedef EFI_STATUS (EFIAPI *PMIC_GET_IDENTITY) (UINT8 *First, UINT8 *Second);
typedef BOOLEAN (EFIAPI *PMIC_GET_MODE_INFO) (UINT8 *Info);
typedef UINT32 (EFIAPI *PMIC_READ_UINT32) (VOID);
typedef EFI_STATUS (EFIAPI *PMIC_APPLY_MODE_SETTING) (UINT32 Mode);

// The position of a slot is part of the interface, since separately built callers reach an
// operation by its offset. Moving, inserting or removing a slot changes what those callers call,
// so the order and the slot types have to stay as they are.
struct PmicOpsTable {
  // Descriptive header: the operations carry their device addresses.
  UINT8 Bus;
  UINT8 AddressA;
  UINT8 AddressB;
  UINT8 Reserved;
  // Four single bytes and this UINT32 fill exactly 8 bytes, so the first pointer follows without
  // padding for 4-byte and 8-byte pointers alike.
  UINT32 Variant;

  PMIC_READ_REGISTER ReadRegister;            // 0
  PMIC_WRITE_REGISTER WriteRegister;          // 1
  PMIC_READ_REGISTER ReadAuxRegister;         // 2
  PMIC_WRITE_REGISTER WriteAuxRegister;       // 3
  PMIC_OPERATION ApplyPresetA;                // 4
  PMIC_OPERATION ApplyPresetB;                // 5
  PMIC_OPERATION ApplyPresetC;                // 6
  PMIC_OPERATION ApplyPresetD;                // 7
  PMIC_OPERATION InitializeDevice;            // 8
  PMIC_APPLY_REGISTER_LIST ApplyRegisterList; // 9
  PMIC_GET_BYTE GetEventFlagsA;               // 10
  PMIC_GET_WORD GetEventFlagsB;               // 11
  PMIC_GET_WORD GetEventFlagsC;               // 12
  PMIC_QUERY_BIT GetStatusBitA;               // 13
  PMIC_QUERY_BIT GetStatusBitB;               // 14
  PMIC_QUERY_BIT GetStatusBitC;               // 15
  PMIC_OPERATION ClearEventFlagsB;            // 16
  PMIC_ACTION ClearEventFlagsA;               // 17
  PMIC_ACTION ClearEventFlagsD;               // 18
  PMIC_READ_UINT16 GetEventFlagsD;            // 19
  PMIC_QUERY_BIT GetStatusBitD;               // 20
  // Works as a pair with slot 22: the caller keeps the byte stored here and hands it back to
  // RestoreControlField. It is more than a read, as variant 0 also clears bits 3:0 of the
  // register: 0xA7 is saved and 0xA0 is written.
  PMIC_GET_BYTE SaveControlField;             // 21
  PMIC_SET_BYTE RestoreControlField;          // 22
  PMIC_QUERY_BIT GetStatusBitE;               // 23
  PMIC_OPERATION ApplyProtectedSettingA;      // 24
  PMIC_ACTION ApplyProtectedSettingB;         // 25
  // Holds its place even though it names no operation. Without it SetSwitchA would move on X64
  // from 8 + 27 * 8 = 224 to 216, and the slots after it would shift as well.
  PMIC_OPERATION ReservedSlot26;              // 26
  // Variant 0 takes only the value 1 as on; 0, 2 or 0xFF all switch off.
  PMIC_SET_BYTE SetSwitchA;                   // 27
  PMIC_READ_UINT16 ReadMeasurementA;          // 28
  PMIC_READ_UINT16 ReadMeasurementB;          // 29
  PMIC_READ_UINT8 GetStatusFieldA;            // 30
  PMIC_READ_UINT8 GetStatusFieldB;            // 31
  PMIC_GET_IDENTITY GetDeviceIdentity;        // 32
  PMIC_OPERATION ReservedSlot33;              // 33
  PMIC_READ_UINT8 ReadLevelA;                 // 34
  PMIC_QUERY_BIT CheckLimitA;                 // 35
  PMIC_OPERATION WriteVerifiedSetting;        // 36
  PMIC_READ_UINT8 ReadLevelB;                 // 37
  PMIC_OPERATION ApplyPresetE;                // 38
  PMIC_GET_MODE_INFO GetModeInfo;             // 39
  PMIC_GET_WORD GetEventFlagsE;               // 40
  PMIC_READ_UINT16 ReadMeasurementC;          // 41
  PMIC_READ_UINT32 ReadCounterA;              // 42
  PMIC_READ_UINT32 ReadCounterB;              // 43
  PMIC_APPLY_MODE_SETTING ApplyModeSetting;   // 44
  PMIC_READ_UINT8 RewriteEventRegister;       // 45
  PMIC_QUERY_BIT GetStatusBitF;               // 46
};

#define PMIC_OPS_SLOT_COUNT 47
// An 8-byte header plus one pointer per preceding slot: slot 35 lies at 8 + 35 * 4 = 148 with
// 4-byte pointers and at 8 + 35 * 8 = 288 with 8-byte ones.
#define PMIC_OPS_SLOT_OFFSET(Slot) (8 + (Slot) * sizeof (VOID *))
// Checks at both ends and at points between, so the first one to fail narrows down where a slot
// was added or dropped. Two slots swapped between the checked ones keep all the offsets and pass,
// so the order itself needs care by hand.
static_assert (__builtin_offsetof(PmicOpsTable, ReadRegister) == PMIC_OPS_SLOT_OFFSET (0), "");
static_assert (__builtin_offsetof(PmicOpsTable, InitializeDevice) == PMIC_OPS_SLOT_OFFSET (8), "");
static_assert (__builtin_offsetof(PmicOpsTable, GetEventFlagsD) == PMIC_OPS_SLOT_OFFSET (19), "");
static_assert (__builtin_offsetof(PmicOpsTable, CheckLimitA) == PMIC_OPS_SLOT_OFFSET (35), "");
static_assert (__builtin_offsetof(PmicOpsTable, GetStatusBitF) == PMIC_OPS_SLOT_OFFSET (46), "");
// Catches a slot appended after GetStatusBitF, which moves none of the offsets checked above.
static_assert (sizeof (PmicOpsTable) == PMIC_OPS_SLOT_OFFSET (PMIC_OPS_SLOT_COUNT),
               "an 8-byte header and 47 slots");
// C callers of other builds see the table as the firmware's word size lays it out.
#if defined(__i386__)
static_assert (__builtin_offsetof(PmicOpsTable, ReadRegister) == 8, "");
// Literal numbers, independent of the macro above: 8 + 46 * 4 = 192.
static_assert (__builtin_offsetof(PmicOpsTable, GetStatusBitF) == 192, "");
static_assert (sizeof (PmicOpsTable) == 196, "IA32: an 8-byte header and 47 4-byte slots");
#elif defined(__x86_64__)
static_assert (__builtin_offsetof(PmicOpsTable, ReadRegister) == 8, "");
static_assert (__builtin_offsetof(PmicOpsTable, GetStatusBitF) == 376, "");
static_assert (sizeof (PmicOpsTable) == 384, "X64: an 8-byte header and 47 8-byte slots");
#endif
