/*
 * Builds a simulated board and checks one memory-mapped read.
 */
#include "sim/SimBoard.h"

#include <gtest/gtest.h>

// With nothing set up beforehand, the 32-bit read gives all ones.
TEST (Smoke, BoardComesUp) {
  SimBoard Board;
  EXPECT_EQ (Board.MmioRead (0x12345678, 32), 0xFFFFFFFFu);
}
