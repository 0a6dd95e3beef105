// PMIC variant 4: the power unit's sideband block set-up, and the stub slots
// that make up the rest of its table.
#include "driver/StartupContext.h"
#include "pmic/PmicLayer.h"
#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

struct StubAnswerCase {
  const char *Name;
  uint64_t (*Call) ();
  uint64_t Expected;
};

const PmicOpsTable &Ops () {
  return Variant4OpsTable;
}

constexpr StubAnswerCase StubAnswerCases[] = {
    {"CheckLimitA", [] () -> uint64_t { return Ops ().CheckLimitA (); }, FALSE},
    {"GetStatusBitC", [] () -> uint64_t { return Ops ().GetStatusBitC (); }, TRUE},
    {"GetStatusBitD", [] () -> uint64_t { return Ops ().GetStatusBitD (); }, TRUE},
    {"GetEventFlagsD", [] () -> uint64_t { return Ops ().GetEventFlagsD (); }, 0},
    {"ReadMeasurementA", [] () -> uint64_t { return Ops ().ReadMeasurementA (); }, 0},
    {"ReadRegister", [] () -> uint64_t { return Ops ().ReadRegister (0x22); }, 0},
    {"WriteRegister", [] () -> uint64_t { return Ops ().WriteRegister (0x22, 0xFF); }, EFI_SUCCESS},
    {"ApplyRegisterList",
     [] () -> uint64_t {
       static constexpr RegisterListEntry List[] = {RegisterListItem (0x10, MaskedOr, 0x01, 0x01)};
       return Ops ().ApplyRegisterList (List, 1);
     },
     EFI_SUCCESS},
};

} // namespace

TEST (Variant4Stubs, AnswerWithoutHardware) {
  for (const auto &Case : StubAnswerCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    EXPECT_EQ (Case.Call (), Case.Expected);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}

TEST (Variant4Stubs, GetEventFlagsALeavesTheCallersByte) {
  for (UINT8 Before : {UINT8 (0x00), UINT8 (0x5A), UINT8 (0xFF)}) {
    SimBoard Board;
    UINT8 Flags = Before;
    EXPECT_EQ (Ops ().GetEventFlagsA (&Flags), EFI_SUCCESS);
    EXPECT_EQ (Flags, Before);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}
