/*
 * Models a PMIC as two I2C devices, driven by handlers the constructor puts on their registers. A
 * write to the control register starts conversions and later reads count them down, so a driver
 * has to poll to see one end. Bytes written to two key registers are gathered and compared with
 * the expected keys to open or close the protected registers, which start out closed.
 */
#include "SimVariant0Pmic.h"

#include "../pmic/variant0/Variant0AccessKeys.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr uint8_t ConversionControl = 0x72;
constexpr uint8_t ProtectedMain = 0xF5;
constexpr uint8_t FirstKeyRegister = 0xFC;
constexpr uint8_t SecondKeyRegister = 0x09;
constexpr uint8_t ProtectedAux[] = {0x20, 0x21, 0x22};
constexpr uint8_t EventRegisters[] = {0x20, 0x21, 0x22};
constexpr uint8_t WindowOpen = 0xFF;
constexpr uint8_t WindowClosed = 0x00;

bool EndsWith (const std::vector<uint8_t> &Bytes, const std::vector<uint8_t> &Tail) {
  // The size test has to come first: with fewer bytes than the tail, the start iterator would lie
  // before the beginning.
  return Bytes.size () >= Tail.size () &&
         std::equal (Tail.begin (), Tail.end (), Bytes.end () - Tail.size ());
}
} // namespace

SimVariant0Pmic::SimVariant0Pmic (SimBoard &Board)
    : MainDevice (Board.Device (Bus, MainAddress)), AuxDevice (Board.Device (Bus, AuxAddress)),
      FirstKey (std::begin (Variant0::FirstAccessKey), std::end (Variant0::FirstAccessKey)),
      SecondKey (std::begin (Variant0::SecondAccessKey), std::end (Variant0::SecondAccessKey)) {
  for (uint8_t Register : EventRegisters) {
    MainDevice.WriteOneToClear (Register, 0xFF);
  }
  // The handlers capture this, so the object must stay at its address for as long as the devices
  // can call them.
  MainDevice.OnWrite (ConversionControl,
                      [this] (SimI2cDevice &, uint8_t Written) { ControlWritten (Written); });
  MainDevice.OnRead (ConversionControl,
                     [this] (SimI2cDevice &, uint8_t Value) { return ControlRead (Value); });
  AuxDevice.OnWrite (FirstKeyRegister, [this] (SimI2cDevice &, uint8_t Written) {
    FirstKeyRegisterWritten (Written);
  });
  AuxDevice.OnWrite (SecondKeyRegister, [this] (SimI2cDevice &, uint8_t Written) {
    SecondKeyRegisterWritten (Written);
  });
  SetMainWindow (false);
  SetAuxWindow (false);
}

SimVariant0Pmic &SimVariant0Pmic::Identity (uint8_t First, uint8_t Second) {
  MainDevice.Set (0x00, First);
  MainDevice.Set (0x01, Second);
  return *this;
}

SimVariant0Pmic &SimVariant0Pmic::SetConversion (Conversion &Which, uint8_t High, uint8_t Low,
                                                 uint16_t Result, unsigned Polls) {
  // Only ten bits of Result are kept, and the upper six bits of the high register read as ones, so
  // a reader has to mask them: 0x2A5 is stored as 0xFE and 0xA5.
  MainDevice.Set (High, static_cast<uint8_t> (0xFC | ((Result >> 8) & 0x03)));
  MainDevice.Set (Low, static_cast<uint8_t> (Result & 0xFF));
  Which.Polls = Polls;
  return *this;
}

SimVariant0Pmic &SimVariant0Pmic::ConversionA (uint16_t Result, unsigned Polls) {
  return SetConversion (ConversionStateA, 0x82, 0x83, Result, Polls);
}

SimVariant0Pmic &SimVariant0Pmic::ConversionB (uint16_t Result, unsigned Polls) {
  return SetConversion (ConversionStateB, 0x80, 0x81, Result, Polls);
}

void SimVariant0Pmic::ControlWritten (uint8_t Written) {
  for (Conversion *Which : {&ConversionStateA, &ConversionStateB}) {
    // One write can start both conversions. Setting the bit again during a run restarts its count,
    // and writing it clear does not stop the run.
    if ((Written & Which->StartBit) != 0) {
      Which->Running = true;
      Which->Remaining = Which->Polls;
    }
  }
}

// A running conversion's start bit reads set for its polls, then the
// conversion ends and the bit is clear.
uint8_t SimVariant0Pmic::ControlRead (uint8_t Value) {
  for (Conversion *Which : {&ConversionStateA, &ConversionStateB}) {
    if (!Which->Running) {
      continue;
    }
    // With Polls 2, two reads leave the bit as it is and the third clears it; with 0 the first
    // read does. The cleared value is also stored, so later reads agree, and it is carried through
    // the loop so both conversions can end in one read. Always is not counted down, so such a
    // conversion never ends.
    if (Which->Remaining == 0) {
      Which->Running = false;
      Value = static_cast<uint8_t> (Value & ~Which->StartBit);
      MainDevice.Set (ConversionControl, Value);
    } else if (Which->Remaining != SimI2cDevice::Always) {
      --Which->Remaining;
    }
  }
  return Value;
}

SimVariant0Pmic &SimVariant0Pmic::ExpectKeys (std::vector<uint8_t> First,
                                              std::vector<uint8_t> Second) {
  FirstKey = std::move (First);
  SecondKey = std::move (Second);
  return *this;
}

// The key, then 0xFF, opens the main device's protected register; the key,
// then 0x00, closes it again.
void SimVariant0Pmic::FirstKeyRegisterWritten (uint8_t Written) {
  // Copied before the new byte is added, because the key must stand directly before the command
  // byte. The history is cleared after a change, so closing needs the whole key again.
  std::vector<uint8_t> Command = FirstKeyWritten;
  FirstKeyWritten.push_back (Written);
  if (!EndsWith (Command, FirstKey)) {
    return;
  }
  if (!MainOpen && Written == WindowOpen) {
    SetMainWindow (true);
  } else if (MainOpen && Written == WindowClosed) {
    SetMainWindow (false);
  } else {
    return;
  }
  FirstKeyWritten.clear ();
}

// While closed, the key opens the auxiliary protected registers; while open,
// 0x00 closes them.
void SimVariant0Pmic::SecondKeyRegisterWritten (uint8_t Written) {
  if (AuxOpen) {
    if (Written == WindowClosed) {
      SetAuxWindow (false);
    }
    return;
  }
  // The last key byte itself opens the window, with no command byte after it. Bytes written while
  // it is open are not gathered, and SetAuxWindow empties the history on each change.
  SecondKeyWritten.push_back (Written);
  if (EndsWith (SecondKeyWritten, SecondKey)) {
    SetAuxWindow (true);
  }
}

void SimVariant0Pmic::SetMainWindow (bool Open) {
  MainOpen = Open;
  MainDevice.ReadOnly (ProtectedMain, Open ? 0x00 : 0xFF);
}

void SimVariant0Pmic::SetAuxWindow (bool Open) {
  AuxOpen = Open;
  SecondKeyWritten.clear ();
  for (uint8_t Register : ProtectedAux) {
    AuxDevice.ReadOnly (Register, Open ? 0x00 : 0xFF);
  }
}
