// PMIC variant 3: the scaled conversion and its window check, the status
// bits, the event flags and their clears, through the selected table down
// to the simulated devices; and the bus arbitration of every operation.
#include "Variant3Board.h"

#include "pmic/PmicTables.h"
#include "pmic/variant3/Variant3.h"

#include <functional>

namespace {
using Setup = std::function<void (Variant3Board &Board)>;
const Setup Nothing = [] (Variant3Board &) {};

// The first transaction of the boot latches the semaphore mode.
const char *const ModeLatch = "sb r 04:104 -> 00000000";

// --- ReadMeasurementA: the result scaled by its range code

struct ScaleCase {
  UINT8 High; // 0x4F:0x06: range code in bits 7:4
  UINT8 Low;  // 0x4F:0x07
  UINT16 Reading;
};

const ScaleCase ScaleCases[] = {
    {0x1F, 0xFF, 1066},
    {0x11, 0x80, 100},
    {0x23, 0x45, 108},
    // code 4095 in every range
    {0x0F, 0xFF, 0},
    {0x2F, 0xFF, 533},
    {0x3F, 0xFF, 266},
    {0x4F, 0xFF, 133},
    {0x5F, 0xFF, 66},
    {0x6F, 0xFF, 33},
    {0x7F, 0xFF, 16},
    {0x8F, 0xFF, 8},
    {0x9F, 0xFF, 0},
    {0xAF, 0xFF, 0},
    {0xBF, 0xFF, 0},
    {0xCF, 0xFF, 0},
    {0xDF, 0xFF, 0},
    {0xEF, 0xFF, 0},
    {0xFF, 0xFF, 0},
    // the factors as they are, not a halving series: with 65105, 16275 and
    // 2035 these codes would read 25, 6 and 1
    {0x31, 0x80, 24},
    {0x51, 0xAE, 7},
    {0x81, 0xEC, 0},
    {0x30, 0x0F, 0}, // 15 x 65100 / 1000000, truncated
    {0x10, 0x00, 0}, // code 0
    // Each factor exactly: per range, a code whose product lies just above a
    // whole reading (a factor one less reads one less) and one just below
    // (a factor one more reads one more).
    {0x1C, 0x77, 831},
    {0x19, 0x77, 630},
    {0x2C, 0xD7, 428},
    {0x28, 0x57, 277},
    {0x32, 0x29, 36},
    {0x35, 0xD2, 96},
    {0x42, 0x29, 18},
    {0x47, 0x52, 60},
    // (range 5's lower edge is 0x51 0xAE above)
    {0x56, 0x3D, 25},
    {0x63, 0x5C, 7},
    {0x66, 0x3D, 12},
    {0x73, 0xD7, 4},
    {0x72, 0xE1, 2},
    {0x85, 0xC6, 3},
    {0x83, 0xD9, 1},
};

TEST (Variant3Measurement, ScaledByRangeCode) {
  for (const auto &Case : ScaleCases) {
    SCOPED_TRACE (Hex (Case.High, 2) + " " + Hex (Case.Low, 2));
    Variant3Board Board;
    Board.Model.Conversion (Case.High, Case.Low);
    EXPECT_EQ (Board.Ops ().ReadMeasurementA (), Case.Reading);
  }
}

// Arming, one status read per poll, a re-arm for each poll that finds it
// not ready; every step followed by 2 ms.
TEST (Variant3Measurement, GoldenSequenceReadyOnTheSecondPoll) {
  Variant3Board Board;
  Board.Model.Conversion (0x11, 0x80, 1, 0x03);
  uint64_t Start = Board.Board.NowNs ();
  EXPECT_EQ (Board.Ops ().ReadMeasurementA (), 100);
  const Lines Expected = {ModeLatch,    "i2c 6:6E w 15 FD",   "delay 2000", "i2c 6:6E w 02 F7",
                          "delay 2000", "i2c 6:6E w 08 FF",   "delay 2000", "i2c 6:4F w 02 10",
                          "delay 2000", "i2c 6:6E w 08 r 03", "delay 2000", "i2c 6:6E w 08 FF",
                          "delay 2000", "i2c 6:4F w 02 10",   "delay 2000", "i2c 6:6E w 08 r 02",
                          "delay 2000", "i2c 6:4F w 07 r 80", "delay 2000", "i2c 6:4F w 06 r 11"};
  EXPECT_EQ (DriverWire (Board.Board.Trace ()), Expected);
  uint64_t Elapsed = Board.Board.NowNs () - Start;
  EXPECT_GE (Elapsed, WaitSum (Expected) * 1000);
  EXPECT_LE (Elapsed, WaitSum (Expected) * 1000 + 10 * 150000);
}

struct PollCase {
  const char *Name;
  unsigned BusyReads; // status reads that find it running
  UINT8 Busy;
  Setup Fault;
  UINT16 Reading;
  unsigned StatusReads;
  unsigned Starts; // writes of the start to 0x4F:0x02
  bool ResultRead;
};

const PollCase PollCases[] = {
    {"ready at once", 0, 0x00, Nothing, 100, 1, 1, true},
    {"0x03 twice, then ready", 2, 0x03, Nothing, 100, 3, 3, true},
    {"0x06 nine times, ready on the last poll", 9, 0x06, Nothing, 100, 10, 10, true},
    // A status with bit 1 set is not ready: only 0x02 is.
    {"0x03 never ends", SimVariant3Pmic::Never, 0x03, Nothing, 0, 10, 11, false},
    {"0x06 never ends", SimVariant3Pmic::Never, 0x06, Nothing, 0, 10, 11, false},
    {"0x00 never ends", SimVariant3Pmic::Never, 0x00, Nothing, 0, 10, 11, false},
    {"error on the first status read: no re-arm", 0, 0x00,
     [] (Variant3Board &B) { B.Model.RefuseStatusRead (1); }, 0, 1, 1, false},
    {"error on the third status read", 5, 0x03,
     [] (Variant3Board &B) { B.Model.RefuseStatusRead (3); }, 0, 3, 3, false},
    // A status read that ends without its byte counts as not ready.
    {"first status read without a byte", 0, 0x00,
     [] (Variant3Board &B) { B.Pmic ().LoseRead (0x08, 1); }, 100, 2, 2, true},
};

TEST (Variant3Measurement, PollIsBoundedAndReArms) {
  for (const auto &Case : PollCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    Board.Model.Conversion (0x11, 0x80, Case.BusyReads, Case.Busy);
    Case.Fault (Board);
    EXPECT_EQ (Board.Ops ().ReadMeasurementA (), Case.Reading);
    unsigned StatusReads = 0;
    for (const std::string &Line : Board.I2cLines ()) {
      StatusReads += Line.rfind ("i2c 6:6E w 08 r ", 0) == 0 || Line == "i2c 6:6E w 08 nack";
    }
    EXPECT_EQ (StatusReads, Case.StatusReads);
    EXPECT_EQ (Board.Converter ().Writes (0x02).size (), Case.Starts);
    // Each start follows a clear of the status.
    EXPECT_EQ (Board.Pmic ().Writes (0x08), std::vector<UINT8> (Case.Starts, 0xFF));
    EXPECT_EQ (Board.Converter ().Reads (0x06), Case.ResultRead ? 1u : 0u);
    EXPECT_EQ (Board.Converter ().Reads (0x07), Case.ResultRead ? 1u : 0u);
  }
}

// The result reads are not checked: a byte that does not arrive stays 0.
struct ResultFaultCase {
  const char *Name;
  Setup Fault;
  UINT16 Reading;
};

const ResultFaultCase ResultFaultCases[] = {
    {"low byte refused", [] (Variant3Board &B) { B.Converter ().RefuseRegister (0x07); }, 66},
    {"low byte without a byte", [] (Variant3Board &B) { B.Converter ().LoseRead (0x07); }, 66},
    {"high byte refused: no range", [] (Variant3Board &B) { B.Converter ().RefuseRegister (0x06); },
     0},
    {"converter silent", [] (Variant3Board &B) { B.Converter ().RefuseAddress (); }, 0},
};

TEST (Variant3Measurement, FailedResultReadsLeaveZero) {
  for (const auto &Case : ResultFaultCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    Board.Model.Conversion (0x11, 0x80);
    Case.Fault (Board);
    EXPECT_EQ (Board.Ops ().ReadMeasurementA (), Case.Reading);
  }
}

// --- CheckLimitA: 90 to 110 inclusive

struct LimitCase {
  UINT8 High;
  UINT8 Low;
  BOOLEAN Within;
};

// Range code 1: codes 345, 346, 426 and 427 read 89, 90, 110 and 111.
const LimitCase LimitCases[] = {
    {0x11, 0x59, FALSE}, {0x11, 0x5A, TRUE},  {0x11, 0xAA, TRUE},
    {0x11, 0xAB, FALSE}, {0x1F, 0xFF, FALSE}, // 1066
    {0x00, 0x00, FALSE},                      // 0: below the window, not wrapped into it
    {0x15, 0x31, FALSE},                      // 346: its low byte, 90, would lie in the window
};

TEST (Variant3Measurement, CheckLimitAAcrossItsEdges) {
  for (const auto &Case : LimitCases) {
    SCOPED_TRACE (Hex (Case.High, 2) + " " + Hex (Case.Low, 2));
    Variant3Board Board;
    Board.Model.Conversion (Case.High, Case.Low);
    EXPECT_EQ (Board.Ops ().CheckLimitA (), Case.Within);
    EXPECT_EQ (Board.Model.ConversionStarts (), 1u);
  }
}

TEST (Variant3Measurement, CheckLimitAFalseWhenTheConversionNeverEnds) {
  Variant3Board Board;
  Board.Model.Conversion (0x11, 0x80, SimVariant3Pmic::Never);
  EXPECT_FALSE (Board.Ops ().CheckLimitA ());
}

// --- status bits, event flags and their clears

struct QueryCase {
  const char *Name;
  UINT8 Register;
  UINT8 Value;
  Setup Fault;
  uint64_t (*Call) (const PmicOpsTable &Ops);
  uint64_t Expected;
  Lines Wire; // after the mode latch
};

uint64_t StatusBitC (const PmicOpsTable &Ops) {
  return Ops.GetStatusBitC ();
}
uint64_t StatusBitD (const PmicOpsTable &Ops) {
  return Ops.GetStatusBitD ();
}
uint64_t Rewrite (const PmicOpsTable &Ops) {
  return Ops.RewriteEventRegister ();
}

const Setup Refuse1E = [] (Variant3Board &B) { B.Pmic ().RefuseRegister (0x1E); };
const Setup Lose1E = [] (Variant3Board &B) { B.Pmic ().LoseRead (0x1E); };
const Setup Refuse27 = [] (Variant3Board &B) { B.Pmic ().RefuseRegister (0x27); };
const Setup Lose27 = [] (Variant3Board &B) { B.Pmic ().LoseRead (0x27); };
// The register keeps its low four bits whatever is written.
const Setup LowBitsFixed = [] (Variant3Board &B) { B.Pmic ().ReadOnly (0x27, 0x0F); };

const QueryCase QueryCases[] = {
    {"C: bit 0 set", 0x1E, 0x01, Nothing, StatusBitC, TRUE, {"i2c 6:6E w 1E r 01"}},
    {"C: only other bits", 0x1E, 0xFE, Nothing, StatusBitC, FALSE, {"i2c 6:6E w 1E r FE"}},
    {"C: read fails", 0x1E, 0xFF, Refuse1E, StatusBitC, FALSE, {"i2c 6:6E w 1E nack"}},
    {"C: read without a byte", 0x1E, 0xFF, Lose1E, StatusBitC, FALSE, {"i2c 6:6E w 1E r --"}},
    {"D: bit 4 set", 0x27, 0x10, Nothing, StatusBitD, FALSE, {"i2c 6:6E w 27 r 10", "delay 10"}},
    {"D: bit 4 clear", 0x27, 0xEF, Nothing, StatusBitD, TRUE, {"i2c 6:6E w 27 r EF", "delay 10"}},
    {"D: read fails", 0x27, 0x10, Refuse27, StatusBitD, TRUE, {"i2c 6:6E w 27 nack", "delay 10"}},
    {"D: read without a byte",
     0x27,
     0x10,
     Lose27,
     StatusBitD,
     TRUE,
     {"i2c 6:6E w 27 r --", "delay 10"}},
    {"rewrite: read back",
     0x27,
     0x00,
     Nothing,
     Rewrite,
     0x40,
     {"i2c 6:6E w 27 40", "delay 10", "i2c 6:6E w 27 r 40", "delay 10"}},
    {"rewrite: the device's own bits",
     0x27,
     0x05,
     LowBitsFixed,
     Rewrite,
     0x45,
     {"i2c 6:6E w 27 40", "delay 10", "i2c 6:6E w 27 r 45", "delay 10"}},
    {"rewrite: read fails",
     0x27,
     0x00,
     [] (Variant3Board &B) {
       B.Pmic ().OnWrite (0x27, [] (SimI2cDevice &D, uint8_t) { D.RefuseRegister (0x27, 1); });
     },
     Rewrite,
     0x00,
     {"i2c 6:6E w 27 40", "delay 10", "i2c 6:6E w 27 nack", "delay 10"}},
    {"rewrite: read without a byte",
     0x27,
     0x00,
     Lose27,
     Rewrite,
     0x00,
     {"i2c 6:6E w 27 40", "delay 10", "i2c 6:6E w 27 r --", "delay 10"}},
};

TEST (Variant3Queries, StatusBitsAndRewrite) {
  for (const auto &Case : QueryCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    Board.Pmic ().Set (Case.Register, Case.Value);
    Case.Fault (Board);
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Expected);
    Lines Expected = {ModeLatch};
    Expected.insert (Expected.end (), Case.Wire.begin (), Case.Wire.end ());
    EXPECT_EQ (DriverWire (Board.Board.Trace ()), Expected);
  }
}

