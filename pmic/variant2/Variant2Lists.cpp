/*
 * Holds the constant data that the presets, the initialisation and the level profiles write to the
 * device. The presets and InitializeDevice hand their list and its count to ApplyRegisterList, so
 * order matters and each count must match its entries: a short list would be padded with zeroed
 * ones. A mask names the bits to replace, the opposite of UpdateRegister's Keep: 0x0F with 0x0C on
 * 0x8F sets bits 3:2, clears bits 1:0 and leaves bits 7:4. InitializeDevice applies its list last,
 * so that list wins over earlier writes: 0x14 gets 0x50, then 0x40, and ends at 0x48.
 */
#include "Variant2Lists.h"

// Entries read RegisterListItem (register, op, mask, value).

constinit const RegisterListStep Variant2PresetAList[VARIANT2_PRESET_COUNT] = {
    RegisterListItem (0x8F, MaskedReplace, 0x04, 0x04),
};

// Bits 2:0 of 0x92 become 011 and bits 7:3 stay, so 0xFC turns into 0xFB. Variant2InitList carries
// the same entry, so after InitializeDevice this preset puts that field back to its initial value.
// As a list, its read and write share one hold of the guard, which an UpdateRegister call would
// not give.
constinit const RegisterListStep Variant2PresetBList[VARIANT2_PRESET_COUNT] = {
    RegisterListItem (0x92, MaskedReplace, 0x07, 0x03),
};

// The same entry as Variant2PresetAList, kept as a list of its own.
constinit const RegisterListStep Variant2PresetCList[VARIANT2_PRESET_COUNT] = {
    RegisterListItem (0x8F, MaskedReplace, 0x04, 0x04),
};

// Both entries for 0x37 (bits 2:0 to 001, then to 000) and both for 0x17
// are meant: every entry is applied in turn.
constinit const RegisterListStep Variant2InitList[VARIANT2_INIT_COUNT] = {
    RegisterListItem (0x37, MaskedReplace, 0x07, 0x01),
    RegisterListItem (0x92, MaskedReplace, 0x07, 0x03),
    RegisterListItem (0x8F, MaskedReplace, 0x0F, 0x0C),
    RegisterListItem (0x37, MaskedReplace, 0x07, 0x00),
    RegisterListItem (0x14, MaskedReplace, 0xFF, 0x48),
    RegisterListItem (0x24, MaskedReplace, 0xFF, 0x2C),
    RegisterListItem (0x27, MaskedReplace, 0xFF, 0xF4),
    RegisterListItem (0x32, MaskedReplace, 0xFF, 0x43),
    RegisterListItem (0x34, MaskedReplace, 0xFF, 0xC3),
    RegisterListItem (0x36, MaskedReplace, 0xFF, 0x8B),
    RegisterListItem (0x40, MaskedReplace, 0xFF, 0xFC),
    RegisterListItem (0x43, MaskedReplace, 0xFF, 0x87),
    RegisterListItem (0x9A, MaskedReplace, 0xFF, 0x05),
    RegisterListItem (0x9B, MaskedReplace, 0xFF, 0xA0),
    RegisterListItem (0x9C, MaskedReplace, 0xFF, 0xD0),
    RegisterListItem (0x9D, MaskedReplace, 0xFF, 0x20),
    RegisterListItem (0x9E, MaskedReplace, 0xFF, 0x18),
    RegisterListItem (0x80, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0x17, MaskedReplace, 0xFF, 0x1A),
    RegisterListItem (0x12, MaskedReplace, 0xFF, 0x7F),
    RegisterListItem (0x13, MaskedReplace, 0xFF, 0xFC),
    RegisterListItem (0x19, MaskedReplace, 0xFF, 0x12),
    RegisterListItem (0x1A, MaskedReplace, 0xFF, 0x16),
    RegisterListItem (0x1B, MaskedReplace, 0xFF, 0x16),
    RegisterListItem (0x29, MaskedReplace, 0xFF, 0x1A),
    RegisterListItem (0x28, MaskedReplace, 0xFF, 0x15),
    RegisterListItem (0x17, MaskedReplace, 0xFF, 0x1A),
    RegisterListItem (0x16, MaskedReplace, 0xFF, 0x1A),
    RegisterListItem (0x84, MaskedReplace, 0xC7, 0xC2),
    RegisterListItem (0x90, MaskedReplace, 0x07, 0x07),
    RegisterListItem (0x82, MaskedReplace, 0x10, 0x10),
    RegisterListItem (0x85, MaskedReplace, 0x04, 0x04),
    RegisterListItem (0x38, MaskedReplace, 0xFF, 0xAA),
    RegisterListItem (0x39, MaskedReplace, 0xFF, 0x1A),
    RegisterListItem (0x3C, MaskedReplace, 0xFF, 0xAA),
    RegisterListItem (0x3D, MaskedReplace, 0xFF, 0x13),
};

