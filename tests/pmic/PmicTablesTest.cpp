// The five operations tables against the slot list (pmic/PmicSlotList.h):
// header, and for every slot the stub it holds, NULL, or an operation of the
// variant's own.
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

struct TableExpectation {
  const PmicOpsTable *Table;
  UINT8 Bus;
  UINT8 AddressA;
  UINT8 AddressB;
  // Whether the variant's own operations are in the image yet; until they
  // are, their slots are not checked.
  bool OwnSlotsFilled;
};

constexpr TableExpectation Tables[] = {
    {&Variant0OpsTable, 6, 0x5E, 0x6E, true}, {&Variant1OpsTable, 6, 0x5E, 0x5E, true},
    {&Variant2OpsTable, 6, 0x34, 0x34, true}, {&Variant3OpsTable, 6, 0x5E, 0x6E, true},
    {&Variant4OpsTable, 6, 0x5E, 0x6E, true},
};

uintptr_t SlotAt (const PmicOpsTable &Table, size_t Offset) {
  uintptr_t Entry;
  std::memcpy (&Entry, reinterpret_cast<const char *> (&Table) + Offset, sizeof (Entry));
  return Entry;
}

} // namespace

TEST (PmicTables, SlotsInTheirOrder) {
  for (const SlotRow &Expected : SlotRows) {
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

TEST (PmicTables, EverySlotHoldsItsStubNullOrOwnOperation) {
  for (unsigned Variant = 0; Variant < 5; ++Variant) {
    const TableExpectation &Table = Tables[Variant];
    for (const SlotRow &Expected : SlotRows) {
      SCOPED_TRACE (testing::Message ()
                    << "variant " << Variant << " slot " << Expected.Index << " " << Expected.Name);
      uintptr_t Entry = SlotAt (*Table.Table, Expected.Offset);
      switch (Expected.Holds[Variant]) {
      case Slot::Null:
        EXPECT_EQ (Entry, 0u);
        break;
      case Slot::Own:
        if (Table.OwnSlotsFilled) {
          EXPECT_NE (Entry, 0u);
          EXPECT_FALSE (IsStub (Entry));
        }
        break;
      default:
        EXPECT_TRUE (IsStubOf (Expected.Holds[Variant], Entry));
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
    SCOPED_TRACE (testing::Message ()
                  << (Case.Record ? "variant " : "no record, ") << unsigned (Case.Variant));
    SimBoard Board;
    if (Case.Record) {
      Board.Firmware ().AddPlatformInfo (Case.Variant);
    }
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
    SimBoard Board;
    EXPECT_EQ (Case.Call (), Case.Expected);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}
