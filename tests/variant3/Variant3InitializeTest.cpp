// PMIC variant 3: the initialisation on boards with and without their own
// settings, the capture of the event registers, the board-code-8 settings
// behind the indirect window of 0x5E, and the window's write.
#include "Variant3Board.h"

#include "pmic/PmicTables.h"
#include "pmic/variant3/Variant3.h"

#include <functional>
#include <optional>

namespace {
using Setup = std::function<void (Variant3Board &Board)>;
const Setup Nothing = [] (Variant3Board &) {};

Lines Concat (Lines First, const Lines &Second) {
  First.insert (First.end (), Second.begin (), Second.end ());
  return First;
}

std::string WriteLine (UINT8 Address, UINT8 Register, UINT8 Value) {
  return "i2c 6:" + Hex (Address, 2) + " w " + Hex (Register, 2) + " " + Hex (Value, 2);
}
std::string ReadLine (UINT8 Address, UINT8 Register, UINT8 Value) {
  return "i2c 6:" + Hex (Address, 2) + " w " + Hex (Register, 2) + " r " + Hex (Value, 2);
}

// --- the golden sequences, step by step

// The setup pairs of the device at 0x6E, as the device needs them.
const std::pair<UINT8, UINT8> SetupPairs[] = {
    {0x0D, 0x80}, {0x12, 0xB0}, {0x13, 0x00}, {0x14, 0x1A}, {0x19, 0x60},
    {0x25, 0x13}, {0x57, 0x01}, {0x59, 0x01}, {0x5A, 0x01}, {0x5D, 0x01},
    {0xC6, 0x3D}, {0x67, 0x01}, {0x3B, 0x38}, {0x3C, 0x38}, {0x5F, 0x01},
    {0x30, 0x4A}, {0x31, 0x4A}, {0x2C, 0x2B}, {0x2A, 0x1F},
};

// Steps 2 to 6: the first setting, the pairs, the trim from the power unit
// and bit 0 of 0x5E:0x07 (which reads 0x00 here).
Lines CommonHead () {
  Lines Wire = {"i2c 6:4F w DF 19", "delay 50", "i2c 6:4F w DF r 19", "delay 50"};
  for (const auto &[Register, Value] : SetupPairs) {
    Wire = Concat (Wire, {WriteLine (0x6E, Register, Value), "delay 50",
                          ReadLine (0x6E, Register, Value), "delay 50"});
  }
  return Concat (Wire,
                 {"sb r 04:137 -> 9C123456", "i2c 6:5E w 38 00", "delay 5", "i2c 6:5E w 39 50",
                  "delay 5", "i2c 6:5E w 3A 02", "delay 5", "i2c 6:5E w 3B 9C", "delay 5",
                  "i2c 6:5E w 07 r 00", "delay 5", "i2c 6:5E w 07 01", "delay 5"});
}

// Board code 8, with extended registers 0x6B05 = 0x3F and 0x6B01 = 0x1F and
// 0x5E:0x17 = 0x81.
const Lines Board8Settings = {"i2c 6:5E w 07 r 01", "delay 50", "i2c 6:5E w 07 01", "delay 50",
                              "i2c 6:5E w 17 r 81", "delay 50", "i2c 6:5E w 17 C1", "delay 50",
                              // extended 0x6B05: bits 5 and 4 cleared
                              "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05", "delay 100",
                              "i2c 6:5E w 24 02", "delay 100", "i2c 6:5E w 28 r 3F", "delay 100",
                              "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05", "delay 100",
                              "i2c 6:5E w 27 0F", "delay 100", "i2c 6:5E w 24 01", "delay 50",
                              // extended 0x6B01: bit 4 cleared, bit 5 set
                              "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 01", "delay 100",
                              "i2c 6:5E w 24 02", "delay 100", "i2c 6:5E w 28 r 1F", "delay 100",
                              "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 01", "delay 100",
                              "i2c 6:5E w 27 2F", "delay 100", "i2c 6:5E w 24 01", "delay 50"};

// Steps 8 and 9.
const Lines CommonMiddle = {"delay 5",  "i2c 6:5E w 1D 7E", "delay 50", "i2c 6:10 w 30 D3",
                            "delay 50", "i2c 6:18 w 30 D3", "delay 50", "i2c 6:12 w 30 D3",
                            "delay 50", "i2c 6:1A w 30 D3"};

// Boards 9 and 10.
const Lines Board9Settings = {"delay 100",        "i2c 6:6E w CD 33", "delay 100",
                              "i2c 6:6E w 9D 02", "delay 100",        "i2c 6:4F w CC 2A"};

// Steps 11 to 14 with event registers 0x12 and 0x5A.
const Lines CaptureAndClear = {"delay 50",         "delay 500",          "i2c 6:6E w 20 r 12",
                               "delay 500",        "i2c 6:6E w 21 r 5A", "delay 500",
                               "i2c 6:6E w 20 FF", "delay 500",          "i2c 6:6E w 21 FF"};

// The first transaction of the boot latches the semaphore mode.
const char *const ModeLatch = "sb r 04:104 -> 00000000";

Lines Initialisation (const Lines &Board8, const Lines &Board9) {
  Lines Wire = Concat (Lines{ModeLatch}, CommonHead ());
  return Concat (Concat (Concat (Concat (Wire, Board8), CommonMiddle), Board9), CaptureAndClear);
}

struct BoardCase {
  const char *Name;
  UINT8 BoardCode;
  bool Board8;
  bool Board9;
  uint64_t Waits; // the sum of the waits, in microseconds
};

// Common steps: 100 + 19 x 100 + 20 + 10 + 5 + 50 + 150 + 550 + 500 +
// 1000 = 4285 us. Board 8 adds 2 x 100 + 2 x 400 + 2 x 350, boards 9 and
// 10 add 300.
const BoardCase BoardCases[] = {
    {"board 8", 8, true, false, 4285 + 1700},  {"board 9", 9, false, true, 4285 + 300},
    {"board 10", 10, false, true, 4285 + 300}, {"board 0", 0, false, false, 4285},
    {"board 7", 7, false, false, 4285},        {"board 11", 11, false, false, 4285},
    {"board 0xFF", 0xFF, false, false, 4285},
};

// What the bus needs per transaction beyond the driver's waits: three or
// four bytes at 400 kHz and the controller's handling, well under 150 us.
constexpr uint64_t TransactionBoundNs = 150000;

TEST (Variant3Initialize, GoldenSequenceForEachBoard) {
  for (const auto &Case : BoardCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board (Case.BoardCode);
    Board.Board.Sideband ().Set (0x04, 0x137, 0x9C123456);
    Board.Pmic ().Set (0x20, 0x12).Set (0x21, 0x5A);
    Board.Aux ().Set (0x17, 0x81);
    Board.Model.SetExtended (0x6B05, 0x3F).SetExtended (0x6B01, 0x1F);
    uint64_t Start = Board.Board.NowNs ();

    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);

    Lines Expected = Initialisation (Case.Board8 ? Board8Settings : Lines{},
                                     Case.Board9 ? Board9Settings : Lines{});
    Lines Wire = DriverWire (Board.Board.Trace ());
    EXPECT_EQ (Wire, Expected);
    EXPECT_EQ (WaitSum (Expected), Case.Waits);

    // The whole run is the waits and the transactions between them.
    uint64_t Elapsed = Board.Board.NowNs () - Start;
    uint64_t Transactions = Board.I2cLines ().size ();
    EXPECT_GE (Elapsed, Case.Waits * 1000);
    EXPECT_LE (Elapsed, Case.Waits * 1000 + Transactions * TransactionBoundNs);

    EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0x125A);
    EXPECT_EQ (Board.Pmic ().Get (0x20), 0x00);
    EXPECT_EQ (Board.Pmic ().Get (0x21), 0x00);
    EXPECT_EQ (Board.Aux ().Get (0x3B), 0x9C);
    for (UINT8 Rail : SimVariant3Pmic::RailAddresses) {
      EXPECT_EQ (Board.Model.Rail (Rail).Writes (0x30), std::vector<UINT8>{0xD3}) << Hex (Rail, 2);
    }
    EXPECT_EQ (Board.Model.Extended (0x6B05), Case.Board8 ? 0x0F : 0x3F);
    EXPECT_EQ (Board.Model.Extended (0x6B01), Case.Board8 ? 0x2F : 0x1F);
  }
}

