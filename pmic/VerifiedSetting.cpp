#include "VerifiedSetting.h"

#include "../soc/TimeBound.h"
#include "DeviceAccess.h"

namespace {
constexpr UINT32 VerifiedSettingTimeLimitMicroseconds = 100000;
constexpr UINT8 SettingBits = 0x7F;
} // namespace

// The first write may be the first use of the bus, whose bring-up waits for
// its controller under a bound of its own: the device's time starts once
// that write is done, as the other polls start theirs after a transaction.
EFI_STATUS WriteVerifiedRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  BOOLEAN Last = FALSE;
  UINT32 Deadline = 0;
  for (UINT32 Attempt = 1;; ++Attempt) {
    GuardedWriteRegister (Bus, Address, Register, Value);
    if (Attempt == 1) {
      Deadline = TimeBoundStart (VerifiedSettingTimeLimitMicroseconds);
    }
    if ((GuardedReadRegister (Bus, Address, Register) & SettingBits) == Value) {
      return EFI_SUCCESS;
    }
    if (Last || Attempt == VERIFIED_SETTING_ATTEMPTS) {
      return EFI_TIMEOUT;
    }
    Last = TimeBoundExpired (Deadline);
  }
}
