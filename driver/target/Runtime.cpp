// The image links no C library; these are the two routines the compiler may
// emit calls to for block copies and fills.
#include "../../uefi/UefiBase.h"

extern "C" {

void *memset (void *Destination, int Value, UINTN Length) {
  volatile UINT8 *Byte = static_cast<UINT8 *> (Destination);
  while (Length-- != 0) {
    *Byte++ = static_cast<UINT8> (Value);
  }
  return Destination;
}

void *memcpy (void *Destination, const void *Source, UINTN Length) {
  volatile UINT8 *To = static_cast<UINT8 *> (Destination);
  const UINT8 *From = static_cast<const UINT8 *> (Source);
  while (Length-- != 0) {
    *To++ = *From++;
  }
  return Destination;
}
}
