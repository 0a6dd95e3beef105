// PMIC variant 2 against the SoC's power unit: on steppings above 1 every
// single access holds the PMIC bus semaphore by itself and a list holds it
// once; steppings 0 and 1 never touch it. Only GetEventFlagsE and
// RewriteEventRegister raise the task priority, around their whole guarded
// accesses.
#include "Variant2Board.h"

#include "pmic/PmicTables.h"

#include <functional>
#include <string>

namespace {

// What the trace says about the guard: the semaphore's owned bit follows
// every value read from or written to the semaphore register. The platform
// leaves the semaphore mode clear, so the register transactions never take
// the semaphore themselves: a transaction finds it held only inside a guard.
struct Guarding {
  unsigned Transactions = 0;
  unsigned Unguarded = 0;    // transactions without the semaphore
  unsigned Acquisitions = 0; // times the owned bit went from clear to set
};

Guarding ReadGuarding (const Lines &Trace) {
  Guarding Seen;
  bool Held = false;
  for (const std::string &Line : Trace) {
    if (Line.rfind ("sb ", 0) == 0) {
      bool Owned = (std::stoul (Line.substr (Line.rfind (' ') + 1), nullptr, 16) & 1) != 0;
      Seen.Acquisitions += !Held && Owned;
      Held = Owned;
    } else if (Line.rfind ("i2c 6:34 ", 0) == 0) {
      ++Seen.Transactions;
      Seen.Unguarded += !Held;
    }
  }
  return Seen;
}

struct OperationCase {
  const char *Name;
  std::function<void (const PmicOpsTable &Ops)> Call;
  unsigned Transactions;
  unsigned Guards; // equal to Transactions where each access is guarded by itself
  bool HighPriority;
};

const RegisterListEntry CallerList[] = {
    RegisterListItem (0x40, MaskedOr, 0x01, 0x01),
    RegisterListItem (0x41, MaskedReplace, 0xFF, 0x22),
};

const OperationCase OperationCases[] = {
    {"ReadRegister", [] (const PmicOpsTable &Ops) { Ops.ReadRegister (0x40); }, 1, 1, false},
    {"WriteRegister", [] (const PmicOpsTable &Ops) { Ops.WriteRegister (0x40, 1); }, 1, 1, false},
    {"ApplyPresetA", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetA (); }, 2, 1, false},
    {"ApplyPresetB", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetB (); }, 2, 1, false},
    {"ApplyPresetC", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetC (); }, 2, 1, false},
    // Two reads and four writes for the profile, its list of 32, nine
    // writes, the list of 36.
    {"InitializeDevice", [] (const PmicOpsTable &Ops) { Ops.InitializeDevice (); }, 151, 17, false},
    {"ApplyRegisterList", [] (const PmicOpsTable &Ops) { Ops.ApplyRegisterList (CallerList, 2); },
     4, 1, false},
    {"GetEventFlagsA",
     [] (const PmicOpsTable &Ops) {
       UINT8 Flags;
       Ops.GetEventFlagsA (&Flags);
     },
     1, 1, false},
    {"GetEventFlagsB",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsB (&Flags);
     },
     1, 1, false},
    {"GetEventFlagsC",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsC (&Flags);
     },
     2, 2, false},
    {"GetStatusBitA", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitA (); }, 1, 1, false},
    {"GetStatusBitC", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitC (); }, 1, 1, false},
    {"ClearEventFlagsA", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsA (); }, 2, 2, false},
    {"GetEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.GetEventFlagsD (); }, 1, 1, false},
    {"GetStatusBitD", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitD (); }, 2, 2, false},
    {"SaveControlField",
     [] (const PmicOpsTable &Ops) {
       UINT8 Saved;
       Ops.SaveControlField (&Saved);
     },
     4, 4, false},
    {"RestoreControlField", [] (const PmicOpsTable &Ops) { Ops.RestoreControlField (1); }, 6, 6,
     false},
    {"ReadMeasurementB", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementB (); }, 2, 2, false},
    {"GetDeviceIdentity",
     [] (const PmicOpsTable &Ops) {
       UINT8 First, Second;
       Ops.GetDeviceIdentity (&First, &Second);
     },
     2, 2, false},
    {"ReadLevelA", [] (const PmicOpsTable &Ops) { Ops.ReadLevelA (); }, 1, 1, false},
    {"CheckLimitA", [] (const PmicOpsTable &Ops) { Ops.CheckLimitA (); }, 2, 2, false},
    {"WriteVerifiedSetting", [] (const PmicOpsTable &Ops) { Ops.WriteVerifiedSetting (); }, 2, 2,
     false},
    {"ReadLevelB", [] (const PmicOpsTable &Ops) { Ops.ReadLevelB (); }, 1, 1, false},
    {"ApplyPresetE", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetE (); }, 9, 9, false},
    {"GetModeInfo",
     [] (const PmicOpsTable &Ops) {
       UINT8 Mode;
       Ops.GetModeInfo (&Mode);
     },
     5, 5, false},
    {"GetEventFlagsE",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags;
       Ops.GetEventFlagsE (&Flags);
     },
     1, 1, true},
    {"ApplyModeSetting", [] (const PmicOpsTable &Ops) { Ops.ApplyModeSetting (2); }, 7, 7, false},
    {"RewriteEventRegister", [] (const PmicOpsTable &Ops) { Ops.RewriteEventRegister (); }, 2, 2,
     true},
    {"GetStatusBitF", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitF (); }, 1, 1, false},
};

void DescribeDevice (Variant2Board &Board) {
  Board.Device ().Set (0x78, 0x10); // a reading, so the fallback pair is not read
  Board.Model.TypeDetection (0x20, 0);
}