// Start-up selects this table from the platform record, but the operation
// may be called on a board that left none: the board steps are skipped and
// the rest is done.
struct NoRecordCase {
  const char *Name;
  bool HobList;
};

const NoRecordCase NoRecordCases[] = {
    {"no HOB list", false},
    {"HOB list without the record", true},
    {"before start-up", false},
};

TEST (Variant3Initialize, WithoutPlatformRecordOnlyTheCommonSteps) {
  for (const auto &Case : NoRecordCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimVariant3Pmic Model (Board);
    if (Case.HobList) {
      Board.Firmware ().InstallHobList ();
    }
    if (std::string (Case.Name) != "before start-up") {
      Board.Firmware ().Boot ();
    }
    Board.Sideband ().Set (0x04, 0x137, 0x9C123456);
    Model.Pmic ().Set (0x20, 0x12).Set (0x21, 0x5A);
    Board.Trace ().Clear ();
    EXPECT_EQ (Variant3OpsTable.InitializeDevice (), EFI_SUCCESS);
    Lines Expected = Initialisation ({}, {});
    EXPECT_EQ (DriverWire (Board.Trace ()), Expected);
    EXPECT_EQ (Variant3OpsTable.GetEventFlagsD (), 0x125A);
  }
}

// The sideband value's top byte goes to 0x5E:0x3B; its lower bits are not
// used.
TEST (Variant3Initialize, TrimIsTheTopByteOfThePowerUnitRegister) {
  for (UINT32 Value : {0x9C000000u, 0x9CFFFFFFu, 0x00FFFFFFu, 0xFF000000u}) {
    SCOPED_TRACE (Hex (Value, 8));
    Variant3Board Board;
    Board.Board.Sideband ().Set (0x04, 0x137, Value);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Aux ().Writes (0x3B), std::vector<UINT8>{static_cast<UINT8> (Value >> 24)});
  }
}

