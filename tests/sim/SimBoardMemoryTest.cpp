// The board's memory map outside the ECAM window: of the register blocks
// and model devices that claim an address, the one laid last answers, and
// nobody's address reads all ones.
#include "sim/SimBoard.h"
#include "sim/SimI2c.h"
#include "soc/HardwareAccess.h"

#include <gtest/gtest.h>

namespace {

struct Laid {
  uint32_t Base;
  uint32_t Size;
  uint8_t Fill;
};

struct Read {
  uint32_t Address;
  uint32_t Value;
};

TEST (SimBoardMemory, TheNewestBlockOverAnAddressAnswersIt) {
  const struct {
    const char *Name;
    std::vector<Laid> Blocks;
    std::vector<Read> Reads; // 32-bit reads
  } Cases[] = {
      {"one block", {{0x1000, 8, 0x11}}, {{0x1000, 0x11111111}, {0x0FFC, 0xFFFFFFFF}}},
      {"a small block over a large one",
       {{0x1000, 0x10, 0x11}, {0x1004, 4, 0x22}},
       {{0x1000, 0x11111111}, {0x1004, 0x22222222}, {0x1008, 0x11111111}}},
      {"a large block over a small one",
       {{0x1004, 4, 0x22}, {0x1000, 0x10, 0x11}},
       {{0x1004, 0x11111111}}},
      // The older block still answers where the newer does not reach;
      // a read answered by a block reads only that block's bytes.
      {"partly covered",
       {{0x1000, 4, 0x11}, {0x1002, 4, 0x22}},
       {{0x1000, 0x11111111}, {0x1003, 0x00222222}, {0x1006, 0xFFFFFFFF}}},
      {"the same place twice", {{0x1000, 1, 0x11}, {0x1000, 1, 0x22}}, {{0x1000, 0x00000022}}},
      {"blocks that touch",
       {{0x1000, 4, 0x11}, {0x1004, 4, 0x22}, {0x0FFC, 4, 0x33}},
       {{0x0FFC, 0x33333333}, {0x1000, 0x11111111}, {0x1004, 0x22222222}}},
      {"at the top of the address space",
       {{0xFFFFFFFC, 4, 0x44}},
       {{0xFFFFFFFC, 0x44444444}, {0xFFFFFFF8, 0xFFFFFFFF}}},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    for (const Laid &Block : Case.Blocks) {
      SimRegisterBlock &Registers = Board.Registers (Block.Base, Block.Size);
      for (uint32_t Offset = 0; Offset < Block.Size; ++Offset) {
        Registers.Set (Block.Base + Offset, Block.Fill, 8);
      }
    }
    for (const Read &Expected : Case.Reads) {
      EXPECT_EQ (MmioRead32 (Expected.Address), Expected.Value) << std::hex << Expected.Address;
    }
  }
}

// The controllers are laid after the PMC's block and before any block a
// test lays: one decoding over the PMC's registers answers there, a block
// laid over a decoding controller answers in its place.
TEST (SimBoardMemory, BlocksAndModelsAnswerInTheOrderTheyWereLaid) {
  constexpr uint32_t Pmc = SimBoard::DefaultPmcBase;
  constexpr uint32_t Base = 0x9000'0000;
  SimBoard Board;
  Board.Pmc ().Set (Pmc, 0x12345678);
  EXPECT_EQ (MmioRead32 (Pmc), 0x12345678u);
  Board.I2c ().Controller (5).Decode (Pmc);
  EXPECT_NE (MmioRead32 (Pmc), 0x12345678u) << "the controller answers over the older block";
  Board.I2c ().Controller (6).Decode (Base);
  EXPECT_NE (MmioRead32 (Base), 0xFFFFFFFFu) << "the controller answers at its base";
  Board.Registers (Base, 4).Set (Base, 0xA5A5A5A5);
  EXPECT_EQ (MmioRead32 (Base), 0xA5A5A5A5u) << "the newer block answers over the controller";
}

} // namespace
