// The I2C host controller driver on the simulated controllers: location and
// bring-up, (re)initialisation, target addressing, the byte transfers and
// every bounded wait.
#include "I2cTestBoard.h"
#include "sim/SimFirmware.h"
#include "soc/I2cController.h"
#include "soc/RegisterTransactions.h"
#include "uefi/Guids.h"

#include <functional>
#include <optional>

namespace {

constexpr UINT8 PmicRow = 6;
constexpr uint32_t PmicDefaultBase = 0xFE970000;

// What every first use does once the controller answers: wait for idle,
// disable, the eleven programming writes, enable, clear a stale abort.
Lines InitialisationTail (unsigned Row, uint32_t Target) {
  std::string C = "i2c" + std::to_string (Row) + " ";
  return {C + "r32 70 -> 00000006", C + "w32 6C 00000000",           C + "r32 9C -> 00000000",
          C + "w32 14 0000028F",    C + "w32 18 000002BA",           C + "w32 1C 00000071",
          C + "w32 20 000000CE",    C + "w32 7C 00000006",           C + "w32 94 00000006",
          C + "w32 30 00000000",    C + "w32 04 " + Hex (Target, 8), C + "w32 38 00000000",
          C + "w32 3C 00000000",    C + "w32 00 00000065",           C + "w32 6C 00000001",
          C + "r32 9C -> 00000001", C + "r32 54 -> 00000000"};
}

Lines Joined (Lines Head, const Lines &Tail) {
  Head.insert (Head.end (), Tail.begin (), Tail.end ());
  return Head;
}

size_t CountDelays (const Lines &All, unsigned Microseconds) {
  return CountLines (All, "delay " + std::to_string (Microseconds));
}

struct FirstUseCase {
  const char *Name;
  UINT8 Row;
  std::function<void (SimI2c &)> Setup;
  uint32_t Base;
  Lines Discovery; // function-disable check, base discovery, reset release
};

const FirstUseCase FirstUseCases[] = {
    {"decoding off: the table's bases are programmed and decoding turned on",
     PmicRow,
     [] (SimI2c &) {},
     PmicDefaultBase,
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C7000 -> 0F478086", "mmio r8 E00C7004 -> 00", "mmio w32 E00C7010 FE970000",
      "mmio w32 E00C7014 FE978000", "mmio r32 E00C7004 -> 00000000", "mmio w32 E00C7004 00000006",
      "i2c6 w32 804 00000003"}},
    {"decoding on: the bases are taken from the BARs",
     PmicRow,
     [] (SimI2c &I2c) { I2c.Controller (PmicRow).Decode (0xFE990000); },
     0xFE990000,
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C7000 -> 0F478086", "mmio r8 E00C7004 -> 06", "mmio r32 E00C7010 -> FE990000",
      "mmio r32 E00C7014 -> FE998000", "i2c6 w32 804 00000003"}},
    {"hidden from PCI: the device area's entry is the base, no PCI write, no reset write",
     PmicRow,
     [] (SimI2c &I2c) { I2c.Hide (PmicRow, 0xFE9A0000); },
     0xFE9A0000,
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C7000 -> FFFFFFFF", "fw LocateProtocol DeviceArea -> EFI_SUCCESS"}},
    {"row 0 at its own function, bit and bases",
     0,
     [] (SimI2c &) {},
     0xFE910000,
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C1000 -> 0F418086", "mmio r8 E00C1004 -> 00", "mmio w32 E00C1010 FE910000",
      "mmio w32 E00C1014 FE918000", "mmio r32 E00C1004 -> 00000000", "mmio w32 E00C1004 00000006",
      "i2c0 w32 804 00000003"}},
};

TEST (I2cController, FirstUseInitialisesInOneGoldenSequence) {
  for (const FirstUseCase &Case : FirstUseCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Setup (Rig.I2c ());
    EXPECT_EQ (I2cSelectTarget (0x6E, Case.Row), EFI_SUCCESS);
    EXPECT_EQ (Rig.Trace ().Lines (), Joined (Case.Discovery, InitialisationTail (Case.Row, 0x6E)));
    EXPECT_EQ (CurrentControllerBase, Case.Base);
    EXPECT_EQ (I2cControllerTable[Case.Row].Base0, Case.Base);
    EXPECT_TRUE (Rig.I2c ().Controller (Case.Row).Enabled ());
    EXPECT_TRUE (Rig.Board.Unclaimed ().empty ());
  }
}

