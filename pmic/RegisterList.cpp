#include "RegisterList.h"

#include "MaskedField.h"

namespace {
// One entry: read the register, then write the new value unless the mask
// is 0 or the op writes nothing.
VOID ApplyEntry (const RegisterListBinding &Binding, UINT8 Register, UINT32 Op, UINT8 Mask,
                 UINT8 Wanted) {
  UINT8 Current = Binding.Read (Register);
  UINT8 Value;
  switch (Op) {
  case MaskedReplace:
    Value = MaskedField (Current, static_cast<UINT8> (~Mask), Wanted & Mask);
    break;
  case MaskedAnd:
    Value = static_cast<UINT8> (Wanted & Mask & Current);
    break;
  case MaskedOr:
    Value = MaskedField (Current, 0xFF, Wanted & Mask);
    break;
  case ClearMask:
    Value = MaskedField (Current, static_cast<UINT8> (~Mask), 0);
    break;
  default:
    return;
  }
  if (Mask != 0) {
    Binding.Write (Register, Value);
  }
}

// Count entries under the guard, entry after entry: Apply (Index) applies
// one. An empty list still takes and gives back the guard.
template <class EntryApplier>
EFI_STATUS ApplyUnderGuard (const RegisterListBinding &Binding, UINT32 Count, EntryApplier Apply) {
  if (Binding.Begin != NULL) {
    Binding.Begin ();
  }
  for (UINT32 Index = 0; Index < Count; ++Index) {
    Apply (Index);
  }
  if (Binding.End != NULL) {
    Binding.End ();
  }
  return EFI_SUCCESS;
}

// The list in either form. A missing list is refused before anything, the
// guard included, is touched.
template <class Item>
EFI_STATUS ApplyList (const RegisterListBinding &Binding, const Item *List, UINT32 Count) {
  if (List == NULL && Count != 0) {
    return EFI_INVALID_PARAMETER;
  }
  return ApplyUnderGuard (Binding, Count, [&] (UINT32 Index) {
    ApplyEntry (Binding, List[Index].Register, List[Index].Op, List[Index].Mask, List[Index].Value);
  });
}
} // namespace

EFI_STATUS ApplyRegisterListWith (const RegisterListBinding &Binding, const RegisterListEntry *List,
                                  UINT32 Count) {
  return ApplyList (Binding, List, Count);
}

EFI_STATUS ApplyRegisterListWith (const RegisterListBinding &Binding, const RegisterListStep *List,
                                  UINT32 Count) {
  return ApplyList (Binding, List, Count);
}

EFI_STATUS ApplyRegisterRunWith (const RegisterListBinding &Binding, UINT8 First,
                                 const UINT8 *Values, UINT32 Count) {
  return ApplyUnderGuard (Binding, Count, [&] (UINT32 Index) {
    ApplyEntry (Binding, static_cast<UINT8> (First + Index), MaskedReplace, 0xFF, Values[Index]);
  });
}