// --- the capture of 0x20 and 0x21

struct CaptureCase {
  const char *Name;
  Setup Fault;
  UINT16 Captured;
  UINT16 OverEarlier;  // when an earlier run captured 0x77 and 0x66
  bool Silent = false; // the device answers nothing, the clears included
};

const CaptureCase CaptureCases[] = {
    {"both read", Nothing, 0x125A, 0x125A},
    {"0x20 fails: byte 0 is 0", [] (Variant3Board &B) { B.Pmic ().RefuseRegister (0x20, 1); },
     0x005A, 0x005A},
    {"0x21 fails: both are 0", [] (Variant3Board &B) { B.Pmic ().RefuseRegister (0x21, 1); },
     0x0000, 0x0000},
    {"0x20 ends without its byte: byte 0 is kept",
     [] (Variant3Board &B) { B.Pmic ().LoseRead (0x20, 1); }, 0x005A, 0x775A},
    {"0x21 ends without its byte: byte 1 is kept",
     [] (Variant3Board &B) { B.Pmic ().LoseRead (0x21, 1); }, 0x1200, 0x1266},
    {"device silent", [] (Variant3Board &B) { B.Pmic ().RefuseAddress (); }, 0x0000, 0x0000, true},
};

TEST (Variant3Capture, EventRegistersCapturedThenCleared) {
  for (const auto &Case : CaptureCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0u); // before any initialisation
    Board.Pmic ().Set (0x20, 0x12).Set (0x21, 0x5A);
    Case.Fault (Board);
    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);
    Board.Pmic ().Heal ();
    EXPECT_EQ (Board.Ops ().GetEventFlagsD (), Case.Captured);
    // Both are cleared after the capture, whatever it found.
    Lines Wire = Board.I2cLines ();
    ASSERT_GE (Wire.size (), 2u);
    EXPECT_EQ (Lines (Wire.end () - 2, Wire.end ()),
               Case.Silent ? (Lines{"i2c 6:6E w nack", "i2c 6:6E w nack"})
                           : (Lines{"i2c 6:6E w 20 FF", "i2c 6:6E w 21 FF"}));
    // Later clears and reads do not change what was captured.
    Board.Board.Trace ().Clear ();
    Board.Pmic ().Set (0x20, 0x77).Set (0x21, 0x66);
    Board.Ops ().ClearEventFlagsD ();
    EXPECT_EQ (Board.Ops ().GetEventFlagsD (), Case.Captured);
    EXPECT_EQ (Board.I2cLines (), (Lines{"i2c 6:6E w 20 FF", "i2c 6:6E w 21 FF"}));
  }
}

