/*
 * Repeats a write and read-back of one register until the device holds the value, within an
 * attempt limit and a time limit.
 */
#include "VerifiedSetting.h"

#include "../soc/TimeBound.h"
#include "DeviceAccess.h"

namespace {
constexpr UINT32 VerifiedSettingTimeLimitMicroseconds = 100000;
constexpr UINT8 SettingBits = 0x7F;
} // namespace

EFI_STATUS WriteVerifiedRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 Value) {
  UINT32 Deadline = TimeBoundStart (VerifiedSettingTimeLimitMicroseconds);
  for (UINT32 Attempt = 0; Attempt < VERIFIED_SETTING_ATTEMPTS; ++Attempt) {
    // Sampled before the write, so an attempt begun after the deadline still runs in full.
    BOOLEAN Last = TimeBoundExpired (Deadline);
    GuardedWriteRegister (Bus, Address, Register, Value);
    // Value must have bit 7 clear: 0x85 could never equal the masked 0x05.
    if ((GuardedReadRegister (Bus, Address, Register) & SettingBits) == Value) {
      return EFI_SUCCESS;
    }
    if (Last) {
      break;
    }
  }
  return EFI_TIMEOUT;
}
