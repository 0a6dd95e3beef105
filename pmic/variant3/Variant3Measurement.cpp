#include "Variant3.h"
#include "Variant3Bus.h"
#include "Variant3Registers.h"
#include "Variant3Tables.h"

#include "../../soc/TimeBound.h"

namespace Variant3 {
namespace {
// The device at 0x6E reports a finished conversion as status 0x02 exactly;
// 0x03 and 0x06 are not ready. Every step needs 2 ms.
constexpr UINT8 ConversionReady = 0x02;
constexpr UINT32 ConversionSettle = 2000;
constexpr UINT32 LimitLow = 90;
constexpr UINT32 LimitHigh = 110;

// Clears the status and starts a conversion.
VOID StartConversion () {
  WriteSettle (PmicAddress, ConversionStatusRegister, 0xFF, ConversionSettle);
  WriteSettle (ConverterAddress, ConversionStartRegister, 0x10, ConversionSettle);
}

// code x scale / 1000000: 4095 x 260420 fits 32 bits, and the largest
// reading is 1066.
UINT16 Scaled (UINT8 High, UINT8 Low) {
  UINT32 Code = (static_cast<UINT32> (High & 0x0F) << 8) + Low;
  UINT8 Range = High >> 4;
  UINT32 Scale = Range < VARIANT3_SCALE_COUNT ? MeasurementScaleTable[Range] : 0;
  return static_cast<UINT16> (Code * Scale / 1000000);
}
} // namespace

// A failed status read ends the poll with a reading of 0. The result reads
// are not checked: a byte that does not arrive stays 0.
UINT16 EFIAPI ReadMeasurementA (VOID) {
  UINT8 High = 0;
  UINT8 Low = 0;

  WriteSettle (PmicAddress, ConversionSetupRegister, 0xFD, ConversionSettle);
  WriteSettle (PmicAddress, ConversionMaskRegister, 0xF7, ConversionSettle);
  StartConversion ();

  UINT32 Deadline = TimeBoundStart (MeasurementTimeLimitMicroseconds);
  for (UINT32 Attempts = MeasurementPolls; Attempts != 0; --Attempts) {
    BOOLEAN Last = TimeBoundExpired (Deadline);
    // A status read that ends without its byte counts as not ready.
    UINT8 Status = 0;
    if (EFI_ERROR (Read (PmicAddress, ConversionStatusRegister, &Status))) {
      break;
    }
    Wait (ConversionSettle);
    if (Status == ConversionReady) {
      ReadSettle (ConverterAddress, ResultLowRegister, &Low, ConversionSettle);
      Read (ConverterAddress, ResultHighRegister, &High);
      break;
    }
    StartConversion ();
    High = 0;
    Low = 0;
    if (Last) {
      break;
    }
  }
  return Scaled (High, Low);
}

BOOLEAN EFIAPI CheckLimitA (VOID) {
  UINT16 Reading = ReadMeasurementA ();
  return Reading >= LimitLow && Reading <= LimitHigh;
}
} // namespace Variant3