TEST (I2cController, HiddenControllerReportsItsAreaEntry) {
  I2cTestBoard Rig;
  Rig.I2c ().Hide (PmicRow, 0xFE9A0000);
  EXPECT_EQ (I2cLocateController (PmicRow), 0xFE9A0000u);
  EXPECT_EQ (I2cEnableController (PmicRow), EFI_SUCCESS);
  EXPECT_EQ (I2cControllerTable[PmicRow].Base0, 0xFE9A0000u);
  EXPECT_TRUE (Rig.Trace ().AccessLines ({"mmio w"}).empty ());
}

// Where the controller answers now: a controller taken off PCI where the
// device area records it, one on PCI at its BAR, whatever the area says;
// only a function on PCI with memory decoding on updates the row's bases.
struct LocateCase {
  const char *Name;
  std::function<void (SimI2c &)> Setup;
  uint32_t Located;
  uint32_t Base1; // the row's base 1 afterwards
  Lines Expected;
};

const LocateCase LocateCases[] = {
    {"protocol missing",
     [] (SimI2c &I2c) { I2c.RemoveDeviceArea (); },
     0,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_NOT_FOUND"}},
    {"hidden, base recorded in the area",
     [] (SimI2c &I2c) { I2c.Hide (PmicRow, 0xFE9A0000); },
     0xFE9A0000,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> FFFFFFFF"}},
    {"on PCI, decoding, a stale entry in the area: the BARs",
     [] (SimI2c &I2c) {
       I2c.InstallDeviceArea ();
       I2c.Controller (PmicRow).Decode (0xFE990000);
       I2c.SetAreaEntry (PmicRow, 0xFE9A0000);
     },
     0xFE990000,
     0xFE998000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> 0F478086",
      "mmio r8 E00C7004 -> 06", "mmio r32 E00C7010 -> FE990000", "mmio r32 E00C7014 -> FE998000"}},
    {"on PCI, decoding off, a stale entry in the area: the table's base",
     [] (SimI2c &I2c) {
       I2c.InstallDeviceArea ();
       I2c.SetAreaEntry (PmicRow, 0xFE9A0000);
     },
     PmicDefaultBase,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> 0F478086",
      "mmio r8 E00C7004 -> 00"}},
    {"none recorded, decoding on: the BARs",
     [] (SimI2c &I2c) {
       I2c.InstallDeviceArea ();
       I2c.Controller (PmicRow).Decode (0xFE990000);
     },
     0xFE990000,
     0xFE998000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> 0F478086",
      "mmio r8 E00C7004 -> 06", "mmio r32 E00C7010 -> FE990000", "mmio r32 E00C7014 -> FE998000"}},
    {"none recorded, decoding off: the table's base",
     [] (SimI2c &I2c) { I2c.InstallDeviceArea (); },
     PmicDefaultBase,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> 0F478086",
      "mmio r8 E00C7004 -> 00"}},
    // Other firmware's protocol may carry nothing: no interface is no
    // protocol, an interface without an area records no base.
    {"protocol with a NULL interface: as if missing",
     [] (SimI2c &) {
       SimBoard::Active ().Firmware ().InstallProtocol (DeviceAreaProtocolGuid, nullptr);
     },
     0,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS"}},
    {"protocol without an area: nothing recorded, PCI asked",
     [] (SimI2c &I2c) {
       I2c.InstallDeviceArea ();
       I2c.DeviceArea ().Area = nullptr;
     },
     PmicDefaultBase,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> 0F478086",
      "mmio r8 E00C7004 -> 00"}},
    {"none recorded, hidden: all-ones configuration space is not taken for BARs",
     [] (SimI2c &I2c) {
       I2c.Hide (PmicRow, 0xFE9A0000);
       I2c.SetAreaEntry (PmicRow, 0);
     },
     PmicDefaultBase,
     0xFE978000,
     {"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "mmio r32 E00C7000 -> FFFFFFFF"}},
};

TEST (I2cController, LocateAsksTheAreaThenPci) {
  for (const LocateCase &Case : LocateCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Setup (Rig.I2c ());
    EXPECT_EQ (I2cLocateController (PmicRow), Case.Located);
    EXPECT_EQ (Rig.Trace ().Lines (), Case.Expected);
    EXPECT_EQ (I2cControllerTable[PmicRow].Base1, Case.Base1);
  }
}

// A second transaction re-initialises only when it must.
struct SecondUseCase {
  const char *Name;
  std::function<void (SimI2c &)> Before;
  std::function<void (SimI2c &)> Between;
  UINT16 Address;
  UINT8 Row;
  uint32_t Base;
  Lines Expected; // controller registers and memory writes of the second use
};

const SecondUseCase SecondUseCases[] = {
    {"same row: only the target register is rewritten",
     [] (SimI2c &I2c) { I2c.InstallDeviceArea (); },
     [] (SimI2c &) {},
     0x5E,
     PmicRow,
     PmicDefaultBase,
     {"i2c6 w32 04 0000005E"}},
    {"same row, protocol gone: no base to compare, the running controller is kept",
     [] (SimI2c &I2c) { I2c.InstallDeviceArea (); },
     [] (SimI2c &I2c) { I2c.RemoveDeviceArea (); },
     0x5E,
     PmicRow,
     PmicDefaultBase,
     {"i2c6 w32 04 0000005E"}},
    {"another row: the old controller gets the target, the new one is initialised",
     [] (SimI2c &) {}, [] (SimI2c &) {}, 0x6B, 2, 0xFE930000,
     Joined ({"i2c6 w32 04 0000006B", "mmio w32 E00C3010 FE930000", "mmio w32 E00C3014 FE938000",
              "mmio w32 E00C3004 00000006", "i2c2 w32 804 00000003"},
             InitialisationTail (2, 0x6B))},
    {"the BAR moved: re-initialised at the new base",
     [] (SimI2c &I2c) {
       I2c.InstallDeviceArea ();
       I2c.Controller (PmicRow).Decode (0xFE990000);
     },
     [] (SimI2c &I2c) { I2c.Controller (PmicRow).Decode (0xFE9B0000); }, 0x5E, PmicRow, 0xFE9B0000,
     Joined ({"mmio w32 FE990004 0000005E unclaimed", "i2c6 w32 804 00000003"},
             InitialisationTail (PmicRow, 0x5E))},
    {"hidden and its area entry moved: re-initialised at the new entry",
     [] (SimI2c &I2c) { I2c.Hide (PmicRow, 0xFE9A0000); },
     [] (SimI2c &I2c) { I2c.Hide (PmicRow, 0xFE9C0000); }, 0x5E, PmicRow, 0xFE9C0000,
     Joined ({"mmio w32 FE9A0004 0000005E unclaimed"}, InitialisationTail (PmicRow, 0x5E))},
};

TEST (I2cController, SecondUseReinitialisesOnlyWhenTheControllerChanged) {
  for (const SecondUseCase &Case : SecondUseCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Before (Rig.I2c ());
    ASSERT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
    Case.Between (Rig.I2c ());
    Rig.Trace ().Clear ();
    EXPECT_EQ (I2cSelectTarget (Case.Address, Case.Row), EFI_SUCCESS);
    EXPECT_EQ (Rig.Trace ().Lines ({"i2c2 ", "i2c6 ", "mmio w"}), Case.Expected);
    EXPECT_EQ (CurrentControllerBase, Case.Base);
  }
}

// An earlier boot phase left an entry for a controller it did not take off
// PCI. The running controller is the one at its BAR: a register write is
// one bring-up and then both bytes on the wire, not a re-initialisation
// between the register byte and the value byte.
TEST (I2cController, StaleAreaEntryDoesNotReinitialiseTheRunningController) {
  for (bool Decoding : {true, false}) {
    SCOPED_TRACE (Decoding ? "decoding" : "decoding off");
    I2cTestBoard Rig;
    Rig.I2c ().InstallDeviceArea ();
    if (Decoding) {
      Rig.I2c ().Controller (PmicRow).Decode (0xFE990000);
    }
    Rig.I2c ().SetAreaEntry (PmicRow, 0xFE9A0000);
    SimI2cDevice &Device = Rig.I2c ().Device (PmicRow, 0x6E);
    UINT8 Register = 0x61, Value = 0x43;
    for (int Write = 0; Write < 2; ++Write) {
      EXPECT_EQ (I2cWriteByte (0x6E, &Register, PmicRow, TRUE, FALSE), EFI_SUCCESS);
      EXPECT_EQ (I2cWriteByte (0x6E, &Value, PmicRow, FALSE, TRUE), EFI_SUCCESS);
    }
    EXPECT_EQ (Device.Writes (0x61), (std::vector<uint8_t>{0x43, 0x43}));
    EXPECT_EQ (CountLines (Rig.Trace ().Lines (), "i2c6 w32 00 00000065"), 1u);
    EXPECT_EQ (CurrentControllerBase, Decoding ? 0xFE990000u : PmicDefaultBase);
  }
}

TEST (I2cController, TargetRegisterHoldsSevenOrTenBitAddresses) {
  const struct {
    UINT16 Address;
    uint32_t Target;
  } Cases[] = {{0x00, 0x00}, {0x6E, 0x6E}, {0x7F, 0x7F}, {0x80, 0x1080}, {0x3FF, 0x13FF}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Hex (Case.Address, 3));
    I2cTestBoard Rig;
    SimI2cController &Controller = Rig.I2c ().Controller (PmicRow);
    ASSERT_EQ (I2cSelectTarget (Case.Address, PmicRow), EFI_SUCCESS);
    EXPECT_EQ (Controller.Register (0x04), Case.Target);
    // The running controller keeps the mode on its next transaction.
    ASSERT_EQ (I2cSelectTarget (Case.Address, PmicRow), EFI_SUCCESS);
    EXPECT_EQ (Controller.Register (0x04), Case.Target);
  }
}

