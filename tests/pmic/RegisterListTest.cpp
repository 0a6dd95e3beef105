// Register lists applied to a device on the simulated PMIC bus, through
// every path the driver has (variants 0, 1 and 2's slots) and the guarded
// binding: what each op writes, entries that only read, failed reads and
// writes, lists that touch nothing, and the guard taken once around a whole
// list.
#include "I2cTestBoard.h"
#include "pmic/DeviceAccess.h"
#include "pmic/PmicTables.h"
#include "pmic/RegisterList.h"
#include "soc/BusSemaphore.h"
#include "soc/RegisterTransactions.h"

#include <utility>

namespace {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

constexpr UINT8 ListAddress = 0x6E;

// The register-list algorithm bound to one-byte transactions on 6:6E with
// the guard around the whole list, as the guarded variants bind it: a failed
// read gives 0xFF.
UINT8 ReadListDevice (UINT8 Register) {
  return ReadDeviceRegister (PMIC_BUS, ListAddress, Register);
}

EFI_STATUS WriteListDevice (UINT8 Register, UINT8 Value) {
  return WriteDeviceRegister (PMIC_BUS, ListAddress, Register, Value);
}

constexpr RegisterListBinding Guarded = {ReadListDevice, WriteListDevice, BeginGuardedAccess,
                                         EndGuardedAccess};

EFI_STATUS EFIAPI ApplyGuarded (const RegisterListEntry *List, UINT32 Count) {
  return ApplyRegisterListWith (Guarded, List, Count);
}

// The same list held as the driver holds its constant ones: four bytes an
// entry, through the same algorithm.
EFI_STATUS EFIAPI ApplyGuardedSteps (const RegisterListEntry *List, UINT32 Count) {
  std::vector<RegisterListStep> Steps;
  for (UINT32 Index = 0; List != NULL && Index < Count; ++Index) {
    const RegisterListEntry &Entry = List[Index];
    Steps.push_back ({Entry.Register, static_cast<UINT8> (Entry.Op), Entry.Mask, Entry.Value});
  }
  return ApplyRegisterListWith (Guarded, List == NULL ? NULL : Steps.data (), Count);
}

// Each path applies lists to its device on bus 6: variant 0's slot to its
// main device without a guard, variant 1's and 2's slots to their PMICs
// under one guard around the whole list, as the test's binding does.
struct Applier {
  const char *Name;
  PMIC_APPLY_REGISTER_LIST Apply;
  UINT8 Address;
  bool Guarded;
};

const Applier Appliers[] = {
    {"variant 0's slot", Variant0OpsTable.ApplyRegisterList, 0x6E, false},
    {"variant 1's slot", Variant1OpsTable.ApplyRegisterList, 0x5E, true},
    {"variant 2's slot", Variant2OpsTable.ApplyRegisterList, 0x34, true},
    {"guarded binding", ApplyGuarded, ListAddress, true},
    {"guarded binding, constant-list form", ApplyGuardedSteps, ListAddress, true},
};

// The cases' transactions are written for 6:6E; each path's go to its own
// device.
Lines OnDevice (const Lines &Wire, UINT8 Address) {
  const std::string Written = "i2c 6:6E ";
  Lines Moved;
  for (const std::string &Line : Wire) {
    Moved.push_back (Line.starts_with (Written)
                         ? "i2c 6:" + Hex (Address, 2) + " " + Line.substr (Written.size ())
                         : Line);
  }
  return Moved;
}

struct ListCase {
  const char *Name;
  std::vector<RegisterListEntry> List;
  Writes Before;                     // device registers before the list
  std::vector<uint8_t> Lost;         // registers whose first read is refused (NACK)
  Lines Wire;                        // the transactions, in order
  Writes After;                      // what the device received, in order
  std::vector<uint8_t> Refused = {}; // registers whose every write is refused
  std::vector<uint8_t> Silent = {};  // registers whose first read gets no byte
};

const ListCase ListCases[] = {
    {"mask 0 reads and writes nothing",
     {RegisterListItem (0x10, MaskedReplace, 0x00, 0xFF)},
     {{0x10, 0x3C}},
     {},
     {"i2c 6:6E w 10 r 3C"},
     {}},
    {"clear mask 0x08 on 0xFF",
     {RegisterListItem (0x11, ClearMask, 0x08, 0x00)},
     {{0x11, 0xFF}},
     {},
     {"i2c 6:6E w 11 r FF", "i2c 6:6E w 11 F7"},
     {{0x11, 0xF7}}},
    {"masked and keeps bits set in mask, value and register",
     {RegisterListItem (0x12, MaskedAnd, 0x0F, 0x05)},
     {{0x12, 0x3C}},
     {},
     {"i2c 6:6E w 12 r 3C", "i2c 6:6E w 12 04"},
     {{0x12, 0x04}}},
    // Value bits outside the mask take no part.
    {"masked and ignores value bits outside the mask",
     {RegisterListItem (0x14, MaskedAnd, 0x0F, 0xF6)},
     {{0x14, 0x3C}},
     {},
     {"i2c 6:6E w 14 r 3C", "i2c 6:6E w 14 04"},
     {{0x14, 0x04}}},
    {"masked or ignores value bits outside the mask",
     {RegisterListItem (0x15, MaskedOr, 0x0F, 0xF5)},
     {{0x15, 0x00}},
     {},
     {"i2c 6:6E w 15 r 00", "i2c 6:6E w 15 05"},
     {{0x15, 0x05}}},
    {"masked replace",
     {RegisterListItem (0x13, MaskedReplace, 0xF0, 0xA5)},
     {{0x13, 0x3C}},
     {},
     {"i2c 6:6E w 13 r 3C", "i2c 6:6E w 13 AC"},
     {{0x13, 0xAC}}},
    // The register holds 0, so reading it as 0 would write 0x01.
    {"refused read counts as 0xFF",
     {RegisterListItem (0x20, MaskedOr, 0x01, 0x01)},
     {{0x20, 0x00}},
     {0x20},
     {"i2c 6:6E w 20 nack", "i2c 6:6E w 20 FF"},
     {{0x20, 0xFF}}},
    {"op 7 writes nothing and the list goes on",
     {RegisterListItem (0x30, static_cast<RegisterListOp> (7), 0xFF, 0x00),
      RegisterListItem (0x31, MaskedOr, 0x80, 0x80)},
     {{0x30, 0x55}, {0x31, 0x01}},
     {},
     {"i2c 6:6E w 30 r 55", "i2c 6:6E w 31 r 01", "i2c 6:6E w 31 81"},
     {{0x31, 0x81}}},
    {"entries in list order, one register twice",
     {RegisterListItem (0x40, MaskedOr, 0x01, 0x01), RegisterListItem (0x41, ClearMask, 0x80, 0),
      RegisterListItem (0x40, ClearMask, 0x10, 0)},
     {{0x40, 0x10}, {0x41, 0x81}},
     {},
     {"i2c 6:6E w 40 r 10", "i2c 6:6E w 40 11", "i2c 6:6E w 41 r 81", "i2c 6:6E w 41 01",
      "i2c 6:6E w 40 r 11", "i2c 6:6E w 40 01"},
     {{0x40, 0x11}, {0x41, 0x01}, {0x40, 0x01}}},
    {"a refused write does not stop the list",
     {RegisterListItem (0x50, MaskedReplace, 0xFF, 0x11),
      RegisterListItem (0x51, MaskedReplace, 0xFF, 0x22)},
     {{0x50, 0x3C}, {0x51, 0x3C}},
     {},
     {"i2c 6:6E w 50 r 3C", "i2c 6:6E w 50 11 nack", "i2c 6:6E w 51 r 3C", "i2c 6:6E w 51 22"},
     {{0x51, 0x22}},
     {0x50}},
    // Acknowledged but no byte came: the transaction gives 0, not a refusal.
    {"a read without its byte counts as 0",
     {RegisterListItem (0x60, MaskedOr, 0x01, 0x01)},
     {{0x60, 0x3C}},
     {},
     {"i2c 6:6E w 60 r --", "i2c 6:6E w 60 01"},
     {{0x60, 0x01}},
     {},
     {0x60}},
};

} // namespace

