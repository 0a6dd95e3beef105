#include "PmicStubs.h"

// One stub per slot type: a slot is called through a pointer of its own
// type, and a function called through a pointer of another type is
// undefined, whatever the calling convention makes of it. The bodies are
// the same, so the linker folds them into the four the tables need.
extern "C" {
BOOLEAN EFIAPI ReturnTrue (VOID) {
  return TRUE;
}
UINT8 EFIAPI ReturnFalse (VOID) {
  return 0;
}
UINTN EFIAPI ReturnZero (VOID) {
  return 0;
}
VOID EFIAPI DoNothing (VOID) {}

UINT8 EFIAPI ReturnFalseForRegister (UINT8) {
  return 0;
}

EFI_STATUS EFIAPI ReturnZeroStatus (VOID) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReturnZeroForWrite (UINT8, UINT8) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReturnZeroForList (const RegisterListEntry *, UINT32) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReturnZeroForByte (UINT8 *) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReturnZeroForValue (UINT8) {
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI ReturnZeroForIdentity (UINT8 *, UINT8 *) {
  return EFI_SUCCESS;
}
UINT16 EFIAPI ReturnZero16 (VOID) {
  return 0;
}
UINT8 EFIAPI ReturnZero8 (VOID) {
  return 0;
}
}
