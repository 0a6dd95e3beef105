#include "Variant3Tables.h"

constinit const Variant3SetupPair Variant3SetupPairs[VARIANT3_SETUP_PAIR_COUNT] = {
    {0x0D, 0x80}, {0x12, 0xB0}, {0x13, 0x00}, {0x14, 0x1A}, {0x19, 0x60},
    {0x25, 0x13}, {0x57, 0x01}, {0x59, 0x01}, {0x5A, 0x01}, {0x5D, 0x01},
    {0xC6, 0x3D}, {0x67, 0x01}, {0x3B, 0x38}, {0x3C, 0x38}, {0x5F, 0x01},
    {0x30, 0x4A}, {0x31, 0x4A}, {0x2C, 0x2B}, {0x2A, 0x1F},
};

// The device's own factors, which are not an exact halving series (65100,
// 16280 and 2030 where halving gives 65105, 16275 and 2035). Codes 0 and 9
// to 15 name no range: their readings are 0.
constinit const UINT32 Variant3::MeasurementScaleTable[VARIANT3_SCALE_COUNT] = {
    0, 260420, 130210, 65100, 32550, 16280, 8140, 4070, 2030, 0, 0, 0, 0, 0, 0, 0,
};