// On a stepping that arbitrates, with the semaphore mode set for the
// transactions too, the same entries make the same transactions, and a
// guarded path takes the semaphore once for the whole list.
TEST (RegisterList, EachEntryReadsThenWritesByItsOp) {
  for (const Applier &Path : Appliers) {
    for (const ListCase &Case : ListCases) {
      for (bool Arbitrated : {false, true}) {
        SCOPED_TRACE (testing::Message ()
                      << Path.Name << ": " << Case.Name << (Arbitrated ? ", arbitrated" : ""));
        I2cTestBoard Rig;
        if (Arbitrated) {
          Rig.Board.SetRevision (0x08);
          Rig.Board.Sideband ().Set (0x04, 0x104, 0x100);
        }
        SimI2cDevice &Device = Rig.Board.Device (PMIC_BUS, Path.Address);
        for (const auto &[Register, Value] : Case.Before) {
          Device.Set (Register, Value);
        }
        for (uint8_t Register : Case.Lost) {
          Device.RefuseRegister (Register, 1);
        }
        for (uint8_t Register : Case.Refused) {
          Device.RefuseWrite (Register);
        }
        for (uint8_t Register : Case.Silent) {
          Device.LoseRead (Register, 1);
        }
        EXPECT_EQ (Path.Apply (Case.List.data (), static_cast<UINT32> (Case.List.size ())),
                   EFI_SUCCESS);
        EXPECT_EQ (Rig.Trace ().I2cLines (), OnDevice (Case.Wire, Path.Address));
        EXPECT_EQ (Device.WriteLog (), Case.After);
        if (Arbitrated && Path.Guarded) {
          EXPECT_EQ (Rig.Board.Sideband ().SemaphoreAcquisitions (), 1u);
        }
      }
    }
  }
}

