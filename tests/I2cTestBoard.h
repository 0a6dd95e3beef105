// One simulated power-on for the I2C and register-transaction tests: the
// board, the driver booted on its firmware (so the start-up context holds
// the boot services), an empty trace, and the check every case ends with:
// no path leaves the PMIC bus semaphore held.
#pragma once

#include "Lines.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

struct I2cTestBoard {
  SimBoard Board;

  I2cTestBoard () {
    Board.Firmware ().Boot ();
    Board.Trace ().Clear ();
  }
  ~I2cTestBoard () {
    EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ()) << "PMIC bus semaphore left held";
  }

  SimI2c &I2c () { return Board.I2c (); }
  SimTrace &Trace () { return Board.Trace (); }
};

// Lines from the first one starting with From on, for the part of a trace
// that follows a known step.
inline Lines LinesFrom (const Lines &All, size_t From) {
  return Lines (All.begin () + static_cast<std::ptrdiff_t> (std::min (From, All.size ())),
                All.end ());
}

inline size_t CountLines (const Lines &All, const std::string &Line) {
  return static_cast<size_t> (std::count (All.begin (), All.end (), Line));
}
