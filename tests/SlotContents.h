// What a slot of an operations table holds: an operation of the variant's
// own, NULL, or one of the shared stubs, told apart by its address; and for
// every slot, what each variant's table holds there (the slot list).
#pragma once

#include "pmic/PmicOpsTable.h"
#include "pmic/PmicSlotList.h"
#include "pmic/PmicStubs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum class Slot { Own, Null, True, False, Zero, Nothing };

struct SlotRow {
  unsigned Index;
  const char *Name;
  size_t Offset;
  Slot Holds[5]; // variants 0 to 4
};

#define SLOT_CONTENTS_ROW(Index, Name, Type, Inputs, Outputs, V0, V1, V2, V3, V4)                  \
  SlotRow{Index,                                                                                   \
          #Name,                                                                                   \
          offsetof (PmicOpsTable, Name),                                                           \
          {Slot::V0, Slot::V1, Slot::V2, Slot::V3, Slot::V4}},
inline constexpr SlotRow SlotRows[] = {PMIC_SLOT_LIST (SLOT_CONTENTS_ROW)};
#undef SLOT_CONTENTS_ROW

template <typename... Function> std::vector<uintptr_t> Addresses (Function *...Stubs) {
  return {reinterpret_cast<uintptr_t> (Stubs)...};
}

// A stub has a twin for every slot type it fills; any of them is the stub.
inline std::vector<uintptr_t> StubAddresses (Slot Kind) {
  switch (Kind) {
  case Slot::True:
    return Addresses (&ReturnTrue);
  case Slot::False:
    return Addresses (&ReturnFalse, &ReturnFalseForRegister);
  case Slot::Zero:
    return Addresses (&ReturnZero, &ReturnZeroStatus, &ReturnZeroForWrite, &ReturnZeroForList,
                      &ReturnZeroForByte, &ReturnZeroForValue, &ReturnZeroForIdentity,
                      &ReturnZero16, &ReturnZero8);
  case Slot::Nothing:
    return Addresses (&DoNothing);
  default:
    return {};
  }
}

inline bool IsStubOf (Slot Kind, uintptr_t Entry) {
  for (uintptr_t Address : StubAddresses (Kind)) {
    if (Entry == Address) {
      return true;
    }
  }
  return false;
}

inline bool IsStub (uintptr_t Entry) {
  for (Slot Kind : {Slot::True, Slot::False, Slot::Zero, Slot::Nothing}) {
    if (IsStubOf (Kind, Entry)) {
      return true;
    }
  }
  return false;
}
