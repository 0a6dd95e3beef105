// PMIC variant 4: the power unit's sideband block set-up, and the stub slots
// that make up the rest of its table.
#include "Lines.h"
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "driver/DriverEntry.h"
#include "pmic/PmicLayer.h"
#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// How the platform offers its option flag to the driver.
enum class Option {
  Installed,     // the protocol with the case's flag byte
  Missing,       // no component installed the protocol
  NullInterface, // installed, but with a NULL interface
  StaleOnError,  // look-up fails and leaves a stale interface (flag 1) behind
};

struct InitializeCase {
  const char *Name;
  Option How;
  UINT8 Flag;
  UINT32 ModeValue; // what offset 0x104 receives
  const char *LocateResult;
};

constexpr InitializeCase InitializeCases[] = {
    {"flag 0", Option::Installed, 0x00, 0x000F0000, "EFI_SUCCESS"},
    {"flag 1", Option::Installed, 0x01, 0x00000000, "EFI_SUCCESS"},
    {"flag 0xFF", Option::Installed, 0xFF, 0x00000000, "EFI_SUCCESS"},
    // Without a flag to read, the block is set up as when the option is not set.
    {"protocol missing", Option::Missing, 0x00, 0x000F0000, "EFI_NOT_FOUND"},
    {"NULL interface", Option::NullInterface, 0x00, 0x000F0000, "EFI_SUCCESS"},
    {"failed look-up, stale pointer", Option::StaleOnError, 0x00, 0x000F0000, "EFI_DEVICE_ERROR"},
};

constexpr UINT32 FirstOffset = 0x104;
constexpr UINT32 LastOffset = 0x10E;

struct StubAnswerCase {
  const char *Name;
  uint64_t (*Call) ();
  uint64_t Expected;
};

const PmicOpsTable &Ops () {
  return Variant4OpsTable;
}

constexpr StubAnswerCase StubAnswerCases[] = {
    {"CheckLimitA", [] () -> uint64_t { return Ops ().CheckLimitA (); }, FALSE},
    {"GetStatusBitC", [] () -> uint64_t { return Ops ().GetStatusBitC (); }, TRUE},
    {"GetStatusBitD", [] () -> uint64_t { return Ops ().GetStatusBitD (); }, TRUE},
    {"GetEventFlagsD", [] () -> uint64_t { return Ops ().GetEventFlagsD (); }, 0},
    {"ReadMeasurementA", [] () -> uint64_t { return Ops ().ReadMeasurementA (); }, 0},
    {"ReadRegister", [] () -> uint64_t { return Ops ().ReadRegister (0x22); }, 0},
    {"WriteRegister", [] () -> uint64_t { return Ops ().WriteRegister (0x22, 0xFF); }, EFI_SUCCESS},
    {"ApplyRegisterList",
     [] () -> uint64_t {
       static constexpr RegisterListEntry List[] = {RegisterListItem (0x10, MaskedOr, 0x01, 0x01)};
       return Ops ().ApplyRegisterList (List, 1);
     },
     EFI_SUCCESS},
};

} // namespace

TEST (Variant4Stubs, AnswerWithoutHardware) {
  for (const auto &Case : StubAnswerCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    EXPECT_EQ (Case.Call (), Case.Expected);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}

TEST (Variant4Stubs, GetEventFlagsALeavesTheCallersByte) {
  for (UINT8 Before : {UINT8 (0x00), UINT8 (0x5A), UINT8 (0xFF)}) {
    SimBoard Board;
    UINT8 Flags = Before;
    EXPECT_EQ (Ops ().GetEventFlagsA (&Flags), EFI_SUCCESS);
    EXPECT_EQ (Flags, Before);
    EXPECT_EQ (Board.Trace ().Size (), 0u);
  }
}

TEST (Variant4Initialize, WritesThePowerUnitBlockInAscendingOrder) {
  for (const auto &Case : InitializeCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    PLATFORM_OPTION_PROTOCOL Interface{};
    Interface.OptionFlag = Case.Flag;
    PLATFORM_OPTION_PROTOCOL Stale{};
    Stale.OptionFlag = 1;
    switch (Case.How) {
    case Option::Installed:
      Firmware.InstallProtocol (PlatformOptionProtocolGuid, &Interface);
      break;
    case Option::Missing:
      break;
    case Option::NullInterface:
      Firmware.InstallProtocol (PlatformOptionProtocolGuid, nullptr);
      break;
    case Option::StaleOnError:
      Firmware.FailLocateProtocol (PlatformOptionProtocolGuid, EFI_DEVICE_ERROR, &Stale);
      break;
    }
    Firmware.AddPlatformInfo (4);
    Firmware.Boot ();
    ASSERT_EQ (PmicSelectedOps (), &Variant4OpsTable);

    // The block as an earlier boot stage may leave it: semaphore mode on, the
    // semaphore requested and owned, the other registers dirty.
    for (UINT32 Offset = FirstOffset; Offset <= LastOffset; ++Offset) {
      Board.Sideband ().Set (0x04, Offset, 0xA5A5A5A5);
    }
    Board.Sideband ().Set (0x04, FirstOffset, 0x00000100);
    Board.Sideband ().Set (0x04, LastOffset, 0x00000003);
    Board.Trace ().Clear ();

    EXPECT_EQ (PmicSelectedOps ()->InitializeDevice (), EFI_SUCCESS);

    Lines Expected = {std::string ("fw LocateProtocol PlatformOption -> ") + Case.LocateResult};
    Lines Raw;
    for (UINT32 Offset = FirstOffset; Offset <= LastOffset; ++Offset) {
      UINT32 Value = Offset == FirstOffset ? Case.ModeValue : 0;
      Expected.push_back ("sb w 04:" + Hex (Offset, 3) + " " + Hex (Value, 8));
      Raw.push_back ("mmio w32 E00000D8 00000100");
      Raw.push_back ("mmio w32 E00000D4 " + Hex (Value, 8));
      Raw.push_back ("mmio w32 E00000D0 " + Hex (0x070400F0u | (Offset & 0xFF) << 8, 8));
    }
    // Writing 0 to 04:10E gives back the semaphore the earlier stage left owned.
    Expected.insert (Expected.end () - 1, "sem release");
    EXPECT_EQ (Board.Trace ().Lines (), Expected);
    EXPECT_EQ (Board.Trace ().AccessLines (), Raw);
    EXPECT_EQ (Raw.front (), "mmio w32 E00000D8 00000100");
    EXPECT_EQ (Raw[2], "mmio w32 E00000D0 070404F0");
    EXPECT_EQ (Raw.back (), "mmio w32 E00000D0 07040EF0");

    EXPECT_EQ (Board.Sideband ().Get (0x04, FirstOffset), Case.ModeValue);
    EXPECT_EQ (Board.Sideband ().Get (0x04, FirstOffset) & 0x100, 0u) << "semaphore mode bit";
    EXPECT_EQ (Board.Sideband ().Get (0x04, LastOffset), 0u);
    EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ());
    EXPECT_FALSE (Board.Sideband ().SemaphoreRequested ());
  }
}
