// Sideband access, stepping decode, the timer delay and the PMIC bus
// semaphore, on the simulated SoC.
#include "Lines.h"
#include "sim/SimBoard.h"
#include "soc/BusSemaphore.h"
#include "soc/Delay.h"
#include "soc/Sideband.h"
#include "soc/Stepping.h"
#include "soc/TimeBound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

size_t CountLines (const Lines &All, const std::string &Line) {
  return static_cast<size_t> (std::count (All.begin (), All.end (), Line));
}

// --- stepping

// Revision bytes (low two bits cleared) of the known steppings.
const std::map<uint8_t, uint32_t> KnownSteppings = {
    {0x00, 0},  {0x04, 1},  {0x08, 2},  {0x0C, 3},  {0x80, 4},  {0x84, 5},  {0x88, 6},  {0x8C, 7},
    {0x10, 8},  {0x14, 9},  {0x18, 10}, {0x1C, 11}, {0x90, 12}, {0x94, 13}, {0x98, 14}, {0x9C, 15},
    {0x20, 16}, {0x24, 17}, {0x28, 18}, {0x2C, 19}, {0xA0, 20}, {0xA4, 21}, {0xA8, 22}, {0xAC, 23},
    {0x30, 24}, {0x34, 25}, {0x38, 26}, {0x3C, 27}, {0xB0, 28}, {0xB4, 29}, {0xB8, 30}, {0xBC, 31},
};

TEST (SocStepping, DecodesEveryRevisionByte) {
  for (unsigned Revision = 0; Revision <= 0xFF; ++Revision) {
    SimBoard Board;
    Board.SetRevision (static_cast<uint8_t> (Revision));
    auto Known = KnownSteppings.find (static_cast<uint8_t> (Revision & 0xFC));
    uint32_t Expected = Known == KnownSteppings.end () ? 32 : Known->second;
    EXPECT_EQ (GetSocStepping (), Expected) << "revision " << Hex (Revision, 2);
  }
}

TEST (SocStepping, NamedRevisions) {
  const struct {
    uint8_t Revision;
    uint32_t Stepping;
  } Cases[] = {{0x03, 0}, {0x87, 5}, {0x40, 32}, {0xC0, 32}, {0xFF, 32}, {0xBF, 31}};
  for (const auto &Case : Cases) {
    SimBoard Board;
    Board.SetRevision (Case.Revision);
    EXPECT_EQ (GetSocStepping (), Case.Stepping) << Hex (Case.Revision, 2);
  }
}

TEST (SocStepping, ReadsTheRevisionByteOnEveryCall) {
  SimBoard Board;
  Board.SetRevision (0x08);
  EXPECT_EQ (GetSocStepping (), 2u);
  Board.SetRevision (0x84);
  EXPECT_EQ (GetSocStepping (), 5u);
  EXPECT_EQ (Board.Trace ().AccessLines ({"mmio r8 E00F8008"}),
             (Lines{"mmio r8 E00F8008 -> 08", "mmio r8 E00F8008 -> 84"}));
}

// --- sideband

TEST (SocSideband, RegisterOrderAndControlWords) {
  const struct {
    uint8_t Port;
    uint32_t Offset;
    Lines Read;
    Lines Write;
  } Cases[] = {
      {0x04,
       0x10E,
       {"mmio w32 E00000D8 00000100", "mmio w32 E00000D0 06040EF0",
        "mmio r32 E00000D4 -> 12345678"},
       {"mmio w32 E00000D8 00000100", "mmio w32 E00000D4 12345678", "mmio w32 E00000D0 07040EF0"}},
      {0x04,
       0x006,
       {"mmio w32 E00000D8 00000000", "mmio w32 E00000D0 060406F0",
        "mmio r32 E00000D4 -> 12345678"},
       {"mmio w32 E00000D8 00000000", "mmio w32 E00000D4 12345678", "mmio w32 E00000D0 070406F0"}},
      {0x52,
       0x12345,
       {"mmio w32 E00000D8 00012300", "mmio w32 E00000D0 065245F0",
        "mmio r32 E00000D4 -> 12345678"},
       {"mmio w32 E00000D8 00012300", "mmio w32 E00000D4 12345678", "mmio w32 E00000D0 075245F0"}},
  };
  for (const auto &Case : Cases) {
    SimBoard Board;
    Board.Sideband ().Set (Case.Port, Case.Offset, 0x12345678);
    EXPECT_EQ (SidebandRead (Case.Port, Case.Offset), 0x12345678u);
    EXPECT_EQ (Board.Trace ().AccessLines (), Case.Read);

    Board.Trace ().Clear ();
    Board.Sideband ().Set (Case.Port, Case.Offset, 0);
    SidebandWrite (Case.Port, Case.Offset, 0x12345678);
    EXPECT_EQ (Board.Trace ().AccessLines (), Case.Write);
    EXPECT_EQ (Board.Sideband ().Get (Case.Port, Case.Offset), 0x12345678u);
  }
}

