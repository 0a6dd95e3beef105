/*
 * Ties separate simulated devices together through register hooks. A start written to the
 * converter sets the shared running state, which status reads on the main device count down and
 * finish. Independently, commands written to the auxiliary device move bytes between its window
 * registers and a map of extended registers, and the stores are logged in order.
 */
#include "SimVariant3Pmic.h"

namespace {
constexpr uint8_t StatusRegister = 0x08; // at 0x6E
constexpr uint8_t StartRegister = 0x02;  // at 0x4F
constexpr uint8_t StartBit = 0x10;
constexpr uint8_t ResultHigh = 0x06;
constexpr uint8_t ResultLow = 0x07;
constexpr uint8_t StatusClear = 0xFF;
constexpr uint8_t EventRegisters[] = {0x20, 0x21, 0x22};
constexpr uint8_t WindowCommand = 0x24;
constexpr uint8_t WindowHigh = 0x25;
constexpr uint8_t WindowLow = 0x26;
constexpr uint8_t WindowData = 0x27;
constexpr uint8_t WindowResult = 0x28;
constexpr uint8_t CommandWrite = 0x01;
constexpr uint8_t CommandRead = 0x02;
} // namespace

SimVariant3Pmic::SimVariant3Pmic (SimBoard &Board)
    : PmicDevice (Board.Device (Bus, PmicAddress)), AuxDevice (Board.Device (Bus, AuxAddress)),
      ConverterDevice (Board.Device (Bus, ConverterAddress)), Board (Board) {
  for (uint8_t Address : RailAddresses) {
    Board.Device (Bus, Address);
  }
  for (uint8_t Register : EventRegisters) {
    PmicDevice.WriteOneToClear (Register, 0xFF);
  }
  ConverterDevice.OnWrite (StartRegister,
                           [this] (SimI2cDevice &, uint8_t Written) { StartWritten (Written); });
  PmicDevice.OnWrite (StatusRegister,
                      [this] (SimI2cDevice &, uint8_t Written) { StatusWritten (Written); });
  PmicDevice.OnRead (StatusRegister,
                     [this] (SimI2cDevice &, uint8_t Value) { return StatusRead (Value); });
  AuxDevice.OnWrite (WindowCommand,
                     [this] (SimI2cDevice &, uint8_t Written) { CommandWritten (Written); });
}

SimI2cDevice &SimVariant3Pmic::Rail (uint8_t Address) {
  return Board.Device (Bus, Address);
}

SimVariant3Pmic &SimVariant3Pmic::Conversion (uint8_t High, uint8_t Low, unsigned BusyReads,
                                              uint8_t Busy) {
  // The result registers are filled at once, not when a conversion ends. A new busy byte also
  // shows in a running conversion, but a new read count waits for the next start.
  ConverterDevice.Set (ResultHigh, High);
  ConverterDevice.Set (ResultLow, Low);
  BusyReadsPerConversion = BusyReads;
  BusyStatus = Busy;
  return *this;
}

SimVariant3Pmic &SimVariant3Pmic::RefuseStatusRead (unsigned Nth) {
  StartsToRefusal = Nth;
  return *this;
}

void SimVariant3Pmic::StartWritten (uint8_t Written) {
  if ((Written & StartBit) == 0) {
    return;
  }
  // Zero means no refusal is pending, and testing it first keeps the counter from wrapping. With
  // Nth 2, the first start leaves 1 and the second reaches 0 and arms one refusal. Starts ignored
  // below because a conversion runs count too.
  if (StartsToRefusal != 0 && --StartsToRefusal == 0) {
    PmicDevice.RefuseRegister (StatusRegister, 1);
  }
  if (Running) {
    return;
  }
  Running = true;
  Remaining = BusyReadsPerConversion;
  ++Starts;
}

void SimVariant3Pmic::StatusWritten (uint8_t Written) {
  if (Written == StatusClear) {
    PmicDevice.Set (StatusRegister, 0x00);
  }
}

// A running conversion reads busy for its reads, then ends with status 0x02.
uint8_t SimVariant3Pmic::StatusRead (uint8_t Value) {
  if (!Running) {
    return Value;
  }
  if (Remaining == 0) {
    Running = false;
    // Stored as well as returned, since later reads no longer compute a status once Running is
    // false.
    PmicDevice.Set (StatusRegister, Ready);
    return Ready;
  }
  // Never is a marker, not a count: decrementing it would let the conversion end eventually.
  if (Remaining != Never) {
    --Remaining;
  }
  return BusyStatus;
}

SimVariant3Pmic &SimVariant3Pmic::SetExtended (uint16_t Number, uint8_t Value) {
  ExtendedFile[Number] = Value;
  return *this;
}

uint8_t SimVariant3Pmic::Extended (uint16_t Number) const {
  // A lookup with find leaves the map unchanged, so reading an unset register adds no entry.
  auto Found = ExtendedFile.find (Number);
  return Found == ExtendedFile.end () ? 0 : Found->second;
}

uint16_t SimVariant3Pmic::WindowNumber () const {
  return static_cast<uint16_t> ((AuxDevice.Get (WindowHigh) << 8) | AuxDevice.Get (WindowLow));
}

void SimVariant3Pmic::CommandWritten (uint8_t Written) {
  if (Written == CommandWrite) {
    // Number and data are taken when the command arrives, so they must be written before it.
    uint8_t Value = AuxDevice.Get (WindowData);
    ExtendedFile[WindowNumber ()] = Value;
    Committed.emplace_back (WindowNumber (), Value);
  } else if (Written == CommandRead) {
    AuxDevice.Set (WindowResult, Extended (WindowNumber ()));
  }
}
