// PMIC variant 0: presets, initialisation and the protected sequences,
// called through the selected operations table and answered by the
// simulated devices and power unit.
#include "Variant0Board.h"

#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "pmic/PmicTables.h"
#include "pmic/variant0/Variant0AccessKeys.h"

#include <functional>
#include <optional>

namespace {
using Setup = std::function<void (SimVariant0Pmic &Pmic)>;
const Setup Nothing = [] (SimVariant0Pmic &) {};
using RegisterValues = std::vector<std::pair<UINT8, UINT8>>;

// Each entry of a whole-byte list read as Before, then written.
Lines ReadThenWrite (const RegisterValues &Written, UINT8 Before) {
  Lines Trace;
  for (const auto &[Register, Value] : Written) {
    Trace.push_back (MainRead (Register, Before));
    Trace.push_back (MainWrite (Register, Value));
  }
  return Trace;
}

Lines Concat (Lines First, const Lines &Second) {
  First.insert (First.end (), Second.begin (), Second.end ());
  return First;
}

// --- ApplyPresetA: the identity chooses the list

const RegisterValues PresetAValues = {
    {0x94, 0x4C}, {0x95, 0x00}, {0x96, 0x4C}, {0x97, 0x00}, {0x99, 0x4C},
    {0x9A, 0x00}, {0x9B, 0x4C}, {0x9C, 0x00}, {0x9E, 0xCD}, {0x9F, 0x08},
    {0xA0, 0x4C}, {0xA1, 0x00}, {0x90, 0x3F},
};

const RegisterValues PresetAExtendedValues = {
    {0xC3, 0xCD}, {0xC4, 0x08}, {0x96, 0x4C}, {0x97, 0x00}, {0xC7, 0x4C}, {0xC8, 0x00},
    {0x9B, 0x4C}, {0x9C, 0x00}, {0xCB, 0x4C}, {0xCC, 0x00}, {0xA0, 0x4C}, {0xA1, 0x00},
    {0xCF, 0x3D}, {0xD0, 0x97}, {0xA5, 0x3D}, {0xA6, 0xCA}, {0xA7, 0x6A}, {0xA8, 0xF0},
    {0xD3, 0x3D}, {0xD4, 0x97}, {0xAB, 0x3D}, {0xAC, 0xCA}, {0xAD, 0x6A}, {0xAE, 0xF0},
    {0xD7, 0xFE}, {0xD8, 0x17}, {0xB1, 0x7E}, {0xB2, 0x2A}, {0xB3, 0xFF}, {0x90, 0x3F},
    {0x8E, 0x0B},
};

struct IdentityCase {
  const char *Name;
  UINT8 Identity;
  Setup Fault;
  const char *IdentityRead;
  const RegisterValues *Written; // NULL: nothing written
};

const IdentityCase IdentityCases[] = {
    {"0x00", 0x00, Nothing, "i2c 6:6E w 00 r 00", &PresetAValues},
    {"0x2B", 0x2B, Nothing, "i2c 6:6E w 00 r 2B", &PresetAValues},
    {"0x1F", 0x1F, Nothing, "i2c 6:6E w 00 r 1F", &PresetAExtendedValues},
    {"0x20", 0x20, Nothing, "i2c 6:6E w 00 r 20", NULL},
    {"0xFF", 0xFF, Nothing, "i2c 6:6E w 00 r FF", NULL},
    {"failed identity read", 0x00, [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x00, 1); },
     "i2c 6:6E w 00 nack", NULL},
};

// Whole-byte entries write the same byte over all zeros and over all ones.
TEST (Variant0Presets, IdentityChoosesPresetAList) {
  for (const auto &Case : IdentityCases) {
    for (UINT8 Before : {0x00, 0xFF}) {
      SCOPED_TRACE (testing::Message () << Case.Name << ", registers " << Hex (Before, 2));
      Variant0Board Board;
      for (unsigned Register = 0x80; Register <= 0xDF; ++Register) {
        Board.Main ().Set (static_cast<UINT8> (Register), Before);
      }
      Board.Model.Identity (Case.Identity, 0x42);
      Case.Fault (Board.Model);
      EXPECT_EQ (Board.Ops ().ApplyPresetA (), EFI_SUCCESS);

      Lines Expected = {Case.IdentityRead, "i2c 6:6E w 01 r 42"};
      if (Case.Written != NULL) {
        Expected = Concat (Expected, ReadThenWrite (*Case.Written, Before));
      }
      EXPECT_EQ (Board.I2cLines (), Expected);
      if (Case.Written != NULL) {
        for (const auto &[Register, Value] : *Case.Written) {
          EXPECT_EQ (Board.Main ().Get (Register), Value) << Hex (Register, 2);
        }
      } else {
        EXPECT_TRUE (Board.Main ().WriteLog ().empty ());
      }
    }
  }
}

