// PMIC variant 2: presets, the initialisation with its SoC side, level
// profile and derived byte, the control field, the verified write and the
// mode setting, called through the selected operations table and answered
// by the simulated device, power unit and SoC registers.
#include "Variant2Board.h"

#include "pmic/PmicTables.h"

#include <functional>

namespace {
using Setup = std::function<void (SimVariant2Pmic &Pmic)>;
const Setup Nothing = [] (SimVariant2Pmic &) {};
using RegisterValues = std::vector<std::pair<UINT8, UINT8>>;

Lines Concat (Lines First, const Lines &Second) {
  First.insert (First.end (), Second.begin (), Second.end ());
  return First;
}

// --- one call, its result, its transactions

struct CallCase {
  const char *Name;
  RegisterValues Registers;
  Setup Fault;
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  UINTN Result;
  Lines Trace;
};

const auto Status = [] (EFI_STATUS (EFIAPI *PmicOpsTable::*Slot) (VOID)) {
  return [Slot] (const PmicOpsTable &Ops) { return UINTN ((Ops.*Slot) ()); };
};
const auto ModeSetting = [] (UINT32 Mode) {
  return [Mode] (const PmicOpsTable &Ops) { return UINTN (Ops.ApplyModeSetting (Mode)); };
};
UINTN SaveField (const PmicOpsTable &Ops) {
  UINT8 Saved = 0xAA;
  EXPECT_EQ (Ops.SaveControlField (&Saved), EFI_SUCCESS);
  return Saved;
}

// Register 0x24 keeps bits 6:0 of what is written and reads bit 7 set.
const Setup Bit7Set = [] (SimVariant2Pmic &P) {
  P.Device ().OnRead (0x24, [] (SimI2cDevice &, uint8_t Value) { return uint8_t (Value | 0x80); });
};
// Register 0x24 reads 0 until its Good-th read.
Setup KeptOnRead (unsigned Good) {
  return [Good] (SimVariant2Pmic &P) {
    std::vector<uint8_t> Reads (Good - 1, 0x00);
    Reads.push_back (0x2C);
    P.Device ().ReadSequence (0x24, Reads);
  };
}
Lines VerifiedAttempts (unsigned Attempts, const char *LastRead) {
  Lines Trace;
  for (unsigned Attempt = 1; Attempt <= Attempts; ++Attempt) {
    Trace.push_back ("i2c 6:34 w 24 2C");
    Trace.push_back (Attempt == Attempts ? LastRead : "i2c 6:34 w 24 r 00");
  }
  return Trace;
}

const Lines ModeSettingRead = {"i2c 6:34 w 33 r 86"};

const CallCase CallCases[] = {
    {"PresetA on 0x00",
     {{0x8F, 0x00}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetA),
     EFI_SUCCESS,
     {"i2c 6:34 w 8F r 00", "i2c 6:34 w 8F 04"}},
    {"PresetB on 0xFF",
     {{0x92, 0xFF}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetB),
     EFI_SUCCESS,
     {"i2c 6:34 w 92 r FF", "i2c 6:34 w 92 FB"}},
    {"PresetC on 0x00",
     {{0x8F, 0x00}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetC),
     EFI_SUCCESS,
     {"i2c 6:34 w 8F r 00", "i2c 6:34 w 8F 04"}},
    // The bits outside each preset's field stay as they read.
    {"PresetA on 0xFB",
     {{0x8F, 0xFB}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetA),
     EFI_SUCCESS,
     {"i2c 6:34 w 8F r FB", "i2c 6:34 w 8F FF"}},
    {"PresetB on 0x00",
     {{0x92, 0x00}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetB),
     EFI_SUCCESS,
     {"i2c 6:34 w 92 r 00", "i2c 6:34 w 92 03"}},
    {"PresetC on 0xFB",
     {{0x8F, 0xFB}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetC),
     EFI_SUCCESS,
     {"i2c 6:34 w 8F r FB", "i2c 6:34 w 8F FF"}},
    // Bit 0 of 0x2F is set in 0x2F itself.
    {"PresetE on 0x00",
     {},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetE),
     EFI_SUCCESS,
     {"i2c 6:34 w 30 r 00", "i2c 6:34 w 30 10", "i2c 6:34 w 2C r 00", "i2c 6:34 w 2C 01",
      "i2c 6:34 w 2F r 00", "i2c 6:34 w 2F 01", "i2c 6:34 w 35 r 00", "i2c 6:34 w 35 40",
      "i2c 6:34 w 33 E7"}},
    {"PresetE on 0xFF",
     {{0x30, 0xFF}, {0x2C, 0xFF}, {0x2F, 0xFF}, {0x35, 0xFF}, {0x33, 0xFF}},
     Nothing,
     Status (&PmicOpsTable::ApplyPresetE),
     EFI_SUCCESS,
     {"i2c 6:34 w 30 r FF", "i2c 6:34 w 30 FC", "i2c 6:34 w 2C r FF", "i2c 6:34 w 2C FF",
      "i2c 6:34 w 2F r FF", "i2c 6:34 w 2F FF", "i2c 6:34 w 35 r FF", "i2c 6:34 w 35 47",
      "i2c 6:34 w 33 E7"}},
    {"PresetE writes after failed reads",
     {},
     [] (SimVariant2Pmic &P) {
       for (UINT8 Register : {0x30, 0x2C, 0x2F, 0x35}) {
         P.Device ().RefuseRegister (Register, 1);
       }
     },
     Status (&PmicOpsTable::ApplyPresetE),
     EFI_SUCCESS,
     {"i2c 6:34 w 30 nack", "i2c 6:34 w 30 FC", "i2c 6:34 w 2C nack", "i2c 6:34 w 2C FF",
      "i2c 6:34 w 2F nack", "i2c 6:34 w 2F FF", "i2c 6:34 w 35 nack", "i2c 6:34 w 35 47",
      "i2c 6:34 w 33 E7"}},

