// Variant 1's constant register lists, both for the PMIC.
#pragma once

#include "../RegisterList.h"

#define VARIANT1_PRESET_C_COUNT 1
#define VARIANT1_INIT_COUNT 10

extern const RegisterListStep Variant1PresetCList[VARIANT1_PRESET_C_COUNT];
extern const RegisterListStep Variant1InitList[VARIANT1_INIT_COUNT];
