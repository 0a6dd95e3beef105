/*
 * Constant data for variant 0: register lists applied strictly in entry order, and a table of GPIO
 * settings. InitializeDevice applies Variant0InitList once the power unit block is set. The
 * applier reads each register before it decides on a write, so even an entry with mask 0xFF costs
 * a read and a write. Array sizes come from count macros, so a count raised without a new entry
 * still compiles: the list gets a zero entry, which reads register 0x00 and, its mask being 0,
 * writes nothing.
 */
#include "Variant0Lists.h"

// Entries read RegisterListItem (register, op, mask, value).

constinit const RegisterListStep Variant0PresetAList[VARIANT0_PRESET_A_COUNT] = {
    RegisterListItem (0x94, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x95, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x96, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x97, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x99, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x9A, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x9B, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x9C, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x9E, MaskedReplace, 0xFF, 0xCD),
    RegisterListItem (0x9F, MaskedReplace, 0xFF, 0x08),
    RegisterListItem (0xA0, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0xA1, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x90, MaskedReplace, 0xFF, 0x3F),
};

// Each entry replaces its whole register, so the earlier contents do not affect the result and
// applying the list again writes the same bytes. Registers 0x96, 0x97, 0x9B, 0x9C, 0xA0, 0xA1 and
// 0x90 also stand in Variant0PresetAList with the same values; a change to one of them here leaves
// the two presets different unless it is made there too. In both lists 0x90 follows the settings
// at higher addresses, and here 0x8E comes last.
constinit const RegisterListStep Variant0PresetAExtendedList[VARIANT0_PRESET_A_EXTENDED_COUNT] = {
    RegisterListItem (0xC3, MaskedReplace, 0xFF, 0xCD),
    RegisterListItem (0xC4, MaskedReplace, 0xFF, 0x08),
    RegisterListItem (0x96, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x97, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC7, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0xC8, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x9B, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0x9C, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xCB, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0xCC, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xA0, MaskedReplace, 0xFF, 0x4C),
    RegisterListItem (0xA1, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xCF, MaskedReplace, 0xFF, 0x3D),
    RegisterListItem (0xD0, MaskedReplace, 0xFF, 0x97),
    RegisterListItem (0xA5, MaskedReplace, 0xFF, 0x3D),
    RegisterListItem (0xA6, MaskedReplace, 0xFF, 0xCA),
    RegisterListItem (0xA7, MaskedReplace, 0xFF, 0x6A),
    RegisterListItem (0xA8, MaskedReplace, 0xFF, 0xF0),
    RegisterListItem (0xD3, MaskedReplace, 0xFF, 0x3D),
    RegisterListItem (0xD4, MaskedReplace, 0xFF, 0x97),
    RegisterListItem (0xAB, MaskedReplace, 0xFF, 0x3D),
    RegisterListItem (0xAC, MaskedReplace, 0xFF, 0xCA),
    RegisterListItem (0xAD, MaskedReplace, 0xFF, 0x6A),
    RegisterListItem (0xAE, MaskedReplace, 0xFF, 0xF0),
    RegisterListItem (0xD7, MaskedReplace, 0xFF, 0xFE),
    RegisterListItem (0xD8, MaskedReplace, 0xFF, 0x17),
    RegisterListItem (0xB1, MaskedReplace, 0xFF, 0x7E),
    RegisterListItem (0xB2, MaskedReplace, 0xFF, 0x2A),
    RegisterListItem (0xB3, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x90, MaskedReplace, 0xFF, 0x3F),
    RegisterListItem (0x8E, MaskedReplace, 0xFF, 0x0B),
};

// ClearMask entries carry the mask bits in their value field; the op does
// not use it.
constinit const RegisterListStep Variant0PresetCList[VARIANT0_PRESET_C_COUNT] = {
    RegisterListItem (0x19, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x1A, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x1B, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x1C, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x15, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x16, MaskedReplace, 0x1F, 0x1F),
    RegisterListItem (0x17, ClearMask, 0x01, 0x01),
    RegisterListItem (0x18, ClearMask, 0x01, 0x01),
    RegisterListItem (0x0F, ClearMask, 0x07, 0x07),
    RegisterListItem (0x10, ClearMask, 0x07, 0x07),
    RegisterListItem (0x0E, MaskedReplace, 0x7F, 0x39),
    RegisterListItem (0x11, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x12, MaskedReplace, 0x0F, 0x0F),
    RegisterListItem (0x13, MaskedReplace, 0x3F, 0x3F),
    RegisterListItem (0x0B, MaskedReplace, 0xFF, 0xFF),
    RegisterListItem (0x0C, MaskedReplace, 0xFF, 0xFF),
};

// Entries 4 to 7 have mask 0: registers 0xB7 to 0xBA are read, never written.
constinit const RegisterListStep Variant0PresetDList[VARIANT0_PRESET_D_COUNT] = {
    RegisterListItem (0xB4, ClearMask, 0x08, 0x08),
    RegisterListItem (0xB5, ClearMask, 0x08, 0x08),
    RegisterListItem (0xB6, ClearMask, 0x08, 0x08),
    RegisterListItem (0xB7, MaskedReplace, 0x00, 0x00),
    RegisterListItem (0xB8, MaskedReplace, 0x00, 0x00),
    RegisterListItem (0xB9, MaskedReplace, 0x00, 0x00),
    RegisterListItem (0xBA, MaskedReplace, 0x00, 0x00),
    RegisterListItem (0x14, MaskedReplace, 0x07, 0x07),
};

// Apart from 0x2E, which is replaced whole, these entries keep the bits outside their masks. In
// 0x61 and 0x62 only bits 1:0 are set, so 0xA4 becomes 0xA7. Mask 0xE5 on 0x5F covers bits 7, 6,
// 5, 2 and 0: value 0x65 clears bit 7 and sets the other four, while bits 4, 3 and 1 stay, so 0x92
// becomes 0x12 | 0x65 = 0x77.
constinit const RegisterListStep Variant0InitList[VARIANT0_INIT_COUNT] = {
    RegisterListItem (0x61, MaskedReplace, 0x03, 0x03),
    RegisterListItem (0x62, MaskedReplace, 0x03, 0x03),
    RegisterListItem (0x2E, MaskedReplace, 0xFF, 0x21),
    RegisterListItem (0x5F, MaskedReplace, 0xE5, 0x65),
};

// The initialisers are positional, so their order has to follow the members of GpioConfigEntry. In
// each row RegisterB is RegisterA plus 8, as in 0x2B and 0x33, which helps to check a new row.
// GPIO1P1 differs from the other three in having ExtraWord 1 and ExtraByte 0, so it is no pattern
// to copy for them.
constinit const GpioConfigEntry Variant0GpioTable[VARIANT0_GPIO_COUNT] = {
    // Name, RegisterA, RegisterB, ExtraWord, ExtraByte, ValueA, ValueB
    {"GPIO0P0", 0x2B, 0x33, 0, 1, 0x1E, 0x0E},
    {"GPIO0P1", 0x2C, 0x34, 0, 1, 0x1E, 0x0E},
    {"GPIO1P0", 0x3B, 0x43, 0, 1, 0x5E, 0x0E},
    {"GPIO1P1", 0x3C, 0x44, 1, 0, 0x34, 0x0E},
};
