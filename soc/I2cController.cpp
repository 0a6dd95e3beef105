#include "I2cController.h"

#include "../soc/DriverState.h"
#include "../uefi/Guids.h"
#include "../uefi/PlatformProtocols.h"
#include "Delay.h"
#include "HardwareAccess.h"
#include "PlatformProtocol.h"
#include "PmcRegisters.h"
#include "Sideband.h"
#include "TimeBound.h"

constinit DRIVER_STATE I2cControllerEntry I2cControllerTable[I2C_CONTROLLER_COUNT] = {
    {0, 24, 1, 0xFE910000, 0xFE918000}, {0, 24, 2, 0xFE920000, 0xFE928000},
    {0, 24, 3, 0xFE930000, 0xFE938000}, {0, 24, 4, 0xFE940000, 0xFE948000},
    {0, 24, 5, 0xFE950000, 0xFE958000}, {0, 24, 6, 0xFE960000, 0xFE968000},
    {0, 24, 7, 0xFE970000, 0xFE978000},
};

constinit DRIVER_STATE UINT32 CurrentControllerBase = 0;

namespace {
// Bit of each row in the power-management controller's function-disable
// register (bits 25 to 31 for rows 0 to 6), and where the device area
// records the base of a controller taken off PCI (words 16 bytes apart, from
// 0x1F8 to 0x258).
constexpr UINT32 FunctionDisableBit (UINT8 Row) {
  return 25u + Row;
}
constexpr UINT32 DeviceAreaOffset (UINT8 Row) {
  return 0x1F8u + 0x10u * Row;
}

// Configuration space of a controller's function.
constexpr UINT32 PciCommand = 0x04;
constexpr UINT32 PciBar0 = 0x10;
constexpr UINT32 PciBar1 = 0x14;
constexpr UINT8 PciMemoryDecoding = 0x02;
constexpr UINT32 PciMemoryAndMaster = 0x06;
constexpr UINT32 PciBarMask = 0xFFFFF000;
constexpr UINT32 PciAbsent = 0xFFFFFFFF;

// Controller registers.
constexpr UINT32 I2cControl = 0x00;
constexpr UINT32 I2cTarget = 0x04;
constexpr UINT32 I2cDataCommand = 0x10;
constexpr UINT32 I2cStandardHighCount = 0x14;
constexpr UINT32 I2cStandardLowCount = 0x18;
constexpr UINT32 I2cFastHighCount = 0x1C;
constexpr UINT32 I2cFastLowCount = 0x20;
constexpr UINT32 I2cInterruptMask = 0x30;
constexpr UINT32 I2cRawInterruptStatus = 0x34;
constexpr UINT32 I2cReceiveThreshold = 0x38;
constexpr UINT32 I2cTransmitThreshold = 0x3C;
constexpr UINT32 I2cClearTransmitAbort = 0x54;
constexpr UINT32 I2cEnableRegister = 0x6C;
constexpr UINT32 I2cStatus = 0x70;
constexpr UINT32 I2cTransmitLevel = 0x74;
constexpr UINT32 I2cDataHold = 0x7C;
constexpr UINT32 I2cDataSetup = 0x94;
constexpr UINT32 I2cEnableStatus = 0x9C;
constexpr UINT32 I2cPrivateReset = 0x804;

constexpr UINT32 ControlMasterFastRestart = 0x65;
constexpr UINT32 StandardHighCount = 0x28F;
constexpr UINT32 StandardLowCount = 0x2BA;
constexpr UINT32 FastHighCount = 0x71;
constexpr UINT32 FastLowCount = 0xCE;
constexpr UINT32 DataHoldTime = 6;
constexpr UINT32 DataSetupTime = 6;
constexpr UINT32 ResetReleased = 3;
constexpr UINT32 TargetTenBit = 0x1000;
constexpr UINT16 LastSevenBitAddress = 0x7F;

constexpr UINT32 CommandRead = 0x100;
constexpr UINT32 CommandStop = 0x200;
constexpr UINT32 CommandRestart = 0x400;

constexpr UINT32 InterruptTransmitAbort = 0x40;
constexpr UINT32 StatusTransmitNotFull = 0x02;
constexpr UINT32 StatusReceiveNotEmpty = 0x08;
constexpr UINT32 StatusActive = 0x20;
constexpr UINT32 EnableBit = 0x01;

// The controller's set-up while it is disabled, in the order it is
// written; the target register takes the target's address.
struct ControllerSetting {
  UINT16 Offset;
  UINT16 Value;
};
constexpr ControllerSetting ControllerSetup[] = {
    {I2cStandardHighCount, StandardHighCount},
    {I2cStandardLowCount, StandardLowCount},
    {I2cFastHighCount, FastHighCount},
    {I2cFastLowCount, FastLowCount},
    {I2cDataHold, DataHoldTime},
    {I2cDataSetup, DataSetupTime},
    {I2cInterruptMask, 0},
    {I2cTarget, 0},
    {I2cReceiveThreshold, 0},
    {I2cTransmitThreshold, 0},
    {I2cControl, ControlMasterFastRestart},
};

// Waits: state changes are polled every 10 us for up to 100 ms; bytes on
// the wire every 2 us.
constexpr UINT32 StateWaits = 10000;
constexpr UINT32 StateWaitMicroseconds = 10;
constexpr UINT32 ByteWaitMicroseconds = 2;
constexpr UINT32 DrainWaits = 1024;
constexpr UINT32 ReceiveWaits = 1024;
// A controller that never reports room in its transmit FIFO is broken. A
// healthy one frees a slot within one byte time (some 30 us); give up after
// as many waits as the drain makes, not the 100 ms of a state change, which
// every transaction on such a controller would pay.
constexpr UINT32 RoomWaits = 1024;

// A register of the controller in use.
VOID ControllerWrite32 (UINT32 Offset, UINT32 Value) {
  MmioWrite32 (CurrentControllerBase + Offset, Value);
}

UINT32 ControllerConfig (UINT8 Row) {
  const I2cControllerEntry &Entry = I2cControllerTable[Row];
  return EcamAddress (Entry.PciBus, Entry.PciDevice, Entry.PciFunction, 0);
}

// The device area of the platform, or NULL when its protocol is missing.
const UINT8 *LocateDeviceArea (BOOLEAN *Found) {
  auto *Protocol =
      static_cast<const DEVICE_AREA_PROTOCOL *> (LocatePlatformProtocol (&DeviceAreaProtocolGuid));
  *Found = Protocol != NULL;
  return Protocol != NULL ? static_cast<const UINT8 *> (Protocol->Area) : NULL;
}

// The base recorded for a controller taken off PCI; 0 for none, also when
// the protocol carries no area at all.
UINT32 DeviceAreaEntry (const UINT8 *Area, UINT8 Row) {
  if (Area == NULL) {
    return 0;
  }
  return *reinterpret_cast<const UINT32 *> (Area + DeviceAreaOffset (Row));
}

VOID CopyBars (UINT8 Row, UINT32 Config) {
  I2cControllerTable[Row].Base0 = MmioRead32 (Config + PciBar0);
  I2cControllerTable[Row].Base1 = MmioRead32 (Config + PciBar1);
}

// Addresses above the 7-bit range go out in 10-bit mode.
UINT32 TargetFor (UINT16 Address) {
  return Address <= LastSevenBitAddress ? Address : (Address & I2C_LAST_ADDRESS) | TargetTenBit;
}

BOOLEAN AbortRaised8 (UINT32 Base) {
  return (MmioRead8 (Base + I2cRawInterruptStatus) & InterruptTransmitAbort) != 0;
}

BOOLEAN AbortRaised16 (UINT32 Base) {
  return (MmioRead16 (Base + I2cRawInterruptStatus) & InterruptTransmitAbort) != 0;
}
} // namespace

