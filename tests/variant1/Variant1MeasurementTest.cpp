// PMIC variant 1: conversions, the trimmed measurement and the limit check
// on the simulated PMIC's conversion engine.
#include "Variant1Board.h"

#include "pmic/variant1/Variant1.h"
#include "sim/SimI2c.h"

#include <functional>

namespace {
// --- RunConversion, reached through ReadMeasurementC when no result waits

// How often a conversion's result is polled for at most, each poll a read
// of the ready bit and one of the running bit; the limit conversion's wait
// has the same bound.
constexpr UINT32 ConversionPolls = 1000;

// Set bit 5, clear bits 1 and 2, start; then the polls of the ready bit and
// the running bit, the result, and the ready bit taken.
const Lines ConversionStart = {PmicRead (0x01, 0x00),  PmicRead (0x50, 0x00),
                               PmicWrite (0x50, 0x20), PmicRead (0x50, 0x20),
                               PmicWrite (0x50, 0x20), PmicWrite (0x50, 0x21)};

Lines Concat (Lines Head, const Lines &Tail) {
  Head.insert (Head.end (), Tail.begin (), Tail.end ());
  return Head;
}

TEST (Variant1Conversion, DoneAfterTheRunningBitClears) {
  Variant1Board Board;
  Board.Model.Conversion (0x2A5, 1);
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0x2A5);
  EXPECT_EQ (
      Board.I2cLines (),
      Concat (ConversionStart, {PmicRead (0x01, 0x00), PmicRead (0x50, 0x21), PmicRead (0x01, 0x04),
                                PmicRead (0x50, 0x20), PmicRead (0x54, 0xFE), PmicRead (0x55, 0xA5),
                                PmicWrite (0x01, 0x04)}));
  EXPECT_EQ (Board.Pmic ().Get (0x01) & 0x04, 0);
}

// The other bits of the control register are kept; bits 1 and 2 are cleared
// before the start. A register that reads 0xFF, as it does when the reads
// fail, is written from that value all the same.
TEST (Variant1Conversion, ControlBitsAroundTheStart) {
  const struct {
    uint8_t Control;
    std::vector<uint8_t> Writes;
  } Cases[] = {
      {0x86, {0xA6, 0xA0, 0xA1}},
      {0xFF, {0xFF, 0xF9, 0xF9}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Hex (Case.Control, 2));
    Variant1Board Board;
    Board.Pmic ().Set (0x50, Case.Control);
    Board.Model.Conversion (0x001, 1);
    EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0x001);
    EXPECT_EQ (Board.Pmic ().Writes (0x50), Case.Writes);
  }
}

// Not done after 1000 polls (2000 reads, no delay between them): 0, with
// the result registers not read and the ready bit not written.
TEST (Variant1Conversion, TimedOutAfterAThousandPolls) {
  Variant1Board Board;
  Board.Model.Conversion (0x2A5, SimI2cDevice::Always);
  uint64_t Start = Board.Board.NowNs ();
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0);
  uint64_t Elapsed = Board.Board.NowNs () - Start;
  Lines Expected = ConversionStart;
  for (UINT32 Poll = 0; Poll < ConversionPolls; ++Poll) {
    Expected.push_back (PmicRead (0x01, 0x00));
    Expected.push_back (PmicRead (0x50, 0x21));
  }
  EXPECT_EQ (Board.I2cLines (), Expected);
  EXPECT_EQ (Board.Pmic ().Reads (0x54) + Board.Pmic ().Reads (0x55), 0u);
  EXPECT_TRUE (Board.Pmic ().Writes (0x01).empty ());
  // However long the device takes, the wait ends within half a second.
  EXPECT_LT (Elapsed, 500'000'000u) << Elapsed << " ns";
}

// A poll is done only when the ready bit is set and the running bit reads
// 0. Either alone is no result: the polls run out and the result registers
// are left alone.
struct HalfDoneCase {
  const char *Name;
  std::function<void (Variant1Board &Board)> Device;
};

