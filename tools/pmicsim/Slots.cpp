/*
 * Describes the driver's function table as a list of rows and calls a slot through its row. Each
 * row is built at start-up from a member of PmicOpsTable, which gives the slot's index and, unless
 * the row overrides it, the kind that tells its signature. A caller finds a row by name, sizes its
 * inputs and outputs with the digit helpers, then passes the row to CallSlot. That fetches the
 * pointer at the row's index, casts it to the function type of the row's kind and gathers what
 * came back in one SlotResult.
 */
#include "Slots.h"

#include <optional>
#include <type_traits>
#include <utility>

namespace {
// The kind of a slot follows from its type in the table. A yes/no query
// has the type of a byte reading (BOOLEAN is a byte), and a 32-bit reading
// the type of an operation's status where UINTN is 32 bits wide (the
// image's data model): their rows say so.
template <typename Function> constexpr SlotKind KindOf () {
  using enum SlotKind;
  // The first match wins, so where two of these types are the same, the earlier branch decides.
  // With a 32-bit UINTN, a 32-bit reading would come out as Operation, which READING32 prevents.
  if constexpr (std::is_same_v<Function, PMIC_READ_REGISTER>) {
    return ReadRegister;
  } else if constexpr (std::is_same_v<Function, PMIC_WRITE_REGISTER>) {
    return WriteRegister;
  } else if constexpr (std::is_same_v<Function, PMIC_OPERATION>) {
    return Operation;
  } else if constexpr (std::is_same_v<Function, PMIC_APPLY_REGISTER_LIST>) {
    return ApplyRegisterList;
  } else if constexpr (std::is_same_v<Function, PMIC_GET_BYTE>) {
    return GetByte;
  } else if constexpr (std::is_same_v<Function, PMIC_GET_WORD>) {
    return GetWord;
  } else if constexpr (std::is_same_v<Function, PMIC_ACTION>) {
    return Action;
  } else if constexpr (std::is_same_v<Function, PMIC_READ_UINT16>) {
    return ReadUint16;
  } else if constexpr (std::is_same_v<Function, PMIC_SET_BYTE>) {
    return SetByte;
  } else if constexpr (std::is_same_v<Function, PMIC_READ_UINT8>) {
    return ReadUint8;
  } else if constexpr (std::is_same_v<Function, PMIC_GET_IDENTITY>) {
    return GetIdentity;
  } else if constexpr (std::is_same_v<Function, PMIC_GET_MODE_INFO>) {
    return GetModeInfo;
  } else if constexpr (std::is_same_v<Function, PMIC_READ_UINT32>) {
    return ReadUint32;
  } else if constexpr (std::is_same_v<Function, PMIC_APPLY_MODE_SETTING>) {
    return ApplyModeSetting;
  } else {
    // The condition depends on Function, so it fails only when this branch is instantiated. A
    // table member of a new type then stops the build instead of getting a wrong kind.
    static_assert (sizeof (Function) == 0, "a slot type without a kind");
  }
}

// A row for the table member Member: its index from its offset, its kind
// from its type.
template <auto Member>
SlotInfo Row (const char *Name, std::vector<const char *> Inputs = {},
              std::vector<const char *> Outputs = {}, std::optional<SlotKind> Kind = {}) {
  using Function = std::remove_reference_t<decltype (std::declval<PmicOpsTable> ().*Member)>;
  // Only the addresses inside Probe matter; none of its pointers is called.
  static const PmicOpsTable Probe{};
  // The slots start 8 bytes into the table. With 8-byte pointers, a member at offset 24 gets index
  // (24 - 8) / 8 = 2.
  auto Offset =
      reinterpret_cast<const char *> (&(Probe.*Member)) - reinterpret_cast<const char *> (&Probe);
  return SlotInfo{Name, static_cast<unsigned> ((Offset - 8) / sizeof (void *)),
                  Kind ? *Kind : KindOf<Function> (), std::move (Inputs), std::move (Outputs)};
}

// The name is both the member and the text that FindSlot matches. __VA_OPT__ drops the comma when
// a row names no inputs or outputs.
#define SLOT(Name, ...) Row<&PmicOpsTable::Name> (#Name __VA_OPT__ (, ) __VA_ARGS__)
// KindOf never yields QueryBit, so a yes/no slot entered with SLOT would be taken for a byte
// reading and reported as a number.
#define QUERY(Name) Row<&PmicOpsTable::Name> (#Name, {}, {}, SlotKind::QueryBit)
#define READING32(Name) Row<&PmicOpsTable::Name> (#Name, {}, {}, SlotKind::ReadUint32)

// One row per slot, in table order.
const std::vector<SlotInfo> Slots = {
    SLOT (ReadRegister, {"register"}),
    SLOT (WriteRegister, {"register", "value"}),
    SLOT (ReadAuxRegister, {"register"}),
    SLOT (WriteAuxRegister, {"register", "value"}),
    SLOT (ApplyPresetA),
    SLOT (ApplyPresetB),
    SLOT (ApplyPresetC),
    SLOT (ApplyPresetD),
    SLOT (InitializeDevice),
    SLOT (ApplyRegisterList),
    SLOT (GetEventFlagsA, {}, {"flags"}),
    SLOT (GetEventFlagsB, {}, {"flags"}),
    SLOT (GetEventFlagsC, {}, {"flags"}),
    QUERY (GetStatusBitA),
    QUERY (GetStatusBitB),
    QUERY (GetStatusBitC),
    SLOT (ClearEventFlagsB),
    SLOT (ClearEventFlagsA),
    SLOT (ClearEventFlagsD),
    SLOT (GetEventFlagsD),
    QUERY (GetStatusBitD),
    SLOT (SaveControlField, {}, {"saved"}),
    SLOT (RestoreControlField, {"value"}),
    QUERY (GetStatusBitE),
    SLOT (ApplyProtectedSettingA),
    SLOT (ApplyProtectedSettingB),
    SLOT (ReservedSlot26),
    SLOT (SetSwitchA, {"on"}),
    SLOT (ReadMeasurementA),
    SLOT (ReadMeasurementB),
    SLOT (GetStatusFieldA),
    SLOT (GetStatusFieldB),
    SLOT (GetDeviceIdentity, {}, {"first", "second"}),
    SLOT (ReservedSlot33),
    SLOT (ReadLevelA),
    QUERY (CheckLimitA),
    SLOT (WriteVerifiedSetting),
    SLOT (ReadLevelB),
    SLOT (ApplyPresetE),
    SLOT (GetModeInfo, {}, {"info"}),
    SLOT (GetEventFlagsE, {}, {"flags"}),
    SLOT (ReadMeasurementC),
    READING32 (ReadCounterA),
    READING32 (ReadCounterB),
    SLOT (ApplyModeSetting, {"mode"}),
    SLOT (RewriteEventRegister),
    QUERY (GetStatusBitF),
};
#undef SLOT
#undef QUERY
#undef READING32

// Function must be the type the slot really has, because the call passes its arguments and reads
// its result by that type.
template <typename Function> Function As (const void *Pointer) {
  return reinterpret_cast<Function> (const_cast<void *> (Pointer));
}
} // namespace

