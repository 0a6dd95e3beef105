/*
 * Plays the device end of a simulated I2C transfer on 256 register cells. Start takes or refuses
 * the address and decides whether the next byte is a register number; Receive and Transmit then
 * work at one shared pointer, which carries over from a write segment into the read that follows.
 * The setup calls arm masks, sequences, hooks and fault counts in the cells, and the wire-side
 * calls use them up.
 */
#include "SimI2cDevice.h"

#include <memory>

// Uses up one occurrence of a fault: a count of 2 strikes twice and then stays at 0, while Always
// is never counted down.
bool SimI2cDevice::Take (unsigned &Times) {
  if (Times == 0) {
    return false;
  }
  if (Times != Always) {
    --Times;
  }
  return true;
}

SimI2cDevice &SimI2cDevice::Set (uint8_t Register, uint8_t Value) {
  Registers[Register].Value = Value;
  Registers[Register].ReadsSinceSet = 0;
  return *this;
}

SimI2cDevice &SimI2cDevice::WriteOneToClear (uint8_t Register, uint8_t Mask) {
  Registers[Register].WriteOneToClearMask = Mask;
  return *this;
}

SimI2cDevice &SimI2cDevice::ReadOnly (uint8_t Register, uint8_t Mask) {
  Registers[Register].ReadOnlyMask = Mask;
  return *this;
}

SimI2cDevice &SimI2cDevice::ClearAfterReads (uint8_t Register, uint8_t Mask, unsigned Reads) {
  Registers[Register].SelfClearMask = Mask;
  Registers[Register].SelfClearReads = Reads;
  Registers[Register].ReadsSinceSet = 0;
  return *this;
}

SimI2cDevice &SimI2cDevice::ReadSequence (uint8_t Register, std::vector<uint8_t> Values) {
  Registers[Register].Sequence = std::move (Values);
  Registers[Register].SequenceNext = 0;
  return *this;
}

SimI2cDevice &SimI2cDevice::OnRead (uint8_t Register, ReadHook Hook) {
  Registers[Register].OnRead = std::move (Hook);
  return *this;
}

// Occupies both hooks of the register, so a later OnRead or OnWrite on it replaces half of this.
// The two lambdas share the counter, which must outlive this call.
SimI2cDevice &SimI2cDevice::TakesWriteAt (uint8_t Register, unsigned Attempt) {
  auto Writes = std::make_shared<unsigned> (0);
  OnWrite (Register, [Writes] (SimI2cDevice &, uint8_t) { ++*Writes; });
  return OnRead (Register, [Writes, Attempt] (SimI2cDevice &, uint8_t Value) {
    return *Writes >= Attempt ? Value : uint8_t{0};
  });
}

SimI2cDevice &SimI2cDevice::OnWrite (uint8_t Register, WriteHook Hook) {
  Registers[Register].OnWrite = std::move (Hook);
  return *this;
}

SimI2cDevice &SimI2cDevice::RefuseAddress (unsigned Times) {
  RefuseAddressTimes = Times;
  return *this;
}

SimI2cDevice &SimI2cDevice::RefuseRegister (uint8_t Register, unsigned Times) {
  Registers[Register].RefuseRegisterTimes = Times;
  return *this;
}

SimI2cDevice &SimI2cDevice::RefuseWrite (uint8_t Register, unsigned Times) {
  Registers[Register].RefuseWriteTimes = Times;
  return *this;
}

SimI2cDevice &SimI2cDevice::LoseRead (uint8_t Register, unsigned Times) {
  Registers[Register].LoseReadTimes = Times;
  return *this;
}

SimI2cDevice &SimI2cDevice::Heal () {
  RefuseAddressTimes = 0;
  for (Cell &Each : Registers) {
    Each.RefuseRegisterTimes = 0;
    Each.RefuseWriteTimes = 0;
    Each.LoseReadTimes = 0;
  }
  return *this;
}

std::vector<uint8_t> SimI2cDevice::Writes (uint8_t Register) const {
  std::vector<uint8_t> Values;
  for (const auto &[Written, Value] : Log) {
    if (Written == Register) {
      Values.push_back (Value);
    }
  }
  return Values;
}

bool SimI2cDevice::Start (bool Read) {
  if (Take (RefuseAddressTimes)) {
    return false;
  }
  PointerNext = !Read;
  return true;
}

bool SimI2cDevice::Receive (uint8_t Byte) {
  if (PointerNext) {
    // A refused register number leaves the old pointer in place.
    if (Take (Registers[Byte].RefuseRegisterTimes)) {
      return false;
    }
    RegisterPointer = Byte;
    PointerNext = false;
    return true;
  }
  if (Take (Registers[RegisterPointer].RefuseWriteTimes)) {
    return false;
  }
  // The 8-bit pointer wraps from 0xFF to 0x00.
  Store (RegisterPointer++, Byte);
  return true;
}

void SimI2cDevice::Store (uint8_t Register, uint8_t Written) {
  Cell &Target = Registers[Register];
  // With value 0x07 and write-one-to-clear mask 0x07, writing 0x02 keeps 0x07 here, then clears
  // bit 1 to leave 0x05. A bit in both masks stays read-only.
  uint8_t Kept = Target.ReadOnlyMask | Target.WriteOneToClearMask;
  uint8_t Value = static_cast<uint8_t> ((Target.Value & Kept) | (Written & ~Kept));
  Value &= static_cast<uint8_t> (~(Written & Target.WriteOneToClearMask & ~Target.ReadOnlyMask));
  Target.Value = Value;
  Target.ReadsSinceSet = 0;
  Log.emplace_back (Register, Written);
  if (Target.OnWrite) {
    Target.OnWrite (*this, Written);
  }
}

std::optional<uint8_t> SimI2cDevice::Transmit () {
  Cell &Source = Registers[RegisterPointer];
  // A lost read leaves pointer, sequence and read count untouched.
  if (Take (Source.LoseReadTimes)) {
    return std::nullopt;
  }
  ++RegisterPointer;
  if (Source.SequenceNext < Source.Sequence.size ()) {
    Source.Value = Source.Sequence[Source.SequenceNext++];
  }
  uint8_t Delivered = Source.OnRead ? Source.OnRead (*this, Source.Value) : Source.Value;
  ++Source.ReadCount;
  // The byte was picked before this clearing, so with SelfClearReads 2 the second read still shows
  // the bits and the third doesn't.
  if (Source.SelfClearMask != 0 && ++Source.ReadsSinceSet >= Source.SelfClearReads) {
    Source.Value &= static_cast<uint8_t> (~Source.SelfClearMask);
  }
  return Delivered;
}
