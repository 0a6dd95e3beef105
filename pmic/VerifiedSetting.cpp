#include "VerifiedSetting.h"

#include "../soc/TimeBound.h"
#include "DeviceAccess.h"

namespace {
constexpr UINT32 VerifiedSettingTimeLimitMicroseconds = 100000;
constexpr UINT8 SettingBits = 0x7F;
} // namespace

EFI_STATUS WriteVerifiedRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  UINT32 Deadline = 0;
  for (UINT32 Attempt = 0; Attempt < VERIFIED_SETTING_ATTEMPTS; ++Attempt) {
    BOOLEAN Last = Attempt != 0 && TimeBoundExpired (Deadline);
    GuardedWriteRegister (Bus, Address, Register, Value);
    // The first write may be the first use of the bus, whose bring-up waits
    // for its controller under a bound of its own: the device's time starts
    // once that write is done, as the other polls start theirs after a
    // transaction.
    if (Attempt == 0) {
      Deadline = TimeBoundStart (VerifiedSettingTimeLimitMicroseconds);
    }
    if ((GuardedReadRegister (Bus, Address, Register) & SettingBits) == Value) {
      return EFI_SUCCESS;
    }
    if (Last) {
      break;
    }
  }
  return EFI_TIMEOUT;
}
