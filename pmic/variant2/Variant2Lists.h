// Variant 2's constant register lists and its two level profiles.
#pragma once

#include "../RegisterList.h"

#define VARIANT2_PRESET_COUNT 1
#define VARIANT2_INIT_COUNT 36
#define VARIANT2_PROFILE_LIST_COUNT 32
#define VARIANT2_PROFILE_VALUE_COUNT 4

// A level profile: its values for Variant2ProfileRegisters and its list.
struct LevelProfile {
  UINT8 Values[VARIANT2_PROFILE_VALUE_COUNT];
  const RegisterListStep *List; // VARIANT2_PROFILE_LIST_COUNT entries
};

extern const RegisterListStep Variant2PresetAList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2PresetBList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2PresetCList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2InitList[VARIANT2_INIT_COUNT];
extern const RegisterListStep Variant2ProfileListA[VARIANT2_PROFILE_LIST_COUNT];
extern const RegisterListStep Variant2ProfileListB[VARIANT2_PROFILE_LIST_COUNT];
extern const UINT8 Variant2ProfileRegisters[VARIANT2_PROFILE_VALUE_COUNT];
extern const LevelProfile Variant2ProfileA;
extern const LevelProfile Variant2ProfileB;
