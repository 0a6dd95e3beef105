/*
 * Two GUIDs are equal when all sixteen bytes match; both pointers must be non-null.
 */
#include "UefiBase.h"

BOOLEAN CompareGuid (const EFI_GUID *A, const EFI_GUID *B) {
  const UINT32 *Left = reinterpret_cast<const UINT32 *> (A);
  const UINT32 *Right = reinterpret_cast<const UINT32 *> (B);
  return Left[0] == Right[0] && Left[1] == Right[1] && Left[2] == Right[2] && Left[3] == Right[3];
}
