#include "Variant2.h"
#include "Variant2Registers.h"

#include "../../soc/StartupContext.h"

namespace Variant2 {
namespace {
BOOLEAN BitSet (UINT8 Value, UINT8 Bit) {
  return (Value >> Bit) & 1;
}

// A 12-bit reading: the high register's eight bits above the low register's
// upper nibble.
UINT16 ReadingFromUpperNibble (UINT8 HighRegister, UINT8 LowRegister) {
  UINT8 Low = Pmic::ReadRegister (LowRegister);
  UINT8 High = Pmic::ReadRegister (HighRegister);
  return static_cast<UINT16> (High << 4 | Low >> 4);
}
} // namespace

BOOLEAN EFIAPI GetStatusBitA (VOID) {
  return BitSet (Pmic::ReadRegister (StatusARegister), 5);
}

BOOLEAN EFIAPI GetStatusBitC (VOID) {
  return BitSet (Pmic::ReadRegister (PresenceRegister), 5);
}

// Bits 6:5 of 0x4C at 01 report the status; at 00 bit 0 of the event
// register does; both registers are read in every case.
BOOLEAN EFIAPI GetStatusBitD (VOID) {
  UINT8 Field = Pmic::ReadRegister (StatusDRegister) & 0x60;
  UINT8 Events = Pmic::ReadRegister (EventRegister);
  return Field == 0x20 || (Field == 0x00 && BitSet (Events, 0));
}

BOOLEAN EFIAPI GetStatusBitF (VOID) {
  return (Pmic::ReadRegister (StatusFRegister) & 0x28) == 0;
}

EFI_STATUS EFIAPI GetEventFlagsC (UINT32 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 SourceA = Pmic::ReadRegister (EventSourceRegisterA);
  UINT8 SourceB = Pmic::ReadRegister (EventSourceRegisterB);
  *Flags = static_cast<UINT32> ((SourceA & 0x1C) != 0) | static_cast<UINT32> (BitSet (SourceB, 7))
                                                             << 2;
  return EFI_SUCCESS;
}

// The event register clears the bits written as 1: this clears the set
// events among bits 4:0 and leaves bits 7:5 for their own readers.
VOID EFIAPI ClearEventFlagsA (VOID) {
  UINT8 Events = Pmic::ReadRegister (EventRegister);
  Pmic::WriteRegister (EventRegister, Events & 0x1F);
}

// 0xFF for a level without its valid bit, and for a failed read.
UINT8 EFIAPI ReadLevelA (VOID) {
  UINT8 Level = Pmic::ReadRegister (LevelRegister);
  if (Level != 0xFF && BitSet (Level, 7)) {
    return Level & 0x7F;
  }
  return 0xFF;
}

UINT8 EFIAPI ReadLevelB (VOID) {
  return Pmic::ReadRegister (LevelRegister) & 0x7F;
}

// A zero reading means the pair holds none: the fallback pair is read. The
// result is scaled by 11/10.
UINT16 EFIAPI ReadMeasurementB (VOID) {
  UINT32 Raw = ReadingFromUpperNibble (MeasurementHighRegister, MeasurementLowRegister);
  if (Raw == 0) {
    Raw = ReadingFromUpperNibble (FallbackHighRegister, FallbackLowRegister);
  }
  return static_cast<UINT16> (Raw * 11 / 10);
}

// Below 0xF00 the reading is within the limit. The registers exist only on
// this variant's device: elsewhere nothing is read and the answer is FALSE.
BOOLEAN EFIAPI CheckLimitA (VOID) {
  if (Startup.PmicVariant != 2) {
    return FALSE;
  }
  UINT8 High = Pmic::ReadRegister (LimitHighRegister);
  UINT8 Low = Pmic::ReadRegister (LimitLowRegister);
  return static_cast<UINT16> (High << 4 | (Low & 0x0F)) < 0x0F00;
}

// Two separate reads of the identity register: the identity with bits 5:4
// cleared, then bits 5:4 as the field.
EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *Identity, UINT8 *Field) {
  if (Identity == NULL || Field == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Identity = Pmic::ReadRegister (IdentityRegister) & 0xCF;
  *Field = (Pmic::ReadRegister (IdentityRegister) >> 4) & 0x03;
  return EFI_SUCCESS;
}
} // namespace Variant2
