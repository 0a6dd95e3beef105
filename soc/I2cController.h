// The SoC's seven I2C host controllers (PCI 0:24.1 to 0:24.7), driven by
// polling: no interrupts, no DMA. A bus number is a row of the controller
// table. A controller is brought out of function-disable and reset and
// (re)initialised lazily, on the first transaction for its row and whenever
// the row or the controller's located base changes.
#pragma once

#include "../uefi/UefiBase.h"

#define I2C_CONTROLLER_COUNT 7
#define I2C_LAST_ROW 6
#define I2C_LAST_ADDRESS 0x3FF

struct I2cControllerEntry {
  UINT32 PciBus;
  UINT32 PciDevice;
  UINT32 PciFunction;
  UINT32 Base0; // the controller's register block
  UINT32 Base1; // its second memory range
};

// Driver-wide and writable: the bases follow what PCI or the platform's
// device area report.
extern I2cControllerEntry I2cControllerTable[I2C_CONTROLLER_COUNT];
// The register block of the controller used last, 0 before the first use
// and after a bring-up that failed (the controller stuck active, or its
// disable or enable never confirmed).
extern UINT32 CurrentControllerBase;

// The base the controller answers at now, or 0 when the device-area
// protocol is missing (or the row does not exist).
UINT32 I2cLocateController (UINT8 Row);
// Brings the controller onto its base and out of reset. EFI_NOT_READY when
// it is function-disabled, or has no base: hidden from PCI with none
// recorded, or decoding a BAR never assigned.
EFI_STATUS I2cEnableController (UINT8 Row);
EFI_STATUS I2cDisable ();
EFI_STATUS I2cEnable ();
// Makes Address (7-bit, or 10-bit above 0x7F) the target of row's
// controller, initialising the controller when it is not the current one:
// EFI_NOT_READY when it cannot be brought up (function-disabled, no base,
// its disable or enable never confirmed), EFI_DEVICE_ERROR when it stays
// active.
EFI_STATUS I2cSelectTarget (UINT16 Address, UINT8 Row);
// Selects the target and sends one byte, with a restart before it and/or a
// stop after it, then waits for the transmit FIFO to drain. EFI_DEVICE_ERROR
// for an abort, and for a byte still queued when the drain gives up.
EFI_STATUS I2cWriteByte (UINT8 Address, const UINT8 *Byte, UINT8 Row, BOOLEAN Restart,
                         BOOLEAN Stop);
// Reads into [Buffer, End) from the target already selected. A byte that
// never arrives leaves its place untouched and is not an error.
EFI_STATUS I2cReadBytes (UINT8 *Buffer, BOOLEAN Stop, UINT8 *End);