TEST (I2cController, OutOfRangeAddressOrRowTouchesNothing) {
  const struct {
    UINT16 Address;
    UINT8 Row;
  } Cases[] = {{0x400, PmicRow}, {0xFFFF, 0}, {0x6E, 7}, {0x6E, 0xFF}};
  for (const auto &Case : Cases) {
    I2cTestBoard Rig;
    EXPECT_EQ (I2cSelectTarget (Case.Address, Case.Row), EFI_INVALID_PARAMETER);
    if (Case.Row > 6) {
      EXPECT_EQ (I2cLocateController (Case.Row), 0u);
      EXPECT_EQ (I2cEnableController (Case.Row), EFI_INVALID_PARAMETER);
    }
    EXPECT_TRUE (Rig.Trace ().Lines ().empty ());
  }
}

// Controllers that cannot be brought up: EFI_NOT_READY, nothing programmed.
struct NotReadyCase {
  const char *Name;
  std::function<void (I2cTestBoard &)> Setup;
  Lines Expected;
  uint32_t Base0; // the row's base afterwards
};

const NotReadyCase NotReadyCases[] = {
    {"function-disabled",
     [] (I2cTestBoard &Rig) { Rig.I2c ().FunctionDisable (PmicRow); },
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 80000000"},
     PmicDefaultBase},
    {"function-disabled, the PMC base register's low nine bits set",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().FunctionDisable (PmicRow);
       Rig.Board.Pci (0, 31, 0).Set (0x44, SimBoard::DefaultPmcBase | 0x1FF);
     },
     {"mmio r32 E00F8044 -> FED031FF", "mmio r32 FED03034 -> 80000000"},
     PmicDefaultBase},
    {"hidden from PCI with no base recorded",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().Hide (PmicRow, 0xFE9A0000);
       Rig.I2c ().SetAreaEntry (PmicRow, 0);
     },
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C7000 -> FFFFFFFF", "fw LocateProtocol DeviceArea -> EFI_SUCCESS"},
     PmicDefaultBase},
    {"decoding on a BAR never assigned",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Controller (PmicRow).Decode (0); },
     {"mmio r32 E00F8044 -> FED03002", "mmio r32 FED03034 -> 00000000",
      "mmio r32 E00C7000 -> 0F478086", "mmio r8 E00C7004 -> 06", "mmio r32 E00C7010 -> 00000000",
      "mmio r32 E00C7014 -> 00008000"},
     0},
};

