#include "Variant2.h"
#include "Variant2Registers.h"

#include "../../soc/Delay.h"
#include "../../soc/TimeBound.h"

namespace Variant2 {
namespace {
constexpr UINT8 DetectStart = 0x01;
constexpr UINT8 DetectBusy = 0x04;
} // namespace

// Starts the type detection unless it is already started, gives the device
// 100 ms, then polls its busy bit a bounded number of times. Type codes 1 to
// 3 are reported as they are; a detection that never finishes counts as
// type 3. Returns whether the device reports itself present. Without room
// for the type nothing is started or read.
BOOLEAN EFIAPI GetModeInfo (UINT8 *Mode) {
  if (Mode == NULL) {
    return FALSE;
  }
  BOOLEAN Present = (Pmic::ReadRegister (PresenceRegister) >> 5) & 1;
  UINT8 Control = Pmic::ReadRegister (DetectControlRegister);
  if ((Control & DetectStart) == 0) {
    Pmic::WriteRegister (DetectControlRegister, Control | DetectStart);
  }
  DelayMicroseconds (ModeInfoSettleMicroseconds);
  UINT8 Code = ModeInfoTimedOut;
  UINT32 Deadline = TimeBoundStart (ModeInfoPollTimeLimitMicroseconds);
  for (UINT32 Pass = 0;; ++Pass) {
    DelayMicroseconds (ModeInfoPollMicroseconds);
    if (Pass == ModeInfoPolls) {
      break;
    }
    BOOLEAN Last = TimeBoundExpired (Deadline);
    if ((Pmic::ReadRegister (DetectControlRegister) & DetectBusy) == 0) {
      Code = Pmic::ReadRegister (DetectResultRegister);
      break;
    }
    if (Last) {
      break;
    }
  }
  UINT8 Type = Code >> 5;
  *Mode = Type <= 3 ? Type : 0;
  return Present;
}
} // namespace Variant2
