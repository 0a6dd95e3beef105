// PMIC variant 1: initialisation of the SoC and the PMIC, the presets, the
// verified setting and the companion's mode setting.
#include "Variant1Board.h"

#include <functional>

namespace {
// What one guarded access looks like on a stepping that arbitrates the bus
// while the register transactions do not ask for the semaphore themselves:
// request, one wait, granted; the access; release.
Lines Guarded (const Lines &Inner) {
  Lines Out = {"sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "delay 10",
               "sb r 04:10E -> 00000003"};
  Out.insert (Out.end (), Inner.begin (), Inner.end ());
  Out.push_back ("sb r 04:10E -> 00000003");
  Out.push_back ("sb w 04:10E 00000002");
  return Out;
}

Lines Concat (std::initializer_list<Lines> Parts) {
  Lines Out;
  for (const Lines &Part : Parts) {
    Out.insert (Out.end (), Part.begin (), Part.end ());
  }
  return Out;
}

// --- InitializeDevice

// The SoC's registers first (sideband 04:006, the PMC register at
// 0xFED030BC, sideband 04:137), then registers 0x23 and 0x22 from bytes 3
// and 2 of 04:137 with their two low bits kept, each access guarded by
// itself; the PMC register at 0xFED030B0 read and written; and the list of
// ten entries under one guard.
TEST (Variant1Initialize, SocAndPmicInOrderWithTheListUnderOneGuard) {
  Variant1Board Board;
  Board.Board.SetRevision (Variant1Board::ArbitratedRevision);
  Board.Board.Sideband ().Set (0x04, 0x006, 0x08000000);
  Board.Board.Sideband ().Set (0x04, 0x137, 0x73350000);
  Board.Board.Pmc ().Set (0xFED030BC, 0x00000101);
  Board.Board.Pmc ().Set (0xFED030B0, 0xDEADBEEF);
  Board.Pmic ().Set (0x23, 0x03).Set (0x22, 0xFE);
  Board.Pmic ().Set (0x10, 0x00).Set (0x01, 0x00).Set (0x27, 0x00);
  for (uint8_t Register : {0x4E, 0x4D, 0x4C, 0x47, 0x49, 0x4A, 0x4B}) {
    Board.Pmic ().Set (Register, 0xFF);
  }
  EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);

  EXPECT_EQ (
      Board.Trace ({"sb ", "mmio r32 FED030B", "mmio w32 FED030B", "i2c ", "delay 10"}),
      Concat ({{"sb r 04:006 -> 08000000", "sb w 04:006 04000000", "mmio r32 FED030BC -> 00000101",
                "mmio w32 FED030BC 00000107", "sb r 04:137 -> 73350000"},
               Guarded ({"sb r 04:104 -> 00000000", PmicRead (0x23, 0x03)}),
               Guarded ({PmicWrite (0x23, 0x83)}),
               Guarded ({PmicRead (0x22, 0xFE)}),
               Guarded ({PmicWrite (0x22, 0x06)}),
               {"mmio r32 FED030B0 -> DEADBEEF", "mmio w32 FED030B0 000C0621"},
               Guarded ({PmicRead (0x10, 0x00),  PmicWrite (0x10, 0x0C), PmicRead (0x4E, 0xFF),
                         PmicWrite (0x4E, 0x1D), PmicRead (0x4D, 0xFF),  PmicWrite (0x4D, 0x1D),
                         PmicRead (0x4C, 0xFF),  PmicWrite (0x4C, 0x1D), PmicRead (0x47, 0xFF),
                         PmicWrite (0x47, 0x1D), PmicRead (0x49, 0xFF),  PmicWrite (0x49, 0x31),
                         PmicRead (0x4A, 0xFF),  PmicWrite (0x4A, 0x59), PmicRead (0x4B, 0xFF),
                         PmicWrite (0x4B, 0x59), PmicRead (0x01, 0x00),  PmicWrite (0x01, 0x01),
                         PmicRead (0x27, 0x00),  PmicWrite (0x27, 0x59)})}));
  EXPECT_EQ (Board.Board.Pmc ().Get (0xFED030B0), 0x000C0621u);
  EXPECT_EQ (Board.Pmic ().Get (0x23), 0x83);
  EXPECT_EQ (Board.Pmic ().Get (0x22), 0x06);
  // Nothing the driver touches is left to the all-ones of an unclaimed read.
  EXPECT_TRUE (Board.Board.Unclaimed ().empty ());
}

// Bit 27 of 04:006 cleared and bit 26 set, all other bits as they were; bits
// 1 and 2 of the PMC register at 0xFED030BC set.
TEST (Variant1Initialize, SocReadModifyWrites) {
  const struct {
    uint32_t Control, ControlAfter, Pmc, PmcAfter;
  } Cases[] = {
      {0x08000000, 0x04000000, 0x00000000, 0x00000006},
      {0xFFFFFFFF, 0xF7FFFFFF, 0xFFFFFFF9, 0xFFFFFFFF},
      {0x00000000, 0x04000000, 0x80000001, 0x80000007},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Hex (Case.Control, 8));
    Variant1Board Board;
    Board.Board.Sideband ().Set (0x04, 0x006, Case.Control);
    Board.Board.Pmc ().Set (0xFED030BC, Case.Pmc);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Board.Sideband ().Get (0x04, 0x006), Case.ControlAfter);
    EXPECT_EQ (Board.Board.Pmc ().Get (0xFED030BC), Case.PmcAfter);
  }
}