TEST (SocSideband, CompactTraceShowsTheDecodedTransfer) {
  SimBoard Board;
  Board.Sideband ().Set (0x04, 0x104, 0x100);
  SidebandWrite (0x04, 0x105, 0xCAFE);
  EXPECT_EQ (SidebandRead (0x04, 0x104), 0x100u);
  EXPECT_EQ (Board.Trace ().Lines (), (Lines{"sb w 04:105 0000CAFE", "sb r 04:104 -> 00000100"}));
}

TEST (SocSideband, EcamAddressFormsConfigurationAddresses) {
  EXPECT_EQ (EcamAddress (0, 0, 0, 0xD0), 0xE00000D0u);
  EXPECT_EQ (EcamAddress (0, 31, 0, 0x44), 0xE00F8044u);
  EXPECT_EQ (EcamAddress (0, 24, 7, 0x10), 0xE00C7010u);
  EXPECT_EQ (EcamAddress (1, 2, 3, 4), 0xE0113004u);
}

// --- delay

constexpr double NanosecondsPerTick = 1e9 / 3579545.0;

TEST (SocDelay, WaitsAtLeastTheRequestedTimeAndNotMuchMore) {
  const uint32_t Microseconds[] = {0, 1, 2, 10, 50, 2000, 100000};
  const uint32_t Starts[] = {0, 0x123456, 0xFFFFF0, 0xFFFFFF};
  for (uint32_t Start : Starts) {
    for (uint32_t Us : Microseconds) {
      SimBoard Board;
      Board.SetTimer (Start);
      uint64_t Before = Board.NowNs ();
      EXPECT_EQ (DelayMicroseconds (Us), Us);
      double Elapsed = static_cast<double> (Board.NowNs () - Before);
      // The driver waits for us * 358 / 100 + 1 ticks past its first reading.
      double Ticks = static_cast<double> (Us * 358 / 100 + 1);
      EXPECT_GE (Elapsed, Us * 1000.0) << Us << " us from " << Hex (Start, 6);
      EXPECT_GE (Elapsed, Ticks * NanosecondsPerTick - 1) << Us << " us from " << Hex (Start, 6);
      EXPECT_LE (Elapsed, (Ticks + 2) * NanosecondsPerTick + SimBoard::TimerReadCostNs)
          << Us << " us from " << Hex (Start, 6);
      EXPECT_EQ (Board.Trace ().Lines (), (Lines{"delay " + std::to_string (Us)}));
    }
  }
}

// Starting on the counter's last value, even a one-microsecond wait has to
// see the counter wrap before it can reach its target.
TEST (SocDelay, WaitsForTheWrapFirst) {
  SimBoard Board;
  Board.SetTimer (0xFFFFFF);
  DelayMicroseconds (1);
  Lines Reads = Board.Trace ().AccessLines ({"io r32 408"});
  ASSERT_GE (Reads.size (), 3u);
  EXPECT_EQ (Reads.front (), "io r32 408 -> 00FFFFFF");
  EXPECT_GE (CountLines (Reads, "io r32 408 -> 00000000"), 1u);
  EXPECT_EQ (Reads.back (), "io r32 408 -> 00000003");
  EXPECT_GE (Board.NowNs (), 4 * NanosecondsPerTick - 1);
}

// Held up between two readings, the wait can see the counter step over its
// target where the counter wraps; it ends there instead of waiting for the
// counter to come round again.
TEST (SocDelay, EndsWhenTheCounterWrapsPastItsTarget) {
  SimBoard Board;
  Board.SetTimerReadCost (5600); // about 20 ticks
  Board.SetTimer (0xFFFFF0);
  DelayMicroseconds (2); // target 0xFFFFF8
  EXPECT_EQ (Board.Trace ().AccessLines ({"io r32 408"}),
             (Lines{"io r32 408 -> 00FFFFF0", "io r32 408 -> 00000004"}));
}

