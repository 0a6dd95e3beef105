#include "pmic/PmicLayer.h"

namespace {
// Bits 1:0 of register 0x61 set, the rest kept: one masked update.
constexpr RegisterListEntry OutputsOn[] = {{0x61, {}, MaskedOr, 0x03, 0x03, {}}};
} // namespace

EFI_STATUS TurnOutputsOn (VOID) {
  const PmicOpsTable *Ops = PmicSelectedOps ();
  if (Ops == NULL || Ops->ApplyRegisterList == NULL) {
    return EFI_UNSUPPORTED;
  }
  return Ops->ApplyRegisterList (OutputsOn, sizeof (OutputsOn) / sizeof (OutputsOn[0]));
}
