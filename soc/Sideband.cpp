#include "Sideband.h"

#include "HardwareAccess.h"

namespace {
// The host bridge's sideband registers, one shared set of three.
constexpr UINT32 SidebandControl = EcamAddress (0, 0, 0, 0xD0);  // MCR
constexpr UINT32 SidebandData = EcamAddress (0, 0, 0, 0xD4);     // MDR
constexpr UINT32 SidebandExtended = EcamAddress (0, 0, 0, 0xD8); // MCRX

constexpr UINT32 SidebandOpcodeRead = 0x06;
constexpr UINT32 SidebandOpcodeWrite = 0x07;

// Opcode, port and the offset's low byte, with all four byte enables.
constexpr UINT32 SidebandControlWord (UINT32 Opcode, UINT8 Port, UINT32 Offset) {
  return Opcode << 24 | static_cast<UINT32> (Port) << 16 | (Offset & 0xFF) << 8 | 0xF0;
}
} // namespace

UINT32 SidebandRead (UINT8 Port, UINT32 Offset) {
  MmioWrite32 (SidebandExtended, Offset & ~0xFFu);
  MmioWrite32 (SidebandControl, SidebandControlWord (SidebandOpcodeRead, Port, Offset));
  return MmioRead32 (SidebandData);
}

VOID SidebandWrite (UINT8 Port, UINT32 Offset, UINT32 Value) {
  MmioWrite32 (SidebandExtended, Offset & ~0xFFu);
  MmioWrite32 (SidebandData, Value);
  // The control word starts the transfer, so it goes last.
  MmioWrite32 (SidebandControl, SidebandControlWord (SidebandOpcodeWrite, Port, Offset));
}

VOID SidebandUpdate (UINT8 Port, UINT32 Offset, UINT32 Clear, UINT32 Set) {
  SidebandWrite (Port, Offset, (SidebandRead (Port, Offset) & ~Clear) | Set);
}
