#include "Variant1.h"
#include "Variant1Registers.h"

#include "../../soc/DriverState.h"
#include "../../soc/StartupContext.h"
#include "../../soc/TimeBound.h"

namespace Variant1 {
constinit DRIVER_STATE UINT8 MeasurementOffsetTrim = 0;
constinit DRIVER_STATE INT8 MeasurementGainTrim = 0;

namespace {
UINT16 TenBitResult (UINT8 HighRegister, UINT8 LowRegister) {
  UINT8 High = Pmic::ReadRegister (HighRegister) & 0x03;
  UINT8 Low = Pmic::ReadRegister (LowRegister);
  return static_cast<UINT16> ((High << 8) | Low);
}
} // namespace

// Taking the result clears its ready bit, so the next reading starts a new
// conversion.
UINT16 ReadConversionResult () {
  UINT16 Result = TenBitResult (ConversionHighRegister, ConversionLowRegister);
  Pmic::WriteRegister (ConversionStatusRegister, ConversionReady);
  return Result;
}

// Bit 5 of the control register is set and bits 1 and 2 cleared before the
// start. A device that stopped answering reads 0xFF, whose running bit never
// clears: the bounds end the wait, and the result registers, which hold no
// finished conversion, are left alone.
UINT16 RunConversion () {
  UINT8 Control = Pmic::ReadRegister (ConversionControlRegister);
  Pmic::WriteRegister (ConversionControlRegister, static_cast<UINT8> (Control | 0x20));
  Control = static_cast<UINT8> (Pmic::ReadRegister (ConversionControlRegister) & 0xF9);
  Pmic::WriteRegister (ConversionControlRegister, Control);
  Pmic::WriteRegister (ConversionControlRegister, static_cast<UINT8> (Control | ConversionRunning));
  UINT32 Deadline = TimeBoundStart (ConversionTimeLimitMicroseconds);
  for (UINT32 Poll = 0; Poll < ConversionPollLimit; ++Poll) {
    BOOLEAN Last = TimeBoundExpired (Deadline);
    UINT8 Status = Pmic::ReadRegister (ConversionStatusRegister);
    UINT8 Running = Pmic::ReadRegister (ConversionControlRegister) & ConversionRunning;
    if ((Status & ConversionReady) != 0 && Running == 0) {
      return ReadConversionResult ();
    }
    if (Last) {
      break;
    }
  }
  return 0;
}

// A result still waiting in the device is taken without a new conversion.
UINT16 EFIAPI ReadMeasurementC (VOID) {
  if ((Pmic::ReadRegister (ConversionStatusRegister) & ConversionReady) != 0) {
    return ReadConversionResult ();
  }
  return RunConversion ();
}

// The raw reading less the offset trim, times (10000 - 15 * gain trim) / 10000
// rounded half up, scaled by 4.6875. In 32 bits nothing overflows: the
// largest product is 10120 * 1023. A raw reading below the offset trim (the
// 0 of a conversion that did not finish) is no measurement: it gives 0.
UINT16 EFIAPI ReadMeasurementB (VOID) {
  Pmic::ReadRegister (MeasurementSelectRegister);
  Pmic::WriteRegister (MeasurementSelectRegister, 0x10);
  UINT8 Trims = Pmic::ReadRegister (MeasurementTrimRegister);
  MeasurementOffsetTrim = static_cast<UINT8> (Trims >> 4);
  MeasurementGainTrim = static_cast<INT8> (((Trims & 0x0F) ^ 0x08) - 8); // 4-bit two's complement
  UINT32 Raw = ReadMeasurementC ();
  if (Raw < MeasurementOffsetTrim) {
    return 0;
  }
  UINT32 Difference = Raw - MeasurementOffsetTrim;
  UINT32 Factor = static_cast<UINT32> (10000 - 15 * MeasurementGainTrim);
  UINT32 Trimmed = (Factor * Difference + 5000) / 10000;
  return static_cast<UINT16> (Trimmed * 46875 / 10000);
}

// TRUE while the limit conversion stays below 0x380. Outside variant 1's
// board nothing is started. A conversion that does not end within the bound
// (a device that stopped answering reads its running bit as set) gives
// FALSE, as a reading at or above the limit would.
BOOLEAN EFIAPI CheckLimitA (VOID) {
  if (Startup.PmicVariant != 1) {
    return FALSE;
  }
  Pmic::WriteRegister (ConversionControlRegister, LimitConversionStart);
  UINT32 Deadline = TimeBoundStart (ConversionTimeLimitMicroseconds);
  for (UINT32 Poll = 0; Poll < ConversionPollLimit; ++Poll) {
    BOOLEAN Last = TimeBoundExpired (Deadline);
    if ((Pmic::ReadRegister (ConversionControlRegister) & ConversionRunning) == 0) {
      return TenBitResult (LimitHighRegister, LimitLowRegister) < 0x380;
    }
    if (Last) {
      break;
    }
  }
  return FALSE;
}
} // namespace Variant1