    {"SaveControlField",
     {{0x36, 0x0B}, {0x8F, 0xFF}},
     Nothing,
     SaveField,
     0x03,
     {"i2c 6:34 w 36 r 0B", "i2c 6:34 w 36 03", "i2c 6:34 w 8F r FF", "i2c 6:34 w 8F F7"}},
    {"SaveControlField after failed reads",
     {{0x36, 0x0B}, {0x8F, 0x00}},
     [] (SimVariant2Pmic &P) { P.Device ().RefuseRegister (0x36, 1).RefuseRegister (0x8F, 1); },
     SaveField,
     0x03,
     {"i2c 6:34 w 36 nack", "i2c 6:34 w 36 F7", "i2c 6:34 w 8F nack", "i2c 6:34 w 8F F7"}},
    // A refused write is not reported, so nothing stops early.
    {"SaveControlField past a refused write",
     {{0x36, 0x0B}, {0x8F, 0xFF}},
     [] (SimVariant2Pmic &P) { P.Device ().RefuseWrite (0x36); },
     SaveField,
     0x03,
     {"i2c 6:34 w 36 r 0B", "i2c 6:34 w 36 03 nack", "i2c 6:34 w 8F r FF", "i2c 6:34 w 8F F7"}},
    {"RestoreControlField (2)",
     {{0x36, 0x03}, {0x8F, 0x04}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RestoreControlField (0x02)); },
     EFI_SUCCESS,
     {"i2c 6:34 w 36 r 03", "i2c 6:34 w 36 02", "i2c 6:34 w 36 r 02", "i2c 6:34 w 36 0A",
      "i2c 6:34 w 8F r 04", "i2c 6:34 w 8F 0C"}},
    {"RestoreControlField takes bits 1:0 only",
     {{0x36, 0xF0}, {0x8F, 0x00}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RestoreControlField (0xFD)); },
     EFI_SUCCESS,
     {"i2c 6:34 w 36 r F0", "i2c 6:34 w 36 F1", "i2c 6:34 w 36 r F1", "i2c 6:34 w 36 F9",
      "i2c 6:34 w 8F r 00", "i2c 6:34 w 8F 08"}},

    {"WriteVerifiedSetting kept at once",
     {},
     Nothing,
     Status (&PmicOpsTable::WriteVerifiedSetting),
     EFI_SUCCESS,
     {"i2c 6:34 w 24 2C", "i2c 6:34 w 24 r 2C"}},
    {"WriteVerifiedSetting ignores bit 7",
     {},
     Bit7Set,
     Status (&PmicOpsTable::WriteVerifiedSetting),
     EFI_SUCCESS,
     {"i2c 6:34 w 24 2C", "i2c 6:34 w 24 r AC"}},
    // Bits 6:0 all count: a read-back that differs in bit 6 is no match.
    {"WriteVerifiedSetting compares bit 6",
     {},
     [] (SimVariant2Pmic &P) {
       P.Device ().ReadSequence (0x24, {0x6C, 0x2C});
     },
     Status (&PmicOpsTable::WriteVerifiedSetting),
     EFI_SUCCESS,
     {"i2c 6:34 w 24 2C", "i2c 6:34 w 24 r 6C", "i2c 6:34 w 24 2C", "i2c 6:34 w 24 r 2C"}},
    {"WriteVerifiedSetting kept on the 21st attempt",
     {},
     KeptOnRead (21),
     Status (&PmicOpsTable::WriteVerifiedSetting),
     EFI_SUCCESS,
     VerifiedAttempts (21, "i2c 6:34 w 24 r 2C")},
    {"WriteVerifiedSetting never kept",
     {},
     KeptOnRead (22),
     Status (&PmicOpsTable::WriteVerifiedSetting),
     UINTN (EFI_TIMEOUT),
     VerifiedAttempts (21, "i2c 6:34 w 24 r 00")},

    {"ApplyModeSetting 2",
     {{0x33, 0x86}, {0x30, 0xFF}, {0x35, 0xFF}},
     Nothing,
     ModeSetting (2),
     EFI_SUCCESS,
     {"i2c 6:34 w 33 r 86", "i2c 6:34 w 33 F9", "i2c 6:34 w 30 r FF", "i2c 6:34 w 30 B6",
      "i2c 6:34 w 35 r FF", "i2c 6:34 w 35 4F", "i2c 6:34 w 33 r F9"}},
    {"ApplyModeSetting 3 on 0x00",
     {},
     Nothing,
     ModeSetting (3),
     EFI_SUCCESS,
     {"i2c 6:34 w 33 r 00", "i2c 6:34 w 33 79", "i2c 6:34 w 30 r 00", "i2c 6:34 w 30 32",
      "i2c 6:34 w 35 r 00", "i2c 6:34 w 35 40", "i2c 6:34 w 33 r 79"}},
    {"ApplyModeSetting 0", {{0x33, 0x86}}, Nothing, ModeSetting (0), EFI_SUCCESS, ModeSettingRead},
    {"ApplyModeSetting 1", {{0x33, 0x86}}, Nothing, ModeSetting (1), EFI_SUCCESS, ModeSettingRead},
    {"ApplyModeSetting 4", {{0x33, 0x86}}, Nothing, ModeSetting (4), EFI_SUCCESS, ModeSettingRead},
    {"ApplyModeSetting 0xFFFFFFFF",
     {{0x33, 0x86}},
     Nothing,
     ModeSetting (0xFFFFFFFF),
     EFI_SUCCESS,
     ModeSettingRead},
};

