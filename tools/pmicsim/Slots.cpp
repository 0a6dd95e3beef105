/*
 * Builds a table of slot descriptions from the slot list and calls a slot through its pointer in
 * an operations table. The list is expanded twice: once to check its types against the table's
 * members, once to make the rows that the lookups search. A caller finds a row by name, makes sure
 * that SlotPointer gives a pointer other than NULL, then passes the row to CallSlot. There the
 * row's kind decides the function type, and the outcome is gathered in one SlotResult.
 */
#include "Slots.h"

#include "pmic/PmicSlotList.h"

#include <optional>
#include <type_traits>

namespace {
// A slot's kind follows from the name of its type in the slot list: a
// yes/no query has the type of a byte reading (BOOLEAN is a byte), and a
// 32-bit reading the type of an operation's status where UINTN is 32 bits
// wide (the image's data model), so the types alone cannot tell them.
#define KIND_OF_PMIC_READ_REGISTER SlotKind::ReadRegister
// SLOT_ROW pastes a type's name onto KIND_OF_, so a type new to the slot list needs a line here
// before its row compiles, and a case in CallSlot.
#define KIND_OF_PMIC_WRITE_REGISTER SlotKind::WriteRegister
#define KIND_OF_PMIC_OPERATION SlotKind::Operation
#define KIND_OF_PMIC_APPLY_REGISTER_LIST SlotKind::ApplyRegisterList
#define KIND_OF_PMIC_GET_BYTE SlotKind::GetByte
#define KIND_OF_PMIC_GET_WORD SlotKind::GetWord
#define KIND_OF_PMIC_QUERY_BIT SlotKind::QueryBit
#define KIND_OF_PMIC_ACTION SlotKind::Action
#define KIND_OF_PMIC_READ_UINT16 SlotKind::ReadUint16
#define KIND_OF_PMIC_SET_BYTE SlotKind::SetByte
#define KIND_OF_PMIC_READ_UINT8 SlotKind::ReadUint8
#define KIND_OF_PMIC_GET_IDENTITY SlotKind::GetIdentity
#define KIND_OF_PMIC_GET_MODE_INFO SlotKind::GetModeInfo
#define KIND_OF_PMIC_READ_UINT32 SlotKind::ReadUint32
#define KIND_OF_PMIC_APPLY_MODE_SETTING SlotKind::ApplyModeSetting

// The list's type is the member's.
#define SLOT_TYPE_IS_THE_MEMBERS(Index, Name, Type, ...)                                           \
  static_assert (std::is_same_v<decltype (PmicOpsTable::Name), Type>, #Name " is no " #Type);
// CallSlot works from an untyped pointer, so a wrong type in the list would otherwise compile and
// call the function through the wrong signature.
PMIC_SLOT_LIST (SLOT_TYPE_IS_THE_MEMBERS)
#undef SLOT_TYPE_IS_THE_MEMBERS

#define NAMES(...)                                                                                 \
  std::vector<const char *> {                                                                      \
    __VA_ARGS__                                                                                    \
  }
#define SLOT_ROW(Index, Name, Type, Inputs, Outputs, ...)                                          \
  SlotInfo{#Name, Index, KIND_OF_##Type, NAMES Inputs, NAMES Outputs},

// One row per slot, in table order.
const std::vector<SlotInfo> Slots = {PMIC_SLOT_LIST (SLOT_ROW)};
#undef SLOT_ROW
#undef NAMES

// Function has to be the slot's real type: the pointer carries none, so a mismatch goes unnoticed
// here.
template <typename Function> Function As (const void *Pointer) {
  return reinterpret_cast<Function> (const_cast<void *> (Pointer));
}
} // namespace

const std::vector<SlotInfo> &AllSlots () {
  return Slots;
}

std::string SlotNames () {
  std::string Names;
  for (const SlotInfo &Slot : Slots) {
    Names += (Names.empty () ? "" : ", ") + std::string (Slot.Name);
  }
  return Names;
}

// The match is exact, case included. The result points into the constant row table, so a
// ScenarioCall can keep it without owning it.
const SlotInfo *FindSlot (const std::string &Name) {
  for (const SlotInfo &Slot : Slots) {
    if (Name == Slot.Name) {
      return &Slot;
    }
  }
  return nullptr;
}

// ApplyModeSetting is the one kind whose input CallSlot narrows to UINT32; the other numeric
// inputs go through Input8.
unsigned InputDigits (const SlotInfo &Slot) {
  return Slot.Kind == SlotKind::ApplyModeSetting ? 8 : 2;
}

unsigned OutputDigits (const SlotInfo &Slot) {
  return Slot.Kind == SlotKind::GetWord ? 8 : 2;
}

// Selects the member by its number at run time. The bytes are copied because the member has a
// function pointer type and must not be read as if it were a void pointer.
const void *SlotPointer (const PmicOpsTable &Table, const SlotInfo &Slot) {
  const auto *Base = reinterpret_cast<const unsigned char *> (&Table);
  const void *Pointer = nullptr;
  __builtin_memcpy (&Pointer, Base + PMIC_OPS_SLOT_OFFSET (Slot.Index), sizeof Pointer);
  return Pointer;
}

// Each case casts the pointer, makes the call and stores the outcome through Status, Value or
// Boolean. The inputs are matched to parameters by position.
SlotResult CallSlot (const PmicOpsTable &Table, const SlotInfo &Slot,
                     const std::vector<uint64_t> &Inputs,
                     const std::vector<uint64_t> &OutputPresets,
                     const std::vector<bool> &NullOutputs,
                     const std::vector<RegisterListEntry> &List) {
  const void *Pointer = SlotPointer (Table, Slot);
  SlotResult Result;
  // A missing input throws std::out_of_range before the slot is called. The cast keeps the low 8
  // bits, so 0x1FF would arrive as 0xFF.
  auto Input8 = [&] (size_t Index) { return static_cast<UINT8> (Inputs.at (Index)); };
  auto Status = [&] (EFI_STATUS Value) {
    Result.ResultType = SlotResult::Type::Status;
    Result.Status = Value;
  };
  auto Value = [&] (uint64_t Read, unsigned Digits) {
    Result.ResultType = SlotResult::Type::Value;
    Result.Value = Read;
    Result.ValueDigits = Digits;
  };
  // The byte is kept as it came, not reduced to 0 or 1, so that a report can show a value that is
  // neither TRUE nor FALSE.
  auto Boolean = [&] (BOOLEAN Read) {
    Result.ResultType = SlotResult::Type::Boolean;
    Result.Value = Read;
  };
  // The presets may be fewer than the outputs; one that is not given counts as 0.
  auto Preset = [&] (size_t Index) {
    return Index < OutputPresets.size () ? OutputPresets[Index] : 0;
  };
  // An output's address, or NULL when the call passes none; what it holds
  // afterwards is reported only for an address.
  auto Pass = [&] (size_t Index, auto &Out) {
    return Index < NullOutputs.size () && NullOutputs[Index] ? nullptr : &Out;
  };
  // Takes the value by copy, so it must run after the call. A NULL output still adds an empty
  // entry, which keeps Outputs in step with the names in SlotInfo::Outputs.
  auto Report = [&] (size_t Index, uint64_t Out) {
    Result.Outputs.push_back (Index < NullOutputs.size () && NullOutputs[Index]
                                  ? std::nullopt
                                  : std::optional<uint64_t> (Out));
  };

  switch (Slot.Kind) {
  case SlotKind::ReadRegister:
    Value (As<PMIC_READ_REGISTER> (Pointer) (Input8 (0)), 2);
    break;
  case SlotKind::WriteRegister:
    Status (As<PMIC_WRITE_REGISTER> (Pointer) (Input8 (0), Input8 (1)));
    break;
  case SlotKind::Operation:
    Status (As<PMIC_OPERATION> (Pointer) ());
    break;
  case SlotKind::ApplyRegisterList:
    // An empty list goes in as NULL with a count of 0, since data () of an empty vector may or may
    // not be null.
    Status (As<PMIC_APPLY_REGISTER_LIST> (Pointer) (List.empty () ? nullptr : List.data (),
                                                    static_cast<UINT32> (List.size ())));
    break;
  case SlotKind::GetByte: {
    UINT8 Out = static_cast<UINT8> (Preset (0));
    Status (As<PMIC_GET_BYTE> (Pointer) (Pass (0, Out)));
    Report (0, Out);
    break;
  }
  case SlotKind::GetWord: {
    UINT32 Out = static_cast<UINT32> (Preset (0));
    Status (As<PMIC_GET_WORD> (Pointer) (Pass (0, Out)));
    Report (0, Out);
    break;
  }
  case SlotKind::QueryBit:
    Boolean (As<PMIC_QUERY_BIT> (Pointer) ());
    break;
  // Nothing comes back, so ResultType keeps its initial None.
  case SlotKind::Action:
    As<PMIC_ACTION> (Pointer) ();
    break;
  case SlotKind::ReadUint16:
    Value (As<PMIC_READ_UINT16> (Pointer) (), 4);
    break;
  case SlotKind::SetByte:
    Status (As<PMIC_SET_BYTE> (Pointer) (Input8 (0)));
    break;
  case SlotKind::ReadUint8:
    Value (As<PMIC_READ_UINT8> (Pointer) (), 2);
    break;
  case SlotKind::GetIdentity: {
    UINT8 First = static_cast<UINT8> (Preset (0));
    UINT8 Second = static_cast<UINT8> (Preset (1));
    Status (As<PMIC_GET_IDENTITY> (Pointer) (Pass (0, First), Pass (1, Second)));
    Report (0, First);
    Report (1, Second);
    break;
  }
  case SlotKind::GetModeInfo: {
    UINT8 Info = static_cast<UINT8> (Preset (0));
    // The one kind that yields both a BOOLEAN and a value through a pointer.
    Boolean (As<PMIC_GET_MODE_INFO> (Pointer) (Pass (0, Info)));
    Report (0, Info);
    break;
  }
  case SlotKind::ReadUint32:
    Value (As<PMIC_READ_UINT32> (Pointer) (), 8);
    break;
  case SlotKind::ApplyModeSetting:
    Status (As<PMIC_APPLY_MODE_SETTING> (Pointer) (static_cast<UINT32> (Inputs.at (0))));
    break;
  }
  return Result;
}