// A second initialisation captures again; a byte its read does not deliver
// stays as the first one left it.
TEST (Variant3Capture, SecondRunCapturesAgain) {
  Variant3Board Board;
  Board.Pmic ().Set (0x20, 0x12).Set (0x21, 0x5A);
  Board.Ops ().InitializeDevice ();
  Board.Pmic ().Set (0x20, 0x34).Set (0x21, 0x56).LoseRead (0x20, 1);
  Board.Ops ().InitializeDevice ();
  EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0x1256);
  Board.Pmic ().Set (0x20, 0x34).Set (0x21, 0x56);
  Board.Ops ().InitializeDevice ();
  EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0x3456);
}

// The same faults on a run after one that captured 0x77 and 0x66: a failed
// read zeroes what it did on the first run, over bytes that were not zero;
// a read that ends without its byte keeps the earlier one.
TEST (Variant3Capture, LaterRunOverAnEarlierCapture) {
  for (const auto &Case : CaptureCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    Board.Pmic ().Set (0x20, 0x77).Set (0x21, 0x66);
    Board.Ops ().InitializeDevice ();
    ASSERT_EQ (Board.Ops ().GetEventFlagsD (), 0x7766);
    Board.Pmic ().Set (0x20, 0x12).Set (0x21, 0x5A);
    Case.Fault (Board);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Ops ().GetEventFlagsD (), Case.OverEarlier);
  }
}

// GetEventFlagsD reads only what was captured: no bus access.
TEST (Variant3Capture, GetEventFlagsDMakesNoAccess) {
  Variant3Board Board;
  Board.Ops ().GetEventFlagsD ();
  EXPECT_EQ (Board.Board.Trace ().Size (), 0u);
}

// --- board code 8: the read-modify-writes

struct Board8Case {
  const char *Name;
  UINT8 Control; // 0x5E:0x07 before
  UINT8 Board8;  // 0x5E:0x17 before
  UINT8 Ext05;   // extended 0x6B05 before
  UINT8 Ext01;   // extended 0x6B01 before
  Setup Fault;
  UINT8 Control07; // written by the board-8 step
  UINT8 Board17;
  UINT8 After05;
  UINT8 After01;
};

