// The operations tables of the five PMIC variants. Only the variant
// selection and the tests name them; callers use the selected table.
#pragma once

#include "PmicOpsTable.h"

extern constinit const PmicOpsTable Variant0OpsTable;
extern constinit const PmicOpsTable Variant1OpsTable;
extern constinit const PmicOpsTable Variant2OpsTable;
extern constinit const PmicOpsTable Variant3OpsTable;
extern constinit const PmicOpsTable Variant4OpsTable;
