#include "Variant1.h"
#include "Variant1Registers.h"

namespace Variant1 {
namespace {
BOOLEAN BitSet (UINT8 Value, UINT8 Bit) {
  return (Value >> Bit) & 1;
}
} // namespace

VOID EFIAPI ClearEventFlagsA (VOID) {
  Pmic::WriteRegister (EventRegister, 0x1F);
}

EFI_STATUS EFIAPI ClearEventFlagsB (VOID) {
  return Pmic::WriteRegister (EventRegister, 0xE0);
}

EFI_STATUS EFIAPI GetEventFlagsC (UINT32 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Status = Pmic::ReadRegister (StatusRegister);
  *Flags = (BitSet (Status, 4) ? 0x04u : 0) | (BitSet (Status, 5) ? 0x01u : 0);
  return EFI_SUCCESS;
}

BOOLEAN EFIAPI GetStatusBitC (VOID) {
  return BitSet (Pmic::ReadRegister (StatusRegister), 5);
}

BOOLEAN EFIAPI GetStatusBitD (VOID) {
  return BitSet (Pmic::ReadRegister (StatusRegister), 0) ^ 1;
}

EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *First, UINT8 *Second) {
  if (First == NULL || Second == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 Identity = Pmic::ReadRegister (IdentityRegister);
  *First = static_cast<UINT8> (Identity >> 6);
  *Second = static_cast<UINT8> ((Identity >> 3) & 0x07);
  return EFI_SUCCESS;
}

namespace {
// A counter's bytes, least significant first, each a guarded read of its
// own: nothing latches the counter, and the power unit may use the bus
// between the bytes.
UINT32 ReadCounter (UINT8 MostSignificant, UINT8 Bytes) {
  UINT32 Counter = 0;
  for (UINT8 Byte = 0; Byte < Bytes; ++Byte) {
    UINT8 Register = static_cast<UINT8> (MostSignificant + Bytes - 1 - Byte);
    Counter |= static_cast<UINT32> (Pmic::ReadRegister (Register)) << (8 * Byte);
  }
  return Counter;
}
} // namespace

UINT32 EFIAPI ReadCounterA (VOID) {
  return ReadCounter (CounterARegister, 4);
}

UINT32 EFIAPI ReadCounterB (VOID) {
  return ReadCounter (CounterBRegister, 3);
}

// Field 0 of the companion's mode register has no code; fields 1, 2 and 3
// have the codes 3, 1 and 2. A caller without room for the code gets FALSE
// and the device is not read.
BOOLEAN EFIAPI GetModeInfo (UINT8 *Code) {
  static constexpr UINT8 Codes[] = {0, 3, 1, 2};
  if (Code == NULL) {
    return FALSE;
  }
  UINT8 Field = static_cast<UINT8> (Companion::ReadRegister (CompanionModeRegister) >> 6);
  *Code = Codes[Field];
  return Field != 0;
}
} // namespace Variant1
