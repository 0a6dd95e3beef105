// Variants 1 and 2 read and rewrite their event register at TPL_HIGH_LEVEL,
// where UEFI allows no LocateProtocol. Every transaction needs the device
// area (to find a controller taken off PCI, and to see whether it moved), so
// it is looked up once before the priority is raised and used while raised.
// The simulated firmware reports a service called above its level as misuse,
// which fails the test.
#include "Lines.h"
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "sim/SimTrace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EventDevice {
  unsigned Variant;
  uint8_t Address;
  uint8_t Register;
};
constexpr EventDevice EventDevices[] = {{1, 0x5E, 0x12}, {2, 0x34, 0x02}};

struct EventCall {
  const char *Name;
  UINT32 (*Call) (const PmicOpsTable &Ops);
  bool WritesBack;
};
const EventCall EventCalls[] = {
    {"GetEventFlagsE",
     [] (const PmicOpsTable &Ops) {
       UINT32 Flags = 0;
       EXPECT_EQ (Ops.GetEventFlagsE (&Flags), EFI_SUCCESS);
       return Flags;
     },
     false},
    {"RewriteEventRegister",
     [] (const PmicOpsTable &Ops) { return UINT32 (Ops.RewriteEventRegister ()); }, true},
};

// The bus-6 controller taken off PCI, recorded only in the device area; the
// stepping arbitrates and the semaphore mode is set, so each transaction
// takes the semaphore as well. The call is the first transaction of the
// boot: the controller is brought up while the priority is raised.
TEST (EventRegisterPriority, NoServiceAboveItsLevelWhileRaised) {
  constexpr uint32_t HiddenBase = 0xFE9A6000;
  for (const EventDevice &Device : EventDevices) {
    for (const EventCall &Call : EventCalls) {
      for (bool Warm : {false, true}) {
        SCOPED_TRACE (std::string (Call.Name) + " of variant " + std::to_string (Device.Variant) +
                      (Warm ? ", controller running" : ", first transaction"));
        SimBoard Board;
        Board.SetRevision (0x08);
        Board.Sideband ().Set (0x04, 0x104, 0x100);
        Board.I2c ().Hide (6, HiddenBase);
        Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Device.Variant));
        Board.Firmware ().Boot ();
        ASSERT_NE (PmicSelectedOps (), nullptr);
        SimI2cDevice &Events = Board.Device (6, Device.Address);
        if (Warm) {
          PmicSelectedOps ()->ReadRegister (0x00);
        }
        Events.Set (Device.Register, 0x21);
        Board.Trace ().Clear ();

        EXPECT_EQ (Call.Call (*PmicSelectedOps ()), 0x21u);
        std::string Transaction =
            "i2c 6:" + Hex (Device.Address, 2) + " w " + Hex (Device.Register, 2);
        Lines Transactions = {Transaction + " r 21"};
        if (Call.WritesBack) {
          Transactions.push_back (Transaction + " 21");
        }
        EXPECT_EQ (Board.Trace ().I2cLines (), Transactions);
        EXPECT_EQ (Board.Trace ().FirmwareLines (),
                   Lines ({"fw LocateProtocol DeviceArea -> EFI_SUCCESS", "tpl 31", "tpl 4"}));
        EXPECT_TRUE (Board.Firmware ().Faults ().empty ());
        EXPECT_EQ (Board.Firmware ().CurrentTpl (), TPL_APPLICATION);
        EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ());
      }
    }
  }
}

// Without the protocol the lookup before the raise fails, and the raised
// code gets no area either: the controller on PCI is used as always.
TEST (EventRegisterPriority, MissingDeviceAreaStaysMissingWhileRaised) {
  for (const EventDevice &Device : EventDevices) {
    SCOPED_TRACE (Device.Variant);
    SimBoard Board;
    Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Device.Variant));
    Board.Firmware ().Boot ();
    Board.Device (6, Device.Address).Set (Device.Register, 0x21);
    Board.Trace ().Clear ();
    UINT32 Flags = 0;
    EXPECT_EQ (PmicSelectedOps ()->GetEventFlagsE (&Flags), EFI_SUCCESS);
    EXPECT_EQ (Flags, 0x21u);
    EXPECT_EQ (Board.Trace ().FirmwareLines (),
               Lines ({"fw LocateProtocol DeviceArea -> EFI_NOT_FOUND", "tpl 31", "tpl 4"}));
  }
}
} // namespace