// Lists that must not reach the device. A missing list with entries is
// refused before anything is touched, the guard included; an empty list
// still takes and gives back the guard where one is bound.
struct UntouchedCase {
  const char *Name;
  bool NullList;
  UINT32 Count;
  EFI_STATUS Status;
};

constexpr UntouchedCase UntouchedCases[] = {
    {"count 0", false, 0, EFI_SUCCESS},
    {"NULL list, count 0", true, 0, EFI_SUCCESS},
    {"NULL list with entries", true, 3, EFI_INVALID_PARAMETER},
    {"NULL list with the largest count", true, 0xFFFFFFFF, EFI_INVALID_PARAMETER},
};

TEST (RegisterList, EmptyOrMissingListTouchesNoDevice) {
  static constexpr RegisterListEntry List[] = {RegisterListItem (0x10, MaskedOr, 0x01, 0x01)};
  for (const Applier &Path : Appliers) {
    for (const UntouchedCase &Case : UntouchedCases) {
      SCOPED_TRACE (testing::Message () << Path.Name << ": " << Case.Name);
      I2cTestBoard Rig;
      Rig.Board.SetRevision (0x08); // a stepping that arbitrates
      Rig.Board.Device (PMIC_BUS, Path.Address);
      Rig.Trace ().Clear ();
      EXPECT_EQ (Path.Apply (Case.NullList ? NULL : List, Case.Count), Case.Status);
      const bool Guarded = Path.Guarded && Case.Status == EFI_SUCCESS;
      Lines Expected;
      if (Guarded) {
        Expected = {"sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "sb r 04:10E -> 00000003",
                    "sb r 04:10E -> 00000003", "sb w 04:10E 00000002"};
      }
      EXPECT_EQ (Rig.Trace ().Lines ({"sb ", "i2c"}), Expected);
      EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreHeld ());
    }
  }
}

// A caller's op is a 32-bit field: one past the byte range is still no op
// (and not MaskedReplace, its low byte), and the list goes on.
TEST (RegisterList, CallersOpBeyondAByteWritesNothing) {
  const RegisterListEntry List[] = {
      {0x32, {0, 0, 0}, 0x100, 0xFF, 0x00, {0, 0}},
      RegisterListItem (0x33, MaskedOr, 0x01, 0x01),
  };
  I2cTestBoard Rig;
  SimI2cDevice &Device = Rig.Board.Device (PMIC_BUS, ListAddress);
  Device.Set (0x32, 0x55);
  EXPECT_EQ (Variant0OpsTable.ApplyRegisterList (List, 2), EFI_SUCCESS);
  EXPECT_EQ (Rig.Trace ().I2cLines (),
             (Lines{"i2c 6:6E w 32 r 55", "i2c 6:6E w 33 r 00", "i2c 6:6E w 33 01"}));
  EXPECT_EQ (Device.WriteLog (), (Writes{{0x33, 0x01}}));
}