// Bits 7:2 of registers 0x23 and 0x22 are ((byte - 51) / 2) * 4, cut to
// eight bits, the division truncating toward zero; below 51 the values the
// device has always been given.
struct FieldCase {
  UINT8 Byte;
  UINT8 Field;
};

constexpr FieldCase FieldCases[] = {
    {0x73, 0x80}, {0x35, 0x04}, {0x33, 0x00}, {0x34, 0x00},
    {0xFF, 0x98}, {0x32, 0x00}, {0x31, 0xFC}, {0x00, 0x9C},
};

TEST (Variant1Initialize, FieldsFromTheSidebandBytes) {
  for (const auto &Case : FieldCases) {
    SCOPED_TRACE (Hex (Case.Byte, 2));
    Variant1Board Board;
    Board.Board.Sideband ().Set (0x04, 0x137, (uint32_t (Case.Byte) << 24) | 0x00330000);
    Board.Pmic ().Set (0x23, 0xFE).Set (0x22, 0x01);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Pmic ().Writes (0x23), (std::vector<uint8_t>{uint8_t (Case.Field | 0x02)}));
    EXPECT_EQ (Board.Pmic ().Writes (0x22), (std::vector<uint8_t>{0x01}));
  }
}

// A failed read keeps two bits of 1.
TEST (Variant1Initialize, FailedReadsKeepOnes) {
  Variant1Board Board;
  Board.Board.Sideband ().Set (0x04, 0x137, 0x73350000);
  Board.Pmic ().RefuseRegister (0x23, 1).RefuseRegister (0x22, 1);
  EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);
  EXPECT_EQ (Board.Pmic ().Writes (0x23), (std::vector<uint8_t>{0x83}));
  EXPECT_EQ (Board.Pmic ().Writes (0x22), (std::vector<uint8_t>{0x07}));
}

// Over a device of all zeros and one of all ones every mask of the list
// shows: what each register is written, once.
struct InitListCase {
  UINT8 Register;
  UINT8 OverZeros;
  UINT8 OverOnes;
};

constexpr InitListCase InitListCases[] = {
    {0x10, 0x0C, 0xFF}, {0x4E, 0x1D, 0x1D}, {0x4D, 0x1D, 0x1D}, {0x4C, 0x1D, 0x1D},
    {0x47, 0x1D, 0x1D}, {0x49, 0x31, 0x31}, {0x4A, 0x59, 0x59}, {0x4B, 0x59, 0x59},
    {0x01, 0x01, 0xFF}, {0x27, 0x59, 0x59},
};

TEST (Variant1Initialize, InitListOverZerosAndOnes) {
  for (uint8_t Fill : {0x00, 0xFF}) {
    SCOPED_TRACE (Hex (Fill, 2));
    Variant1Board Board;
    for (const auto &Case : InitListCases) {
      Board.Pmic ().Set (Case.Register, Fill);
    }
    Board.Ops ().InitializeDevice ();
    for (const auto &Case : InitListCases) {
      SCOPED_TRACE (Hex (Case.Register, 2));
      EXPECT_EQ (Board.Pmic ().Writes (Case.Register),
                 (std::vector<uint8_t>{Fill == 0 ? Case.OverZeros : Case.OverOnes}));
    }
  }
}

// --- ApplyPresetC: the list applier always reads first.
TEST (Variant1Presets, PresetCReadsThenWrites) {
  Variant1Board Board;
  Board.Pmic ().Set (0x02, 0x12);
  EXPECT_EQ (Board.Ops ().ApplyPresetC (), EFI_SUCCESS);
  EXPECT_EQ (Board.I2cLines (), (Lines{PmicRead (0x02, 0x12), PmicWrite (0x02, 0xC0)}));

  Variant1Board Failing;
  Failing.Pmic ().RefuseRegister (0x02, 1);
  EXPECT_EQ (Failing.Ops ().ApplyPresetC (), EFI_SUCCESS);
  EXPECT_EQ (Failing.I2cLines (), (Lines{"i2c 6:5E w 02 nack", PmicWrite (0x02, 0xC0)}));
}

// --- ApplyPresetE: six companion writes on bus 2, then two PMIC writes on
// bus 6, each a guarded access of its own.
TEST (Variant1Presets, PresetECompanionThenPmic) {
  Variant1Board Board;
  EXPECT_EQ (Board.Ops ().ApplyPresetE (), EFI_SUCCESS);
  EXPECT_EQ (Board.I2cLines (), (Lines{CompanionWrite (0x00, 0x35), CompanionWrite (0x01, 0x1A),
                                       CompanionWrite (0x02, 0x80), CompanionWrite (0x03, 0x11),
                                       CompanionWrite (0x04, 0xD6), CompanionWrite (0x05, 0x8C),
                                       PmicWrite (0x60, 0x00), PmicWrite (0x60, 0x3D)}));

  Variant1Board Refused;
  Refused.Companion ().RefuseAddress ();
  Refused.Pmic ().RefuseWrite (0x60, 1);
  EXPECT_EQ (Refused.Ops ().ApplyPresetE (), EFI_SUCCESS);
  EXPECT_EQ (Refused.Pmic ().Writes (0x60), (std::vector<uint8_t>{0x3D}));
}

