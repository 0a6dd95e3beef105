// The waits the driver asks for, as it asks for them. The host build links
// every call of DelayMicroseconds (soc/Delay.h) through here (the linker's
// --wrap of its mangled name, set in cmake/Host.cmake), so the board sees
// the microseconds the caller passed before the driver's own delay reads
// the simulated timer; the image calls its delay directly and carries
// nothing of this. The names below follow the declaration's signature.
#include "../soc/Delay.h"
#include "SimBoard.h"

// The linker's names for the driver's UINT32 DelayMicroseconds (UINT32).
extern "C" UINT32 __real__Z17DelayMicrosecondsj (UINT32 Microseconds);

extern "C" UINT32 __wrap__Z17DelayMicrosecondsj (UINT32 Microseconds) {
  SimBoard::Active ().WaitRequested (Microseconds);
  return __real__Z17DelayMicrosecondsj (Microseconds);
}
