// The five operations tables against the slot table: header, and for every
// slot the stub it holds, NULL, or an operation of the variant's own.
#include "driver/DriverEntry.h"
#include "pmic/PmicLayer.h"
#include "pmic/PmicStubs.h"
#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "SlotContents.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>

namespace {

// One letter per kind of slot content keeps each table row on one line. Null and Own get their own
// checks below; the other four each name a stub, which IsStubOf is asked to recognise.
constexpr Slot O = Slot::Own, N = Slot::Null, T = Slot::True, F = Slot::False, Z = Slot::Zero,
               D = Slot::Nothing;

// One row per slot. Index is the position the slot must have, Offset is where the compiler really
// put the member, and Variant is subscripted by the variant number.
struct SlotExpectation {
  unsigned Index;
  const char *Name;
  size_t Offset;
  Slot Variant[5];
};

// The member's name serves both as text for failure messages and as the argument of offsetof, so
// the two cannot disagree, and a name the structure lacks does not compile.
#define SLOT(Index, Name, V0, V1, V2, V3, V4)                                                      \
  SlotExpectation {                                                                                \
    Index, #Name, offsetof (PmicOpsTable, Name), {                                                 \
      V0, V1, V2, V3, V4                                                                           \
    }                                                                                              \
  }

// Variants 0 to 4, left to right.
constexpr SlotExpectation SlotTable[] = {
    SLOT (0, ReadRegister, O, O, O, F, F),
    SLOT (1, WriteRegister, O, O, O, Z, Z),
    SLOT (2, ReadAuxRegister, O, N, F, F, F),
    SLOT (3, WriteAuxRegister, O, N, Z, Z, Z),
    SLOT (4, ApplyPresetA, O, Z, O, Z, Z),
    SLOT (5, ApplyPresetB, O, Z, O, Z, Z),
    SLOT (6, ApplyPresetC, O, O, O, Z, Z),
    SLOT (7, ApplyPresetD, O, Z, Z, Z, Z),
    SLOT (8, InitializeDevice, O, O, O, O, O),
    SLOT (9, ApplyRegisterList, O, O, O, Z, Z),
    SLOT (10, GetEventFlagsA, O, O, O, O, Z),
    SLOT (11, GetEventFlagsB, N, O, O, N, N),
    SLOT (12, GetEventFlagsC, N, O, O, N, N),
    SLOT (13, GetStatusBitA, O, T, O, T, T),
    SLOT (14, GetStatusBitB, O, T, T, T, T),
    SLOT (15, GetStatusBitC, O, O, O, O, T),
    SLOT (16, ClearEventFlagsB, N, O, Z, N, N),
    SLOT (17, ClearEventFlagsA, O, O, O, O, D),
    SLOT (18, ClearEventFlagsD, O, D, D, O, D),
    SLOT (19, GetEventFlagsD, O, O, O, O, Z),
    SLOT (20, GetStatusBitD, O, O, O, O, T),
    SLOT (21, SaveControlField, O, N, O, N, N),
    SLOT (22, RestoreControlField, O, N, O, N, N),
    SLOT (23, GetStatusBitE, O, T, T, T, T),
    SLOT (24, ApplyProtectedSettingA, O, N, Z, Z, Z),
    SLOT (25, ApplyProtectedSettingB, O, N, N, N, N),
    SLOT (26, ReservedSlot26, Z, N, Z, Z, Z),
    SLOT (27, SetSwitchA, O, Z, Z, Z, Z),
    SLOT (28, ReadMeasurementA, O, Z, Z, O, Z),
    SLOT (29, ReadMeasurementB, O, O, O, Z, Z),
    SLOT (30, GetStatusFieldA, O, F, F, F, F),
    SLOT (31, GetStatusFieldB, O, F, F, F, F),
    SLOT (32, GetDeviceIdentity, O, O, O, Z, Z),
    SLOT (33, ReservedSlot33, Z, Z, Z, Z, Z),
    SLOT (34, ReadLevelA, Z, Z, O, Z, Z),
    SLOT (35, CheckLimitA, T, O, O, O, F),
    SLOT (36, WriteVerifiedSetting, N, O, O, N, N),
    SLOT (37, ReadLevelB, N, N, O, N, N),
    SLOT (38, ApplyPresetE, N, O, O, N, N),
    SLOT (39, GetModeInfo, N, O, O, N, N),
    SLOT (40, GetEventFlagsE, N, O, O, N, N),
    SLOT (41, ReadMeasurementC, N, O, N, N, N),
    SLOT (42, ReadCounterA, N, O, N, N, N),
    SLOT (43, ReadCounterB, N, O, N, N, N),
    SLOT (44, ApplyModeSetting, N, O, O, N, N),
    SLOT (45, RewriteEventRegister, N, O, O, O, N),
    SLOT (46, GetStatusBitF, N, N, O, N, N),
};
// A slot added to the structure and its count needs a row here before this builds. The assertion
// sees only the number of rows; whether they stand in the right order is left to
// SlotsInTheirOrder.
static_assert (sizeof (SlotTable) / sizeof (SlotTable[0]) == PMIC_OPS_SLOT_COUNT);