TEST (Variant2Configuration, ResultAndTransactions) {
  for (const auto &Case : CallCases) {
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

// The mode registers exist only on variant 2's device.
TEST (Variant2Configuration, ModeSettingOnAnotherVariantIsUnsupported) {
  SimBoard Board;
  SimVariant2Pmic Pmic (Board);
  Board.Firmware ().AddPlatformInfo (1);
  Board.Firmware ().Boot ();
  Board.Trace ().Clear ();
  EXPECT_EQ (Variant2OpsTable.ApplyModeSetting (2), EFI_UNSUPPORTED);
  EXPECT_TRUE (Board.Trace ().AccessLines ().empty ());
}

// --- InitializeDevice

// The profile lists as the device receives them: registers 0xC0 to 0xDF.
constexpr UINT8 ProfileListA[32] = {0,  0,  0,  0,  0,  0,  1,  1,  2,  3,  4,
                                    10, 16, 28, 40, 43, 48, 51, 54, 59, 64, 68,
                                    71, 73, 77, 80, 82, 84, 88, 92, 96, 100};
constexpr UINT8 ProfileListB[32] = {0,  0,  0,  0,  0,  0,  1,  1,  1,  2,  3,
                                    8,  15, 25, 38, 42, 44, 50, 54, 59, 63, 67,
                                    71, 74, 78, 81, 83, 84, 88, 92, 96, 100};

struct Profile {
  const UINT8 *List;
  RegisterValues Values; // 0xE0, 0xE1, 0xBA, 0xBB, in that order
};
const Profile ProfileA = {ProfileListA, {{0xE0, 0x94}, {0xE1, 0x1F}, {0xBA, 0xC0}, {0xBB, 0x3D}}};
const Profile ProfileB = {ProfileListB, {{0xE0, 0x90}, {0xE1, 0xE6}, {0xBA, 0xC0}, {0xBB, 0x3B}}};

// The list over registers reading Before.
Lines ProfileListTrace (const UINT8 *List, UINT8 Before = 0x00) {
  Lines Trace;
  for (unsigned Index = 0; Index < 32; ++Index) {
    Trace.push_back (DeviceRead (static_cast<UINT8> (0xC0 + Index), Before));
    Trace.push_back (DeviceWrite (static_cast<UINT8> (0xC0 + Index), List[Index]));
  }
  return Trace;
}

// The init list on a device reading 0 but for what InitializeDevice wrote
// just before it: { register, read, written }.
struct InitEntry {
  UINT8 Register, Read, Written;
};
constexpr InitEntry InitListOverZero[36] = {
    {0x37, 0x00, 0x01}, {0x92, 0x00, 0x03}, {0x8F, 0x00, 0x0C}, {0x37, 0x01, 0x00},
    {0x14, 0x40, 0x48}, {0x24, 0x00, 0x2C}, {0x27, 0x00, 0xF4}, {0x32, 0x00, 0x43},
    {0x34, 0x00, 0xC3}, {0x36, 0x00, 0x8B}, {0x40, 0x00, 0xFC}, {0x43, 0x00, 0x87},
    {0x9A, 0x00, 0x05}, {0x9B, 0x00, 0xA0}, {0x9C, 0x00, 0xD0}, {0x9D, 0x00, 0x20},
    {0x9E, 0x00, 0x18}, {0x80, 0x00, 0x00}, {0x17, 0x00, 0x1A}, {0x12, 0x00, 0x7F},
    {0x13, 0x00, 0xFC}, {0x19, 0x00, 0x12}, {0x1A, 0x00, 0x16}, {0x1B, 0x00, 0x16},
    {0x29, 0x00, 0x1A}, {0x28, 0x00, 0x15}, {0x17, 0x1A, 0x1A}, {0x16, 0x00, 0x1A},
    {0x84, 0x00, 0xC2}, {0x90, 0x00, 0x07}, {0x82, 0x00, 0x10}, {0x85, 0x00, 0x04},
    {0x38, 0x00, 0xAA}, {0x39, 0x00, 0x1A}, {0x3C, 0x00, 0xAA}, {0x3D, 0x00, 0x13},
};

// The same over a device reading 0xFF: with the list over 0, the bits each
// entry keeps, sets and clears.
constexpr InitEntry InitListOverOnes[36] = {
    {0x37, 0xFF, 0xF9}, {0x92, 0xFF, 0xFB}, {0x8F, 0xFF, 0xFC}, {0x37, 0xF9, 0xF8},
    {0x14, 0x40, 0x48}, {0x24, 0xFF, 0x2C}, {0x27, 0xFF, 0xF4}, {0x32, 0xFF, 0x43},
    {0x34, 0xFF, 0xC3}, {0x36, 0xFF, 0x8B}, {0x40, 0xFF, 0xFC}, {0x43, 0xFF, 0x87},
    {0x9A, 0xFF, 0x05}, {0x9B, 0xFF, 0xA0}, {0x9C, 0xFF, 0xD0}, {0x9D, 0xFF, 0x20},
    {0x9E, 0xFF, 0x18}, {0x80, 0xFF, 0x00}, {0x17, 0xFF, 0x1A}, {0x12, 0xFF, 0x7F},
    {0x13, 0xFF, 0xFC}, {0x19, 0xFF, 0x12}, {0x1A, 0xFF, 0x16}, {0x1B, 0xFF, 0x16},
    {0x29, 0xFF, 0x1A}, {0x28, 0xFF, 0x15}, {0x17, 0x1A, 0x1A}, {0x16, 0xFF, 0x1A},
    {0x84, 0xFF, 0xFA}, {0x90, 0xFF, 0xFF}, {0x82, 0xFF, 0xFF}, {0x85, 0xFF, 0xFF},
    {0x38, 0xFF, 0xAA}, {0x39, 0xFF, 0x1A}, {0x3C, 0xFF, 0xAA}, {0x3D, 0xFF, 0x13},
};

Lines InitListTrace (const InitEntry (&Entries)[36] = InitListOverZero) {
  Lines Trace;
  for (const InitEntry &Entry : Entries) {
    Trace.push_back (DeviceRead (Entry.Register, Entry.Read));
    Trace.push_back (DeviceWrite (Entry.Register, Entry.Written));
  }
  return Trace;
}

// On steppings above 1 each guard shows as the semaphore request and, after
// the access, its release (the request bit written back as read).
const char *const Take = "sb w 04:10E 00000002";
const char *const GiveBack = "sb w 04:10E 00000002";

struct GoldenBuilder {
  bool Guarded;
  Lines Trace;
  void Soc (const Lines &More) { Trace = Concat (Trace, More); }
  void Guard (const Lines &Inner) {
    if (Guarded) {
      Trace.push_back (Take);
    }
    Trace = Concat (Trace, Inner);
    if (Guarded) {
      Trace.push_back (GiveBack);
    }
  }
  void EachGuarded (const Lines &Singles) {
    for (const std::string &Line : Singles) {
      Guard ({Line});
    }
  }
};

// The nine single writes, with the derived byte.
Lines DeviceWrites (UINT8 Derived) {
  return {"i2c 6:34 w 14 50", DeviceWrite (0x26, Derived), "i2c 6:34 w 25 AD",
          "i2c 6:34 w 14 40", "i2c 6:34 w F4 06",          "i2c 6:34 w F2 84",
          "i2c 6:34 w FF 01", "i2c 6:34 w 09 2D",          "i2c 6:34 w FF 00"};
}

const std::initializer_list<const char *> GoldenPrefixes = {
    "sb r 04:006", "sb w 04:006",      "sb r 04:007",      "sb w 04:007",      "sb r 04:137",
    "sb w 04:10E", "mmio r32 FED030B", "mmio w32 FED030B", "mmio r8 FFC41007", "mmio r8 FED8C860",
    "i2c "};

struct SteppingCase {
  const char *Name;
  UINT8 Revision;
  bool Guarded; // and the SoC set up for the PMIC
};

const SteppingCase SteppingCases[] = {
    {"stepping 0", RevisionStepping0, false},
    {"stepping 1", RevisionStepping1, false},
    {"stepping 2", RevisionStepping2, true},
};

// The whole initialisation of an empty device on profile A: the SoC side
// (steppings above 1 only), the profile values and list, the nine writes
// with the derived byte, the PMC register, the init list under one guard.
TEST (Variant2Initialize, GoldenWireTrace) {
  for (const auto &Case : SteppingCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board (Case.Revision);
    Board.Selectors (0x00, 0x00);
    SimSideband &Sideband = Board.Board.Sideband ();
    Sideband.Set (0x04, 0x006, 0x08001234);
    Sideband.Set (0x04, 0x007, 0x00000001);
    Sideband.Set (0x04, 0x137, 0x8FFFFFFF); // 0x8F gives 0x24
    Board.Board.Pmc ().Set (0xFED030BC, 0x00000010);
    Board.Board.Pmc ().Set (0xFED030B0, 0xDEADBEEF);

    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);

    GoldenBuilder Golden{Case.Guarded, {}};
    if (Case.Guarded) {
      Golden.Soc ({"sb r 04:006 -> 08001234", "sb w 04:006 04001234", "sb r 04:007 -> 00000001",
                   "sb w 04:007 00000101", "mmio r32 FED030BC -> 00000010",
                   "mmio w32 FED030BC 00000012"});
    }
    Golden.EachGuarded ({"i2c 6:34 w E0 r 00", "i2c 6:34 w E1 r 00"});
    Golden.Soc ({"mmio r8 FFC41007 -> 00", "mmio r8 FFC41007 -> 00"});
    Golden.EachGuarded (
        {"i2c 6:34 w E0 94", "i2c 6:34 w E1 1F", "i2c 6:34 w BA C0", "i2c 6:34 w BB 3D"});
    Golden.Soc ({"mmio r8 FFC41007 -> 00", "mmio r8 FFC41007 -> 00"});
    Golden.Guard (ProfileListTrace (ProfileListA));
    Golden.Soc ({"sb r 04:137 -> 8FFFFFFF"});
    Golden.EachGuarded (DeviceWrites (0x24));
    Golden.Soc ({"mmio r32 FED030B0 -> DEADBEEF", "mmio w32 FED030B0 00070221"});
    Golden.Guard (InitListTrace ());

    Lines Trace = Board.Board.Trace ().Lines (GoldenPrefixes);
    EXPECT_EQ (Trace, Golden.Trace);

    // Early steppings leave the SoC side as it was.
    EXPECT_EQ (Sideband.Get (0x04, 0x006), Case.Guarded ? 0x04001234u : 0x08001234u);
    EXPECT_EQ (Sideband.Get (0x04, 0x007), Case.Guarded ? 0x00000101u : 0x00000001u);
    EXPECT_EQ (Board.Board.Pmc ().Get (0xFED030BC), Case.Guarded ? 0x00000012u : 0x00000010u);
    EXPECT_EQ (Board.Board.Pmc ().Get (0xFED030B0), 0x00070221u);
  }
}

// A device whose registers all read 0xFF holds a profile: no profile
// writes, the chosen list and the init list over ones.
TEST (Variant2Initialize, ListsOverADeviceReadingOnes) {
  const std::pair<UINT8, const Profile *> Cases[] = {{0x00, &ProfileA}, {0x5A, &ProfileB}};
  for (const auto &[Flash, Chosen] : Cases) {
    SCOPED_TRACE (Hex (Flash, 2));
    Variant2Board Board;
    Board.Selectors (Flash, 0x00);
    for (unsigned Register = 0; Register <= 0xFF; ++Register) {
      Board.Device ().Set (static_cast<UINT8> (Register), 0xFF);
    }
    Board.Board.Sideband ().Set (0x04, 0x137, 0x8F000000);

    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);

    Lines Expected = Concat ({"i2c 6:34 w E0 r FF"}, ProfileListTrace (Chosen->List, 0xFF));
    Expected = Concat (Expected, DeviceWrites (0x24));
    Expected = Concat (Expected, InitListTrace (InitListOverOnes));
    EXPECT_EQ (Board.I2cLines (), Expected);
  }
}

