// A power unit that keeps the PMIC bus for a while before it grants each
// request, well within the semaphore's 30 ms, is a busy bus and not a
// failing one, and so is a controller slow to go idle at its first use: every bounded poll must run
// its whole count and give what a bus granted at once gives. Each case's device finishes on the
// poll's last pass, and the grant comes late enough that a time bound counting the semaphore's
// waits would end the poll before it.
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "tools/pmicsim/Runner.h"
#include "tools/pmicsim/Slots.h"
#include "VariantPmics.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// The device of each variant, finishing as the case describes.
struct BusyBoard {
  SimBoard Board;
  VariantPmics Pmics;

  explicit BusyBoard (unsigned Variant) : Pmics (Board, Variant) {
    Board.Firmware ().AddPlatformInfo (static_cast<uint8_t> (Variant));
    if (Pmics.Variant2) {
      Pmics.Variant2->Device ().Set (0x00, 0x20); // present
    }
    // A stepping that arbitrates, and the semaphore mode set, so that the
    // unguarded transactions of variants 0 and 3 take the semaphore too.
    Board.SetRevision (0x08);
    Board.Sideband ().Set (0x04, 0x104, 0x100);
    Board.Firmware ().Boot ();
    Board.Trace ().SetRecording (false); // hundreds of thousands of waits
  }
};

struct BusyCase {
  const char *Slot;
  unsigned Variant;
  // Makes the device finish on the poll's last pass: the counts are the
  // poll's, written out so that a changed count shows.
  std::function<void (BusyBoard &)> FinishLast;
  const char *Result;
  unsigned GrantPolls; // of the semaphore's 10 us polls, for each request
};

const BusyCase BusyCases[] = {
    // 1000 polls of the start bit.
    {"ReadMeasurementA", 0, [] (BusyBoard &B) { B.Pmics.Variant0->ConversionA (0x210, 999); },
     "0x0210 (528)", 100},
    {"ReadMeasurementB", 0, [] (BusyBoard &B) { B.Pmics.Variant0->ConversionB (0x3A5, 999); },
     "0x03A5 (933)", 100},
    // 1000 passes of status and control reads.
    {"ReadMeasurementC", 1, [] (BusyBoard &B) { B.Pmics.Variant1->Conversion (0x210, 999); },
     "0x0210 (528)", 100},
    {"ReadMeasurementB", 1, [] (BusyBoard &B) { B.Pmics.Variant1->Conversion (0x210, 999); },
     "0x09AB (2475)", 100},
    {"CheckLimitA", 1, [] (BusyBoard &B) { B.Pmics.Variant1->LimitConversion (0x37F, 999); },
     "TRUE", 100},
    // 21 attempts, each a guarded write and a guarded read.
    {"WriteVerifiedSetting", 1, [] (BusyBoard &B) { B.Pmics.Variant1->SettingTakesAt (21); },
     "EFI_SUCCESS", 500},
    {"WriteVerifiedSetting", 2,
     [] (BusyBoard &B) { B.Pmics.Variant2->Device ().TakesWriteAt (0x24, 21); }, "EFI_SUCCESS",
     500},
    // 9 polls of the busy bit after the settling time.
    {"GetModeInfo", 2, [] (BusyBoard &B) { B.Pmics.Variant2->TypeDetection (0x40, 8); },
     "TRUE, info = 0x02", 2000},
    // 10 status polls, each restarting the conversion.
    {"ReadMeasurementA", 3, [] (BusyBoard &B) { B.Pmics.Variant3->Conversion (0x11, 0x80, 9); },
     "0x0064 (100)", 1000},
    {"CheckLimitA", 3, [] (BusyBoard &B) { B.Pmics.Variant3->Conversion (0x11, 0x80, 9); }, "TRUE",
     1000},
};

// IdleAfterNs: the controllers of buses 2 and 6 report themselves active for
// that long from the call's start, as controllers still finishing an earlier
// master's transfer when the call's first transaction brings them up.
std::string Call (const BusyCase &Case, SemaphoreGrant Grant, uint64_t IdleAfterNs = 0) {
  BusyBoard Rig (Case.Variant);
  Case.FinishLast (Rig);
  Rig.Board.Sideband ().SetSemaphoreGrant (Grant, Case.GrantPolls);
  for (unsigned Row : {2u, 6u}) {
    Rig.Board.I2c ().Controller (Row).ActiveUntil (Rig.Board.NowNs () + IdleAfterNs);
  }
  const SlotInfo *Slot = FindSlot (Case.Slot);
  if (Slot == nullptr || PmicSelectedOps () == nullptr) {
    return "no slot";
  }
  std::vector<uint64_t> Presets (Slot->Outputs.size (), 0xA5);
  std::string Result =
      ResultText (*Slot, CallSlot (*PmicSelectedOps (), *Slot, {}, Presets, {}, {}));
  EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreHeld ());
  EXPECT_TRUE (Rig.Board.ResetWrites ().empty ()) << "a granted request reset the platform";
  return Result;
}

TEST (BusyPowerUnit, EveryPollRunsItsWholeCount) {
  for (const BusyCase &Case : BusyCases) {
    SCOPED_TRACE (std::string (Case.Slot) + " of variant " + std::to_string (Case.Variant) +
                  ", granted after " + std::to_string (Case.GrantPolls) + " polls");
    std::string AtOnce = Call (Case, SemaphoreGrant::AtOnce);
    EXPECT_EQ (AtOnce, Case.Result);
    EXPECT_EQ (Call (Case, SemaphoreGrant::AfterPolls), AtOnce);
  }
}

} // namespace

// A controller slow to go idle at its first use is brought up within the
// bring-up's own bound (10000 waits of 10 us); those waits are the
// controller's, not the device's time, and must not cut the poll short. Each
// case alone and on the busy power unit's board.
TEST (BusyPowerUnit, EveryPollRunsItsWholeCountOnAControllerSlowToGoIdle) {
  for (const BusyCase &Case : BusyCases) {
    for (uint64_t IdleAfterMs : {99u, 102u}) {
      for (SemaphoreGrant Grant : {SemaphoreGrant::AtOnce, SemaphoreGrant::AfterPolls}) {
        SCOPED_TRACE (std::string (Case.Slot) + " of variant " + std::to_string (Case.Variant) +
                      ", controller idle after " + std::to_string (IdleAfterMs) + " ms, " +
                      (Grant == SemaphoreGrant::AtOnce ? "granted at once" : "busy power unit"));
        EXPECT_EQ (Call (Case, Grant, IdleAfterMs * 1000000), Case.Result);
      }
    }
  }
}