// The list is const, so references and SlotInfo pointers into it stay valid while the program
// runs.
const std::vector<SlotInfo> &AllSlots () {
  return Slots;
}

std::string SlotNames () {
  std::string Names;
  for (const SlotInfo &Slot : Slots) {
    // The separator goes before every name but the first: "ReadRegister", then "ReadRegister,
    // WriteRegister".
    Names += (Names.empty () ? "" : ", ") + std::string (Slot.Name);
  }
  return Names;
}

// Matches the whole name, case included, and returns null when no row has it.
const SlotInfo *FindSlot (const std::string &Name) {
  for (const SlotInfo &Slot : Slots) {
    if (Name == Slot.Name) {
      return &Slot;
    }
  }
  return nullptr;
}

// Hex digits that an input can fill: 8 for the UINT32 mode and 2 for the UINT8 inputs. This must
// agree with the casts in CallSlot, which would cut off a wider value.
unsigned InputDigits (const SlotInfo &Slot) {
  return Slot.Kind == SlotKind::ApplyModeSetting ? 8 : 2;
}

// GetWord is the only kind that writes a UINT32; the other outputs are single bytes.
unsigned OutputDigits (const SlotInfo &Slot) {
  return Slot.Kind == SlotKind::GetWord ? 8 : 2;
}