TEST (I2cController, UnavailableControllerIsNotReadyAndUntouched) {
  for (const NotReadyCase &Case : NotReadyCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Setup (Rig);
    // A retry finds the same: no half-initialised controller is left behind.
    for (int Attempt = 0; Attempt < 2; ++Attempt) {
      Rig.Trace ().Clear ();
      EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_NOT_READY);
      EXPECT_EQ (Rig.Trace ().Lines (), Case.Expected);
    }
    EXPECT_EQ (CurrentControllerBase, 0u);
    EXPECT_EQ (I2cControllerTable[PmicRow].Base0, Case.Base0);
    EXPECT_TRUE (Rig.Board.Unclaimed ().empty ());
  }
}

TEST (I2cController, HiddenWithoutProtocolKeepsTheTableBase) {
  I2cTestBoard Rig;
  Rig.I2c ().Controller (PmicRow).Hide (PmicDefaultBase);
  Rig.I2c ().RemoveDeviceArea ();
  EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
  EXPECT_EQ (CurrentControllerBase, PmicDefaultBase);
  EXPECT_TRUE (Rig.I2c ().Controller (PmicRow).Enabled ());
  EXPECT_TRUE (Rig.Trace ().AccessLines ({"mmio w32 E00C7"}).empty ());
}

// Every wait on the controller's state is bounded: 10000 waits of 10 us.
struct StateWaitCase {
  const char *Name;
  std::function<EFI_STATUS (I2cTestBoard &)> Run; // clears the trace before the wait
  EFI_STATUS Expected;
  const char *PolledLine;
};