// The second entry for 0x37 clears bits 2:0 on its own: where the device
// refused the first, the register still ends with the field at 000.
TEST (Variant2Initialize, SecondEntryFor0x37ClearsTheWholeField) {
  Variant2Board Board;
  Board.Device ().Set (0x37, 0xFF).RefuseWrite (0x37, 1);
  Board.Ops ().InitializeDevice ();
  EXPECT_EQ (Board.Board.Trace ().Lines ({"i2c 6:34 w 37"}),
             (Lines{"i2c 6:34 w 37 r FF", "i2c 6:34 w 37 F9 nack", "i2c 6:34 w 37 r FF",
                    "i2c 6:34 w 37 F8"}));
  EXPECT_EQ (Board.Device ().Get (0x37), 0xF8);
}

struct DerivedCase {
  UINT8 Source; // bits 31:24 of the power unit's register 0x137
  UINT8 Derived;
};

// Half a step per unit from 71 to 171, a quarter step above; below 71 the
// negative quotient's low byte.
constexpr DerivedCase DerivedCases[] = {
    {0x00, 0xDD}, {0x46, 0x00}, {0x47, 0x00}, {0x48, 0x00}, {0x49, 0x01},
    {0x8F, 0x24}, {0xAB, 0x32}, {0xAC, 0x32}, {0xAF, 0x33}, {0xFF, 0x47},
};