// One level per register 0xC0 to 0xDF, rising from 0 to 100.
constinit const RegisterListStep Variant2ProfileListA[VARIANT2_PROFILE_LIST_COUNT] = {
    RegisterListItem (0xC0, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC1, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC2, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC3, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC4, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC5, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC6, MaskedReplace, 0xFF, 0x01),
    RegisterListItem (0xC7, MaskedReplace, 0xFF, 0x01),
    RegisterListItem (0xC8, MaskedReplace, 0xFF, 0x02),
    RegisterListItem (0xC9, MaskedReplace, 0xFF, 0x03),
    RegisterListItem (0xCA, MaskedReplace, 0xFF, 0x04),
    RegisterListItem (0xCB, MaskedReplace, 0xFF, 0x0A),
    RegisterListItem (0xCC, MaskedReplace, 0xFF, 0x10),
    RegisterListItem (0xCD, MaskedReplace, 0xFF, 0x1C),
    RegisterListItem (0xCE, MaskedReplace, 0xFF, 0x28),
    RegisterListItem (0xCF, MaskedReplace, 0xFF, 0x2B),
    RegisterListItem (0xD0, MaskedReplace, 0xFF, 0x30),
    RegisterListItem (0xD1, MaskedReplace, 0xFF, 0x33),
    RegisterListItem (0xD2, MaskedReplace, 0xFF, 0x36),
    RegisterListItem (0xD3, MaskedReplace, 0xFF, 0x3B),
    RegisterListItem (0xD4, MaskedReplace, 0xFF, 0x40),
    RegisterListItem (0xD5, MaskedReplace, 0xFF, 0x44),
    RegisterListItem (0xD6, MaskedReplace, 0xFF, 0x47),
    RegisterListItem (0xD7, MaskedReplace, 0xFF, 0x49),
    RegisterListItem (0xD8, MaskedReplace, 0xFF, 0x4D),
    RegisterListItem (0xD9, MaskedReplace, 0xFF, 0x50),
    RegisterListItem (0xDA, MaskedReplace, 0xFF, 0x52),
    RegisterListItem (0xDB, MaskedReplace, 0xFF, 0x54),
    RegisterListItem (0xDC, MaskedReplace, 0xFF, 0x58),
    RegisterListItem (0xDD, MaskedReplace, 0xFF, 0x5C),
    RegisterListItem (0xDE, MaskedReplace, 0xFF, 0x60),
    RegisterListItem (0xDF, MaskedReplace, 0xFF, 0x64),
};