const HalfDoneCase HalfDoneCases[] = {
    // Bit 0 of register 0x01 is set by the initialisation list; it is not
    // the ready bit.
    {"running bit clears, no result ready",
     [] (Variant1Board &B) {
       B.Pmic ().Set (0x01, 0x01).OnRead (0x50, [] (SimI2cDevice &, uint8_t Value) {
         return uint8_t (Value & ~0x01);
       });
     }},
    // A stale ready bit while the new conversion still runs.
    {"ready bit set, still running",
     [] (Variant1Board &B) {
       B.Pmic ().ReadSequence (0x01, {0x00, 0x04});
     }},
};

TEST (Variant1Conversion, DoneOnlyWhenReadyAndNoLongerRunning) {
  for (const auto &Case : HalfDoneCases) {
    SCOPED_TRACE (Case.Name);
    Variant1Board Board;
    Board.Model.Conversion (0x2A5, SimI2cDevice::Always);
    Case.Device (Board);
    EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0);
    EXPECT_EQ (Board.Pmic ().Reads (0x01), 1 + ConversionPolls);
    EXPECT_EQ (Board.Pmic ().Reads (0x54) + Board.Pmic ().Reads (0x55), 0u);
    EXPECT_TRUE (Board.Pmic ().Writes (0x01).empty ());
  }
}

// After initialisation bit 0 of register 0x01 is set; only bit 2 says a
// result is waiting, so the next reading starts a conversion.
TEST (Variant1Conversion, InitialisedStatusBitIsNoWaitingResult) {
  Variant1Board Board;
  Board.Ops ().InitializeDevice ();
  ASSERT_EQ (Board.Pmic ().Get (0x01), 0x01);
  Board.Model.Conversion (0x2A5, 1);
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0x2A5);
  EXPECT_EQ (Board.Pmic ().Writes (0x50), (std::vector<uint8_t>{0x20, 0x20, 0x21}));
}

// A conversion that ends on the last allowed poll still gives its result
// (one poll later it would time out, as above).
TEST (Variant1Conversion, EndingOnTheLastPoll) {
  Variant1Board Board;
  Board.Model.Conversion (0x155, ConversionPolls - 1);
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0x155);
  EXPECT_EQ (Board.Pmic ().Reads (0x50), 2 + ConversionPolls);
}

// On a controller stuck active every transaction takes a tenth of a second
// or more and fails, reading 0xFF: a running bit that never clears. The
// polls then end in time, after a few of them, not after 1000.
TEST (Variant1Conversion, PollsOnAStuckControllerEndInTime) {
  for (bool Limit : {false, true}) {
    SCOPED_TRACE (Limit ? "CheckLimitA" : "RunConversion");
    Variant1Board Board;
    // The first transaction finds the controller busy when it brings it up,
    // waits 100 ms for it and gives up; every later one reads its status
    // once, finds it still busy and fails at once, so the poll runs its
    // whole count.
    Board.Board.I2c ().Controller (6).StuckActive ();
    uint64_t Start = Board.Board.NowNs ();
    EXPECT_EQ (Limit ? UINTN (Board.Ops ().CheckLimitA ()) : UINTN (Variant1::RunConversion ()),
               0u);
    uint64_t Elapsed = Board.Board.NowNs () - Start;
    EXPECT_GE (Elapsed, 100'000'000u) << Elapsed << " ns";
    EXPECT_LT (Elapsed, 110'000'000u) << Elapsed << " ns";
    // RunConversion: five accesses before the polls, two a poll;
    // CheckLimitA: the start, then one a poll. Each finds the controller
    // (its reset released).
    size_t Transactions = Limit ? 1 + ConversionPolls : 5 + 2 * ConversionPolls;
    EXPECT_EQ (Board.Trace ({"i2c6 w32 804 "}).size (), Transactions);
    // The first transaction's 10000 polls of the status, one read for each other.
    EXPECT_EQ (Board.Trace ({"i2c6 r32 70 "}).size (), 10000 + (Transactions - 1));
  }
}

