// PMIC variant 1 and the PMIC bus semaphore and task priority: every slot
// of the table on a board whose stepping arbitrates the bus, on the early
// steppings that do not, and around the two operations on the event
// register that must not be split by other firmware code.
#include "Variant1Board.h"

#include <functional>

namespace {
// How an operation holds the semaphore: each access by itself, not at all
// (a stub), or in the spans given, one per guard (a register list holds it
// for all its entries).
enum class Hold { PerAccess, Never, Spans };

struct Operation {
  const char *Name;
  std::function<void (const PmicOpsTable &Ops)> Call;
  Hold Kind = Hold::PerAccess;
  std::vector<unsigned> Spans = {}; // transactions in each held span, for Hold::Spans
  bool RaisesPriority = false;
};

const RegisterListEntry CallersList[] = {RegisterListItem (0x40, MaskedOr, 0x01, 0x01),
                                         RegisterListItem (0x41, MaskedOr, 0x00, 0x01)};

// Every slot the table fills, in slot order.
const Operation Operations[] = {
    {"ReadRegister", [] (const PmicOpsTable &Ops) { Ops.ReadRegister (0x10); }},
    {"WriteRegister", [] (const PmicOpsTable &Ops) { Ops.WriteRegister (0x10, 0x01); }},
    {"ApplyPresetA", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetA (); }, Hold::Never},
    {"ApplyPresetB", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetB (); }, Hold::Never},
    {"ApplyPresetC", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetC (); }, Hold::Spans, {2}},
    {"ApplyPresetD", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetD (); }, Hold::Never},
    // Four guarded accesses for registers 0x23 and 0x22, then the list of
    // ten entries, each read and written.
    {"InitializeDevice",
     [] (const PmicOpsTable &Ops) { Ops.InitializeDevice (); },
     Hold::Spans,
     {1, 1, 1, 1, 20}},
    {"ApplyRegisterList",
     [] (const PmicOpsTable &Ops) { Ops.ApplyRegisterList (CallersList, 2); },
     Hold::Spans,
     {3}},
    {"ApplyRegisterList empty",
     [] (const PmicOpsTable &Ops) { Ops.ApplyRegisterList (NULL, 0); },
     Hold::Spans,
     {0}},
    {"GetEventFlagsA",
     [] (const PmicOpsTable &Ops) {
       UINT8 Flags;
       Ops.GetEventFlagsA (&Flags);
     }},
    {"GetEventFlagsB",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsB (&Flags);
     }},
    {"GetEventFlagsC",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsC (&Flags);
     }},
    {"GetStatusBitA", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitA (); }, Hold::Never},
    {"GetStatusBitB", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitB (); }, Hold::Never},
    {"GetStatusBitC", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitC (); }},
    {"ClearEventFlagsB", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsB (); }},
    {"ClearEventFlagsA", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsA (); }},
    {"ClearEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsD (); }, Hold::Never},
    {"GetEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.GetEventFlagsD (); }},
    {"GetStatusBitD", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitD (); }},
    {"GetStatusBitE", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitE (); }, Hold::Never},
    {"SetSwitchA", [] (const PmicOpsTable &Ops) { Ops.SetSwitchA (1); }, Hold::Never},
    {"ReadMeasurementA", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementA (); }, Hold::Never},
    {"ReadMeasurementB", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementB (); }},
    {"GetStatusFieldA", [] (const PmicOpsTable &Ops) { Ops.GetStatusFieldA (); }, Hold::Never},
    {"GetStatusFieldB", [] (const PmicOpsTable &Ops) { Ops.GetStatusFieldB (); }, Hold::Never},
    {"GetDeviceIdentity",
     [] (const PmicOpsTable &Ops) {
       UINT8 First, Second;
       Ops.GetDeviceIdentity (&First, &Second);
     }},
    {"ReservedSlot33", [] (const PmicOpsTable &Ops) { Ops.ReservedSlot33 (); }, Hold::Never},
    {"ReadLevelA", [] (const PmicOpsTable &Ops) { Ops.ReadLevelA (); }, Hold::Never},
    {"CheckLimitA", [] (const PmicOpsTable &Ops) { Ops.CheckLimitA (); }},
    {"WriteVerifiedSetting", [] (const PmicOpsTable &Ops) { Ops.WriteVerifiedSetting (); }},
    {"ApplyPresetE", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetE (); }},
    {"GetModeInfo",
     [] (const PmicOpsTable &Ops) {
       UINT8 Code;
       Ops.GetModeInfo (&Code);
     }},
    {"GetEventFlagsE",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsE (&Flags);
     },
     Hold::PerAccess,
     {},
     true},
    {"ReadMeasurementC", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementC (); }},
    {"ReadCounterA", [] (const PmicOpsTable &Ops) { Ops.ReadCounterA (); }},
    {"ReadCounterB", [] (const PmicOpsTable &Ops) { Ops.ReadCounterB (); }},
    {"ApplyModeSetting", [] (const PmicOpsTable &Ops) { Ops.ApplyModeSetting (0); }},
    {"RewriteEventRegister",
     [] (const PmicOpsTable &Ops) { Ops.RewriteEventRegister (); },
     Hold::PerAccess,
     {},
     true},
};