struct FlagsCase {
  const char *Name;
  Setup Fault;
  EFI_STATUS Status;
  UINT8 Flags; // the caller's byte holds 0xA5 before
};

const FlagsCase FlagsCases[] = {
    {"read", Nothing, EFI_SUCCESS, 0x05},
    {"read fails: byte unchanged", [] (Variant3Board &B) { B.Pmic ().RefuseRegister (0x22); },
     EFI_DEVICE_ERROR, 0xA5},
    {"device silent", [] (Variant3Board &B) { B.Pmic ().RefuseAddress (); }, EFI_DEVICE_ERROR,
     0xA5},
    {"read without a byte: byte unchanged", [] (Variant3Board &B) { B.Pmic ().LoseRead (0x22); },
     EFI_SUCCESS, 0xA5},
};

TEST (Variant3Events, GetEventFlagsAReturnsTheReadsStatus) {
  for (const auto &Case : FlagsCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    Board.Pmic ().Set (0x22, 0x05);
    Case.Fault (Board);
    UINT8 Flags = 0xA5;
    EXPECT_EQ (Board.Ops ().GetEventFlagsA (&Flags), Case.Status);
    EXPECT_EQ (Flags, Case.Flags);
    EXPECT_EQ (Board.Pmic ().Get (0x22), 0x05); // reading does not clear
  }
}