UINT32 I2cLocateController (UINT8 Row) {
  if (Row > I2C_LAST_ROW) {
    return 0;
  }
  BOOLEAN Found;
  const UINT8 *Area = LocateDeviceArea (&Found);
  if (!Found) {
    return 0;
  }
  // The area records where a controller taken off PCI answers. A controller
  // still on PCI answers at its BAR, whatever an entry left from an earlier
  // boot phase says: taking the entry for its base would make every
  // transaction re-initialise the running controller.
  UINT32 Recorded = DeviceAreaEntry (Area, Row);
  UINT32 Config = ControllerConfig (Row);
  if (MmioRead32 (Config) == PciAbsent) {
    return Recorded != 0 ? Recorded : I2cControllerTable[Row].Base0;
  }
  if (MmioRead8 (Config + PciCommand) & PciMemoryDecoding) {
    CopyBars (Row, Config);
  }
  return I2cControllerTable[Row].Base0;
}

EFI_STATUS I2cEnableController (UINT8 Row) {
  if (Row > I2C_LAST_ROW) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 PmcBase = MmioRead32 (PmcBaseRegister) & PmcBaseMask;
  if (MmioRead32 (PmcBase + PmcFunctionDisable) & (1u << FunctionDisableBit (Row))) {
    return EFI_NOT_READY;
  }

  I2cControllerEntry &Entry = I2cControllerTable[Row];
  UINT32 Config = ControllerConfig (Row);
  if (MmioRead32 (Config) == PciAbsent) {
    // Taken off PCI: the firmware that hid it released its reset and
    // recorded its base; without a record there is nothing to program.
    BOOLEAN Found;
    const UINT8 *Area = LocateDeviceArea (&Found);
    if (Found) {
      UINT32 Recorded = DeviceAreaEntry (Area, Row);
      if (Recorded == 0) {
        return EFI_NOT_READY;
      }
      Entry.Base0 = Recorded;
    }
    return EFI_SUCCESS;
  }

  if (MmioRead8 (Config + PciCommand) & PciMemoryDecoding) {
    CopyBars (Row, Config);
  } else {
    MmioWrite32 (Config + PciBar0, Entry.Base0 & PciBarMask);
    MmioWrite32 (Config + PciBar1, Entry.Base1 & PciBarMask);
    MmioWrite32 (Config + PciCommand, MmioRead32 (Config + PciCommand) | PciMemoryAndMaster);
  }
  if ((Entry.Base0 & PciBarMask) == 0) {
    return EFI_NOT_READY; // decoding, but no base assigned
  }
  MmioWrite32 (Entry.Base0 + I2cPrivateReset, ResetReleased);
  return EFI_SUCCESS;
}