// A board on which each operation takes its longer paths: the conversions
// end after a poll, the companion reports a mode that is set, events are
// pending, and the power unit grants the semaphore only after two polls.
void Prepare (Variant1Board &Board) {
  Board.Model.Conversion (0x123, 1).LimitConversion (0x200, 1);
  Board.Companion ().Set (0x08, 0x80);
  Board.Pmic ().Set (0x12, 0x21);
  Board.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::AfterPolls, 2);
}

// The spans in which the driver held the semaphore, followed through the
// trace: a read of the semaphore register with bit 0 set while not held
// begins one, a write with bit 0 clear ends it.
struct SemaphoreSpans {
  std::vector<unsigned> Spans;
  unsigned Unheld = 0; // transactions made without the semaphore
  unsigned Transactions = 0;
  bool Held = false;

  explicit SemaphoreSpans (const Lines &Trace) {
    const std::string Read = "sb r 04:10E -> ", Write = "sb w 04:10E ";
    for (const std::string &Line : Trace) {
      if (Line.rfind (Read, 0) == 0) {
        bool Owned = (std::stoul (Line.substr (Read.size ()), nullptr, 16) & 1) != 0;
        if (Owned && !Held) {
          Spans.push_back (0);
        }
        Held = Owned;
      } else if (Line.rfind (Write, 0) == 0) {
        if ((std::stoul (Line.substr (Write.size ()), nullptr, 16) & 1) == 0) {
          Held = false;
        }
      } else if (Line.rfind ("i2c ", 0) == 0) {
        ++Transactions;
        if (Held) {
          ++Spans.back ();
        } else {
          ++Unheld;
        }
      }
    }
  }
};

// On a stepping above 1 each access takes the semaphore and gives it back
// by itself, the companion's on bus 2 included, so the power unit may use
// the bus between the accesses of one operation; a register list holds it
// once for all its entries; a stub does not touch it.
TEST (Variant1Semaphore, EveryAccessHoldsItByItselfAndAListOnce) {
  for (const auto &Op : Operations) {
    SCOPED_TRACE (Op.Name);
    Variant1Board Board;
    Board.Arbitrate ();
    Prepare (Board);
    Op.Call (Board.Ops ());

    SemaphoreSpans Watch (Board.Trace ({"sb ", "i2c "}));
    EXPECT_EQ (Watch.Unheld, 0u);
    EXPECT_FALSE (Watch.Held);
    switch (Op.Kind) {
    case Hold::PerAccess:
      EXPECT_GT (Watch.Transactions, 0u);
      EXPECT_EQ (Watch.Spans, std::vector<unsigned> (Watch.Transactions, 1));
      break;
    case Hold::Never:
      EXPECT_TRUE (Board.Board.Trace ().Lines ().empty ());
      break;
    case Hold::Spans:
      EXPECT_EQ (Watch.Spans, Op.Spans);
      break;
    }
    EXPECT_EQ (Board.Board.Sideband ().SemaphoreAcquisitions (), Watch.Spans.size ());
    EXPECT_TRUE (Board.Board.ResetWrites ().empty ());
  }
}