// --- ReadMeasurementC with a result already waiting: taken without a new
// conversion.
TEST (Variant1Conversion, WaitingResultIsTakenWithoutANewConversion) {
  Variant1Board Board;
  Board.Model.ResultWaiting (0x155);
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 0x155);
  EXPECT_EQ (Board.I2cLines (), (Lines{PmicRead (0x01, 0x04), PmicRead (0x54, 0xFD),
                                       PmicRead (0x55, 0x55), PmicWrite (0x01, 0x04)}));
  EXPECT_TRUE (Board.Pmic ().Writes (0x50).empty ());
  EXPECT_EQ (Board.Pmic ().Get (0x01) & 0x04, 0);
}

// A device that does not answer reads 0xFF: a result seems to wait, and it
// is all ones.
TEST (Variant1Conversion, DeviceNotAnswering) {
  Variant1Board Board;
  Board.Pmic ().RefuseAddress ();
  EXPECT_EQ (Board.Ops ().ReadMeasurementC (), 1023);
  EXPECT_EQ (Board.I2cLines (), Lines (4, "i2c 6:5E w nack"));
}

// --- ReadMeasurementB: (raw - offset) * (10000 - 15 * gain) / 10000,
// rounded half up, times 4.6875.

struct TrimCase {
  const char *Name;
  UINT8 Trims; // register 0x53
  UINT16 Raw;  // the waiting result
  UINT16 Expected;
  UINT8 Offset;
  INT8 Gain;
};

constexpr TrimCase TrimCases[] = {
    {"untrimmed half scale", 0x00, 512, 2400, 0, 0},
    {"untrimmed full scale", 0x00, 1023, 4795, 0, 0},
    {"offset 2, gain -1", 0x2F, 402, 1879, 2, -1},
    {"gain 7 rounds 989.5 up", 0x07, 1000, 4640, 0, 7},
    {"gain -8 at full scale, the largest result", 0x08, 1023, 4851, 0, -8},
    {"reading equal to the offset", 0xF0, 15, 0, 15, 0},
    // Below the offset there is no measurement: 0, not a wrapped difference.
    {"reading below the offset", 0x30, 2, 0, 3, 0},
    {"the 0 of a conversion that did not finish, with an offset", 0x2F, 0, 0, 2, -1},
};

TEST (Variant1MeasurementB, TrimmedAndScaled) {
  for (const auto &Case : TrimCases) {
    SCOPED_TRACE (Case.Name);
    Variant1Board Board;
    Board.Pmic ().Set (0x53, Case.Trims).Set (0x18, 0x77);
    Board.Model.ResultWaiting (Case.Raw);
    EXPECT_EQ (Board.Ops ().ReadMeasurementB (), Case.Expected);
    EXPECT_EQ (Variant1::MeasurementOffsetTrim, Case.Offset);
    EXPECT_EQ (Variant1::MeasurementGainTrim, Case.Gain);
    Lines Trace = Board.I2cLines ();
    ASSERT_GE (Trace.size (), 4u);
    EXPECT_EQ (Lines (Trace.begin (), Trace.begin () + 4),
               (Lines{PmicRead (0x18, 0x77), PmicWrite (0x18, 0x10), PmicRead (0x53, Case.Trims),
                      PmicRead (0x01, 0x04)}));
  }
}

// Every read failing: trims 15 and -1 and a raw reading of 1023.
TEST (Variant1MeasurementB, DeviceNotAnswering) {
  Variant1Board Board;
  Board.Pmic ().RefuseAddress ();
  EXPECT_EQ (Board.Ops ().ReadMeasurementB (), 4734);
  EXPECT_EQ (Variant1::MeasurementOffsetTrim, 15);
  EXPECT_EQ (Variant1::MeasurementGainTrim, -1);
}

