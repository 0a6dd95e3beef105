#include "PmicVariantSelect.h"

#include "../driver/StartupContext.h"

// The variants' tables are not in the image yet: no variant has a table.
VOID SelectPmicVariant (UINT8 Variant) {
  (void)Variant;
}
