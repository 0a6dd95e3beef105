#include "PmicStubs.h"

// The aliases differ from their stub in type only; that is their purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wattribute-alias"
#endif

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

UINT8 EFIAPI ReturnFalseForRegister (UINT8) __attribute__ ((alias ("ReturnFalse")));

EFI_STATUS EFIAPI ReturnZeroStatus (VOID) __attribute__ ((alias ("ReturnZero")));
EFI_STATUS EFIAPI ReturnZeroForWrite (UINT8, UINT8) __attribute__ ((alias ("ReturnZero")));
EFI_STATUS EFIAPI ReturnZeroForList (const RegisterListEntry *, UINT32)
    __attribute__ ((alias ("ReturnZero")));
EFI_STATUS EFIAPI ReturnZeroForByte (UINT8 *) __attribute__ ((alias ("ReturnZero")));
EFI_STATUS EFIAPI ReturnZeroForValue (UINT8) __attribute__ ((alias ("ReturnZero")));
EFI_STATUS EFIAPI ReturnZeroForIdentity (UINT8 *, UINT8 *) __attribute__ ((alias ("ReturnZero")));
UINT16 EFIAPI ReturnZero16 (VOID) __attribute__ ((alias ("ReturnZero")));
UINT8 EFIAPI ReturnZero8 (VOID) __attribute__ ((alias ("ReturnZero")));
}