TEST (Variant2Initialize, DerivedByteFromThePowerUnit) {
  for (const auto &Case : DerivedCases) {
    SCOPED_TRACE (Hex (Case.Source, 2));
    Variant2Board Board;
    // Only bits 31:24 count.
    Board.Board.Sideband ().Set (0x04, 0x137, UINT32 (Case.Source) << 24 | 0x00FFFFFF);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Device ().Writes (0x26), std::vector<UINT8>{Case.Derived});
  }
}

// --- the level profile

struct ProfileCase {
  const char *Name;
  UINT8 Flash; // F, at 0xFFC41007
  UINT8 Board; // G, at 0xFED8C860
  Lines Reads; // one choice
  const Profile *Chosen;
};

const char *const ReadF0 = "mmio r8 FFC41007 -> 00";
const char *const ReadF5A = "mmio r8 FFC41007 -> 5A";
const char *const ReadFFF = "mmio r8 FFC41007 -> FF";

// F is read for each comparison; G only behind F = 0xFF.
const ProfileCase ProfileCases[] = {
    {"F 0x00", 0x00, 0x01, {ReadF0, ReadF0}, &ProfileA},
    {"F 0x5A", 0x5A, 0x00, {ReadF5A, ReadF5A}, &ProfileB},
    {"F 0x01", 0x01, 0x00, {"mmio r8 FFC41007 -> 01", "mmio r8 FFC41007 -> 01"}, &ProfileB},
    {"F 0xFF, G bit 0 clear", 0xFF, 0xFE, {ReadFFF, "mmio r8 FED8C860 -> FE"}, &ProfileA},
    {"F 0xFF, G bit 0 set", 0xFF, 0x01, {ReadFFF, "mmio r8 FED8C860 -> 01", ReadFFF}, &ProfileB},
};