const Board8Case Board8Cases[] = {
    {"all clear", 0x00, 0x00, 0x00, 0x00, Nothing, 0x01, 0x40, 0x00, 0x20},
    {"all set", 0xFF, 0xFF, 0xFF, 0xFF, Nothing, 0xFF, 0xFF, 0xCF, 0xEF},
    {"only the named bits change", 0x80, 0x01, 0x30, 0x10, Nothing, 0x81, 0x41, 0x00, 0x20},
    // Failed reads leave the preset 0: the settings are made over zeros.
    // The board's read of 0x07 is the first access after the common step
    // wrote it; 0x17 is read first by the board's step.
    {"reads of 0x07 and 0x17 fail", 0xF0, 0xF0, 0xFF, 0xFF,
     [] (Variant3Board &B) {
       B.Aux ().OnWrite (0x07, [] (SimI2cDevice &Aux, uint8_t) { Aux.RefuseRegister (0x07, 1); });
       B.Aux ().RefuseRegister (0x17, 1);
     },
     0x01, 0x40, 0xCF, 0xEF},
    {"window reads fail", 0x00, 0x00, 0xFF, 0xFF,
     [] (Variant3Board &B) { B.Aux ().RefuseRegister (0x28); }, 0x01, 0x40, 0x00, 0x20},
    {"window reads end without a byte", 0x00, 0x00, 0xFF, 0xFF,
     [] (Variant3Board &B) { B.Aux ().LoseRead (0x28); }, 0x01, 0x40, 0x00, 0x20},
    // The second extended register is modified from its own preset 0, not
    // from what was written to the first.
    {"only the second window read fails", 0x00, 0x00, 0xFF, 0xFF,
     [] (Variant3Board &B) {
       B.Aux ().OnWrite (0x27, [] (SimI2cDevice &Aux, uint8_t) { Aux.RefuseRegister (0x28, 1); });
     },
     0x01, 0x40, 0xCF, 0x20},
};

TEST (Variant3Board8, ReadModifyWritesOverTheWindow) {
  for (const auto &Case : Board8Cases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board (8);
    Board.Aux ().Set (0x07, Case.Control).Set (0x17, Case.Board8);
    Board.Model.SetExtended (0x6B05, Case.Ext05).SetExtended (0x6B01, Case.Ext01);
    Case.Fault (Board);
    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);
    // Bit 0 of 0x07 is set twice: by the common step, then by the board's.
    std::vector<UINT8> Control = Board.Aux ().Writes (0x07);
    ASSERT_EQ (Control.size (), 2u);
    EXPECT_EQ (Control[1], Case.Control07);
    EXPECT_EQ (Board.Aux ().Writes (0x17), std::vector<UINT8>{Case.Board17});
    using Commit = std::pair<uint16_t, uint8_t>;
    EXPECT_EQ (Board.Model.ExtendedWrites (),
               (std::vector<Commit>{{0x6B05, Case.After05}, {0x6B01, Case.After01}}));
  }
}

// The board-8 settings sit between the update of 0x5E:0x07 and the write of
// 0x5E:0x1D; no other board code writes the window.
TEST (Variant3Board8, OnlyBoard8UsesTheWindow) {
  for (UINT8 Code : {UINT8 (0), UINT8 (7), UINT8 (9), UINT8 (10), UINT8 (0x88)}) {
    SCOPED_TRACE (unsigned (Code));
    Variant3Board Board (Code);
    Board.Ops ().InitializeDevice ();
    EXPECT_TRUE (Board.Model.ExtendedWrites ().empty ());
    EXPECT_EQ (Board.Aux ().Writes (0x07).size (), 1u);
    EXPECT_EQ (Board.Aux ().Reads (0x28), 0u);
  }
}

// The board-8 settings report the status of their last window write alone.
struct Board8StatusCase {
  const char *Name;
  Setup Fault;
  EFI_STATUS Status;
};

// Counts the data bytes the window takes, and refuses the command that
// follows the Nth.
Setup RefuseCommandAfterData (unsigned Nth) {
  return [Nth] (Variant3Board &B) {
    B.Aux ().OnWrite (0x27, [Nth, Count = 0u] (SimI2cDevice &Aux, uint8_t) mutable {
      if (++Count == Nth) {
        Aux.RefuseWrite (0x24, 1);
      }
    });
  };
}

const Board8StatusCase Board8StatusCases[] = {
    {"all arrive", Nothing, EFI_SUCCESS},
    {"the first write's data refused", [] (Variant3Board &B) { B.Aux ().RefuseWrite (0x27, 1); },
     EFI_SUCCESS},
    {"the first write's command refused", RefuseCommandAfterData (1), EFI_SUCCESS},
    {"the last write's command refused", RefuseCommandAfterData (2), EFI_DEVICE_ERROR},
    {"device silent", [] (Variant3Board &B) { B.Aux ().RefuseAddress (); }, EFI_DEVICE_ERROR},
};