struct TableExpectation {
  const PmicOpsTable *Table;
  UINT8 Bus;
  UINT8 AddressA;
  UINT8 AddressB;
  // Whether the variant's own operations are in the image yet; until they
  // are, their slots are not checked.
  bool OwnSlotsFilled;
};

// The position in this array is the variant number: the tests subscript it with the number and
// compare that with the table's own Variant field, so two swapped rows fail.
constexpr TableExpectation Tables[] = {
    {&Variant0OpsTable, 6, 0x5E, 0x6E, true}, {&Variant1OpsTable, 6, 0x5E, 0x5E, true},
    {&Variant2OpsTable, 6, 0x34, 0x34, true}, {&Variant3OpsTable, 6, 0x5E, 0x6E, true},
    {&Variant4OpsTable, 6, 0x5E, 0x6E, true},
};

// Slots have differing function types, so the entry is copied out as raw bytes instead of being
// read through a typed member. This relies on a slot being exactly as wide as uintptr_t.
uintptr_t SlotAt (const PmicOpsTable &Table, size_t Offset) {
  uintptr_t Entry;
  std::memcpy (&Entry, reinterpret_cast<const char *> (&Table) + Offset, sizeof (Entry));
  return Entry;
}

} // namespace

// Compares the offset of the named member with the offset computed from its index. Row 8, for
// instance, requires InitializeDevice to sit at PMIC_OPS_SLOT_OFFSET (8), so moving a member fails
// here even when the count stays the same.
TEST (PmicTables, SlotsInTheirOrder) {
  for (const auto &Expected : SlotTable) {
    EXPECT_EQ (Expected.Offset, PMIC_OPS_SLOT_OFFSET (Expected.Index)) << Expected.Name;
  }
}

TEST (PmicTables, HeadersDescribeTheirVariant) {
  for (UINT32 Variant = 0; Variant < 5; ++Variant) {
    const TableExpectation &Expected = Tables[Variant];
    SCOPED_TRACE (testing::Message () << "variant " << Variant);
    EXPECT_EQ (Expected.Table->Bus, Expected.Bus);
    EXPECT_EQ (Expected.Table->AddressA, Expected.AddressA);
    EXPECT_EQ (Expected.Table->AddressB, Expected.AddressB);
    EXPECT_EQ (Expected.Table->Reserved, 0);
    EXPECT_EQ (Expected.Table->Variant, Variant);
  }
}