const StateWaitCase StateWaitCases[] = {
    {"stuck active before initialisation",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().Controller (PmicRow).StuckActive ();
       return I2cSelectTarget (0x6E, PmicRow);
     },
     EFI_DEVICE_ERROR, "i2c6 r32 70 -> 00000027"},
    {"disable never confirmed",
     [] (I2cTestBoard &Rig) {
       I2cSelectTarget (0x6E, PmicRow);
       Rig.I2c ().Controller (PmicRow).EnableStatusStuck ();
       Rig.Trace ().Clear ();
       return I2cDisable ();
     },
     EFI_NOT_READY, "i2c6 r32 9C -> 00000001"},
    {"enable never confirmed",
     [] (I2cTestBoard &Rig) {
       I2cSelectTarget (0x6E, PmicRow);
       I2cDisable ();
       Rig.I2c ().Controller (PmicRow).EnableStatusStuck ();
       Rig.Trace ().Clear ();
       return I2cEnable ();
     },
     EFI_NOT_READY, "i2c6 r32 9C -> 00000000"},
};

TEST (I2cController, StateWaitsEndAfterTenThousandPolls) {
  for (const StateWaitCase &Case : StateWaitCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    uint64_t Start = Rig.Board.NowNs ();
    EXPECT_EQ (Case.Run (Rig), Case.Expected);
    Lines All = Rig.Trace ().Lines ();
    EXPECT_EQ (CountLines (All, Case.PolledLine), 10000u);
    EXPECT_EQ (CountDelays (All, 10), 10000u);
    EXPECT_GE (Rig.Board.NowNs () - Start, 100000000u);
  }
}

// A bring-up whose disable or enable the controller never confirms leaves a
// controller that takes no programming or moves no byte: not ready, and not
// current. The next use reads the enable status once: still stuck, it is
// not ready at once, without another 100 ms of waits; once the controller
// follows again, it is brought up in full.
struct UnconfirmedCase {
  const char *Name;
  std::function<void (I2cTestBoard &)> Setup; // the select that follows brings it up
  uint32_t Base;
};

const UnconfirmedCase UnconfirmedCases[] = {
    {"enable never confirmed on the first use",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Controller (PmicRow).EnableStatusStuck (); },
     PmicDefaultBase},
    {"disable never confirmed when the BAR moved",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().InstallDeviceArea ();
       Rig.I2c ().Controller (PmicRow).Decode (0xFE990000);
       ASSERT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
       Rig.I2c ().Controller (PmicRow).EnableStatusStuck ();
       Rig.I2c ().Controller (PmicRow).Decode (0xFE9B0000);
     },
     0xFE9B0000},
};

TEST (I2cController, UnconfirmedDisableOrEnableIsNotReady) {
  for (const UnconfirmedCase &Case : UnconfirmedCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Setup (Rig);
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
      SCOPED_TRACE (Attempt);
      Rig.Trace ().Clear ();
      uint64_t Start = Rig.Board.NowNs ();
      EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_NOT_READY);
      EXPECT_EQ (CurrentControllerBase, 0u);
      EXPECT_EQ (I2cControllerTable[PmicRow].Base0, Case.Base);
      Lines All = Rig.Trace ().Lines ();
      EXPECT_EQ (CountLines (All, "i2c6 r32 54 -> 00000000"), 0u);
      if (Attempt == 0) {
        // The bring-up, with its reset release and its waits.
        EXPECT_EQ (CountLines (All, "i2c6 w32 804 00000003"), 1u);
        EXPECT_GE (Rig.Board.NowNs () - Start, 100000000u);
      } else {
        // Found as always (its reset released), then one read of its
        // enable status.
        EXPECT_EQ (Rig.Trace ().Lines ({"i2c6 "}).size (), 2u);
        EXPECT_EQ (CountLines (All, "i2c6 w32 804 00000003"), 1u);
        EXPECT_EQ (Rig.Board.NowNs (), Start);
      }
    }
    Rig.I2c ().Controller (PmicRow).EnableStatusStuck (false);
    EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
    EXPECT_EQ (CurrentControllerBase, Case.Base);
  }
}