// A timer port nobody decodes reads all ones and a frozen counter some other
// constant: the wait ends once the count has not moved over
// PM_TIMER_STOPPED_READINGS readings, whether it waits for a wrap (all ones
// is the counter's last value) or for its target.
TEST (SocDelay, StoppedTimerEndsTheWait) {
  const uint32_t Readings[] = {0xFFFFFFFF, 0x00123456, 0x00000000, 0x00FFFFFF};
  const uint32_t Microseconds[] = {0, 10, 100000};
  for (uint32_t Reading : Readings) {
    for (uint32_t Us : Microseconds) {
      SCOPED_TRACE (Hex (Reading, 8) + ", " + std::to_string (Us) + " us");
      SimBoard Board;
      Board.StopTimer (Reading);
      EXPECT_EQ (DelayMicroseconds (Us), Us);
      EXPECT_EQ (Board.Trace ().AccessLines ({"io r32 408"}).size (),
                 size_t{PM_TIMER_STOPPED_READINGS});
      EXPECT_EQ (Board.NowNs (), PM_TIMER_STOPPED_READINGS * SimBoard::TimerReadCostNs);
    }
  }
}

// A running counter read far faster than it ticks shows each count many
// times in a row; that is neither a wrap nor a stopped timer, and the wait
// lasts its full time.
TEST (SocDelay, FastReadingsOfARunningTimerWaitTheFullTime) {
  for (uint32_t Start : {0x000000u, 0xFFFFF0u}) {
    SimBoard Board;
    Board.SetTimerReadCost (10); // some 28 readings a tick
    Board.SetTimer (Start);
    DelayMicroseconds (100);
    EXPECT_GE (Board.NowNs (), 100'000u) << Hex (Start, 6);
    EXPECT_LE (Board.NowNs (), 101'000u) << Hex (Start, 6);
  }
}

// A poll's bound in time counts the time the driver waited since the poll
// began, also when the waits end early on a stopped timer; time that passes
// without a wait does not count.
TEST (SocTimeBound, ExpiresAfterItsTimeOfWaits) {
  for (bool Stopped : {false, true}) {
    SCOPED_TRACE (Stopped ? "timer stopped" : "timer running");
    SimBoard Board;
    if (Stopped) {
      Board.StopTimer (0xFFFFFFFF);
    }
    DelayMicroseconds (5000); // before the poll: not counted
    UINT32 Deadline = TimeBoundStart (100000);
    Board.Advance (1'000'000'000);
    EXPECT_FALSE (TimeBoundExpired (Deadline));
    DelayMicroseconds (60000);
    DelayMicroseconds (39999);
    EXPECT_FALSE (TimeBoundExpired (Deadline));
    DelayMicroseconds (1);
    EXPECT_TRUE (TimeBoundExpired (Deadline));
  }
}

// --- semaphore

struct SemaphoreFixture {
  SimBoard Board;
  explicit SemaphoreFixture (SemaphoreGrant Policy, unsigned Polls = 0, uint8_t Revision = 0x08) {
    Board.SetRevision (Revision);
    Board.Sideband ().SetSemaphoreGrant (Policy, Polls);
  }
  size_t Count (const std::string &Line) const {
    return CountLines (const_cast<SimBoard &> (Board).Trace ().Lines (), Line);
  }
};

TEST (PmicBusSemaphore, GrantedOnTheFirstPoll) {
  SemaphoreFixture Fixture (SemaphoreGrant::AtOnce);
  EXPECT_EQ (AcquirePmicBusSemaphore (), EFI_SUCCESS);
  EXPECT_TRUE (Fixture.Board.Sideband ().SemaphoreHeld ());
  ReleasePmicBusSemaphore ();
  EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
  EXPECT_EQ (Fixture.Board.Trace ().Lines ({"sb ", "delay "}), (Lines{
                                                                   "sb r 04:10E -> 00000000",
                                                                   "sb w 04:10E 00000002",
                                                                   "delay 10",
                                                                   "sb r 04:10E -> 00000003",
                                                                   "sb r 04:10E -> 00000003",
                                                                   "sb w 04:10E 00000002",
                                                               }));
}

TEST (PmicBusSemaphore, GrantedAfterSomePolls) {
  const struct {
    unsigned FailedPolls;
    size_t Waits;
  } Cases[] = {{1, 2}, {5, 6}, {2998, 2999}};
  for (const auto &Case : Cases) {
    SemaphoreFixture Fixture (SemaphoreGrant::AfterPolls, Case.FailedPolls);
    EXPECT_EQ (AcquirePmicBusSemaphore (), EFI_SUCCESS) << Case.FailedPolls;
    EXPECT_EQ (Fixture.Count ("delay 10"), Case.Waits);
    EXPECT_EQ (Fixture.Count ("sb r 04:10E -> 00000002"), Case.FailedPolls);
    EXPECT_EQ (Fixture.Count ("sb r 04:10E -> 00000003"), 1u);
    ReleasePmicBusSemaphore ();
    EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
  }
}

TEST (PmicBusSemaphore, NeverGrantedTimesOutAfter3000Waits) {
  SemaphoreFixture Fixture (SemaphoreGrant::Never);
  uint64_t Before = Fixture.Board.NowNs ();
  EXPECT_EQ (AcquirePmicBusSemaphore (), EFI_TIMEOUT);
  Lines All = Fixture.Board.Trace ().Lines ();
  EXPECT_EQ (CountLines (All, "delay 10"), 3000u);
  // Before the request the register reads 0; then 2999 polls, the release's
  // read and the last read all see the request pending, which is then
  // withdrawn.
  EXPECT_EQ (CountLines (All, "sb r 04:10E -> 00000000"), 1u);
  EXPECT_EQ (CountLines (All, "sb r 04:10E -> 00000002"), 3001u);
  ASSERT_GE (All.size (), 5u);
  EXPECT_EQ (Lines (All.end () - 5, All.end ()),
             (Lines{"delay 10", "sb r 04:10E -> 00000002", "sb w 04:10E 00000002",
                    "sb r 04:10E -> 00000002", "sb w 04:10E 00000000"}));
  EXPECT_TRUE (Fixture.Board.ResetWrites ().empty ());
  EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
  EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreRequested ());
  // About 30 ms.
  EXPECT_GE (Fixture.Board.NowNs () - Before, 30000000u);
  EXPECT_LE (Fixture.Board.NowNs () - Before, 32000000u);
}

// The power unit grants just as the acquisition gives up: on the release's
// read, or on the read after it. Either way the grant goes back before the
// acquisition returns, and nothing is left requested.
TEST (PmicBusSemaphore, AGrantAsTheAcquisitionGivesUpIsGivenBack) {
  const struct {
    unsigned FailedPolls;
    Lines Tail;
  } Cases[] = {
      {2999,
       {"delay 10", "sb r 04:10E -> 00000003", "sb w 04:10E 00000002", "sb r 04:10E -> 00000000",
        "sb w 04:10E 00000000"}},
      {3000,
       {"delay 10", "sb r 04:10E -> 00000002", "sb w 04:10E 00000002", "sb r 04:10E -> 00000003",
        "sb w 04:10E 00000000"}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.FailedPolls);
    SemaphoreFixture Fixture (SemaphoreGrant::AfterPolls, Case.FailedPolls);
    EXPECT_EQ (AcquirePmicBusSemaphore (), EFI_TIMEOUT);
    EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
    EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreRequested ());
    EXPECT_EQ (Fixture.Board.Sideband ().SemaphoreAcquisitions (), 1u);
    Lines All = Fixture.Board.Trace ().Lines ({"sb ", "delay "});
    ASSERT_GE (All.size (), Case.Tail.size ());
    EXPECT_EQ (Lines (All.end () - static_cast<std::ptrdiff_t> (Case.Tail.size ()), All.end ()),
               Case.Tail);
  }
}

// On the wire level an acquisition is one line with its polls and the time
// from the request to the grant or the time-out; its sideband accesses and
// the waits between its polls are left to the compact level.
TEST (PmicBusSemaphore, EachAcquisitionAndReleaseIsOneWireLine) {
  const struct {
    SemaphoreGrant Policy;
    unsigned Polls;
    Lines Wire;
  } Cases[] = {
      {SemaphoreGrant::AtOnce, 0, {"sem acquire granted after 1 poll in 10.500 us", "sem release"}},
      {SemaphoreGrant::AfterPolls,
       4,
       {"sem acquire granted after 5 polls in 51.500 us", "sem release"}},
      {SemaphoreGrant::Never,
       0,
       {"sem acquire timed out after 2999 polls in 30918.750 us, released, withdrawn"}},
  };
  for (const auto &Case : Cases) {
    SemaphoreFixture Fixture (Case.Policy, Case.Polls);
    if (AcquirePmicBusSemaphore () == EFI_SUCCESS) {
      ReleasePmicBusSemaphore ();
    }
    EXPECT_EQ (Fixture.Board.Trace ().WireLines (), Case.Wire) << Case.Wire[0];
  }
}

TEST (PmicBusSemaphore, ReleaseWritesBit1BackAsRead) {
  const struct {
    uint32_t Before;
    std::string Write;
  } Cases[] = {
      {0x00000003, "sb w 04:10E 00000002"},
      {0x00000001, "sb w 04:10E 00000000"},
      {0xA5A50003, "sb w 04:10E A5A50002"},
      {0xA5A50000, "sb w 04:10E A5A50000"},
  };
  for (const auto &Case : Cases) {
    SimBoard Board;
    Board.Sideband ().Set (0x04, 0x10E, Case.Before);
    ReleasePmicBusSemaphore ();
    EXPECT_EQ (Board.Trace ().Lines ({"sb "}),
               (Lines{"sb r 04:10E -> " + Hex (Case.Before, 8), Case.Write}));
    bool WasOwned = (Case.Before & 1) != 0;
    // Written back unowned it leaves the semaphore as it was: a plain write.
    EXPECT_EQ (Board.Trace ().WireLines (), WasOwned ? Lines{"sem release"} : Lines{Case.Write});
    EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ());
  }
}

