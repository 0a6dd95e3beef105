/*
 * Answers queries from fresh reads of the main device's registers; no result is kept between
 * calls. The status bits and fields go through the bit helpers, and only the two clearing
 * functions write. A failed read's 0xFF is not marked as such: status bits A, B and C then come
 * back TRUE, D and E FALSE.
 */
#include "Variant0.h"
#include "Variant0Registers.h"

namespace Variant0 {
namespace {
BOOLEAN BitSet (UINT8 Register, UINT8 Bit) {
  return (ReadRegister (Register) >> Bit) & 1;
}
BOOLEAN BitClear (UINT8 Register, UINT8 Bit) {
  // The XOR inverts correctly because BitSet gives exactly 0 or 1.
  return BitSet (Register, Bit) ^ 1;
}

// Bit 0 of each register, in order, packed from bit 0 up.
UINT8 PackBit0 (const UINT8 *Registers, UINT8 Count) {
  UINT8 Field = 0;
  for (UINT8 Index = 0; Index < Count; ++Index) {
    // Registers reading 0x01, 0x00, 0x03, 0x01 give 1 + 0 + 4 + 8 = 0x0D. The UINT8 result has
    // room for eight registers at most.
    Field |= static_cast<UINT8> ((ReadRegister (Registers[Index]) & 1) << Index);
  }
  return Field;
}

constinit const UINT8 StatusFieldARegisters[] = {StatusFieldARegister0, StatusFieldARegister1};
constinit const UINT8 StatusFieldBRegisters[] = {StatusFieldBRegister0, StatusFieldBRegister1,
                                                 StatusFieldBRegister2, StatusFieldBRegister3};
} // namespace

// A caller without room for the result gets EFI_INVALID_PARAMETER, and the
// device is not read.
EFI_STATUS EFIAPI GetEventFlagsA (UINT8 *Flags) {
  if (Flags == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Flags = ReadRegister (EventARegister);
  return EFI_SUCCESS;
}

VOID EFIAPI ClearEventFlagsA (VOID) {
  WriteRegister (EventARegister, 0xFF);
}

VOID EFIAPI ClearEventFlagsD (VOID) {
  WriteRegister (EventHighRegister, 0xFF);
  WriteRegister (EventLowRegister, 0xFF);
}

UINT16 EFIAPI GetEventFlagsD (VOID) {
  // The bytes come from two separate reads, so a flag that changes between them can pair an older
  // high byte with a newer low byte.
  UINT8 High = ReadRegister (EventHighRegister);
  UINT8 Low = ReadRegister (EventLowRegister);
  return static_cast<UINT16> ((High << 8) | Low);
}

BOOLEAN EFIAPI GetStatusBitA (VOID) {
  return BitSet (StatusRegister, 2);
}
BOOLEAN EFIAPI GetStatusBitB (VOID) {
  return BitSet (StatusRegister, 1);
}
BOOLEAN EFIAPI GetStatusBitC (VOID) {
  return BitSet (StatusRegister, 0);
}
BOOLEAN EFIAPI GetStatusBitD (VOID) {
  return BitClear (StatusDRegister, 4);
}
BOOLEAN EFIAPI GetStatusBitE (VOID) {
  return BitClear (StatusERegister, 4);
}

UINT8 EFIAPI GetStatusFieldA (VOID) {
  return PackBit0 (StatusFieldARegisters, 2);
}
UINT8 EFIAPI GetStatusFieldB (VOID) {
  return PackBit0 (StatusFieldBRegisters, 4);
}

EFI_STATUS EFIAPI GetDeviceIdentity (UINT8 *First, UINT8 *Second) {
  // Both pointers are checked before either is written, so an error leaves both outputs untouched.
  if (First == NULL || Second == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *First = ReadRegister (IdentityFirstRegister);
  *Second = ReadRegister (IdentitySecondRegister);
  return EFI_SUCCESS;
}
} // namespace Variant0
