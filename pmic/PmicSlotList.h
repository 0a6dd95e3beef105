// Every slot of the operations table (PmicOpsTable.h), in table order, as
// one list for the host side: pmicsim's slot rows, the tests' tables of
// what each variant's table holds, and the README's variants table are all
// read from it. The image does not include it; the tables it ships are the
// five VariantNTable.cpp, which the host tests read against these rows.
//
// PMIC_SLOT_LIST (X) expands X (Index, Name, Type, Inputs, Outputs, V0, V1,
// V2, V3, V4) once for each slot:
//   Index, Name  the slot's place and its member of PmicOpsTable
//   Type         the member's function type, by the name that tells its
//                shape (a yes/no query is a PMIC_QUERY_BIT, though BOOLEAN
//                is a byte like a PMIC_READ_UINT8's)
//   Inputs       the names of the arguments a caller passes, in a
//                parenthesised list: ("register", "value"), or ()
//   Outputs      the names of the values handed back through pointers
//   V0 to V4     what variant N's table holds there: Own (an operation of
//                the variant's own), Null, or a shared stub (PmicStubs.h):
//                True, False, Zero (0, or success leaving any output as it
//                was), Nothing (an action that does nothing)
#pragma once

#include "PmicOpsTable.h"

// clang-format off
#define PMIC_SLOT_LIST(X) \
  X (0, ReadRegister, PMIC_READ_REGISTER, ("register"), (), Own, Own, Own, False, False) \
  X (1, WriteRegister, PMIC_WRITE_REGISTER, ("register", "value"), (), Own, Own, Own, Zero, Zero) \
  X (2, ReadAuxRegister, PMIC_READ_REGISTER, ("register"), (), Own, Null, False, False, False) \
  X (3, WriteAuxRegister, PMIC_WRITE_REGISTER, ("register", "value"), (), Own, Null, Zero, Zero, Zero) \
  X (4, ApplyPresetA, PMIC_OPERATION, (), (), Own, Zero, Own, Zero, Zero) \
  X (5, ApplyPresetB, PMIC_OPERATION, (), (), Own, Zero, Own, Zero, Zero) \
  X (6, ApplyPresetC, PMIC_OPERATION, (), (), Own, Own, Own, Zero, Zero) \
  X (7, ApplyPresetD, PMIC_OPERATION, (), (), Own, Zero, Zero, Zero, Zero) \
  X (8, InitializeDevice, PMIC_OPERATION, (), (), Own, Own, Own, Own, Own) \
  X (9, ApplyRegisterList, PMIC_APPLY_REGISTER_LIST, (), (), Own, Own, Own, Zero, Zero) \
  X (10, GetEventFlagsA, PMIC_GET_BYTE, (), ("flags"), Own, Own, Own, Own, Zero) \
  X (11, GetEventFlagsB, PMIC_GET_WORD, (), ("flags"), Null, Own, Own, Null, Null) \
  X (12, GetEventFlagsC, PMIC_GET_WORD, (), ("flags"), Null, Own, Own, Null, Null) \
  X (13, GetStatusBitA, PMIC_QUERY_BIT, (), (), Own, True, Own, True, True) \
  X (14, GetStatusBitB, PMIC_QUERY_BIT, (), (), Own, True, True, True, True) \
  X (15, GetStatusBitC, PMIC_QUERY_BIT, (), (), Own, Own, Own, Own, True) \
  X (16, ClearEventFlagsB, PMIC_OPERATION, (), (), Null, Own, Zero, Null, Null) \
  X (17, ClearEventFlagsA, PMIC_ACTION, (), (), Own, Own, Own, Own, Nothing) \
  X (18, ClearEventFlagsD, PMIC_ACTION, (), (), Own, Nothing, Nothing, Own, Nothing) \
  X (19, GetEventFlagsD, PMIC_READ_UINT16, (), (), Own, Own, Own, Own, Zero) \
  X (20, GetStatusBitD, PMIC_QUERY_BIT, (), (), Own, Own, Own, Own, True) \
  X (21, SaveControlField, PMIC_GET_BYTE, (), ("saved"), Own, Null, Own, Null, Null) \
  X (22, RestoreControlField, PMIC_SET_BYTE, ("value"), (), Own, Null, Own, Null, Null) \
  X (23, GetStatusBitE, PMIC_QUERY_BIT, (), (), Own, True, True, True, True) \
  X (24, ApplyProtectedSettingA, PMIC_OPERATION, (), (), Own, Null, Zero, Zero, Zero) \
  X (25, ApplyProtectedSettingB, PMIC_ACTION, (), (), Own, Null, Null, Null, Null) \
  X (26, ReservedSlot26, PMIC_OPERATION, (), (), Zero, Null, Zero, Zero, Zero) \
  X (27, SetSwitchA, PMIC_SET_BYTE, ("on"), (), Own, Zero, Zero, Zero, Zero) \
  X (28, ReadMeasurementA, PMIC_READ_UINT16, (), (), Own, Zero, Zero, Own, Zero) \
  X (29, ReadMeasurementB, PMIC_READ_UINT16, (), (), Own, Own, Own, Zero, Zero) \
  X (30, GetStatusFieldA, PMIC_READ_UINT8, (), (), Own, False, False, False, False) \
  X (31, GetStatusFieldB, PMIC_READ_UINT8, (), (), Own, False, False, False, False) \
  X (32, GetDeviceIdentity, PMIC_GET_IDENTITY, (), ("first", "second"), Own, Own, Own, Zero, Zero) \
  X (33, ReservedSlot33, PMIC_OPERATION, (), (), Zero, Zero, Zero, Zero, Zero) \
  X (34, ReadLevelA, PMIC_READ_UINT8, (), (), Zero, Zero, Own, Zero, Zero) \
  X (35, CheckLimitA, PMIC_QUERY_BIT, (), (), True, Own, Own, Own, False) \
  X (36, WriteVerifiedSetting, PMIC_OPERATION, (), (), Null, Own, Own, Null, Null) \
  X (37, ReadLevelB, PMIC_READ_UINT8, (), (), Null, Null, Own, Null, Null) \
  X (38, ApplyPresetE, PMIC_OPERATION, (), (), Null, Own, Own, Null, Null) \
  X (39, GetModeInfo, PMIC_GET_MODE_INFO, (), ("info"), Null, Own, Own, Null, Null) \
  X (40, GetEventFlagsE, PMIC_GET_WORD, (), ("flags"), Null, Own, Own, Null, Null) \
  X (41, ReadMeasurementC, PMIC_READ_UINT16, (), (), Null, Own, Null, Null, Null) \
  X (42, ReadCounterA, PMIC_READ_UINT32, (), (), Null, Own, Null, Null, Null) \
  X (43, ReadCounterB, PMIC_READ_UINT32, (), (), Null, Own, Null, Null, Null) \
  X (44, ApplyModeSetting, PMIC_APPLY_MODE_SETTING, ("mode"), (), Null, Own, Own, Null, Null) \
  X (45, RewriteEventRegister, PMIC_READ_UINT8, (), (), Null, Own, Own, Own, Null) \
  X (46, GetStatusBitF, PMIC_QUERY_BIT, (), (), Null, Null, Own, Null, Null)
// clang-format on

#ifdef __cplusplus
// Each row names the member at its index's offset, and the rows are the
// table's slots in order, all of them.
#define PMIC_SLOT_AT_ITS_OFFSET(Index, Name, ...)                                                  \
  static_assert (__builtin_offsetof (PmicOpsTable, Name) == PMIC_OPS_SLOT_OFFSET (Index),          \
                 #Name " is not slot " #Index);
PMIC_SLOT_LIST (PMIC_SLOT_AT_ITS_OFFSET)
#undef PMIC_SLOT_AT_ITS_OFFSET

namespace PmicSlotListCheck {
#define PMIC_SLOT_INDEX(Index, ...) Index,
constexpr unsigned Indices[] = {PMIC_SLOT_LIST (PMIC_SLOT_INDEX)};
#undef PMIC_SLOT_INDEX
constexpr bool InTableOrder () {
  for (unsigned Row = 0; Row < sizeof Indices / sizeof Indices[0]; ++Row) {
    if (Indices[Row] != Row) {
      return false;
    }
  }
  return sizeof Indices / sizeof Indices[0] == PMIC_OPS_SLOT_COUNT;
}
static_assert (InTableOrder (), "one row for each slot, in table order");
} // namespace PmicSlotListCheck
#endif