TEST (I2cController, StuckControllerIsNotProgrammed) {
  I2cTestBoard Rig;
  Rig.I2c ().Controller (PmicRow).StuckActive ();
  EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_DEVICE_ERROR);
  EXPECT_TRUE (Rig.Trace ().Lines ({"i2c6 w32 14", "i2c6 w32 6C"}).empty ());
  EXPECT_EQ (CurrentControllerBase, 0u);

  // While it stays active, a use finds it as always and costs one read of
  // its status and one of its enable status (disabled, it holds no
  // transfer): it fails at once with the bring-up's status.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    Rig.Trace ().Clear ();
    uint64_t Start = Rig.Board.NowNs ();
    EXPECT_EQ (I2cSelectTarget (0x5E, PmicRow), EFI_DEVICE_ERROR);
    EXPECT_EQ (
        Rig.Trace ().Lines ({"i2c6 "}),
        Lines ({"i2c6 w32 804 00000003", "i2c6 r32 70 -> 00000027", "i2c6 r32 9C -> 00000000"}));
    EXPECT_EQ (Rig.Board.NowNs (), Start);
  }

  // It never became the running controller: once it comes free, the next
  // use brings it up in full instead of only rewriting its target.
  Rig.I2c ().Controller (PmicRow).StuckActive (false);
  Rig.Trace ().Clear ();
  EXPECT_EQ (I2cSelectTarget (0x5E, PmicRow), EFI_SUCCESS);
  EXPECT_EQ (Rig.Trace ().Lines ({"i2c6 "}),
             Joined ({"i2c6 w32 804 00000003", "i2c6 r32 70 -> 00000006"},
                     InitialisationTail (PmicRow, 0x5E)));
  EXPECT_TRUE (Rig.I2c ().Controller (PmicRow).Enabled ());
}

// A stuck controller that the platform moves, and that comes free there, is
// judged where it answers now: the next use brings it up at its new BAR.
TEST (I2cController, StuckControllerThatMovedIsJudgedWhereItIs) {
  I2cTestBoard Rig;
  Rig.I2c ().InstallDeviceArea ();
  Rig.I2c ().Controller (PmicRow).Decode (0xFE990000);
  Rig.I2c ().Controller (PmicRow).StuckActive ();
  EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_DEVICE_ERROR);
  Rig.I2c ().Controller (PmicRow).Decode (0xFE9B0000);
  Rig.I2c ().Controller (PmicRow).StuckActive (false);
  EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
  EXPECT_EQ (CurrentControllerBase, 0xFE9B0000u);
}

// A controller that is slow, not stuck: active for 50 ms when it is first
// used. Its bring-up waits for it and succeeds, and the next transaction
// only rewrites the target, as on any healthy board.
TEST (I2cController, SlowControllerIsBroughtUpOnce) {
  I2cTestBoard Rig;
  uint64_t Start = Rig.Board.NowNs ();
  Rig.I2c ().Controller (PmicRow).ActiveUntil (Start + 50000000);
  EXPECT_EQ (I2cSelectTarget (0x6E, PmicRow), EFI_SUCCESS);
  EXPECT_GE (Rig.Board.NowNs () - Start, 50000000u);
  EXPECT_LT (Rig.Board.NowNs () - Start, 60000000u);
  EXPECT_EQ (CurrentControllerBase, PmicDefaultBase);
  Rig.Trace ().Clear ();
  EXPECT_EQ (I2cSelectTarget (0x5E, PmicRow), EFI_SUCCESS);
  EXPECT_TRUE (Rig.Trace ().Lines ({"i2c6 r32 70", "i2c6 w32 804"}).empty ());
  EXPECT_EQ (Rig.Trace ().Lines ({"i2c6 "}), Lines ({"i2c6 w32 04 0000005E"}));
}

// A controller an earlier stage left in the middle of a transfer to 0x6E,
// without its stop: enabled, its FIFO empty, it holds the bus and reports
// itself active until its next command. The first transaction waits its
// 100 ms for it and fails; the next sends its command on the controller as
// that stage set it up (at standard speed), which frees the bus, and from
// then on it is the running controller. With the bus stalled under it the
// command never leaves: each later transaction fails within the drain's
// bound, as on any stalled bus.
struct HeldBusCase {
  const char *Name;
  std::function<void (SimI2cController &)> After; // once the earlier stage's byte is out
  EFI_STATUS Later;                               // the transactions after the first
  uint64_t LaterMaxNs;                            // each
  Lines Wire;                                     // the bus after the first
};

const HeldBusCase HeldBusCases[] = {
    {"held for its next command",
     [] (SimI2cController &) {},
     EFI_SUCCESS,
     400000,
     {"i2c 6:6E w 01 w 01 r 03", "i2c 6:6E w 61 r 40"}},
    {"the bus stalled under it",
     [] (SimI2cController &Controller) { Controller.StallBus (); },
     EFI_DEVICE_ERROR,
     3000000,
     {}},
};

