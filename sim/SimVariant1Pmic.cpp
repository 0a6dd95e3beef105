/*
 * Plays the device's side of two conversions through hooks on the control and status registers. A
 * control write starts one of two engines, and later register reads move it on, so a conversion
 * that is never polled never ends. The poll count is copied at the start, while the result is
 * taken at the end.
 */
#include "SimVariant1Pmic.h"

namespace {
constexpr uint8_t StatusRegister = 0x01;
constexpr uint8_t Ready = 0x04;
constexpr uint8_t EventRegister = 0x12;
constexpr uint8_t SettingRegister = 0x27;
constexpr uint8_t ControlRegister = 0x50;
constexpr uint8_t Running = 0x01;
constexpr uint8_t LimitStart = 0xA5;
} // namespace

SimVariant1Pmic::SimVariant1Pmic (SimBoard &Board)
    : PmicDevice (Board.Device (Bus, PmicAddress)),
      CompanionDevice (Board.Device (CompanionBus, CompanionAddress)) {
  PmicDevice.WriteOneToClear (EventRegister, 0xFF);
  PmicDevice.WriteOneToClear (StatusRegister, Ready);
  // The hooks capture this, so the object must stay alive and in place while the device can call
  // them.
  PmicDevice.OnWrite (ControlRegister,
                      [this] (SimI2cDevice &, uint8_t Written) { ControlWritten (Written); });
  PmicDevice.OnRead (ControlRegister,
                     [this] (SimI2cDevice &, uint8_t Value) { return ControlRead (Value); });
  PmicDevice.OnRead (StatusRegister,
                     [this] (SimI2cDevice &, uint8_t Value) { return StatusRead (Value); });
}

SimVariant1Pmic &SimVariant1Pmic::Conversion (uint16_t Result, unsigned Polls) {
  Main.Result = Result;
  Main.Polls = Polls;
  return *this;
}

SimVariant1Pmic &SimVariant1Pmic::LimitConversion (uint16_t Result, unsigned Polls) {
  Limit.Result = Result;
  Limit.Polls = Polls;
  return *this;
}

SimVariant1Pmic &SimVariant1Pmic::ResultWaiting (uint16_t Result) {
  Store (Main, Result);
  PmicDevice.Set (StatusRegister, static_cast<uint8_t> (PmicDevice.Get (StatusRegister) | Ready));
  return *this;
}

SimVariant1Pmic &SimVariant1Pmic::SettingTakesAt (unsigned Attempt) {
  PmicDevice.TakesWriteAt (SettingRegister, Attempt);
  return *this;
}

void SimVariant1Pmic::Store (const Engine &Which, uint16_t Result) {
  // 0x210 is stored as 0xFE and 0x10: 0xFC sets the six unused bits above result bits 9 and 8.
  PmicDevice.Set (Which.HighRegister, static_cast<uint8_t> (0xFC | ((Result >> 8) & 0x03)));
  PmicDevice.Set (Which.LowRegister, static_cast<uint8_t> (Result & 0xFF));
}

void SimVariant1Pmic::Start (Engine &Which) {
  Which.Running = true;
  Which.Remaining = Which.Polls;
  // Drops the flag of an earlier result, which a poll could otherwise take for the new one.
  if (Which.SetsReady) {
    PmicDevice.Set (StatusRegister,
                    static_cast<uint8_t> (PmicDevice.Get (StatusRegister) & ~Ready));
  }
}

void SimVariant1Pmic::End (Engine &Which) {
  Which.Running = false;
  PmicDevice.Set (ControlRegister,
                  static_cast<uint8_t> (PmicDevice.Get (ControlRegister) & ~Running));
  Store (Which, Which.Result);
  if (Which.SetsReady) {
    PmicDevice.Set (StatusRegister, static_cast<uint8_t> (PmicDevice.Get (StatusRegister) | Ready));
  }
}

void SimVariant1Pmic::ControlWritten (uint8_t Written) {
  // 0xA5 has bit 0 set too, so it must be tested first or it would start the main conversion.
  if (Written == LimitStart) {
    Start (Limit);
  } else if ((Written & Running) != 0) {
    Start (Main);
  }
}

// A running conversion's bit reads set for its polls; the read after them
// ends it.
uint8_t SimVariant1Pmic::ControlRead (uint8_t Value) {
  for (Engine *Which : {&Main, &Limit}) {
    if (!Which->Running) {
      continue;
    }
    if (Which->Remaining == 0) {
      // End changes the stored register, not the Value passed in, so the bit is cleared there as
      // well.
      End (*Which);
      Value = static_cast<uint8_t> (Value & ~Running);
    } else if (Which->Remaining != SimI2cDevice::Always) {
      --Which->Remaining;
    }
  }
  return Value;
}

uint8_t SimVariant1Pmic::StatusRead (uint8_t Value) {
  // Status reads do not count down; they end the conversion only once Remaining is 0.
  if (Main.Running && Main.Remaining == 0) {
    End (Main);
    return static_cast<uint8_t> (Value | Ready);
  }
  return Value;
}