// --- ApplyPresetB: the first three GPIO rows

struct GpioCase {
  const char *Name;
  UINT8 Before;
  Setup Fault;
  Lines Trace;
};

const auto FailEveryRead = [] (SimVariant0Pmic &P) {
  for (UINT8 Register : {0x2B, 0x33, 0x2C, 0x34, 0x3B, 0x43}) {
    P.Main ().RefuseRegister (Register, 1);
  }
};

const GpioCase GpioCases[] = {
    {"low bits from the table",
     0x00,
     Nothing,
     {"i2c 6:6E w 2B r 00", "i2c 6:6E w 2B 1E", "i2c 6:6E w 33 r 00", "i2c 6:6E w 33 0E",
      "i2c 6:6E w 2C r 00", "i2c 6:6E w 2C 1E", "i2c 6:6E w 34 r 00", "i2c 6:6E w 34 0E",
      "i2c 6:6E w 3B r 00", "i2c 6:6E w 3B 5E", "i2c 6:6E w 43 r 00", "i2c 6:6E w 43 0E"}},
    {"high bits kept",
     0xFF,
     Nothing,
     {"i2c 6:6E w 2B r FF", "i2c 6:6E w 2B 9E", "i2c 6:6E w 33 r FF", "i2c 6:6E w 33 EE",
      "i2c 6:6E w 2C r FF", "i2c 6:6E w 2C 9E", "i2c 6:6E w 34 r FF", "i2c 6:6E w 34 EE",
      "i2c 6:6E w 3B r FF", "i2c 6:6E w 3B DE", "i2c 6:6E w 43 r FF", "i2c 6:6E w 43 EE"}},
    {"failed reads keep all high bits set",
     0x00,
     FailEveryRead,
     {"i2c 6:6E w 2B nack", "i2c 6:6E w 2B 9E", "i2c 6:6E w 33 nack", "i2c 6:6E w 33 EE",
      "i2c 6:6E w 2C nack", "i2c 6:6E w 2C 9E", "i2c 6:6E w 34 nack", "i2c 6:6E w 34 EE",
      "i2c 6:6E w 3B nack", "i2c 6:6E w 3B DE", "i2c 6:6E w 43 nack", "i2c 6:6E w 43 EE"}},
};

TEST (Variant0Presets, PresetBConfiguresThreePins) {
  for (const auto &Case : GpioCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    for (UINT8 Register : {0x2B, 0x33, 0x2C, 0x34, 0x3B, 0x43, 0x3C, 0x44}) {
      Board.Main ().Set (Register, Case.Before);
    }
    Case.Fault (Board.Model);
    EXPECT_EQ (Board.Ops ().ApplyPresetB (), EFI_SUCCESS);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
    // Row 4 is data only.
    for (UINT8 Register : {0x3C, 0x44}) {
      EXPECT_EQ (Board.Main ().Reads (Register), 0u);
      EXPECT_TRUE (Board.Main ().Writes (Register).empty ());
    }
  }
}

// --- ApplyPresetC and ApplyPresetD: lists of partial masks

struct ListPresetCase {
  const char *Name;
  EFI_STATUS (EFIAPI *PmicOpsTable::*Preset) (VOID);
  UINT8 Before;
  RegisterValues Written; // in list order
  std::vector<UINT8> ReadOnly;
};

