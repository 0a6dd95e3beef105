// How the driver is packaged in a firmware volume: the name of its file and
// the protocols the DXE dispatcher must see installed before it starts the
// driver. The entry point reads and writes variables at once, so both
// variable architectural protocols come first.
#pragma once

#include "../uefi/UefiBase.h"

inline constexpr EFI_GUID PmicNvramDxeFileGuid = {
    0x3EAB3918, 0x683E, 0x47EB, {0x86, 0xB9, 0x58, 0x0D, 0x7C, 0x75, 0xBF, 0x02}};

inline constexpr EFI_GUID EFI_VARIABLE_ARCH_PROTOCOL_GUID = {
    0x1E5668E2, 0x8481, 0x11D4, {0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};
inline constexpr EFI_GUID EFI_VARIABLE_WRITE_ARCH_PROTOCOL_GUID = {
    0x6441F818, 0x6362, 0x4E44, {0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53}};