// Walks all slots of all five tables. For variant 4, slot 8 is the single Own entry, so every
// other slot there must be null or the stub its letter names.
TEST (PmicTables, EverySlotHoldsItsStubNullOrOwnOperation) {
  for (unsigned Variant = 0; Variant < 5; ++Variant) {
    const TableExpectation &Table = Tables[Variant];
    for (const auto &Expected : SlotTable) {
      SCOPED_TRACE (testing::Message ()
                    << "variant " << Variant << " slot " << Expected.Index << " " << Expected.Name);
      uintptr_t Entry = SlotAt (*Table.Table, Expected.Offset);
      switch (Expected.Variant[Variant]) {
      case Slot::Null:
        EXPECT_EQ (Entry, 0u);
        break;
      // The expectation does not say which function an Own slot holds, so the check is by
      // exclusion: the entry must be neither null nor one of the stubs.
      case Slot::Own:
        if (Table.OwnSlotsFilled) {
          EXPECT_NE (Entry, 0u);
          EXPECT_FALSE (IsStub (Entry));
        }
        break;
      // True, False, Zero and Nothing end here. Slot 0 of variant 3 is F, so its entry must be a
      // stub that IsStubOf accepts for Slot::False; null has its own case above.
      default:
        EXPECT_TRUE (IsStubOf (Expected.Variant[Variant], Entry));
        break;
      }
    }
  }
}

struct SelectionCase {
  bool Record; // a platform-information record is in the HOB list
  UINT8 Variant;
  const PmicOpsTable *Selected;
};

// Besides the five valid numbers, 5 is the first value past the tables and 255 the largest a UINT8
// holds; both must select nothing. In the last row the number is only printed, since no record is
// added.
constexpr SelectionCase SelectionCases[] = {
    {true, 0, &Variant0OpsTable},
    {true, 1, &Variant1OpsTable},
    {true, 2, &Variant2OpsTable},
    {true, 3, &Variant3OpsTable},
    {true, 4, &Variant4OpsTable},
    {true, 5, NULL},
    {true, 255, NULL},
    {false, 0, NULL},
};

TEST (PmicSelection, StartupSelectsTheFittedVariantsTable) {
  for (const auto &Case : SelectionCases) {
    // The cast makes the number print as digits; a UINT8 would be streamed as a character.
    SCOPED_TRACE (testing::Message ()
                  << (Case.Record ? "variant " : "no record, ") << unsigned (Case.Variant));
    // Built anew for each case, so a record added for one case is not in the HOB list of the next,
    // which the case without a record depends on.
    SimBoard Board;
    if (Case.Record) {
      Board.Firmware ().AddPlatformInfo (Case.Variant);
    }
    // The record has to be added before this call, because the selection checked below is made
    // during startup.
    Board.Firmware ().Boot ();
    EXPECT_EQ (Startup.PmicOps, Case.Selected);
    EXPECT_EQ (PmicSelectedOps (), Case.Selected);
    // Selection is a mapping; it probes no hardware.
    EXPECT_TRUE (Board.Trace ().AccessLines ().empty ());
  }
}

// A variant without register accessors answers through its stubs and never
// reaches the bus.
struct StubCallCase {
  const char *Name;
  // Lambdas without captures convert to this plain function pointer, and the common uint64_t
  // result lets accessors with different return types share one table.
  uint64_t (*Call) ();
  uint64_t Expected;
};

constexpr StubCallCase Variant3AccessorCases[] = {
    {"ReadRegister", [] () -> uint64_t { return Variant3OpsTable.ReadRegister (0x22); }, 0},
    {"WriteRegister", [] () -> uint64_t { return Variant3OpsTable.WriteRegister (0x22, 0xFF); },
     EFI_SUCCESS},
};

TEST (PmicStubSlots, Variant3AccessorsTouchNoHardware) {
  for (const auto &Case : Variant3AccessorCases) {
    SCOPED_TRACE (Case.Name);
    // The board is not booted, so nothing is in the trace before the call, and the operation is
    // reached through the table directly, not through the selected one.
    SimBoard Board;
    EXPECT_EQ (Case.Call (), Case.Expected);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}