const ListPresetCase ListPresetCases[] = {
    {"C on 0x00",
     &PmicOpsTable::ApplyPresetC,
     0x00,
     {{0x19, 0xFF},
      {0x1A, 0xFF},
      {0x1B, 0xFF},
      {0x1C, 0xFF},
      {0x15, 0xFF},
      {0x16, 0x1F},
      {0x17, 0x00},
      {0x18, 0x00},
      {0x0F, 0x00},
      {0x10, 0x00},
      {0x0E, 0x39},
      {0x11, 0xFF},
      {0x12, 0x0F},
      {0x13, 0x3F},
      {0x0B, 0xFF},
      {0x0C, 0xFF}},
     {}},
    {"C on 0xFF",
     &PmicOpsTable::ApplyPresetC,
     0xFF,
     {{0x19, 0xFF},
      {0x1A, 0xFF},
      {0x1B, 0xFF},
      {0x1C, 0xFF},
      {0x15, 0xFF},
      {0x16, 0xFF},
      {0x17, 0xFE},
      {0x18, 0xFE},
      {0x0F, 0xF8},
      {0x10, 0xF8},
      {0x0E, 0xB9},
      {0x11, 0xFF},
      {0x12, 0xFF},
      {0x13, 0xFF},
      {0x0B, 0xFF},
      {0x0C, 0xFF}},
     {}},
    {"D on 0xFF",
     &PmicOpsTable::ApplyPresetD,
     0xFF,
     {{0xB4, 0xF7}, {0xB5, 0xF7}, {0xB6, 0xF7}, {0x14, 0xFF}},
     {0xB7, 0xB8, 0xB9, 0xBA}},
    {"D on 0x00",
     &PmicOpsTable::ApplyPresetD,
     0x00,
     {{0xB4, 0x00}, {0xB5, 0x00}, {0xB6, 0x00}, {0x14, 0x07}},
     {0xB7, 0xB8, 0xB9, 0xBA}},
};

TEST (Variant0Presets, PresetListsWriteTheirMaskedBits) {
  for (const auto &Case : ListPresetCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    for (unsigned Register = 0; Register < 0x100; ++Register) {
      Board.Main ().Set (static_cast<UINT8> (Register), Case.Before);
    }
    EXPECT_EQ ((Board.Ops ().*Case.Preset) (), EFI_SUCCESS);
    for (const auto &[Register, Value] : Case.Written) {
      EXPECT_EQ (Board.Main ().Writes (Register), std::vector<UINT8>{Value}) << Hex (Register, 2);
    }
    for (UINT8 Register : Case.ReadOnly) {
      EXPECT_EQ (Board.Main ().Reads (Register), 1u) << Hex (Register, 2);
      EXPECT_TRUE (Board.Main ().Writes (Register).empty ()) << Hex (Register, 2);
    }
    EXPECT_EQ (Board.Main ().WriteLog ().size (), Case.Written.size ());
  }
}

TEST (Variant0Presets, PresetDReadsTheMaskZeroEntriesInListOrder) {
  Variant0Board Board;
  for (UINT8 Register : {0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0x14}) {
    Board.Main ().Set (Register, 0x08);
  }
  EXPECT_EQ (Board.Ops ().ApplyPresetD (), EFI_SUCCESS);
  EXPECT_EQ (Board.I2cLines (),
             (Lines{"i2c 6:6E w B4 r 08", "i2c 6:6E w B4 00", "i2c 6:6E w B5 r 08",
                    "i2c 6:6E w B5 00", "i2c 6:6E w B6 r 08", "i2c 6:6E w B6 00",
                    "i2c 6:6E w B7 r 08", "i2c 6:6E w B8 r 08", "i2c 6:6E w B9 r 08",
                    "i2c 6:6E w BA r 08", "i2c 6:6E w 14 r 08", "i2c 6:6E w 14 0F"}));
}

// --- InitializeDevice: the power unit's block, then the list

struct InitializeCase {
  const char *Name;
  std::optional<UINT8> Flag; // no value: no option protocol on the platform
  EFI_STATUS LocateFailure;
  UINT32 Setting104;
};

const InitializeCase InitializeCases[] = {
    {"flag 0", 0, EFI_SUCCESS, 0x000F5A00},
    {"flag 1", 1, EFI_SUCCESS, 0},
    {"flag 0xFF", 0xFF, EFI_SUCCESS, 0},
    {"no option protocol", std::nullopt, EFI_SUCCESS, 0x000F5A00},
    {"locate fails", 1, EFI_NOT_FOUND, 0x000F5A00},
};

