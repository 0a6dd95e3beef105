// Driver-wide variables are constant-initialised and marked DRIVER_STATE.
// In the image the mark is empty. The host build gathers them in one section
// so that the simulated board can put them back to their load-time values at
// every simulated power-on.
#pragma once

#if defined(HOST_BUILD)
#define DRIVER_STATE __attribute__ ((section ("driver_state"), used))
#else
#define DRIVER_STATE
#endif