const void *SlotPointer (const PmicOpsTable &Table, const SlotInfo &Slot) {
  const auto *Base = reinterpret_cast<const unsigned char *> (&Table);
  const void *Pointer = nullptr;
  // Copying the bytes lets one function read members of different function pointer types. The
  // offset must be the inverse of the index computed in Row.
  __builtin_memcpy (&Pointer, Base + PMIC_OPS_SLOT_OFFSET (Slot.Index), sizeof Pointer);
  return Pointer;
}

// The slot's kind decides which arguments are used. A missing input throws std::out_of_range from
// at(), while a missing preset counts as 0 and a missing NullOutputs entry means the address is
// passed.
SlotResult CallSlot (const PmicOpsTable &Table, const SlotInfo &Slot,
                     const std::vector<uint64_t> &Inputs,
                     const std::vector<uint64_t> &OutputPresets,
                     const std::vector<bool> &NullOutputs,
                     const std::vector<RegisterListEntry> &List) {
  const void *Pointer = SlotPointer (Table, Slot);
  SlotResult Result;
  // Keeps the low byte only: 0x1FF would reach the slot as 0xFF.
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
  // The byte is stored as returned, without reducing it to 0 or 1 here.
  auto Boolean = [&] (BOOLEAN Read) {
    Result.ResultType = SlotResult::Type::Boolean;
    Result.Value = Read;
  };
  // The value an output holds before the call. A slot that leaves the output alone therefore
  // reports the preset back.
  auto Preset = [&] (size_t Index) {
    return Index < OutputPresets.size () ? OutputPresets[Index] : 0;
  };
  // An output's address, or NULL when the call passes none; what it holds
  // afterwards is reported only for an address.
  auto Pass = [&] (size_t Index, auto &Out) {
    return Index < NullOutputs.size () && NullOutputs[Index] ? nullptr : &Out;
  };
  // Appends, so outputs must be reported in index order. A NULL output still adds an empty entry,
  // which keeps later ones in place: with NullOutputs {true, false}, the second value stays at
  // index 1.
  auto Report = [&] (size_t Index, uint64_t Out) {
    Result.Outputs.push_back (Index < NullOutputs.size () && NullOutputs[Index]
                                  ? std::nullopt
                                  : std::optional<uint64_t> (Out));
  };

  // There is no default case, so a new SlotKind needs its own case here; without one the slot
  // would not be called and Result would come back as constructed.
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
    // An empty list goes in as NULL with a count of 0, so a scenario can try that call too.
    Status (As<PMIC_APPLY_REGISTER_LIST> (Pointer) (List.empty () ? nullptr : List.data (),
                                                    static_cast<UINT32> (List.size ())));
    break;
  case SlotKind::GetByte: {
    UINT8 Out = static_cast<UINT8> (Preset (0));
    // Report has to follow the call, since Out is passed by address and read afterwards.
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
  case SlotKind::Action:
    // Nothing is returned, so Result keeps its initial type and values.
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
    // Each pointer can be NULL on its own, so a call may ask for just one of the two bytes.
    Status (As<PMIC_GET_IDENTITY> (Pointer) (Pass (0, First), Pass (1, Second)));
    Report (0, First);
    Report (1, Second);
    break;
  }
  case SlotKind::GetModeInfo: {
    UINT8 Info = static_cast<UINT8> (Preset (0));
    // Here the output comes with a yes/no result instead of a status; Info is reported whichever
    // answer is returned.
    Boolean (As<PMIC_GET_MODE_INFO> (Pointer) (Pass (0, Info)));
    Report (0, Info);
    break;
  }
  case SlotKind::ReadUint32:
    Value (As<PMIC_READ_UINT32> (Pointer) (), 8);
    break;
  case SlotKind::ApplyModeSetting:
    // The mode is passed at its full 32 bits, so it bypasses Input8, which would keep only the low
    // byte.
    Status (As<PMIC_APPLY_MODE_SETTING> (Pointer) (static_cast<UINT32> (Inputs.at (0))));
    break;
  }
  return Result;
}
