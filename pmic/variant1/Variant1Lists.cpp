/*
 * Holds the data ApplyPresetC and InitializeDevice hand to ApplyRegisterList. The header's counts
 * size the arrays: a missing entry would compile as a zeroed one.
 */
#include "Variant1Lists.h"

// Entries read RegisterListItem (register, op, mask, value).

constinit const RegisterListStep Variant1PresetCList[VARIANT1_PRESET_C_COUNT] = {
    RegisterListItem (0x02, MaskedReplace, 0xFF, 0xC0),
};

// Registers 0x10 and 0x01 have partial masks, 0x0C and 0x01; the other eight entries use 0xFF.
constinit const RegisterListStep Variant1InitList[VARIANT1_INIT_COUNT] = {
    RegisterListItem (0x10, MaskedReplace, 0x0C, 0x0C),
    RegisterListItem (0x4E, MaskedReplace, 0xFF, 0x1D),
    RegisterListItem (0x4D, MaskedReplace, 0xFF, 0x1D),
    RegisterListItem (0x4C, MaskedReplace, 0xFF, 0x1D),
    RegisterListItem (0x47, MaskedReplace, 0xFF, 0x1D),
    RegisterListItem (0x49, MaskedReplace, 0xFF, 0x31),
    RegisterListItem (0x4A, MaskedReplace, 0xFF, 0x59),
    RegisterListItem (0x4B, MaskedReplace, 0xFF, 0x59),
    RegisterListItem (0x01, MaskedReplace, 0x01, 0x01),
    RegisterListItem (0x27, MaskedReplace, 0xFF, 0x59),
};
