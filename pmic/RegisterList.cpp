#include "RegisterList.h"

namespace {
// The new register value, or FALSE for an op that writes nothing.
BOOLEAN NewRegisterValue (const RegisterListEntry &Entry, UINT8 Current, UINT8 *Value) {
  switch (Entry.Op) {
  case MaskedReplace:
    *Value = static_cast<UINT8> ((Current & ~Entry.Mask) | (Entry.Value & Entry.Mask));
    return TRUE;
  case MaskedAnd:
    *Value = static_cast<UINT8> (Entry.Value & Entry.Mask & Current);
    return TRUE;
  case MaskedOr:
    *Value = static_cast<UINT8> (Current | (Entry.Value & Entry.Mask));
    return TRUE;
  case ClearMask:
    *Value = static_cast<UINT8> (Current & ~Entry.Mask);
    return TRUE;
  default:
    return FALSE;
  }
}
} // namespace

EFI_STATUS ApplyRegisterListWith (const RegisterListBinding &Binding, const RegisterListEntry *List,
                                  UINT32 Count) {
  // A missing list is refused before anything, the guard included, is
  // touched. An empty list still takes and gives back the guard.
  if (List == NULL && Count != 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (Binding.Begin != NULL) {
    Binding.Begin ();
  }
  for (UINT32 Index = 0; Index < Count; ++Index) {
    const RegisterListEntry &Entry = List[Index];
    UINT8 Current = Binding.Read (Entry.Register);
    UINT8 Value = 0;
    if (Entry.Mask != 0 && NewRegisterValue (Entry, Current, &Value)) {
      Binding.Write (Entry.Register, Value);
    }
  }
  if (Binding.End != NULL) {
    Binding.End ();
  }
  return EFI_SUCCESS;
}