namespace {
// The states a controller's bring-up waits for, each up to 100 ms: idle
// before its set-up, disabled for it, enabled after it.
struct ControllerState {
  UINT8 Offset;
  UINT8 Mask;
  UINT8 Value;
};
enum BringUpStep : UINT8 { StepNone, StepIdle, StepDisabled, StepEnabled };
constexpr ControllerState BringUpStates[] = {
    {I2cStatus, StatusActive, 0},
    {I2cEnableStatus, EnableBit, 0},
    {I2cEnableStatus, EnableBit, EnableBit},
};

// For each row, the step at which its last bring-up gave up (StepNone when
// it finished). A later transaction on such a row finds the controller as
// always and reads that state once: a controller still stuck fails at once
// instead of costing every transaction another 100 ms, and one that has
// recovered is brought up in full again.
constinit DRIVER_STATE UINT8 StalledStep[I2C_CONTROLLER_COUNT] = {};

BOOLEAN InState (UINT32 Base, UINT8 Step) {
  const ControllerState &State = BringUpStates[Step - 1];
  return (MmioRead32 (Base + State.Offset) & State.Mask) == State.Value;
}

// Waits for the current controller to reach the state of Step.
BOOLEAN WaitForState (UINT8 Step) {
  for (UINT32 Wait = 1;; ++Wait) {
    if (InState (CurrentControllerBase, Step)) {
      return TRUE;
    }
    DelayMicroseconds (StateWaitMicroseconds);
    if (Wait == StateWaits) {
      return FALSE;
    }
  }
}

// Writes the enable register and waits for the enable status to follow it.
EFI_STATUS SetEnable (UINT32 Enable) {
  ControllerWrite32 (I2cEnableRegister, Enable);
  return WaitForState (Enable ? StepEnabled : StepDisabled) ? EFI_SUCCESS : EFI_NOT_READY;
}

// Enabled, with its transmit FIFO empty: a controller that still reports
// activity then waits for its next command.
BOOLEAN HoldsBusForCommand (UINT32 Base) {
  return (MmioRead32 (Base + I2cEnableStatus) & EnableBit) != 0 &&
         MmioRead16 (Base + I2cTransmitLevel) == 0;
}

// A controller that never went idle is in error; one whose enable status
// does not follow is not ready.
EFI_STATUS StalledStatus (UINT8 Step) {
  return Step == StepIdle ? EFI_DEVICE_ERROR : EFI_NOT_READY;
}
} // namespace

