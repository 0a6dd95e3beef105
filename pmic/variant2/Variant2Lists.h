// Variant 2's constant register lists and its two level profiles.
#pragma once

#include "../RegisterList.h"

#define VARIANT2_PRESET_COUNT 1
#define VARIANT2_INIT_COUNT 36
#define VARIANT2_PROFILE_LEVEL_COUNT 32
#define VARIANT2_PROFILE_VALUE_COUNT 4

// The levels of a profile go to the registers from this one up, each
// replaced whole, as a list applies them.
inline constexpr UINT8 Variant2ProfileFirstLevelRegister = 0xC0;

// A level profile: its values for Variant2ProfileRegisters and its levels.
struct LevelProfile {
  UINT8 Values[VARIANT2_PROFILE_VALUE_COUNT];
  const UINT8 *Levels; // VARIANT2_PROFILE_LEVEL_COUNT of them
};

extern const RegisterListStep Variant2PresetAList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2PresetBList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2PresetCList[VARIANT2_PRESET_COUNT];
extern const RegisterListStep Variant2InitList[VARIANT2_INIT_COUNT];
extern const UINT8 Variant2ProfileLevelsA[VARIANT2_PROFILE_LEVEL_COUNT];
extern const UINT8 Variant2ProfileLevelsB[VARIANT2_PROFILE_LEVEL_COUNT];
extern const UINT8 Variant2ProfileRegisters[VARIANT2_PROFILE_VALUE_COUNT];
extern const LevelProfile Variant2ProfileA;
extern const LevelProfile Variant2ProfileB;