// A caller without room for the flags is refused before the bus is used.
TEST (Variant3Events, GetEventFlagsAWithoutRoomTouchesNothing) {
  Variant3Board Board;
  EXPECT_EQ (Board.Ops ().GetEventFlagsA (NULL), EFI_INVALID_PARAMETER);
  EXPECT_EQ (Board.Board.Trace ().Size (), 0u);
}

// Each clear waits 500 us first; the device clears the bits written as 1.
TEST (Variant3Events, ClearsWaitThenWriteAllOnes) {
  Variant3Board Board;
  Board.Pmic ().Set (0x20, 0x81).Set (0x21, 0x42).Set (0x22, 0x07);
  Board.Ops ().ClearEventFlagsA ();
  Board.Ops ().ClearEventFlagsD ();
  const Lines Expected = {"delay 500",        ModeLatch,   "i2c 6:6E w 22 FF", "delay 500",
                          "i2c 6:6E w 20 FF", "delay 500", "i2c 6:6E w 21 FF"};
  EXPECT_EQ (DriverWire (Board.Board.Trace ()), Expected);
  EXPECT_EQ (Board.Pmic ().Get (0x20), 0x00);
  EXPECT_EQ (Board.Pmic ().Get (0x21), 0x00);
  EXPECT_EQ (Board.Pmic ().Get (0x22), 0x00);
  EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0u);
}

