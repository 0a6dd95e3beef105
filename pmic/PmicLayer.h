// What a caller of the PMIC layer includes: the operations table layout and
// the table start-up selected for the fitted PMIC. A slot may be NULL; test
// it before calling.
#pragma once

#include "PmicOpsTable.h"

// The selected table, or NULL when the board reported no known variant.
const PmicOpsTable *PmicSelectedOps ();
