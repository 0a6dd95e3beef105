#include "Variant0.h"
#include "Variant0Registers.h"

#include "../../soc/TimeBound.h"

namespace Variant0 {
namespace {
// Conversions A and B share the control register and differ in their start
// bit and result pair.
struct Conversion {
  UINT8 StartBit;
  UINT8 HighRegister; // bits 1:0 are the reading's bits 9:8; read first
  UINT8 LowRegister;
};

constexpr Conversion ConversionA = {0x02, MeasurementAHighRegister, MeasurementALowRegister};
constexpr Conversion ConversionB = {0x01, MeasurementBHighRegister, MeasurementBLowRegister};

// A device that stops answering reads 0xFF, in which the start bit stays set.
// After the last poll the result registers are not read: they hold no
// finished conversion.
UINT16 Measure (const Conversion &Which) {
  UINT8 Control = ReadRegister (ConversionControlRegister);
  WriteRegister (ConversionControlRegister, static_cast<UINT8> (Control | Which.StartBit));
  UINT32 Deadline = TimeBoundStart (MeasurementTimeLimitMicroseconds);
  for (UINT32 Polls = 1;; ++Polls) {
    BOOLEAN Last = Polls == MeasurementPollLimit || TimeBoundExpired (Deadline);
    if ((ReadRegister (ConversionControlRegister) & Which.StartBit) == 0) {
      break;
    }
    if (Last) {
      return MeasurementTimedOut;
    }
  }
  UINT8 High = ReadRegister (Which.HighRegister) & 0x03;
  UINT8 Low = ReadRegister (Which.LowRegister);
  return static_cast<UINT16> ((High << 8) | Low);
}
} // namespace

UINT16 EFIAPI ReadMeasurementA (VOID) {
  return Measure (ConversionA);
}
UINT16 EFIAPI ReadMeasurementB (VOID) {
  return Measure (ConversionB);
}
} // namespace Variant0