// With the guard, the semaphore is requested once before the first entry and
// given back once after the last; the transactions in between find it held
// and leave it alone.
TEST (RegisterList, GuardBracketsTheWholeList) {
  static constexpr RegisterListEntry List[] = {
      RegisterListItem (0x10, MaskedOr, 0x01, 0x01),
      RegisterListItem (0x11, MaskedReplace, 0x00, 0x00),
      RegisterListItem (0x12, ClearMask, 0x80, 0x00),
  };
  I2cTestBoard Rig;
  Rig.Board.SetRevision (0x08);                   // a stepping that arbitrates
  Rig.Board.Sideband ().Set (0x04, 0x104, 0x100); // transactions take the semaphore
  SimI2cDevice &Device = Rig.Board.Device (PMIC_BUS, ListAddress);
  Device.Set (0x10, 0x00).Set (0x11, 0x22).Set (0x12, 0x80);
  Rig.Trace ().Clear ();

  EXPECT_EQ (ApplyGuarded (List, 3), EFI_SUCCESS);

  Lines Bus = Rig.Trace ().Lines ({"sb ", "i2c 6:"});
  Lines Expected = {
      // the guard asks for the semaphore and gets it
      "sb r 04:10E -> 00000000",
      "sb w 04:10E 00000002",
      "sb r 04:10E -> 00000003",
      // the first transaction latches the semaphore mode
      "sb r 04:104 -> 00000100",
      // each transaction finds the semaphore held and does not take it again
      "sb r 04:10E -> 00000003",
      "i2c 6:6E w 10 r 00",
      "sb r 04:10E -> 00000003",
      "i2c 6:6E w 10 01",
      "sb r 04:10E -> 00000003",
      "i2c 6:6E w 11 r 22",
      "sb r 04:10E -> 00000003",
      "i2c 6:6E w 12 r 80",
      "sb r 04:10E -> 00000003",
      "i2c 6:6E w 12 00",
      // the guard gives it back after the last entry
      "sb r 04:10E -> 00000003",
      "sb w 04:10E 00000002",
  };
  EXPECT_EQ (Bus, Expected);
  EXPECT_EQ (Rig.Board.Sideband ().SemaphoreAcquisitions (), 1u);
  EXPECT_EQ (Device.WriteLog (), (Writes{{0x10, 0x01}, {0x12, 0x00}}));
}

// A run is held as its values alone and applied as the list of whole-register
// replacements it stands for: the same transactions under the same guard, an
// empty run included.
TEST (RegisterList, RunIsTheListOfItsWholeRegisterReplacements) {
  static constexpr UINT8 Values[] = {0x11, 0x00, 0xA5};
  static constexpr RegisterListEntry List[] = {
      RegisterListItem (0x40, MaskedReplace, 0xFF, 0x11),
      RegisterListItem (0x41, MaskedReplace, 0xFF, 0x00),
      RegisterListItem (0x42, MaskedReplace, 0xFF, 0xA5),
  };
  for (UINT32 Count : {0u, 3u}) {
    Lines Seen[2];
    for (int Form = 0; Form < 2; ++Form) {
      I2cTestBoard Rig;
      Rig.Board.SetRevision (0x08);
      Rig.Board.Sideband ().Set (0x04, 0x104, 0x100);
      Rig.Board.Device (PMIC_BUS, ListAddress).Set (0x40, 0x5A).Set (0x41, 0xFF).Set (0x42, 0xA5);
      Rig.Trace ().Clear ();
      EFI_STATUS Status = Form == 0 ? ApplyRegisterRunWith (Guarded, 0x40, Values, Count)
                                    : ApplyRegisterListWith (Guarded, List, Count);
      EXPECT_EQ (Status, EFI_SUCCESS);
      Seen[Form] = Rig.Trace ().Lines ({"sb ", "i2c 6:"});
    }
    EXPECT_EQ (Seen[0], Seen[1]) << Count << " registers";
    EXPECT_FALSE (Seen[0].empty ()) << "the guard is taken for " << Count << " registers";
  }
}
