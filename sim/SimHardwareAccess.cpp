// The host build's hardware: every access goes to the active simulated board.
#include "../soc/HardwareAccess.h"
#include "SimBoard.h"

// The board takes the access width in bits and returns a wider value, so the narrow reads keep
// only its low bits. The active board is looked up on each access, never cached here, so a change
// of board applies from the next one.
UINT8 MmioRead8 (UINT32 Address) {
  return static_cast<UINT8> (SimBoard::Active ().MmioRead (Address, 8));
}
UINT16 MmioRead16 (UINT32 Address) {
  return static_cast<UINT16> (SimBoard::Active ().MmioRead (Address, 16));
}
UINT32 MmioRead32 (UINT32 Address) {
  return SimBoard::Active ().MmioRead (Address, 32);
}
VOID MmioWrite8 (UINT32 Address, UINT8 Value) {
  SimBoard::Active ().MmioWrite (Address, 8, Value);
}
VOID MmioWrite16 (UINT32 Address, UINT16 Value) {
  SimBoard::Active ().MmioWrite (Address, 16, Value);
}
VOID MmioWrite32 (UINT32 Address, UINT32 Value) {
  SimBoard::Active ().MmioWrite (Address, 32, Value);
}
// Port accesses use the board's separate IoRead and IoWrite, so port 0x80 and memory address 0x80
// take different paths.
UINT8 IoRead8 (UINT16 Port) {
  return static_cast<UINT8> (SimBoard::Active ().IoRead (Port, 8));
}
UINT32 IoRead32 (UINT16 Port) {
  return SimBoard::Active ().IoRead (Port, 32);
}
VOID IoWrite8 (UINT16 Port, UINT8 Value) {
  SimBoard::Active ().IoWrite (Port, 8, Value);
}
VOID IoWrite32 (UINT16 Port, UINT32 Value) {
  SimBoard::Active ().IoWrite (Port, 32, Value);
}