// The comparison tells a wait from one of another length, and two waits
// from one wait of their sum.
TEST (Variant3Events, WireComparisonTellsWaitsApart) {
  const Lines Other[] = {
      {"delay 50", ModeLatch, "i2c 6:6E w 22 FF"},
      {"delay 499", ModeLatch, "i2c 6:6E w 22 FF"},
      {"delay 250", "delay 250", ModeLatch, "i2c 6:6E w 22 FF"},
  };
  for (const Lines &Expected : Other) {
    Variant3Board Board;
    Board.Ops ().ClearEventFlagsA ();
    EXPECT_NE (DriverWire (Board.Board.Trace ()), Expected) << Expected[0];
  }
}

// --- bus arbitration: no operation takes a guarded access; with the
// semaphore mode set, every transaction takes the semaphore by itself and
// gives it back

struct OperationCase {
  const char *Name;
  void (*Call) (const PmicOpsTable &Ops);
};

const OperationCase Operations[] = {
    {"InitializeDevice", [] (const PmicOpsTable &Ops) { Ops.InitializeDevice (); }},
    {"GetEventFlagsA",
     [] (const PmicOpsTable &Ops) {
       UINT8 Flags = 0;
       Ops.GetEventFlagsA (&Flags);
     }},
    {"GetStatusBitC", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitC (); }},
    {"ClearEventFlagsA", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsA (); }},
    {"ClearEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsD (); }},
    {"GetStatusBitD", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitD (); }},
    {"ReadMeasurementA", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementA (); }},
    {"CheckLimitA", [] (const PmicOpsTable &Ops) { Ops.CheckLimitA (); }},
    {"RewriteEventRegister", [] (const PmicOpsTable &Ops) { Ops.RewriteEventRegister (); }},
};

