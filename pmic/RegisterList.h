// Register lists: constant data describing masked updates of one device's
// registers, applied by one algorithm bound to a variant's access paths.
#pragma once

#include "../uefi/UefiBase.h"

enum RegisterListOp : UINT32 {
  MaskedReplace = 0, // (cur & ~mask) | (value & mask)
  MaskedAnd = 1,     // value & mask & cur
  MaskedOr = 2,      // cur | (value & mask)
  ClearMask = 3,     // cur & ~mask
};

struct RegisterListEntry {
  UINT8 Register;
  UINT8 Reserved0[3];
  UINT32 Op;
  UINT8 Mask; // 0 disables the entry: the register is read, not written
  UINT8 Value;
  UINT8 Reserved1[2];
};
static_assert (sizeof (RegisterListEntry) == 12, "RegisterListEntry is 12 bytes");
static_assert (__builtin_offsetof(RegisterListEntry, Op) == 4, "");
static_assert (__builtin_offsetof(RegisterListEntry, Mask) == 8, "");
static_assert (__builtin_offsetof(RegisterListEntry, Value) == 9, "");

// The form the driver's own constant lists are held in: the same four
// fields in four bytes instead of twelve. It converts to the callers' entry.
struct RegisterListStep {
  UINT8 Register;
  UINT8 Op; // a RegisterListOp; any other value writes nothing
  UINT8 Mask;
  UINT8 Value;

  constexpr operator RegisterListEntry () const {
    return RegisterListEntry{Register, {0, 0, 0}, Op, Mask, Value, {0, 0}};
  }
};
static_assert (sizeof (RegisterListStep) == 4, "RegisterListStep is 4 bytes");

// One entry as the tables write it: { register, op, mask, value }.
constexpr RegisterListStep RegisterListItem (UINT8 Register, RegisterListOp Op, UINT8 Mask,
                                             UINT8 Value) {
  return RegisterListStep{Register, static_cast<UINT8> (Op), Mask, Value};
}

// How a variant reaches the device a list applies to: its read path (a
// failed read gives 0xFF), its write path, and an optional guard taken once
// around the whole list.
struct RegisterListBinding {
  UINT8 (*Read) (UINT8 Register);
  EFI_STATUS (*Write) (UINT8 Register, UINT8 Value);
  VOID (*Begin) ();
  VOID (*End) ();
};

// Applies Count entries in order: read, then (mask not 0, op 0 to 3) write
// the new value. Write statuses are not examined. The guard, when bound, is
// taken before the first entry and given back after the last, also for an
// empty list. A NULL list with entries is refused with EFI_INVALID_PARAMETER
// and touches nothing. A caller's list and a constant one go through the
// same steps.
EFI_STATUS ApplyRegisterListWith (const RegisterListBinding &Binding, const RegisterListEntry *List,
                                  UINT32 Count);
EFI_STATUS ApplyRegisterListWith (const RegisterListBinding &Binding, const RegisterListStep *List,
                                  UINT32 Count);

// A run of Count registers from First up, each replaced whole by its value:
// the list of entries { First + n, MaskedReplace, 0xFF, Values[n] }, applied
// as such, held as its values alone.
EFI_STATUS ApplyRegisterRunWith (const RegisterListBinding &Binding, UINT8 First,
                                 const UINT8 *Values, UINT32 Count);
