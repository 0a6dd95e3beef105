// Variant 3's constant data: the setup pairs of the device at 0x6E and the
// scale factors of its conversion.
#pragma once

#include "../../uefi/UefiBase.h"

// One register and the value written to it.
struct Variant3SetupPair {
  UINT8 Register;
  UINT8 Value;
};
static_assert (sizeof (Variant3SetupPair) == 2, "pairs are stored back to back");

#define VARIANT3_SETUP_PAIR_COUNT 19
#define VARIANT3_SCALE_COUNT 9

// Written to the device at 0x6E in this order, each read back.
extern const Variant3SetupPair Variant3SetupPairs[VARIANT3_SETUP_PAIR_COUNT];
static_assert (sizeof (Variant3SetupPair[VARIANT3_SETUP_PAIR_COUNT]) == 38, "");

namespace Variant3 {
// The scale of a conversion result by its range code (the high nibble of the
// result's high byte), in millionths of a unit per count. Codes 0 and 9 to 15
// name no range: their readings are 0.
extern const UINT32 MeasurementScaleTable[VARIANT3_SCALE_COUNT];
} // namespace Variant3
