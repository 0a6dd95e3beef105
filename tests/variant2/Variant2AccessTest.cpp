// PMIC variant 2: register accessors, status bits, event flags, levels,
// readings, the identity and the type detection, called through the
// selected operations table and answered by the simulated device at 6:34.
// Its register lists are RegisterListTest.cpp's.
#include "Variant2Board.h"

#include "pmic/PmicTables.h"
#include "pmic/variant2/Variant2.h"

#include <functional>

namespace {
using Setup = std::function<void (SimVariant2Pmic &Pmic)>;
const Setup Nothing = [] (SimVariant2Pmic &) {};
const Setup RefuseAll = [] (SimVariant2Pmic &P) { P.Device ().RefuseAddress (); };
using RegisterValues = std::vector<std::pair<UINT8, UINT8>>;

// --- accessors: a failed write is not reported

enum class Access { Read, Write };

struct AccessCase {
  const char *Name;
  Access Kind;
  UINT8 Register;
  UINT8 Value; // the register's contents for a read, the byte for a write
  Setup Fault;
  UINTN Result;
  Lines Trace;
};

const AccessCase AccessCases[] = {
    {"read", Access::Read, 0x1E, 0x5A, Nothing, 0x5A, {"i2c 6:34 w 1E r 5A"}},
    {"read refused address", Access::Read, 0x1E, 0x5A, RefuseAll, 0xFF, {"i2c 6:34 w nack"}},
    {"read refused register",
     Access::Read,
     0x1E,
     0x5A,
     [] (SimVariant2Pmic &P) { P.Device ().RefuseRegister (0x1E); },
     0xFF,
     {"i2c 6:34 w 1E nack"}},
    {"read without byte",
     Access::Read,
     0x1E,
     0x5A,
     [] (SimVariant2Pmic &P) { P.Device ().LoseRead (0x1E); },
     0x00,
     {"i2c 6:34 w 1E r --"}},
    {"write", Access::Write, 0x61, 0x43, Nothing, EFI_SUCCESS, {"i2c 6:34 w 61 43"}},
    {"write refused value",
     Access::Write,
     0x61,
     0x43,
     [] (SimVariant2Pmic &P) { P.Device ().RefuseWrite (0x61); },
     EFI_SUCCESS,
     {"i2c 6:34 w 61 43 nack"}},
    {"write refused address",
     Access::Write,
     0x61,
     0x43,
     RefuseAll,
     EFI_SUCCESS,
     {"i2c 6:34 w nack"}},
};

TEST (Variant2Access, ReadGivesTheByteWriteAlwaysSucceeds) {
  for (const auto &Case : AccessCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board;
    if (Case.Kind == Access::Read) {
      Board.Device ().Set (Case.Register, Case.Value);
    }
    Case.Fault (Board.Model);
    UINTN Result = Case.Kind == Access::Read
                       ? UINTN (Board.Ops ().ReadRegister (Case.Register))
                       : UINTN (Board.Ops ().WriteRegister (Case.Register, Case.Value));
    EXPECT_EQ (Result, Case.Result);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

// --- queries: one call, its result, its transactions

struct QueryCase {
  const char *Name;
  RegisterValues Registers;
  Setup Fault;
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  UINTN Result;
  Lines Trace;
};

// Output arguments start out as all ones, so that a result of 0 shows that
// it was written.
UINTN FlagsA (const PmicOpsTable &Ops, EFI_STATUS Expected) {
  UINT8 Flags = 0xFF;
  EXPECT_EQ (Ops.GetEventFlagsA (&Flags), Expected);
  return Flags;
}
UINTN FlagsWord (EFI_STATUS (EFIAPI *Query) (UINT32 *)) {
  UINT32 Flags = 0xFFFFFFFF;
  EXPECT_EQ (Query (&Flags), EFI_SUCCESS);
  return Flags;
}
UINTN Identity (const PmicOpsTable &Ops) {
  UINT8 First = 0xAA, Second = 0xAA;
  EXPECT_EQ (Ops.GetDeviceIdentity (&First, &Second), EFI_SUCCESS);
  return UINTN (First << 8 | Second);
}

const auto StatusA = [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitA ()); };
const auto StatusC = [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); };
const auto StatusD = [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); };
const auto StatusF = [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitF ()); };
const auto LevelA = [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadLevelA ()); };
const auto LevelB = [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadLevelB ()); };
const auto MeasurementB = [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadMeasurementB ()); };
const auto LimitA = [] (const PmicOpsTable &Ops) { return UINTN (Ops.CheckLimitA ()); };
const auto FlagsB = [] (const PmicOpsTable &Ops) { return FlagsWord (Ops.GetEventFlagsB); };
const auto FlagsC = [] (const PmicOpsTable &Ops) { return FlagsWord (Ops.GetEventFlagsC); };
const auto FlagsE = [] (const PmicOpsTable &Ops) { return FlagsWord (Ops.GetEventFlagsE); };
const auto ClearA = [] (const PmicOpsTable &Ops) {
  Ops.ClearEventFlagsA ();
  return UINTN (0);
};

