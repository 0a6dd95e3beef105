#include "Variant3.h"
#include "Variant3Bus.h"
#include "Variant3Registers.h"

namespace Variant3 {
namespace {
// The window needs 100 us after each byte written to it, and 50 us after a
// write command.
constexpr UINT32 WindowSettle = 100;
constexpr UINT32 WriteCommandSettle = 50;

struct WindowByte {
  UINT8 Register;
  UINT8 Value;
};
} // namespace

// The read has no result: a failed step leaves *Value as the caller preset
// it, or gives the byte of the register the window last selected.
VOID ReadIndirectRegister (UINT8 High, UINT8 Low, UINT8 *Value) {
  const WindowByte Steps[] = {
      {IndirectHigh, High}, {IndirectLow, Low}, {IndirectCommand, IndirectReadCommand}};
  for (const WindowByte &Step : Steps) {
    WriteSettle (AuxAddress, Step.Register, Step.Value, WindowSettle);
  }
  ReadSettle (AuxAddress, IndirectResult, Value, WindowSettle);
}

// The command commits the data to whichever extended register the window
// holds, so it goes last, and only once the number and the data arrived: a
// failed write ends the sequence there with its status.
EFI_STATUS WriteIndirectRegister (UINT8 High, UINT8 Low, UINT8 Value) {
  const WindowByte Steps[] = {{IndirectHigh, High}, {IndirectLow, Low}, {IndirectData, Value}};
  for (const WindowByte &Step : Steps) {
    EFI_STATUS Status = WriteSettle (AuxAddress, Step.Register, Step.Value, WindowSettle);
    if (EFI_ERROR (Status)) {
      return Status;
    }
  }
  return WriteSettle (AuxAddress, IndirectCommand, IndirectWriteCommand, WriteCommandSettle);
}
} // namespace Variant3