const Lines PowerUnitBlockTail = {
    "sb w 04:105 00000000", "sb w 04:106 00000000", "sb w 04:107 00000000", "sb w 04:108 00000000",
    "sb w 04:109 00000000", "sb w 04:10A 00000000", "sb w 04:10B 00000000", "sb w 04:10C 00000000",
    "sb w 04:10D 00000000", "sb w 04:10E 00000000",
};

TEST (Variant0Initialize, PowerUnitBlockBeforeTheList) {
  for (const auto &Case : InitializeCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    PLATFORM_OPTION_PROTOCOL Option{};
    if (Case.Flag) {
      Option.OptionFlag = *Case.Flag;
      Board.Board.Firmware ().InstallProtocol (PlatformOptionProtocolGuid, &Option);
    }
    if (Case.LocateFailure != EFI_SUCCESS) {
      Board.Board.Firmware ().FailLocateProtocol (PlatformOptionProtocolGuid, Case.LocateFailure);
    }
    Board.Main ().Set (0x61, 0x40).Set (0x62, 0x00).Set (0x2E, 0x00).Set (0x5F, 0x00);
    EXPECT_EQ (Board.Ops ().InitializeDevice (), EFI_SUCCESS);

    Lines Expected = Concat (Lines{"sb w 04:104 " + Hex (Case.Setting104, 8)}, PowerUnitBlockTail);
    Expected = Concat (Expected, {"sb r 04:104 -> " + Hex (Case.Setting104, 8)});
    Expected = Concat (Expected, {"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43", "i2c 6:6E w 62 r 00",
                                  "i2c 6:6E w 62 03", "i2c 6:6E w 2E r 00", "i2c 6:6E w 2E 21",
                                  "i2c 6:6E w 5F r 00", "i2c 6:6E w 5F 65"});
    EXPECT_EQ (Board.Board.Trace ().Lines ({"sb ", "i2c "}), Expected);
    EXPECT_EQ (Board.Board.Sideband ().Get (0x04, 0x104), Case.Setting104);
    EXPECT_EQ (Board.Board.Sideband ().Get (0x04, 0x10E), 0u);
  }
}

// A call before start-up found the boot services: the block is set as on a
// board without the option.
TEST (Variant0Initialize, BeforeStartUpNoBootServicesAreUsed) {
  SimBoard Board;
  SimVariant0Pmic Pmic (Board);
  EXPECT_EQ (Variant0OpsTable.InitializeDevice (), EFI_SUCCESS);
  EXPECT_EQ (Board.Sideband ().Get (0x04, 0x104), 0x000F5A00u);
  EXPECT_TRUE (Board.Trace ().FirmwareLines ().empty ());
}

struct InitListCase {
  UINT8 Register;
  UINT8 Before;
  UINT8 After;
};

// Over all zeros and all ones each entry shows its mask and value.
const InitListCase InitListCases[] = {
    {0x61, 0x00, 0x03}, {0x61, 0xFF, 0xFF}, {0x62, 0x00, 0x03},
    {0x62, 0xFF, 0xFF}, {0x2E, 0x00, 0x21}, {0x2E, 0xFF, 0x21},
    {0x5F, 0xFF, 0x7F}, {0x5F, 0x00, 0x65}, {0x5F, 0x1A, 0x7F},
};

TEST (Variant0Initialize, InitListWritesTheMaskedBits) {
  for (const auto &Case : InitListCases) {
    SCOPED_TRACE (Hex (Case.Register, 2) + " over " + Hex (Case.Before, 2));
    Variant0Board Board;
    Board.Main ().Set (Case.Register, Case.Before);
    Board.Ops ().InitializeDevice ();
    EXPECT_EQ (Board.Main ().Writes (Case.Register), std::vector<UINT8>{Case.After});
  }
}

// --- protected sequences: every write is followed by a 50 us wait (the
// controller's own short waits inside a transaction are left out)

Lines FirstKeyWindow (UINT8 State) {
  return {AuxWrite (0xFC, Variant0::FirstAccessKey[0]),
          "delay 50",
          AuxWrite (0xFC, Variant0::FirstAccessKey[1]),
          "delay 50",
          AuxWrite (0xFC, State),
          "delay 50"};
}