// Steppings 0 and 1 need no arbitration: with the semaphore mode clear no
// operation touches the semaphore register.
TEST (Variant1Semaphore, EarlySteppingsNeverTouchTheSemaphore) {
  for (uint8_t Revision : {0x00, 0x04}) {
    for (const auto &Op : Operations) {
      SCOPED_TRACE (testing::Message () << Op.Name << " revision " << Hex (Revision, 2));
      Variant1Board Board;
      Board.Board.SetRevision (Revision);
      Prepare (Board);
      Op.Call (Board.Ops ());
      for (const std::string &Line : Board.Board.Trace ().Lines ()) {
        EXPECT_EQ (Line.find ("04:10E"), std::string::npos) << Line;
      }
      EXPECT_EQ (Board.Board.Sideband ().SemaphoreAcquisitions (), 0u);
    }
  }
}

// GetEventFlagsE and RewriteEventRegister run at TPL_HIGH_LEVEL from before
// their guard (the wait for the semaphore included) to after it; no other
// operation changes the task priority.
TEST (Variant1Priority, RaisedAroundTheEventRegisterOperationsOnly) {
  for (const auto &Op : Operations) {
    SCOPED_TRACE (Op.Name);
    Variant1Board Board;
    Board.Arbitrate ();
    Prepare (Board);
    Op.Call (Board.Ops ());
    Lines Trace = Board.Trace ({"tpl ", "sb ", "i2c ", "delay 10"});
    Lines Priority = Board.Trace ({"tpl "});
    if (!Op.RaisesPriority) {
      EXPECT_TRUE (Priority.empty ());
      continue;
    }
    EXPECT_EQ (Priority, (Lines{"tpl 31", "tpl 4"}));
    ASSERT_FALSE (Trace.empty ());
    EXPECT_EQ (Trace.front (), "tpl 31");
    EXPECT_EQ (Trace.back (), "tpl 4");
  }
}

TEST (Variant1Priority, GetEventFlagsEWaitsForTheSemaphoreAtHighPriority) {
  Variant1Board Board;
  Board.Arbitrate ();
  Prepare (Board);
  UINT32 Flags = 0;
  EXPECT_EQ (Board.Ops ().GetEventFlagsE (&Flags), EFI_SUCCESS);
  EXPECT_EQ (Flags, 0x21u);
  EXPECT_EQ (
      Board.Trace ({"tpl ", "sb ", "i2c ", "delay 10"}),
      (Lines{"tpl 31", "sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "delay 10",
             "sb r 04:10E -> 00000002", "delay 10", "sb r 04:10E -> 00000002", "delay 10",
             "sb r 04:10E -> 00000003", "sb r 04:104 -> 00000100", "sb r 04:10E -> 00000003",
             PmicRead (0x12, 0x21), "sb r 04:10E -> 00000003", "sb w 04:10E 00000002", "tpl 4"}));
}

TEST (Variant1Priority, RewriteEventRegisterReadsAndWritesBackAtHighPriority) {
  Variant1Board Board;
  Board.Arbitrate ();
  Board.Pmic ().Set (0x12, 0x21);
  EXPECT_EQ (Board.Ops ().RewriteEventRegister (), 0x21);
  EXPECT_EQ (Board.Trace ({"tpl ", "sb ", "i2c ", "delay 10"}),
             (Lines{"tpl 31", "sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "delay 10",
                    "sb r 04:10E -> 00000003", "sb r 04:104 -> 00000100", "sb r 04:10E -> 00000003",
                    PmicRead (0x12, 0x21), "sb r 04:10E -> 00000003", "sb w 04:10E 00000002",
                    "sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "delay 10",
                    "sb r 04:10E -> 00000003", "sb r 04:10E -> 00000003", PmicWrite (0x12, 0x21),
                    "sb r 04:10E -> 00000003", "sb w 04:10E 00000002", "tpl 4"}));
  EXPECT_EQ (Board.Pmic ().Get (0x12), 0x00);
}

// A power unit that never gives up the bus: the guarded access resets the
// platform, the access is still attempted, and the priority is given back.
TEST (Variant1Priority, RestoredAfterASemaphoreTimeout) {
  Variant1Board Board;
  Board.Arbitrate ();
  Board.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
  Board.Pmic ().Set (0x12, 0x21);
  UINT32 Flags = 0;
  EXPECT_EQ (Board.Ops ().GetEventFlagsE (&Flags), EFI_SUCCESS);
  EXPECT_EQ (Board.Board.ResetWrites (), (std::vector<uint8_t>{0x02, 0x0E}));
  EXPECT_EQ (Board.Trace ({"tpl "}), (Lines{"tpl 31", "tpl 4"}));
}
} // namespace