const std::initializer_list<const char *> ProfileLines = {
    "mmio r8 F", "i2c 6:34 w E0", "i2c 6:34 w E1", "i2c 6:34 w BA", "i2c 6:34 w BB"};

// Into an empty device the chosen profile's values are written, between two
// choices that each read the selectors; its list follows.
TEST (Variant2Profile, SelectorsChooseTheProfile) {
  for (const auto &Case : ProfileCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board;
    Board.Selectors (Case.Flash, Case.Board);
    Board.Ops ().InitializeDevice ();

    Lines Expected = Concat ({"i2c 6:34 w E0 r 00", "i2c 6:34 w E1 r 00"}, Case.Reads);
    for (const auto &[Register, Value] : Case.Chosen->Values) {
      Expected.push_back (DeviceWrite (Register, Value));
    }
    Expected = Concat (Expected, Case.Reads);
    EXPECT_EQ (Board.Board.Trace ().Lines (ProfileLines), Expected);
    for (unsigned Index = 0; Index < 32; ++Index) {
      EXPECT_EQ (Board.Device ().Writes (static_cast<UINT8> (0xC0 + Index)),
                 std::vector<UINT8>{Case.Chosen->List[Index]})
          << Hex (0xC0 + Index, 2);
    }
  }
}

struct ProgrammedCase {
  const char *Name;
  RegisterValues Registers;
  Setup Fault;
  Lines Reads; // of 0xE0 and 0xE1
};

