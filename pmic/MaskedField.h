// The masked-field update the variants and the register-list algorithm make
// on a device register: the bits of Keep as they were read, the bits of Set
// set. Which accesses read and write the register, and what is held between
// them, is the caller's: a variant's read, this, then its write.
#pragma once

#include "../uefi/UefiBase.h"

constexpr UINT8 MaskedField (UINT8 Current, UINT8 Keep, UINT8 Set) {
  return static_cast<UINT8> ((Current & Keep) | Set);
}