// --- WriteVerifiedSetting: up to 21 attempts of write 0x59 and read back;
// bit 7 of the read-back does not count.
struct VerifiedCase {
  const char *Name;
  std::function<void (Variant1Board &Board)> Device;
  EFI_STATUS Expected;
  unsigned Attempts;
};

const VerifiedCase VerifiedCases[] = {
    {"reads back with bit 7 set",
     [] (Variant1Board &B) { B.Pmic ().Set (0x27, 0x80).ReadOnly (0x27, 0x80); }, EFI_SUCCESS, 1},
    {"takes at the 5th attempt", [] (Variant1Board &B) { B.Model.SettingTakesAt (5); }, EFI_SUCCESS,
     5},
    {"takes at the 21st attempt", [] (Variant1Board &B) { B.Model.SettingTakesAt (21); },
     EFI_SUCCESS, 21},
    {"would take at the 22nd", [] (Variant1Board &B) { B.Model.SettingTakesAt (22); }, EFI_TIMEOUT,
     21},
    {"never takes", [] (Variant1Board &B) { B.Model.SettingTakesAt (SimI2cDevice::Always); },
     EFI_TIMEOUT, 21},
    {"device not answering", [] (Variant1Board &B) { B.Pmic ().RefuseAddress (); }, EFI_TIMEOUT,
     21},
};

TEST (Variant1Presets, WriteVerifiedSettingAttempts) {
  for (const auto &Case : VerifiedCases) {
    SCOPED_TRACE (Case.Name);
    Variant1Board Board;
    Case.Device (Board);
    EXPECT_EQ (Board.Ops ().WriteVerifiedSetting (), Case.Expected);
    Lines Trace = Board.I2cLines ();
    ASSERT_EQ (Trace.size (), 2 * Case.Attempts);
    for (unsigned Attempt = 0; Attempt < Case.Attempts; ++Attempt) {
      EXPECT_TRUE (Trace[2 * Attempt].rfind ("i2c 6:5E w 27 59", 0) == 0 ||
                   Trace[2 * Attempt] == "i2c 6:5E w nack")
          << Trace[2 * Attempt];
    }
  }
}

// --- ApplyModeSetting: by the mode field of companion register 0x08, bits
// 2:0 of companion register 0x00 become 5, 2 or 5, or nothing is touched.
struct ModeSettingCase {
  const char *Name;
  UINT8 Mode;   // companion register 0x08
  UINT8 Before; // companion register 0x00
  std::function<void (Variant1Board &Board)> Fault;
  Lines Trace;
};

const ModeSettingCase ModeSettingCases[] = {
    {"field 0: nothing written", 0x3F, 0x37, nullptr, {CompanionRead (0x08, 0x3F)}},
    {"field 1: 5",
     0x40,
     0x37,
     nullptr,
     {CompanionRead (0x08, 0x40), CompanionRead (0x00, 0x37), CompanionWrite (0x00, 0x35)}},
    {"field 2: 2",
     0x80,
     0x37,
     nullptr,
     {CompanionRead (0x08, 0x80), CompanionRead (0x00, 0x37), CompanionWrite (0x00, 0x32)}},
    {"field 3: 5",
     0xC0,
     0xFA,
     nullptr,
     {CompanionRead (0x08, 0xC0), CompanionRead (0x00, 0xFA), CompanionWrite (0x00, 0xFD)}},
    {"failed mode read counts as field 3",
     0x3F,
     0x30,
     [] (Variant1Board &B) { B.Companion ().RefuseRegister (0x08); },
     {"i2c 2:6B w 08 nack", CompanionRead (0x00, 0x30), CompanionWrite (0x00, 0x35)}},
    {"failed read of register 0x00 writes 0xF8 | value",
     0x80,
     0x00,
     [] (Variant1Board &B) { B.Companion ().RefuseRegister (0x00, 1); },
     {CompanionRead (0x08, 0x80), "i2c 2:6B w 00 nack", CompanionWrite (0x00, 0xFA)}},
};

TEST (Variant1ModeSetting, LowFieldByTheModeField) {
  for (const auto &Case : ModeSettingCases) {
    for (UINT32 Mode : {0u, 0xFFFFFFFFu}) { // the argument is not used
      SCOPED_TRACE (testing::Message () << Case.Name << ", mode " << Hex (Mode, 8));
      Variant1Board Board;
      Board.Companion ().Set (0x08, Case.Mode).Set (0x00, Case.Before);
      if (Case.Fault) {
        Case.Fault (Board);
      }
      EXPECT_EQ (Board.Ops ().ApplyModeSetting (Mode), EFI_SUCCESS);
      EXPECT_EQ (Board.I2cLines (), Case.Trace);
    }
  }
}
} // namespace