// A device that holds a profile keeps it: nothing is written to 0xE0, 0xE1,
// 0xBA or 0xBB, the selectors are read once, for the list, which is applied
// all the same. A failed read counts as a profile held.
const ProgrammedCase ProgrammedCases[] = {
    {"0xE0 holds 0x94", {{0xE0, 0x94}}, Nothing, {"i2c 6:34 w E0 r 94"}},
    {"0xE1 holds 0x1F", {{0xE1, 0x1F}}, Nothing, {"i2c 6:34 w E0 r 00", "i2c 6:34 w E1 r 1F"}},
    {"0xE0 not read",
     {},
     [] (SimVariant2Pmic &P) { P.Device ().RefuseRegister (0xE0, 1); },
     {"i2c 6:34 w E0 nack"}},
    {"0xE1 not read",
     {},
     [] (SimVariant2Pmic &P) { P.Device ().RefuseRegister (0xE1, 1); },
     {"i2c 6:34 w E0 r 00", "i2c 6:34 w E1 nack"}},
};

TEST (Variant2Profile, ProgrammedDeviceKeepsItsValuesListStillApplied) {
  for (const auto &Case : ProgrammedCases) {
    SCOPED_TRACE (Case.Name);
    Variant2Board Board;
    Board.Selectors (0xFF, 0x01);
    for (const auto &[Register, Value] : Case.Registers) {
      Board.Device ().Set (Register, Value);
    }
    Case.Fault (Board.Model);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Board.Trace ().Lines (ProfileLines),
               Concat (Case.Reads, {ReadFFF, "mmio r8 FED8C860 -> 01", ReadFFF}));
    for (unsigned Index = 0; Index < 32; ++Index) {
      EXPECT_EQ (Board.Device ().Writes (static_cast<UINT8> (0xC0 + Index)),
                 std::vector<UINT8>{ProfileListB[Index]})
          << Hex (0xC0 + Index, 2);
    }
  }
}

// A second initialisation finds the profile written by the first.
TEST (Variant2Profile, SecondInitialisationKeepsTheProfile) {
  Variant2Board Board;
  Board.Ops ().InitializeDevice ();
  Board.Selectors (0x5A, 0x00);
  Board.Board.Trace ().Clear ();
  Board.Ops ().InitializeDevice ();
  EXPECT_EQ (Board.Board.Trace ().Lines (ProfileLines),
             (Lines{"i2c 6:34 w E0 r 94", ReadF5A, ReadF5A}));
  EXPECT_EQ (Board.Device ().Get (0xE0), 0x94);
  EXPECT_EQ (Board.Device ().Get (0xC8), ProfileListB[8]);
}

} // namespace
