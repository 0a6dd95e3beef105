#include "SimVariant2Pmic.h"

namespace {
constexpr uint8_t EventRegister = 0x02;
constexpr uint8_t DetectControl = 0x2C;
constexpr uint8_t DetectResult = 0x2F;
constexpr uint8_t DetectStart = 0x01;
constexpr uint8_t DetectBusy = 0x04;
} // namespace

SimVariant2Pmic::SimVariant2Pmic (SimBoard &Board) : PmicDevice (Board.Device (Bus, Address)) {
  PmicDevice.WriteOneToClear (EventRegister, 0xFF);
  PmicDevice.OnWrite (DetectControl,
                      [this] (SimI2cDevice &, uint8_t Written) { ControlWritten (Written); });
  PmicDevice.OnRead (DetectControl,
                     [this] (SimI2cDevice &, uint8_t Value) { return ControlRead (Value); });
}

SimVariant2Pmic &SimVariant2Pmic::TypeDetection (uint8_t TypeCode, unsigned Polls) {
  Described = true;
  Code = TypeCode;
  BusyPolls = Polls;
  return *this;
}

// A start while a detection runs changes nothing.
void SimVariant2Pmic::ControlWritten (uint8_t Written) {
  if ((Written & DetectStart) == 0 || !Described || Running) {
    return;
  }
  ++Starts;
  Running = true;
  Remaining = BusyPolls;
  PmicDevice.Set (DetectControl,
                  static_cast<uint8_t> (PmicDevice.Get (DetectControl) | DetectBusy));
}

// The busy bit reads set for the detection's polls; the read after them
// finds it clear and the type code in place.
uint8_t SimVariant2Pmic::ControlRead (uint8_t Value) {
  if (!Running) {
    return Value;
  }
  if (Remaining == 0) {
    Running = false;
    Value = static_cast<uint8_t> (Value & ~DetectBusy);
    PmicDevice.Set (DetectControl, Value);
    PmicDevice.Set (DetectResult, Code);
  } else if (Remaining != SimI2cDevice::Always) {
    --Remaining;
  }
  return Value;
}