const QueryCase QueryCases[] = {
    {"StatusBitA set", {{0x01, 0x20}}, Nothing, StatusA, TRUE, {"i2c 6:34 w 01 r 20"}},
    {"StatusBitA clear", {{0x01, 0xDF}}, Nothing, StatusA, FALSE, {"i2c 6:34 w 01 r DF"}},
    {"StatusBitA failed read", {}, RefuseAll, StatusA, TRUE, {"i2c 6:34 w nack"}},
    {"StatusBitC set", {{0x00, 0x20}}, Nothing, StatusC, TRUE, {"i2c 6:34 w 00 r 20"}},
    {"StatusBitC clear", {{0x00, 0xDF}}, Nothing, StatusC, FALSE, {"i2c 6:34 w 00 r DF"}},
    {"StatusBitC failed read", {}, RefuseAll, StatusC, TRUE, {"i2c 6:34 w nack"}},
    {"StatusBitD field 01 whatever 0x02 holds",
     {{0x4C, 0x20}, {0x02, 0x00}},
     Nothing,
     StatusD,
     TRUE,
     {"i2c 6:34 w 4C r 20", "i2c 6:34 w 02 r 00"}},
    {"StatusBitD field 00 gives bit 0 of 0x02",
     {{0x4C, 0x9F}, {0x02, 0x01}},
     Nothing,
     StatusD,
     TRUE,
     {"i2c 6:34 w 4C r 9F", "i2c 6:34 w 02 r 01"}},
    {"StatusBitD field 00, bit 0 clear",
     {{0x4C, 0x00}, {0x02, 0xFE}},
     Nothing,
     StatusD,
     FALSE,
     {"i2c 6:34 w 4C r 00", "i2c 6:34 w 02 r FE"}},
    {"StatusBitD field 10",
     {{0x4C, 0x40}, {0x02, 0x01}},
     Nothing,
     StatusD,
     FALSE,
     {"i2c 6:34 w 4C r 40", "i2c 6:34 w 02 r 01"}},
    {"StatusBitD field 11 of failed reads",
     {},
     RefuseAll,
     StatusD,
     FALSE,
     {"i2c 6:34 w nack", "i2c 6:34 w nack"}},
    {"StatusBitF bits 5 and 3 clear",
     {{0xB8, 0xD7}},
     Nothing,
     StatusF,
     TRUE,
     {"i2c 6:34 w B8 r D7"}},
    {"StatusBitF bit 3 set", {{0xB8, 0x08}}, Nothing, StatusF, FALSE, {"i2c 6:34 w B8 r 08"}},
    {"StatusBitF bit 5 set", {{0xB8, 0x20}}, Nothing, StatusF, FALSE, {"i2c 6:34 w B8 r 20"}},
    {"StatusBitF failed read", {}, RefuseAll, StatusF, FALSE, {"i2c 6:34 w nack"}},

    {"EventFlagsA 0x07",
     {{0x02, 0x07}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return FlagsA (Ops, EFI_SUCCESS); },
     0x07,
     {"i2c 6:34 w 02 r 07"}},
    {"EventFlagsA bit 1 is flag 0x04",
     {{0x02, 0xFA}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return FlagsA (Ops, EFI_SUCCESS); },
     0x04,
     {"i2c 6:34 w 02 r FA"}},
    {"EventFlagsA bit 2 is flag 0x02",
     {{0x02, 0x04}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return FlagsA (Ops, EFI_SUCCESS); },
     0x02,
     {"i2c 6:34 w 02 r 04"}},
    {"EventFlagsA failed read",
     {{0x02, 0x07}},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return FlagsA (Ops, EFI_DEVICE_ERROR); },
     0x00,
     {"i2c 6:34 w nack"}},
    {"EventFlagsB 0xA0", {{0x02, 0xA0}}, Nothing, FlagsB, 0x0C, {"i2c 6:34 w 02 r A0"}},
    {"EventFlagsB bit 6", {{0x02, 0x5F}}, Nothing, FlagsB, 0x10, {"i2c 6:34 w 02 r 5F"}},
    {"EventFlagsB failed read", {}, RefuseAll, FlagsB, 0x1C, {"i2c 6:34 w nack"}},
    {"EventFlagsC 0x48 bits 4:2",
     {{0x48, 0x08}, {0x49, 0x7F}},
     Nothing,
     FlagsC,
     0x01,
     {"i2c 6:34 w 48 r 08", "i2c 6:34 w 49 r 7F"}},
    {"EventFlagsC 0x49 bit 7",
     {{0x48, 0xE3}, {0x49, 0x80}},
     Nothing,
     FlagsC,
     0x04,
     {"i2c 6:34 w 48 r E3", "i2c 6:34 w 49 r 80"}},
    // Each of bits 4:2 of 0x48 on its own.
    {"EventFlagsC 0x48 bit 2",
     {{0x48, 0x04}, {0x49, 0x00}},
     Nothing,
     FlagsC,
     0x01,
     {"i2c 6:34 w 48 r 04", "i2c 6:34 w 49 r 00"}},
    {"EventFlagsC 0x48 bit 4",
     {{0x48, 0x10}, {0x49, 0x7F}},
     Nothing,
     FlagsC,
     0x01,
     {"i2c 6:34 w 48 r 10", "i2c 6:34 w 49 r 7F"}},
    {"EventFlagsC failed reads",
     {},
     RefuseAll,
     FlagsC,
     0x05,
     {"i2c 6:34 w nack", "i2c 6:34 w nack"}},
    {"EventFlagsD",
     {{0x02, 0xE0}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0x1C,
     {"i2c 6:34 w 02 r E0"}},
    {"EventFlagsD failed read",
     {},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0x1C,
     {"i2c 6:34 w nack"}},
    {"EventFlagsE 0x30 has no low event",
     {{0x02, 0x30}},
     Nothing,
     FlagsE,
     0x00,
     {"i2c 6:34 w 02 r 30"}},
    {"EventFlagsE 0x81 whole byte", {{0x02, 0x81}}, Nothing, FlagsE, 0x81, {"i2c 6:34 w 02 r 81"}},
    {"EventFlagsE bit 3 alone", {{0x02, 0x08}}, Nothing, FlagsE, 0x08, {"i2c 6:34 w 02 r 08"}},
    {"EventFlagsE upper bits only", {{0x02, 0xF0}}, Nothing, FlagsE, 0x00, {"i2c 6:34 w 02 r F0"}},
    {"EventFlagsE failed read", {}, RefuseAll, FlagsE, 0xFF, {"i2c 6:34 w nack"}},
    {"ClearEventFlagsA writes bits 4:0 back",
     {{0x02, 0xE5}},
     Nothing,
     ClearA,
     0,
     {"i2c 6:34 w 02 r E5", "i2c 6:34 w 02 05"}},
    {"ClearEventFlagsA keeps bit 4",
     {{0x02, 0xF0}},
     Nothing,
     ClearA,
     0,
     {"i2c 6:34 w 02 r F0", "i2c 6:34 w 02 10"}},
    // The failed read is used as data: bits 4:0 written as ones.
    {"ClearEventFlagsA after a failed read",
     {{0x02, 0x00}},
     [] (SimVariant2Pmic &P) { P.Device ().RefuseRegister (0x02, 1); },
     ClearA,
     0,
     {"i2c 6:34 w 02 nack", "i2c 6:34 w 02 1F"}},
    {"RewriteEventRegister writes back what it read",
     {{0x02, 0x81}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RewriteEventRegister ()); },
     0x81,
     {"i2c 6:34 w 02 r 81", "i2c 6:34 w 02 81"}},

    {"LevelA valid 0", {{0xB9, 0x80}}, Nothing, LevelA, 0x00, {"i2c 6:34 w B9 r 80"}},
    {"LevelA valid 0x64", {{0xB9, 0xE4}}, Nothing, LevelA, 0x64, {"i2c 6:34 w B9 r E4"}},
    {"LevelA not valid", {{0xB9, 0x64}}, Nothing, LevelA, 0xFF, {"i2c 6:34 w B9 r 64"}},
    {"LevelA failed read", {}, RefuseAll, LevelA, 0xFF, {"i2c 6:34 w nack"}},
    {"LevelB without the valid bit", {{0xB9, 0x64}}, Nothing, LevelB, 0x64, {"i2c 6:34 w B9 r 64"}},
    {"LevelB failed read", {}, RefuseAll, LevelB, 0x7F, {"i2c 6:34 w nack"}},

    {"MeasurementB low register first",
     {{0x78, 0xB4}, {0x79, 0x50}},
     Nothing,
     MeasurementB,
     3173,
     {"i2c 6:34 w 79 r 50", "i2c 6:34 w 78 r B4"}},
    // Only a reading of 0 sends to the fallback pair.
    {"MeasurementB of 5",
     {{0x78, 0x00}, {0x79, 0x50}, {0xA0, 0xFF}},
     Nothing,
     MeasurementB,
     5,
     {"i2c 6:34 w 79 r 50", "i2c 6:34 w 78 r 00"}},
    {"MeasurementB from the fallback pair",
     {{0x78, 0x00}, {0x79, 0x0F}, {0xA0, 0x01}, {0xA1, 0x00}},
     Nothing,
     MeasurementB,
     17,
     {"i2c 6:34 w 79 r 0F", "i2c 6:34 w 78 r 00", "i2c 6:34 w A1 r 00", "i2c 6:34 w A0 r 01"}},
    {"MeasurementB both pairs 0",
     {},
     Nothing,
     MeasurementB,
     0,
     {"i2c 6:34 w 79 r 00", "i2c 6:34 w 78 r 00", "i2c 6:34 w A1 r 00", "i2c 6:34 w A0 r 00"}},
    {"MeasurementB failed reads",
     {},
     RefuseAll,
     MeasurementB,
     4504,
     {"i2c 6:34 w nack", "i2c 6:34 w nack"}},

    {"LimitA exactly 0xF00",
     {{0x58, 0xF0}, {0x59, 0x00}},
     Nothing,
     LimitA,
     FALSE,
     {"i2c 6:34 w 58 r F0", "i2c 6:34 w 59 r 00"}},
    {"LimitA 0xEFF, low nibble of 0x59",
     {{0x58, 0xEF}, {0x59, 0xFF}},
     Nothing,
     LimitA,
     TRUE,
     {"i2c 6:34 w 58 r EF", "i2c 6:34 w 59 r FF"}},
    {"LimitA failed reads", {}, RefuseAll, LimitA, FALSE, {"i2c 6:34 w nack", "i2c 6:34 w nack"}},

    {"Identity: bits 5:4 apart, two reads",
     {{0x03, 0xB7}},
     Nothing,
     Identity,
     0x8703,
     {"i2c 6:34 w 03 r B7", "i2c 6:34 w 03 r B7"}},
    {"Identity failed reads",
     {},
     RefuseAll,
     Identity,
     0xCF03,
     {"i2c 6:34 w nack", "i2c 6:34 w nack"}},

    // Without room for the result nothing is read or written.
    {"EventFlagsA without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsA (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"EventFlagsB without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsB (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"EventFlagsC without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsC (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"EventFlagsE without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsE (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"Identity without the first pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 Second = 0xAA;
       EFI_STATUS Status = Ops.GetDeviceIdentity (NULL, &Second);
       EXPECT_EQ (Second, 0xAA);
       return UINTN (Status);
     },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"Identity without the second pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 First = 0xAA;
       EFI_STATUS Status = Ops.GetDeviceIdentity (&First, NULL);
       EXPECT_EQ (First, 0xAA);
       return UINTN (Status);
     },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"SaveControlField without a pointer",
     {{0x36, 0x0B}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SaveControlField (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
};

TEST (Variant2Queries, ResultAndTransactions) {
  for (const auto &Case : QueryCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board;
    for (const auto &[Register, Value] : Case.Registers) {
      Board.Device ().Set (Register, Value);
    }
    Case.Fault (Board.Model);
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Result);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

// Register 0x02 clears the bits written as 1: the clear takes the low five
// events and leaves bits 7:5; the rewrite takes exactly the events it read.
TEST (Variant2Queries, EventRegisterAfterClearAndRewrite) {
  Variant2Board Board;
  Board.Device ().Set (0x02, 0xE5);
  Board.Ops ().ClearEventFlagsA ();
  EXPECT_EQ (Board.Device ().Get (0x02), 0xE0);
  EXPECT_EQ (Board.Ops ().RewriteEventRegister (), 0xE0);
  EXPECT_EQ (Board.Device ().Get (0x02), 0x00);
}

// The limit registers exist only on variant 2's device: with another
// variant reported, the answer is FALSE and nothing is read.
TEST (Variant2Queries, CheckLimitAOnAnotherVariantReadsNothing) {
  SimBoard Board;
  SimVariant2Pmic Pmic (Board);
  Board.Firmware ().AddPlatformInfo (0);
  Board.Firmware ().Boot ();
  Board.Trace ().Clear ();
  EXPECT_EQ (Variant2OpsTable.CheckLimitA (), FALSE);
  EXPECT_TRUE (Board.Trace ().AccessLines ().empty ());
}

// --- the type detection

struct ModeInfoCase {
  const char *Name;
  UINT8 Control;      // register 0x2C before the call
  UINT8 Code;         // the detection's type code (register 0x2F)
  unsigned BusyPolls; // polls of 0x2C for which bit 2 still reads set
  UINT8 Mode;
  Lines Trace;
};

// The start sets bit 0 and keeps the other bits of 0x2C; the device shows
// busy in bit 2 until the detection is done. The first pass's 10 us wait
// follows the 100 ms one without an access in between: the two show as one
// run.
Lines DetectionTrace (UINT8 Control, unsigned BusyPolls, const char *Done) {
  UINT8 Started = static_cast<UINT8> (Control | 0x01);
  Lines Trace = {"i2c 6:34 w 00 r 20", DeviceRead (0x2C, Control), DeviceWrite (0x2C, Started),
                 "delay 100000", "delay 10"};
  for (unsigned Poll = 0; Poll < BusyPolls; ++Poll) {
    Trace.push_back (DeviceRead (0x2C, static_cast<UINT8> (Started | 0x04)));
    Trace.push_back ("delay 10");
  }
  if (Done != NULL) {
    Trace.push_back (DeviceRead (0x2C, static_cast<UINT8> (Started & ~0x04)));
    Trace.push_back (Done);
  }
  return Trace;
}

const ModeInfoCase ModeInfoCases[] = {
    {"type 1", 0x00, 0x20, 0, 1, DetectionTrace (0x00, 0, "i2c 6:34 w 2F r 20")},
    {"type 2 after 3 busy polls", 0x00, 0x40, 3, 2, DetectionTrace (0x00, 3, "i2c 6:34 w 2F r 40")},
    {"type 3", 0x00, 0x7F, 0, 3, DetectionTrace (0x00, 0, "i2c 6:34 w 2F r 7F")},
    {"type 0", 0x00, 0x00, 0, 0, DetectionTrace (0x00, 0, "i2c 6:34 w 2F r 00")},
    {"type 7 is 0", 0x00, 0xE0, 0, 0, DetectionTrace (0x00, 0, "i2c 6:34 w 2F r E0")},
    {"done on the 9th poll", 0x00, 0x40, 8, 2, DetectionTrace (0x00, 8, "i2c 6:34 w 2F r 40")},
    // Nine busy polls, a tenth wait, and the time-out counts as type 3;
    // 0x2F is not read.
    {"never done", 0x00, 0x40, SimI2cDevice::Always, 3, DetectionTrace (0x00, 9, NULL)},
    {"busy on the 9th poll", 0x00, 0x40, 9, 3, DetectionTrace (0x00, 9, NULL)},
    // Only bit 0 tells a started detection: with bit 2 and the others set
    // but bit 0 clear it is started, and the start keeps them.
    {"start keeps the other bits", 0xFE, 0x40, 2, 2,
     DetectionTrace (0xFE, 2, "i2c 6:34 w 2F r 40")},
};

TEST (Variant2ModeInfo, StartWaitPollThenTypeCode) {
  for (const auto &Case : ModeInfoCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board;
    Board.Device ().Set (0x00, 0x20).Set (0x2C, Case.Control);
    Board.Model.TypeDetection (Case.Code, Case.BusyPolls);
    uint64_t Start = Board.Board.NowNs ();
    UINT8 Mode = 0xAA;
    EXPECT_EQ (Board.Ops ().GetModeInfo (&Mode), TRUE);
    EXPECT_EQ (Mode, Case.Mode);
    EXPECT_EQ (Board.Board.Trace ().Lines ({"i2c ", "delay 1"}), Case.Trace);
    EXPECT_GE (Board.Board.NowNs () - Start, 100000000u);
  }
}

// A detection that was started already is not started again; the device
// reports its presence in bit 5 of 0x00.
TEST (Variant2ModeInfo, StartedAlreadyIsNotWritten) {
  Variant2Board Board;
  Board.Device ().Set (0x00, 0xDF).Set (0x2C, 0x01).Set (0x2F, 0x40);
  UINT8 Mode = 0xAA;
  EXPECT_EQ (Board.Ops ().GetModeInfo (&Mode), FALSE);
  EXPECT_EQ (Mode, 2);
  EXPECT_EQ (Board.I2cLines (), (Lines{"i2c 6:34 w 00 r DF", "i2c 6:34 w 2C r 01",
                                       "i2c 6:34 w 2C r 01", "i2c 6:34 w 2F r 40"}));
}

// A device that does not answer: every read is 0xFF, in which the start bit
// reads set (nothing is written) and busy never clears, so the detection
// runs out.
TEST (Variant2ModeInfo, SilentDeviceTimesOutAsType3) {
  Variant2Board Board;
  Board.Device ().RefuseAddress ();
  uint64_t Start = Board.Board.NowNs ();
  UINT8 Mode = 0xAA;
  EXPECT_EQ (Board.Ops ().GetModeInfo (&Mode), TRUE);
  EXPECT_EQ (Mode, 3);
  EXPECT_EQ (Board.I2cLines ().size (), 2u + Variant2::ModeInfoPolls);
  uint64_t Elapsed = Board.Board.NowNs () - Start;
  EXPECT_GE (Elapsed, 100000000u + 10u * 10000u);
  // Bounded: the wait and ten passes, each with one short transaction.
  EXPECT_LT (Elapsed, 110000000u);
}

TEST (Variant2ModeInfo, WithoutAPointerNothingHappens) {
  Variant2Board Board;
  uint64_t Start = Board.Board.NowNs ();
  EXPECT_EQ (Board.Ops ().GetModeInfo (NULL), FALSE);
  EXPECT_TRUE (Board.Board.Trace ().AccessLines ().empty ());
  EXPECT_LT (Board.Board.NowNs () - Start, 1000000u);
}

} // namespace