// The trims are driver state: a fresh power-on starts from zero.
TEST (Variant1MeasurementB, TrimsStartAtZero) {
  {
    Variant1Board Board;
    Board.Pmic ().Set (0x53, 0x2F);
    Board.Model.ResultWaiting (100);
    Board.Ops ().ReadMeasurementB ();
  }
  Variant1Board Fresh;
  EXPECT_EQ (Variant1::MeasurementOffsetTrim, 0);
  EXPECT_EQ (Variant1::MeasurementGainTrim, 0);
}

// --- CheckLimitA: the conversion 0xA5 starts, below 0x380 is TRUE.

struct LimitCase {
  const char *Name;
  UINT16 Result;
  unsigned Polls;
  BOOLEAN Expected;
};

constexpr LimitCase LimitCases[] = {
    {"just below", 0x37F, 1, TRUE},
    {"at the limit", 0x380, 1, FALSE},
    {"zero at once", 0x000, 0, TRUE},
    {"full scale", 0x3FF, 3, FALSE},
};

TEST (Variant1Limit, BelowTheLimitIsTrue) {
  for (const auto &Case : LimitCases) {
    SCOPED_TRACE (Case.Name);
    Variant1Board Board;
    Board.Model.LimitConversion (Case.Result, Case.Polls);
    EXPECT_EQ (Board.Ops ().CheckLimitA (), Case.Expected);
    Lines Expected = {PmicWrite (0x50, 0xA5)};
    for (unsigned Poll = 0; Poll < Case.Polls; ++Poll) {
      Expected.push_back (PmicRead (0x50, 0xA5));
    }
    Expected.push_back (PmicRead (0x50, 0xA4));
    Expected.push_back (PmicRead (0x58, static_cast<uint8_t> (0xFC | (Case.Result >> 8))));
    Expected.push_back (PmicRead (0x59, static_cast<uint8_t> (Case.Result & 0xFF)));
    EXPECT_EQ (Board.I2cLines (), Expected);
    // The limit conversion leaves the ready bit of the other conversion alone.
    EXPECT_TRUE (Board.Pmic ().Writes (0x01).empty ());
  }
}

// The wait for the running bit has a bound: a conversion that never ends,
// or a device that stopped answering (its 0xFF keeps the bit set), gives
// FALSE after 1000 reads, without reading a result.
TEST (Variant1Limit, WaitIsBounded) {
  for (bool Answers : {true, false}) {
    SCOPED_TRACE (Answers ? "never ends" : "device not answering");
    Variant1Board Board;
    Board.Model.LimitConversion (0x000, SimI2cDevice::Always);
    if (!Answers) {
      Board.Pmic ().RefuseAddress ();
    }
    uint64_t Start = Board.Board.NowNs ();
    EXPECT_EQ (Board.Ops ().CheckLimitA (), FALSE);
    uint64_t Elapsed = Board.Board.NowNs () - Start;
    Lines Trace = Board.I2cLines ();
    EXPECT_EQ (Trace.size (), 1 + ConversionPolls);
    EXPECT_EQ (Trace.back (), Answers ? PmicRead (0x50, 0xA5) : "i2c 6:5E w nack");
    EXPECT_EQ (Board.Pmic ().Reads (0x58) + Board.Pmic ().Reads (0x59), 0u);
    EXPECT_LT (Elapsed, 250'000'000u) << Elapsed << " ns";
  }
}

// Called on a board that is not variant 1's, it starts nothing.
TEST (Variant1Limit, FalseWithoutBusTrafficOnAnotherVariant) {
  for (int Variant : {0, 2, -1}) {
    SCOPED_TRACE (Variant);
    SimBoard Board;
    if (Variant >= 0) {
      Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Variant));
    }
    Board.Firmware ().Boot ();
    Board.Trace ().Clear ();
    EXPECT_EQ (Variant1::CheckLimitA (), FALSE);
    EXPECT_TRUE (Board.Trace ().Lines ().empty ());
  }
}
} // namespace
