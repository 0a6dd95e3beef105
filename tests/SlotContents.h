// What a slot of an operations table holds: an operation of the variant's
// own, NULL, or one of the shared stubs, told apart by its address.
#pragma once

#include "pmic/PmicOpsTable.h"
#include "pmic/PmicStubs.h"

#include <cstdint>
#include <vector>

enum class Slot { Own, Null, True, False, Zero, Nothing };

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