EFI_STATUS I2cDisable () {
  return SetEnable (0);
}

EFI_STATUS I2cEnable () {
  return SetEnable (EnableBit);
}

EFI_STATUS I2cSelectTarget (UINT16 Address, UINT8 Row) {
  if (Address > I2C_LAST_ADDRESS || Row > I2C_LAST_ROW) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT32 Running = CurrentControllerBase;
  if (Running != 0) {
    MmioWrite32 (Running + I2cTarget, TargetFor (Address));
    // The running controller only needs its new target, unless it has moved.
    if (Running == I2cControllerTable[Row].Base0) {
      UINT32 Located = I2cLocateController (Row);
      if (Located == 0 || Located == Running) {
        return EFI_SUCCESS;
      }
    }
  }

  EFI_STATUS Status = I2cEnableController (Row);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  // Read where the controller answers now: one that has moved since is
  // judged where it is.
  UINT8 &Stalled = StalledStep[Row];
  UINT32 Base = I2cControllerTable[Row].Base0;
  if (Stalled != StepNone && !InState (Base, Stalled)) {
    if (Stalled != StepIdle || !HoldsBusForCommand (Base)) {
      return StalledStatus (Stalled);
    }
    // Still active, but enabled with nothing left to send: a transfer an
    // earlier stage left without its stop holds the bus for the next
    // command, and nothing else will send one. The controller is taken as
    // the running one, as that stage set it up: this transaction's command
    // goes out on it and its stop frees the bus.
    Stalled = StepNone;
    CurrentControllerBase = Base;
    return I2cSelectTarget (Address, Row);
  }
  CurrentControllerBase = Base;

  // The timing and control registers take writes only while the controller
  // is disabled, and a controller that does not confirm its enable moves no
  // byte: either way it is not ready.
  Stalled = StepIdle;
  if (WaitForState (StepIdle)) {
    Stalled = StepDisabled;
    if (!EFI_ERROR (I2cDisable ())) {
      for (const ControllerSetting &Setting : ControllerSetup) {
        MmioWrite32 (Base + Setting.Offset,
                     Setting.Offset == I2cTarget ? TargetFor (Address) : Setting.Value);
      }
      Stalled = StepEnabled;
      if (!EFI_ERROR (I2cEnable ())) {
        Stalled = StepNone;
      }
    }
  }
  if (Stalled != StepNone) {
    // Not brought up: the next use must not take it for the running
    // controller and skip its initialisation.
    CurrentControllerBase = 0;
    return StalledStatus (Stalled);
  }
  MmioRead32 (Base + I2cClearTransmitAbort);
  return EFI_SUCCESS;
}