TEST (Variant3Arbitration, EachTransactionTakesTheSemaphoreByItself) {
  for (UINT8 Code : {UINT8 (0), UINT8 (8), UINT8 (9)}) {
    for (const auto &Case : Operations) {
      SCOPED_TRACE (testing::Message () << Case.Name << ", board " << unsigned (Code));
      Variant3Board Board (Code);
      Board.Board.SetRevision (0x08);
      Board.Board.Sideband ().Set (0x04, 0x104, 0x100);
      Board.Model.Conversion (0x11, 0x80, 2, 0x03);
      Case.Call (Board.Ops ());
      unsigned Transactions = static_cast<unsigned> (Board.I2cLines ().size ());
      EXPECT_GT (Transactions, 0u);
      // One acquisition per transaction: no sequence holds the bus across
      // two of them, as a guarded access would.
      EXPECT_EQ (Board.Board.Sideband ().SemaphoreAcquisitions (), Transactions);
      EXPECT_FALSE (Board.Board.Sideband ().SemaphoreHeld ());
    }
  }
}

// The table's own slots against the variant's operations (the stubs and
// NULL slots are checked by the table test).
TEST (Variant3Table, OwnSlotsHoldTheVariantsOperations) {
  const PmicOpsTable &Ops = Variant3OpsTable;
  EXPECT_EQ (Ops.InitializeDevice, &Variant3::InitializeDevice);
  EXPECT_EQ (Ops.GetEventFlagsA, &Variant3::GetEventFlagsA);
  EXPECT_EQ (Ops.GetStatusBitC, &Variant3::GetStatusBitC);
  EXPECT_EQ (Ops.ClearEventFlagsA, &Variant3::ClearEventFlagsA);
  EXPECT_EQ (Ops.ClearEventFlagsD, &Variant3::ClearEventFlagsD);
  EXPECT_EQ (Ops.GetEventFlagsD, &Variant3::GetEventFlagsD);
  EXPECT_EQ (Ops.GetStatusBitD, &Variant3::GetStatusBitD);
  EXPECT_EQ (Ops.ReadMeasurementA, &Variant3::ReadMeasurementA);
  EXPECT_EQ (Ops.CheckLimitA, &Variant3::CheckLimitA);
  EXPECT_EQ (Ops.RewriteEventRegister, &Variant3::RewriteEventRegister);
}
} // namespace