TEST (I2cController, BusLeftHeldIsFreedByTheNextCommand) {
  for (const HeldBusCase &Case : HeldBusCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Rig.I2c ().Device (PmicRow, 0x6E).Set (0x01, 0x03).Set (0x61, 0x40);
    SimI2cController &Controller = Rig.I2c ().Controller (PmicRow);
    Controller.Decode (PmicDefaultBase);
    Controller.LeftMidTransfer (0x6E, {0x01});
    Rig.Board.Advance (1000000);
    Controller.CatchUp ();
    Case.After (Controller);
    UINT8 Value = 0;
    uint64_t Start = Rig.Board.NowNs ();
    EXPECT_EQ (I2cReadRegister (PmicRow, 0x6E, 0x01, &Value), EFI_DEVICE_ERROR);
    EXPECT_GE (Rig.Board.NowNs () - Start, 100000000u);
    Rig.Trace ().Clear ();
    for (UINT8 Register : {0x01, 0x61}) {
      Value = 0;
      Start = Rig.Board.NowNs ();
      EXPECT_EQ (I2cReadRegister (PmicRow, 0x6E, Register, &Value), Case.Later);
      EXPECT_LE (Rig.Board.NowNs () - Start, Case.LaterMaxNs);
      if (Case.Later == EFI_SUCCESS) {
        EXPECT_EQ (Value, Rig.I2c ().Device (PmicRow, 0x6E).Get (Register));
        Rig.Board.Advance (20000); // the stop, at standard speed
        Controller.CatchUp ();
        EXPECT_FALSE (Controller.Active ());
      }
    }
    EXPECT_EQ (Rig.Trace ().I2cLines (), Case.Wire);
    // The controller is used as the earlier stage set it up.
    EXPECT_TRUE (Rig.Trace ().Lines ({"i2c6 w32 6C", "i2c6 w32 14"}).empty ());
  }
}

// Initialises the PMIC row's controller for 0x6E, then lays the case's
// devices and faults on the board; the trace starts after both.
bool SelectedThen (I2cTestBoard &Rig, const std::function<void (I2cTestBoard &)> &Setup) {
  bool Selected = I2cSelectTarget (0x6E, PmicRow) == EFI_SUCCESS;
  Setup (Rig);
  Rig.Trace ().Clear ();
  return Selected;
}

// One byte out: I2cWriteByte on a controller initialised by an earlier use.
struct WriteByteCase {
  const char *Name;
  std::function<void (I2cTestBoard &)> Fault;
  EFI_STATUS Expected;
  bool Queued; // the byte was written to data/command
  Lines Wire;
  Lines Tail;                  // the last controller lines and delays of the call
  std::optional<size_t> Waits; // "delay 2" lines; none: ended before the drain's bound
};

const WriteByteCase WriteByteCases[] = {
    {"acknowledged",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Device (PmicRow, 0x6E); },
     EFI_SUCCESS,
     true,
     {"i2c 6:6E w 61"},
     {"i2c6 r16 34 -> 0000", "i2c6 r16 74 -> 0000"},
     std::nullopt},
    {"abort left raised: reported at once, cleared, nothing queued",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().Device (PmicRow, 0x6E);
       Rig.I2c ().Controller (PmicRow).RaiseAbort ();
     },
     EFI_DEVICE_ERROR,
     false,
     {},
     {"i2c6 r32 70 -> 00000006", "i2c6 r8 34 -> 40", "i2c6 r32 54 -> 00000001"},
     0},
    {"address refused while draining: remembered, the drain goes on to the empty FIFO",
     [] (I2cTestBoard &) {},
     EFI_DEVICE_ERROR,
     true,
     {"i2c 6:6E w nack"},
     {"i2c6 r16 34 -> 0040", "i2c6 r16 54 -> 0001", "i2c6 r16 74 -> 0000"},
     std::nullopt},
    {"byte refused while draining",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Device (PmicRow, 0x6E).RefuseRegister (0x61); },
     EFI_DEVICE_ERROR,
     true,
     {"i2c 6:6E w 61 nack"},
     {"i2c6 r16 34 -> 0040", "i2c6 r16 54 -> 0001", "i2c6 r16 74 -> 0000"},
     std::nullopt},
    {"no room ever: gives up after 1024 waits, nothing queued",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Controller (PmicRow).NoRoom (); },
     EFI_DEVICE_ERROR,
     false,
     {},
     {"delay 2", "i2c6 r32 70 -> 00000004", "i2c6 r8 34 -> 00"},
     1024},
    {"bus stalled: after 1024 waits the byte is still queued, the transfer failed",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Controller (PmicRow).StallBus (); },
     EFI_DEVICE_ERROR,
     true,
     {},
     {"delay 2", "i2c6 r16 34 -> 0000", "i2c6 r16 74 -> 0001"},
     1 + 1024},
};

