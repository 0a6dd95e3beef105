// The slots of the operations table by name, and how to call each with
// arguments given as numbers. The slot names and types are those of every
// variant's table, so a variant's operations are callable as soon as its
// table holds them.
#pragma once

#include "pmic/PmicOpsTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class SlotKind {
  ReadRegister,      // UINT8 (UINT8 Register)
  WriteRegister,     // EFI_STATUS (UINT8 Register, UINT8 Value)
  Operation,         // EFI_STATUS (VOID)
  ApplyRegisterList, // EFI_STATUS (const RegisterListEntry *List, UINT32 Count)
  GetByte,           // EFI_STATUS (UINT8 *Value)
  GetWord,           // EFI_STATUS (UINT32 *Value)
  QueryBit,          // BOOLEAN (VOID)
  Action,            // VOID (VOID)
  ReadUint16,        // UINT16 (VOID)
  SetByte,           // EFI_STATUS (UINT8 Value)
  ReadUint8,         // UINT8 (VOID)
  GetIdentity,       // EFI_STATUS (UINT8 *First, UINT8 *Second)
  GetModeInfo,       // BOOLEAN (UINT8 *Info)
  ReadUint32,        // UINT32 (VOID)
  ApplyModeSetting,  // EFI_STATUS (UINT32 Mode)
};

struct SlotInfo {
  const char *Name;
  unsigned Index;
  SlotKind Kind;
  // Names of the arguments the caller passes (inputs only).
  std::vector<const char *> Inputs;
  // Names of the values handed back through pointers.
  std::vector<const char *> Outputs;
};

const SlotInfo *FindSlot (const std::string &Name);
// Every slot's name, in table order, separated by ", ".
std::string SlotNames ();
// Every slot, in table order.
const std::vector<SlotInfo> &AllSlots ();
// The width in hex digits of the slot's input arguments and of the values
// it hands back through pointers: 2 for a byte, 8 for a 32-bit value.
unsigned InputDigits (const SlotInfo &Slot);
unsigned OutputDigits (const SlotInfo &Slot);

// The slot's function pointer in a table, or NULL.
const void *SlotPointer (const PmicOpsTable &Table, const SlotInfo &Slot);

struct SlotResult {
  enum class Type { Status, Value, Boolean, None } ResultType = Type::None;
  EFI_STATUS Status = EFI_SUCCESS;
  uint64_t Value = 0;
  unsigned ValueDigits = 0; // width of the value in hex digits
  // Output arguments, in the order of SlotInfo::Outputs; empty for one
  // passed as NULL.
  std::vector<std::optional<uint64_t>> Outputs;
};

// Calls a non-NULL slot. Inputs has one number per SlotInfo::Inputs entry;
// OutputPresets the values the output bytes hold before the call (an
// operation that does not write them leaves them so). List is used for
// ApplyRegisterList. An output marked in NullOutputs is passed as NULL.
SlotResult CallSlot (const PmicOpsTable &Table, const SlotInfo &Slot,
                     const std::vector<uint64_t> &Inputs,
                     const std::vector<uint64_t> &OutputPresets,
                     const std::vector<bool> &NullOutputs,
                     const std::vector<RegisterListEntry> &List);