struct ProtectedACase {
  const char *Name;
  UINT8 Identity;
  Setup Fault;
  const char *Inside; // the write inside the window; NULL: no window
  UINT8 After;        // main register 0xF5 afterwards
};

const ProtectedACase ProtectedACases[] = {
    {"0x1F", 0x1F, Nothing, "i2c 6:6E w F5 50", 0x50},
    {"0x2B", 0x2B, Nothing, NULL, 0x00},
    {"failed identity read", 0x1F, [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x00, 1); },
     NULL, 0x00},
    // The window is closed even when the write inside it fails.
    {"write inside refused", 0x1F, [] (SimVariant0Pmic &P) { P.Main ().RefuseWrite (0xF5); },
     "i2c 6:6E w F5 50 nack", 0x00},
    // A device that expects other keys stays closed; the sequence is the same.
    // Its keys differ from the built-in ones in every bit, whatever the build.
    {"other keys", 0x1F,
     [] (SimVariant0Pmic &P) {
       std::vector<UINT8> First, Second;
       for (UINT8 Byte : Variant0::FirstAccessKey) {
         First.push_back (static_cast<UINT8> (~Byte));
       }
       for (UINT8 Byte : Variant0::SecondAccessKey) {
         Second.push_back (static_cast<UINT8> (~Byte));
       }
       P.ExpectKeys (First, Second);
     },
     "i2c 6:6E w F5 50", 0x00},
};

TEST (Variant0Protected, SettingAOpensWritesAndClosesOnIdentity1F) {
  for (const auto &Case : ProtectedACases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    Board.Model.Identity (Case.Identity, 0x00);
    Case.Fault (Board.Model);
    EXPECT_EQ (Board.Ops ().ApplyProtectedSettingA (), EFI_SUCCESS);

    Lines Trace = Board.Board.Trace ().Lines ({"i2c ", "delay 50"});
    ASSERT_GE (Trace.size (), 2u);
    Lines AfterIdentity (Trace.begin () + 2, Trace.end ());
    Lines Expected;
    if (Case.Inside != NULL) {
      Expected = Concat (FirstKeyWindow (0xFF), {Case.Inside, "delay 50"});
      Expected = Concat (Expected, FirstKeyWindow (0x00));
    }
    EXPECT_EQ (AfterIdentity, Expected);
    EXPECT_EQ (Board.Main ().Get (0xF5), Case.After);
    EXPECT_FALSE (Board.Model.MainWindowOpen ());
  }
}

const Lines SecondKeyWrites = {
    AuxWrite (0x09, Variant0::SecondAccessKey[0]), "delay 50",
    AuxWrite (0x09, Variant0::SecondAccessKey[1]), "delay 50",
    AuxWrite (0x09, Variant0::SecondAccessKey[2]), "delay 50",
    AuxWrite (0x09, Variant0::SecondAccessKey[3]), "delay 50",
};

TEST (Variant0Protected, SettingBEightWritesEachFollowedBy50Microseconds) {
  Variant0Board Board;
  Board.Ops ().ApplyProtectedSettingB ();
  EXPECT_EQ (
      Board.Board.Trace ().Lines ({"i2c ", "delay 50"}),
      Concat (SecondKeyWrites, {"i2c 6:5E w 20 36", "delay 50", "i2c 6:5E w 21 49", "delay 50",
                                "i2c 6:5E w 22 E3", "delay 50", "i2c 6:5E w 09 00", "delay 50"}));
  EXPECT_EQ (Board.Aux ().Get (0x20), 0x36);
  EXPECT_EQ (Board.Aux ().Get (0x21), 0x49);
  EXPECT_EQ (Board.Aux ().Get (0x22), 0xE3);
  EXPECT_FALSE (Board.Model.AuxWindowOpen ());
}

TEST (Variant0Protected, SettingBMakesEveryWriteOnASilentDevice) {
  Variant0Board Board;
  Board.Aux ().RefuseAddress ();
  Board.Ops ().ApplyProtectedSettingB ();
  Lines Expected;
  for (int Write = 0; Write < 8; ++Write) {
    Expected.push_back ("i2c 6:5E w nack");
    Expected.push_back ("delay 50");
  }
  EXPECT_EQ (Board.Board.Trace ().Lines ({"i2c ", "delay 50"}), Expected);
}

} // namespace
