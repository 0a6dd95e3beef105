#include "Stepping.h"

#include "HardwareAccess.h"
#include "Sideband.h"

UINT32 GetSocStepping () {
  UINT32 Revision = MmioRead8 (EcamAddress (0, 31, 0, 0x08)) & 0xFC;
  // Known steppings have bit 6 clear: bits 5:4 give the major step, bit 7 a
  // half step and bits 3:2 the minor step.
  if ((Revision & 0x40) != 0) {
    return 32;
  }
  return ((Revision >> 4) & 3) * 8 + ((Revision >> 7) & 1) * 4 + ((Revision >> 2) & 3);
}