TEST (Variant3Board8, StatusIsThatOfTheLastWindowWrite) {
  for (const auto &Case : Board8StatusCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board (8);
    Case.Fault (Board);
    EXPECT_EQ (Variant3::ApplyBoardCode8Settings (), Case.Status);
  }
}

// --- the window's write: the command goes last, and only after the number
// and the data arrived

struct WindowWriteCase {
  const char *Name;
  Setup Fault;
  EFI_STATUS Status;
  Lines Wire;
  uint8_t Ext6B01; // the register the window selected before
  uint8_t Ext6B05; // the register the write names
};

const WindowWriteCase WindowWriteCases[] = {
    {"all arrive",
     Nothing,
     EFI_SUCCESS,
     {ModeLatch, "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05", "delay 100",
      "i2c 6:5E w 27 0F", "delay 100", "i2c 6:5E w 24 01", "delay 50"},
     0x11,
     0x0F},
    {"high byte refused",
     [] (Variant3Board &B) { B.Aux ().RefuseWrite (0x25, 1); },
     EFI_DEVICE_ERROR,
     {ModeLatch, "i2c 6:5E w 25 6B nack", "delay 100"},
     0x11,
     0x33},
    {"low byte refused",
     [] (Variant3Board &B) { B.Aux ().RefuseWrite (0x26, 1); },
     EFI_DEVICE_ERROR,
     {ModeLatch, "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05 nack", "delay 100"},
     0x11,
     0x33},
    {"data refused",
     [] (Variant3Board &B) { B.Aux ().RefuseWrite (0x27, 1); },
     EFI_DEVICE_ERROR,
     {ModeLatch, "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05", "delay 100",
      "i2c 6:5E w 27 0F nack", "delay 100"},
     0x11,
     0x33},
    {"command refused",
     [] (Variant3Board &B) { B.Aux ().RefuseWrite (0x24, 1); },
     EFI_DEVICE_ERROR,
     {ModeLatch, "i2c 6:5E w 25 6B", "delay 100", "i2c 6:5E w 26 05", "delay 100",
      "i2c 6:5E w 27 0F", "delay 100", "i2c 6:5E w 24 01 nack", "delay 50"},
     0x11,
     0x33},
};

TEST (Variant3Window, WriteStopsBeforeTheCommandOnAFailedWrite) {
  for (const auto &Case : WindowWriteCases) {
    SCOPED_TRACE (Case.Name);
    Variant3Board Board;
    // The window holds 0x6B01 from an earlier access, with other data.
    Board.Aux ().Set (0x25, 0x6B).Set (0x26, 0x01).Set (0x27, 0x99);
    Board.Model.SetExtended (0x6B01, 0x11).SetExtended (0x6B05, 0x33);
    Case.Fault (Board);
    EXPECT_EQ (Variant3::WriteIndirectRegister (0x6B, 0x05, 0x0F), Case.Status);
    EXPECT_EQ (DriverWire (Board.Board.Trace ()), Case.Wire);
    EXPECT_EQ (Board.Model.Extended (0x6B01), Case.Ext6B01);
    EXPECT_EQ (Board.Model.Extended (0x6B05), Case.Ext6B05);
  }
}

TEST (Variant3Window, ReadSelectsThenCommandsThenReads) {
  Variant3Board Board;
  Board.Model.SetExtended (0x1234, 0xA5);
  UINT8 Value = 0;
  Variant3::ReadIndirectRegister (0x12, 0x34, &Value);
  EXPECT_EQ (Value, 0xA5);
  Lines Expected = {ModeLatch,          "i2c 6:5E w 25 12",   "delay 100",
                    "i2c 6:5E w 26 34", "delay 100",          "i2c 6:5E w 24 02",
                    "delay 100",        "i2c 6:5E w 28 r A5", "delay 100"};
  EXPECT_EQ (DriverWire (Board.Board.Trace ()), Expected);
}
} // namespace
