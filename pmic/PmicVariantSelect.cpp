/*
 * Maps a variant number to its operations table and keeps the choice in Startup.PmicOps, which
 * PmicSelectedOps hands out, so the selection has to run before callers ask for it.
 */
#include "PmicVariantSelect.h"

#include "../soc/StartupContext.h"
#include "PmicLayer.h"
#include "PmicTables.h"

namespace {
// Indexed by the variant number the platform-information record carries.
constinit const PmicOpsTable *const VariantTables[] = {
    &Variant0OpsTable, &Variant1OpsTable, &Variant2OpsTable, &Variant3OpsTable, &Variant4OpsTable,
};
} // namespace

VOID SelectPmicVariant (UINT8 Variant) {
  if (Variant < sizeof (VariantTables) / sizeof (VariantTables[0])) {
    Startup.PmicOps = VariantTables[Variant];
  }
}

const PmicOpsTable *PmicSelectedOps () {
  return Startup.PmicOps;
}