TEST (I2cController, WriteByteQueuesDrainsAndReportsAborts) {
  for (const WriteByteCase &Case : WriteByteCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    ASSERT_TRUE (SelectedThen (Rig, Case.Fault));
    UINT8 Byte = 0x61;
    EXPECT_EQ (I2cWriteByte (0x6E, &Byte, PmicRow, TRUE, FALSE), Case.Expected);
    Lines All = Rig.Trace ().Lines ({"i2c6 ", "delay"});
    ASSERT_GE (All.size (), Case.Tail.size ());
    EXPECT_EQ (LinesFrom (All, All.size () - Case.Tail.size ()), Case.Tail);
    if (Case.Waits) {
      EXPECT_EQ (CountDelays (All, 2), *Case.Waits);
    } else {
      EXPECT_LT (CountDelays (All, 2), 1 + 1024u);
    }
    EXPECT_EQ (CountLines (All, "i2c6 w32 10 00000461"), Case.Queued ? 1u : 0u);
    // An open transaction shows " ..."; the wire line is compared up to it.
    Lines Wire = Rig.Trace ().I2cLines ();
    for (std::string &Line : Wire) {
      if (Line.size () > 4 && Line.compare (Line.size () - 4, 4, " ...") == 0) {
        Line.resize (Line.size () - 4);
      }
    }
    EXPECT_EQ (Wire, Case.Wire);
  }
}

// One byte in: I2cReadBytes after the target was selected.
struct ReadBytesCase {
  const char *Name;
  std::function<void (I2cTestBoard &)> Setup;
  EFI_STATUS Expected;
  uint8_t Value;
  Lines Wire;
  size_t LongWaits; // "delay 10" lines
};

const ReadBytesCase ReadBytesCases[] = {
    {"delivered",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Device (PmicRow, 0x6E).Set (0x00, 0x99); },
     EFI_SUCCESS,
     0x99,
     {"i2c 6:6E r 99"},
     0},
    {"never delivered: untouched, no error",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Device (PmicRow, 0x6E).LoseRead (0x00); },
     EFI_SUCCESS,
     0x5A,
     {"i2c 6:6E r --"},
     0},
    {"address refused: abort",
     [] (I2cTestBoard &) {},
     EFI_DEVICE_ERROR,
     0x5A,
     {"i2c 6:6E r nack"},
     0},
    {"no room for the read command: gives up after 1024 waits",
     [] (I2cTestBoard &Rig) { Rig.I2c ().Controller (PmicRow).NoRoom (); },
     EFI_DEVICE_ERROR,
     0x5A,
     {},
     1024},
    // The read it issued is still on the wire when it returns.
    {"stale bytes in the FIFO: the first lands, the rest stay out of the buffer",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().Device (PmicRow, 0x6E).Set (0x00, 0x99);
       Rig.I2c ().Controller (PmicRow).InjectReceived ({0xA1, 0xA2});
     },
     EFI_SUCCESS,
     0xA1,
     {"i2c 6:6E r ..."}, // the read it queued is still on the wire
     0},
    {"stale bytes and no room: nothing is stored past the end",
     [] (I2cTestBoard &Rig) {
       Rig.I2c ().Controller (PmicRow).NoRoom ();
       Rig.I2c ().Controller (PmicRow).InjectReceived ({0xA1, 0xA2});
     },
     EFI_DEVICE_ERROR,
     0xA1,
     {},
     1024},
};

TEST (I2cController, ReadBytesCollectsOneByteWithinItsBounds) {
  for (const ReadBytesCase &Case : ReadBytesCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    ASSERT_TRUE (SelectedThen (Rig, Case.Setup));
    UINT8 Buffer[2] = {0x5A, 0xC3};
    EXPECT_EQ (I2cReadBytes (Buffer, TRUE, Buffer + 1), Case.Expected);
    EXPECT_EQ (Buffer[0], Case.Value);
    EXPECT_EQ (Buffer[1], 0xC3);
    Lines All = Rig.Trace ().Lines ();
    EXPECT_EQ (Rig.Trace ().I2cLines (), Case.Wire);
    EXPECT_EQ (CountDelays (All, 10), Case.LongWaits);
    EXPECT_LE (CountDelays (All, 2), 1024u + 1);
  }
}

} // namespace