TEST (Variant2Guard, EverySingleAccessHoldsTheSemaphoreByItself) {
  for (const auto &Case : OperationCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board (RevisionStepping2);
    DescribeDevice (Board);
    Case.Call (Board.Ops ());
    Guarding Seen =
        ReadGuarding (Board.Board.Trace ().Lines ({"sb r 04:10E", "sb w 04:10E", "i2c "}));
    EXPECT_EQ (Seen.Transactions, Case.Transactions);
    EXPECT_EQ (Seen.Unguarded, 0u);
    EXPECT_EQ (Seen.Acquisitions, Case.Guards);
    EXPECT_EQ (Board.Board.Sideband ().SemaphoreAcquisitions (), Case.Guards);
  }
}

TEST (Variant2Guard, EarlySteppingsNeverTouchTheSemaphore) {
  for (UINT8 Revision : {RevisionStepping0, RevisionStepping1}) {
    for (const auto &Case : OperationCases) {
      SCOPED_TRACE (testing::Message () << Case.Name << ", revision " << unsigned (Revision));
      Variant2Board Board (Revision);
      DescribeDevice (Board);
      Case.Call (Board.Ops ());
      EXPECT_EQ (Board.I2cLines ().size (), Case.Transactions);
      EXPECT_TRUE (Board.Board.Trace ().Lines ({"sb r 04:10E", "sb w 04:10E"}).empty ());
    }
  }
}

// The raised level covers the guard's semaphore wait as well as the
// transactions; every other operation leaves the task priority alone.
TEST (Variant2Guard, TaskPriorityRaisedAroundExactlyTheEventRegisterPair) {
  for (const auto &Case : OperationCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board (RevisionStepping2);
    DescribeDevice (Board);
    Case.Call (Board.Ops ());
    Lines Priority = Board.Board.Trace ().Lines ({"tpl "});
    if (!Case.HighPriority) {
      EXPECT_TRUE (Priority.empty ());
      continue;
    }
    EXPECT_EQ (Priority, (Lines{"tpl 31", "tpl 4"}));
    Lines Around = Board.Board.Trace ().Lines ({"tpl ", "sb ", "i2c "});
    ASSERT_GE (Around.size (), 3u);
    EXPECT_EQ (Around.front (), "tpl 31");
    EXPECT_EQ (Around.back (), "tpl 4");
  }
}

// A caller already above TPL_APPLICATION gets its own level back, not the
// application level.
TEST (Variant2Guard, TaskPriorityRestoredToTheCallersLevel) {
  const std::function<void (const PmicOpsTable &Ops)> Calls[] = {
      [] (const PmicOpsTable &Ops) {
        UINT32 Flags;
        Ops.GetEventFlagsE (&Flags);
      },
      [] (const PmicOpsTable &Ops) { Ops.RewriteEventRegister (); },
  };
  for (const auto &Call : Calls) {
    Variant2Board Board (RevisionStepping2);
    SimFirmware &Firmware = Board.Board.Firmware ();
    EFI_TPL Previous = Firmware.RaiseTpl (TPL_NOTIFY);
    Board.Board.Trace ().Clear ();
    Call (Board.Ops ());
    EXPECT_EQ (Board.Board.Trace ().Lines ({"tpl "}), (Lines{"tpl 31", "tpl 16"}));
    EXPECT_EQ (Firmware.CurrentTpl (), TPL_NOTIFY);
    Firmware.RestoreTpl (Previous);
  }
}

} // namespace

namespace {
// Before start-up found the boot services there is no priority to raise:
// the event register is still read (and rewritten) and no firmware service
// is called.
TEST (Variant2Guard, BeforeStartUpNoPriorityIsRaised) {
  SimBoard Board;
  SimVariant2Pmic Pmic (Board);
  Pmic.Device ().Set (0x02, 0x81);
  UINT32 Flags = 0;
  EXPECT_EQ (Variant2OpsTable.GetEventFlagsE (&Flags), EFI_SUCCESS);
  EXPECT_EQ (Flags, 0x81u);
  EXPECT_EQ (Variant2OpsTable.RewriteEventRegister (), 0x81);
  EXPECT_EQ (Board.Trace ().I2cLines (),
             (Lines{"i2c 6:34 w 02 r 81", "i2c 6:34 w 02 r 81", "i2c 6:34 w 02 81"}));
  EXPECT_TRUE (Board.Trace ().FirmwareLines ().empty ());
}
} // namespace

namespace {
struct WithheldCase {
  const char *Name;
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  UINTN Result;
  unsigned Guards;
};

const WithheldCase WithheldCases[] = {
    {"ReadRegister", [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadRegister (0x40)); }, 0x5A,
     1},
    {"ApplyPresetB", [] (const PmicOpsTable &Ops) { return UINTN (Ops.ApplyPresetB ()); },
     EFI_SUCCESS, 1},
    {"RewriteEventRegister",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RewriteEventRegister ()); }, 0x00, 2},
};

// A power unit that never grants the bus: each guard gives up after about
// 30 ms and resets the platform; on the simulated board execution goes on,
// the access is still made and the semaphore is not left held.
TEST (Variant2Guard, WithheldSemaphoreResetsOncePerGuard) {
  for (const auto &Case : WithheldCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board (RevisionStepping2);
    Board.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
    Board.Device ().Set (0x40, 0x5A);
    uint64_t Start = Board.Board.NowNs ();
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Result);
    std::vector<uint8_t> Resets;
    for (unsigned Guard = 0; Guard < Case.Guards; ++Guard) {
      Resets.insert (Resets.end (), {0x02, 0x0E});
    }
    EXPECT_EQ (Board.Board.ResetWrites (), Resets);
    EXPECT_LT (Board.Board.NowNs () - Start, Case.Guards * 40000000ull);
  }
}
} // namespace