EFI_STATUS I2cWriteByte (UINT8 Address, const UINT8 *Byte, UINT8 Row, BOOLEAN Restart,
                         BOOLEAN Stop) {
  EFI_STATUS Status = I2cSelectTarget (Address, Row);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  // The controller in use, read once for the whole transfer: nothing the
  // waits do moves it, and on IA32 every reading of the variable costs an
  // absolute address and its base relocation.
  const UINT32 Base = CurrentControllerBase;

  for (UINT32 Wait = 0;; ++Wait) {
    UINT32 ControllerStatus = MmioRead32 (Base + I2cStatus);
    if (AbortRaised8 (Base)) {
      MmioRead32 (Base + I2cClearTransmitAbort);
      return EFI_DEVICE_ERROR;
    }
    if (ControllerStatus & StatusTransmitNotFull) {
      break;
    }
    if (Wait == RoomWaits) {
      return EFI_DEVICE_ERROR;
    }
    DelayMicroseconds (ByteWaitMicroseconds);
  }

  UINT32 Command = *Byte;
  if (Restart) {
    Command |= CommandRestart;
  }
  if (Stop) {
    Command |= CommandStop;
  }
  MmioWrite32 (Base + I2cDataCommand, Command);
  DelayMicroseconds (ByteWaitMicroseconds);

  // An abort here is remembered and the drain goes on: the controller
  // flushes its FIFO after an abort, so the drain ends soon after. A byte
  // still queued when the waits run out never left the controller (a
  // stalled bus, a controller that stopped): the transfer failed.
  Status = EFI_SUCCESS;
  for (UINT32 Wait = 0;; ++Wait) {
    if (AbortRaised16 (Base)) {
      MmioRead16 (Base + I2cClearTransmitAbort);
      Status = EFI_DEVICE_ERROR;
    }
    if (MmioRead16 (Base + I2cTransmitLevel) == 0) {
      break;
    }
    if (Wait == DrainWaits) {
      return EFI_DEVICE_ERROR;
    }
    DelayMicroseconds (ByteWaitMicroseconds);
  }
  return Status;
}

EFI_STATUS I2cReadBytes (UINT8 *Buffer, BOOLEAN Stop, UINT8 *End) {
  UINT8 *Issued = Buffer;
  UINT8 *Received = Buffer;
  UINT32 IdleWaits = 0;
  UINT32 RoomWaitCount = 0;
  UINT32 Command = CommandRead | (Stop ? CommandStop : 0);
  // Read once, as for a byte written.
  const UINT32 Base = CurrentControllerBase;

  while (Issued < End || Received < End) {
    if (AbortRaised16 (Base)) {
      MmioRead32 (Base + I2cClearTransmitAbort);
      return EFI_DEVICE_ERROR;
    }
    UINT16 ControllerStatus = MmioRead16 (Base + I2cStatus);
    // Bytes beyond the buffer (left from an earlier read) stay in the FIFO.
    if ((ControllerStatus & StatusReceiveNotEmpty) && Received < End) {
      *Received++ = static_cast<UINT8> (MmioRead32 (Base + I2cDataCommand));
    }
    if (Issued >= End) {
      // Also after the last byte: it is in the FIFO once its last bit was
      // clocked, before the stop has left the wire, and this wait covers
      // the stop before the caller releases the bus or starts another
      // transfer.
      DelayMicroseconds (ByteWaitMicroseconds);
      if (++IdleWaits == ReceiveWaits) {
        // Not an error, but the transfer did not complete: the waits for
        // the grant it ran under count against the polls' time bounds, as
        // for a failed transaction, or a poll whose every read is lost
        // would stretch by the power unit's delay on each one.
        ChargeGrantWaits ();
        break;
      }
    } else if ((ControllerStatus & StatusTransmitNotFull) == 0) {
      if (RoomWaitCount++ == RoomWaits) {
        return EFI_DEVICE_ERROR;
      }
      DelayMicroseconds (StateWaitMicroseconds);
    } else {
      MmioWrite32 (Base + I2cDataCommand, Command);
      DelayMicroseconds (ByteWaitMicroseconds);
      ++Issued;
    }
  }
  return EFI_SUCCESS;
}
