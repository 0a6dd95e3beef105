// Driver-wide variables live in the section "driver_state" in the host build
// (soc/DriverState.h). Before the first simulated power-on the section
// still holds the values the program was loaded with; every later power-on
// copies them back.
#include "SimBoard.h"

#include <cstring>
#include <vector>

extern "C" {
extern char __start_driver_state[] __attribute__ ((weak));
extern char __stop_driver_state[] __attribute__ ((weak));
}

void ResetDriverState () {
  static std::vector<char> LoadTimeValues;
  static bool Captured = false;
  if (__start_driver_state == nullptr || __stop_driver_state == nullptr) {
    return;
  }
  size_t Size = static_cast<size_t> (__stop_driver_state - __start_driver_state);
  if (!Captured) {
    LoadTimeValues.assign (__start_driver_state, __stop_driver_state);
    Captured = true;
    return;
  }
  std::memcpy (__start_driver_state, LoadTimeValues.data (), Size);
}
