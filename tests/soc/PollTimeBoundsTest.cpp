// The polls of the variants whose single pass is a transaction, each on a
// device that never finishes: on a healthy bus the count ends them; with the
// PMIC bus semaphore never granted, or the controller stuck active, each pass
// waits tens of milliseconds and the bound in time ends them after a few,
// with the result the count gives.
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "tools/pmicsim/Runner.h"
#include "tools/pmicsim/Slots.h"
#include "VariantPmics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr unsigned Never = SimI2cDevice::Always;
constexpr uint64_t Ms = 1'000'000;

enum class Fault { None, SemaphoreNever, StuckActive };

// A board of the variant whose device never ends the poll.
struct PollBoard {
  SimBoard Board;
  VariantPmics Pmics;

  PollBoard (unsigned Variant, Fault Injected) : Pmics (Board, Variant) {
    Board.SetRevision (0x08); // stepping 2: guarded accesses take the semaphore
    Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Variant));
    switch (Variant) {
    case 0:
      Pmics.Variant0->ConversionA (0x155, Never);
      break;
    case 1:
      Pmics.Variant1->Conversion (0x210, Never)
          .LimitConversion (0x37F, Never)
          .SettingTakesAt (Never);
      break;
    case 2:
      Pmics.Variant2->TypeDetection (0x40, Never);
      Pmics.Variant2->Device ()
          .Set (0x00, 0x20)
          .ReadOnly (0x24, 0xFF); // present; drops the setting
      break;
    case 3:
      Pmics.Variant3->Conversion (0x11, 0x80, SimVariant3Pmic::Never);
      break;
    }
    if (Injected == Fault::SemaphoreNever) {
      Board.Sideband ().Set (0x04, 0x104, 0x100);
      Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
    } else if (Injected == Fault::StuckActive) {
      Board.I2c ().Controller (2).StuckActive ();
      Board.I2c ().Controller (6).StuckActive ();
    }
    Board.Firmware ().Boot ();
    Board.Trace ().SetRecording (false); // millions of timer reads
  }
};

struct PollCase {
  const char *Slot;
  unsigned Variant;
  const char *Result; // what the count gives when it runs out
  uint64_t MaxNs[3];  // healthy, semaphore never granted, stuck active
};

const PollCase PollCases[] = {
    {"ReadMeasurementA", 0, "0x03FF (1023)", {130 * Ms, 260 * Ms, 570 * Ms}},
    {"ReadMeasurementC", 1, "0x0000 (0)", {550 * Ms, 1180 * Ms, 1180 * Ms}},
    {"CheckLimitA", 1, "FALSE", {300 * Ms, 760 * Ms, 760 * Ms}},
    // The first write before the clock, then three attempts under a
    // semaphore never granted, each two guarded accesses of 62 ms.
    {"WriteVerifiedSetting", 1, "EFI_TIMEOUT", {20 * Ms, 390 * Ms, 440 * Ms}},
    {"WriteVerifiedSetting", 2, "EFI_TIMEOUT", {20 * Ms, 390 * Ms, 440 * Ms}},
    {"GetModeInfo", 2, "TRUE, info = 0x03", {110 * Ms, 570 * Ms, 570 * Ms}},
    {"ReadMeasurementA", 3, "0x0000 (0)", {90 * Ms, 450 * Ms, 550 * Ms}},
};

TEST (PollTimeBounds, CountOnAHealthyBusTimeUnderAWaitingOne) {
  const struct {
    Fault Injected;
    const char *Name;
  } Faults[] = {{Fault::None, "healthy"},
                {Fault::SemaphoreNever, "semaphore never granted"},
                {Fault::StuckActive, "controller stuck active"}};
  for (const PollCase &Case : PollCases) {
    for (const auto &Each : Faults) {
      SCOPED_TRACE (std::string (Case.Slot) + " of variant " + std::to_string (Case.Variant) +
                    ", " + Each.Name);
      PollBoard Rig (Case.Variant, Each.Injected);
      const SlotInfo *Slot = FindSlot (Case.Slot);
      ASSERT_NE (Slot, nullptr);
      ASSERT_NE (PmicSelectedOps (), nullptr);
      uint64_t Start = Rig.Board.NowNs ();
      std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
      SlotResult Result = CallSlot (*PmicSelectedOps (), *Slot, {}, Presets, {}, {});
      uint64_t Elapsed = Rig.Board.NowNs () - Start;
      uint64_t MaxNs = Case.MaxNs[static_cast<int> (Each.Injected)];
      // With the controller stuck every read fails, which some polls see as an end.
      if (Each.Injected != Fault::StuckActive) {
        EXPECT_EQ (ResultText (*Slot, Result), Case.Result);
      }
      EXPECT_LE (Elapsed, MaxNs) << Elapsed / 1000 << " us";
      EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreHeld ());
    }
  }
}

// Every read lost: each takes its 2 ms for a byte that never comes and ends
// without an error, a pass that failed. However late within its 30 ms the
// power unit grants each request, the waits for those grants count, and each
// poll ends by its time bound within the second every fault but the
// semaphore's is held to.
TEST (PollTimeBounds, LostReadsEndByTimeHoweverLateTheGrant) {
  constexpr uint8_t Addresses[] = {0x10, 0x12, 0x18, 0x1A, 0x34, 0x4F, 0x5E, 0x6B, 0x6E};
  for (const PollCase &Case : PollCases) {
    for (unsigned GrantPolls : {100u, 150u, 500u, 2000u}) {
      SCOPED_TRACE (std::string (Case.Slot) + " of variant " + std::to_string (Case.Variant) +
                    ", granted after " + std::to_string (GrantPolls) + " polls");
      PollBoard Rig (Case.Variant, Fault::None);
      for (unsigned Row : {2u, 6u}) {
        for (uint8_t Address : Addresses) {
          if (SimI2cDevice *Device = Rig.Board.I2c ().Bus (Row).Find (Address)) {
            for (unsigned Register = 0; Register < 256; ++Register) {
              Device->LoseRead (static_cast<uint8_t> (Register));
            }
          }
        }
      }
      Rig.Board.Sideband ().Set (0x04, 0x104, 0x100);
      Rig.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::AfterPolls, GrantPolls);
      const SlotInfo *Slot = FindSlot (Case.Slot);
      ASSERT_NE (Slot, nullptr);
      uint64_t Start = Rig.Board.NowNs ();
      std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
      CallSlot (*PmicSelectedOps (), *Slot, {}, Presets, {}, {});
      uint64_t Elapsed = Rig.Board.NowNs () - Start;
      EXPECT_LE (Elapsed, 1000 * Ms) << Elapsed / 1000 << " us";
      EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreHeld ());
      EXPECT_TRUE (Rig.Board.ResetWrites ().empty ());
    }
  }
}

} // namespace