// Covers the same registers as list A, with entry n for register 0xC0 + n, and also never falls
// from one register to the next. It lies below A from 0xC8 to 0xD1 and at 0xD4 and 0xD5, one above
// it from 0xD7 to 0xDA, and equals it elsewhere. The widest gap is 4, at 0xD0: 0x2C (44) here
// against 0x30 (48) in A. A register added or dropped here has to change in A too, since both
// share one count.
constinit const RegisterListStep Variant2ProfileListB[VARIANT2_PROFILE_LIST_COUNT] = {
    RegisterListItem (0xC0, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC1, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC2, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC3, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC4, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC5, MaskedReplace, 0xFF, 0x00),
    RegisterListItem (0xC6, MaskedReplace, 0xFF, 0x01),
    RegisterListItem (0xC7, MaskedReplace, 0xFF, 0x01),
    RegisterListItem (0xC8, MaskedReplace, 0xFF, 0x01),
    RegisterListItem (0xC9, MaskedReplace, 0xFF, 0x02),
    RegisterListItem (0xCA, MaskedReplace, 0xFF, 0x03),
    RegisterListItem (0xCB, MaskedReplace, 0xFF, 0x08),
    RegisterListItem (0xCC, MaskedReplace, 0xFF, 0x0F),
    RegisterListItem (0xCD, MaskedReplace, 0xFF, 0x19),
    RegisterListItem (0xCE, MaskedReplace, 0xFF, 0x26),
    RegisterListItem (0xCF, MaskedReplace, 0xFF, 0x2A),
    RegisterListItem (0xD0, MaskedReplace, 0xFF, 0x2C),
    RegisterListItem (0xD1, MaskedReplace, 0xFF, 0x32),
    RegisterListItem (0xD2, MaskedReplace, 0xFF, 0x36),
    RegisterListItem (0xD3, MaskedReplace, 0xFF, 0x3B),
    RegisterListItem (0xD4, MaskedReplace, 0xFF, 0x3F),
    RegisterListItem (0xD5, MaskedReplace, 0xFF, 0x43),
    RegisterListItem (0xD6, MaskedReplace, 0xFF, 0x47),
    RegisterListItem (0xD7, MaskedReplace, 0xFF, 0x4A),
    RegisterListItem (0xD8, MaskedReplace, 0xFF, 0x4E),
    RegisterListItem (0xD9, MaskedReplace, 0xFF, 0x51),
    RegisterListItem (0xDA, MaskedReplace, 0xFF, 0x53),
    RegisterListItem (0xDB, MaskedReplace, 0xFF, 0x54),
    RegisterListItem (0xDC, MaskedReplace, 0xFF, 0x58),
    RegisterListItem (0xDD, MaskedReplace, 0xFF, 0x5C),
    RegisterListItem (0xDE, MaskedReplace, 0xFF, 0x60),
    RegisterListItem (0xDF, MaskedReplace, 0xFF, 0x64),
};

// Written to 0xE0, 0xE1, 0xBA and 0xBB, in that order, into a device whose
// 0xE0 and 0xE1 still read 0.
constinit const UINT8 Variant2ProfileRegisters[VARIANT2_PROFILE_VALUE_COUNT] = {0xE0, 0xE1, 0xBA,
                                                                                0xBB};
// Chosen for a flash selector of 0x00, or of 0xFF with the board bit clear. The four values pair
// by position with Variant2ProfileRegisters: 0xE0 gets 0x94, 0xE1 gets 0x1F, 0xBA gets 0xC0 and
// 0xBB gets 0x3D, so a change of order must be made in both profiles and in the register array. At
// least one of the first two must stay nonzero, because ApplyLevelProfile takes 0 in both 0xE0 and
// 0xE1 to mean a device without values.
constinit const LevelProfile Variant2ProfileA = {{0x94, 0x1F, 0xC0, 0x3D}, Variant2ProfileListA};
// Chosen for flash selectors 0x01 to 0xFE, and for 0xFF with the board bit set. Its value for 0xBA
// is the same as in A; the other three differ. A device that already holds A's values keeps them
// even if the selector now picks B, since these are written only while 0xE0 and 0xE1 both read 0.
constinit const LevelProfile Variant2ProfileB = {{0x90, 0xE6, 0xC0, 0x3B}, Variant2ProfileListB};
