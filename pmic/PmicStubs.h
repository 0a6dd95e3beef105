// The four shared stubs that fill the slots a variant does not support.
// The table slots differ in their types, so each stub also has a twin of
// every slot type it serves, with the same body: a slot is only ever called
// through its own type. The image's linker folds the twins into one.
#pragma once

#include "PmicOpsTable.h"

extern "C" {
BOOLEAN EFIAPI ReturnTrue (VOID); // BOOLEAN TRUE
UINT8 EFIAPI ReturnFalse (VOID);  // 8-bit 0: FALSE, or a register value of 0
UINTN EFIAPI ReturnZero (VOID);   // 0 in the whole result register: EFI_SUCCESS,
                                  // or a reading of 0 of any width
VOID EFIAPI DoNothing (VOID);

// ReturnFalse for the register-read slot type.
UINT8 EFIAPI ReturnFalseForRegister (UINT8 Register);

// ReturnZero for the other slot types it fills.
EFI_STATUS EFIAPI ReturnZeroStatus (VOID);
EFI_STATUS EFIAPI ReturnZeroForWrite (UINT8 Register, UINT8 Value);
EFI_STATUS EFIAPI ReturnZeroForList (const RegisterListEntry *List, UINT32 Count);
EFI_STATUS EFIAPI ReturnZeroForByte (UINT8 *Value);
EFI_STATUS EFIAPI ReturnZeroForValue (UINT8 Value);
EFI_STATUS EFIAPI ReturnZeroForIdentity (UINT8 *First, UINT8 *Second);
UINT16 EFIAPI ReturnZero16 (VOID);
UINT8 EFIAPI ReturnZero8 (VOID);
}
