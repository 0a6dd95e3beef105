// Variant 0's constant register lists (all for the main device) and its GPIO
// pin table.
#pragma once

#include "../RegisterList.h"

// One GPIO pin of the main device: two control registers and the values for
// their low bits. ExtraWord and ExtraByte are carried data, read by nothing.
struct GpioConfigEntry {
  const CHAR8 *Name;
  UINT8 RegisterA;
  UINT8 RegisterB;
  UINT32 ExtraWord;
  UINT8 ExtraByte;
  UINT8 ValueA; // low seven bits of RegisterA
  UINT8 ValueB; // low five bits of RegisterB
};

#define VARIANT0_PRESET_A_COUNT 13
#define VARIANT0_PRESET_A_EXTENDED_COUNT 31
#define VARIANT0_PRESET_C_COUNT 16
#define VARIANT0_PRESET_D_COUNT 8
#define VARIANT0_INIT_COUNT 4
#define VARIANT0_GPIO_COUNT 4
// ApplyPresetB configures the first three pins; the fourth row is data only.
#define VARIANT0_GPIO_CONFIGURED 3

extern const RegisterListStep Variant0PresetAList[VARIANT0_PRESET_A_COUNT];
extern const RegisterListStep Variant0PresetAExtendedList[VARIANT0_PRESET_A_EXTENDED_COUNT];
extern const RegisterListStep Variant0PresetCList[VARIANT0_PRESET_C_COUNT];
extern const RegisterListStep Variant0PresetDList[VARIANT0_PRESET_D_COUNT];
extern const RegisterListStep Variant0InitList[VARIANT0_INIT_COUNT];
extern const GpioConfigEntry Variant0GpioTable[VARIANT0_GPIO_COUNT];