TEST (GuardedAccess, EarlySteppingsNeverTouchTheSemaphore) {
  for (uint8_t Revision : {0x00, 0x03, 0x04, 0x07}) {
    SemaphoreFixture Fixture (SemaphoreGrant::Never, 0, Revision);
    BeginGuardedAccess ();
    EndGuardedAccess ();
    EXPECT_TRUE (Fixture.Board.Trace ().SidebandLines ().empty ()) << Hex (Revision, 2);
    EXPECT_TRUE (Fixture.Board.ResetWrites ().empty ());
  }
}

TEST (GuardedAccess, LaterSteppingsHoldTheSemaphoreForTheAccess) {
  for (uint8_t Revision : {0x08, 0x87, 0x40}) {
    SemaphoreFixture Fixture (SemaphoreGrant::AtOnce, 0, Revision);
    BeginGuardedAccess ();
    EXPECT_TRUE (Fixture.Board.Sideband ().SemaphoreHeld ()) << Hex (Revision, 2);
    EndGuardedAccess ();
    EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
    EXPECT_EQ (Fixture.Board.Trace ().AccessLines ({"mmio r8 E00F8008"}).size (), 2u)
        << "the stepping is read again at the end";
    EXPECT_TRUE (Fixture.Board.ResetWrites ().empty ());
  }
}

TEST (GuardedAccess, LostArbitrationResetsThePlatformAndGoesOn) {
  SemaphoreFixture Fixture (SemaphoreGrant::Never);
  BeginGuardedAccess ();
  EXPECT_EQ (Fixture.Board.ResetWrites (), (std::vector<uint8_t>{0x02, 0x0E}));
  Lines All = Fixture.Board.Trace ().Lines ();
  ASSERT_GE (All.size (), 3u);
  EXPECT_EQ (Lines (All.end () - 3, All.end ()),
             (Lines{"sb w 04:10E 00000000", "io w8 CF9 02", "io w8 CF9 0E"}));
  // Execution continues: the end of the access still gives the bus back.
  EndGuardedAccess ();
  EXPECT_FALSE (Fixture.Board.Sideband ().SemaphoreHeld ());
}

TEST (PlatformReset, WritesTheTwoResetValues) {
  SimBoard Board;
  PlatformReset ();
  EXPECT_EQ (Board.Trace ().Lines (), (Lines{"io w8 CF9 02", "io w8 CF9 0E"}));
}

} // namespace
