// The four shared stubs that fill the slots a variant does not support.
// Each stub is one function; the table slots differ in their types, so each
// stub is also declared under the slot types it serves, as aliases of the
// same code (cdecl: the caller removes the arguments, the result is in EAX).
#pragma once

#include "PmicOpsTable.h"

extern "C" {
BOOLEAN EFIAPI ReturnTrue (VOID); // BOOLEAN TRUE
UINT8 EFIAPI ReturnFalse (VOID);  // 8-bit 0: FALSE, or a register value of 0
UINTN EFIAPI ReturnZero (VOID);   // 0 in the whole result register: EFI_SUCCESS,
                                  // or a reading of 0 of any width
VOID EFIAPI DoNothing (VOID);

// ReturnFalse under the register-read slot type.
UINT8 EFIAPI ReturnFalseForRegister (UINT8 Register);

// ReturnZero under the other slot types it fills.
EFI_STATUS EFIAPI ReturnZeroStatus (VOID);
EFI_STATUS EFIAPI ReturnZeroForWrite (UINT8 Register, UINT8 Value);
EFI_STATUS EFIAPI ReturnZeroForList (const RegisterListEntry *List, UINT32 Count);
EFI_STATUS EFIAPI ReturnZeroForByte (UINT8 *Value);
EFI_STATUS EFIAPI ReturnZeroForValue (UINT8 Value);
EFI_STATUS EFIAPI ReturnZeroForIdentity (UINT8 *First, UINT8 *Second);
UINT16 EFIAPI ReturnZero16 (VOID);
UINT8 EFIAPI ReturnZero8 (VOID);
}
