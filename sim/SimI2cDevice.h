// A device on a simulated I2C bus: 256 byte-wide registers behind a register
// pointer, as the PMICs and their companions have them. The first byte of a
// write segment sets the pointer; further bytes are written to it, one
// register after the other; a read segment reads from it the same way.
//
// A test describes only the registers it cares about (all others read 0)
// and gives them behaviour:
//
//   Device.Set (0x61, 0x40);                    // value
//   Device.WriteOneToClear (0x12, 0x07);        // writing 1 clears those bits
//   Device.ReadOnly (0x00, 0xFF);               // writes leave those bits
//   Device.ClearAfterReads (0x12, 0x80, 2);     // bits clear after 2 reads
//   Device.ReadSequence (0x30, {1, 2, 3});      // each read the next; the last stays
//   Device.TakesWriteAt (0x27, 21);             // drops the first 20 writes
//   Device.OnRead (0x40, [] (SimI2cDevice &D, uint8_t V) { return V ^ 1; });
//   Device.OnWrite (0x41, [] (SimI2cDevice &D, uint8_t Written) { D.Set (0x42, 1); });
//
// and faults, each for every occurrence or only for the next Times:
//
//   Device.RefuseAddress ();        // NACK on the address: no device answers
//   Device.RefuseRegister (0x12);   // NACK on the register-number byte 0x12
//   Device.RefuseWrite (0x61);      // NACK on a value byte written to 0x61
//   Device.LoseRead (0x12);         // a read of 0x12 that never delivers its byte
//
// What the driver did is kept: Reads (reg), Writes (reg) and WriteLog ().
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class SimI2cDevice {
public:
  static constexpr unsigned Always = ~0u;
  using ReadHook = std::function<uint8_t (SimI2cDevice &Device, uint8_t Value)>;
  using WriteHook = std::function<void (SimI2cDevice &Device, uint8_t Written)>;

  // --- the register file and its behaviour
  SimI2cDevice &Set (uint8_t Register, uint8_t Value);
  uint8_t Get (uint8_t Register) const { return Registers[Register].Value; }
  SimI2cDevice &WriteOneToClear (uint8_t Register, uint8_t Mask);
  SimI2cDevice &ReadOnly (uint8_t Register, uint8_t Mask);
  // The bits in Mask read as set Reads times after they were last set, then clear.
  SimI2cDevice &ClearAfterReads (uint8_t Register, uint8_t Mask, unsigned Reads);
  SimI2cDevice &ReadSequence (uint8_t Register, std::vector<uint8_t> Values);
  // The register reads 0 after each of the first Attempt - 1 writes, as a
  // device that drops a setting, and what was written from the Attempt-th
  // write on (Always: never).
  SimI2cDevice &TakesWriteAt (uint8_t Register, unsigned Attempt);
  // Decides the byte a read delivers (after the sequence, before self-clearing).
  SimI2cDevice &OnRead (uint8_t Register, ReadHook Hook);
  // Runs after a written byte was stored.
  SimI2cDevice &OnWrite (uint8_t Register, WriteHook Hook);

  // --- faults
  SimI2cDevice &RefuseAddress (unsigned Times = Always);
  SimI2cDevice &RefuseRegister (uint8_t Register, unsigned Times = Always);
  SimI2cDevice &RefuseWrite (uint8_t Register, unsigned Times = Always);
  SimI2cDevice &LoseRead (uint8_t Register, unsigned Times = Always);
  // Ends every fault of this device.
  SimI2cDevice &Heal ();

  // --- what happened
  unsigned Reads (uint8_t Register) const { return Registers[Register].ReadCount; }
  std::vector<uint8_t> Writes (uint8_t Register) const;
  // Every byte written to a register, in order, as (register, value).
  const std::vector<std::pair<uint8_t, uint8_t>> &WriteLog () const { return Log; }
  uint8_t Pointer () const { return RegisterPointer; }

  // --- the wire side, driven by the controller
  // A (repeated) start addressed to this device; false refuses it (NACK).
  bool Start (bool Read);
  // A byte the controller sends; false refuses it (NACK).
  bool Receive (uint8_t Byte);
  // The byte for a read, or nothing when the read never delivers one.
  std::optional<uint8_t> Transmit ();
  void Stop () {}

private:
  struct Cell {
    uint8_t Value = 0;
    uint8_t WriteOneToClearMask = 0;
    uint8_t ReadOnlyMask = 0;
    uint8_t SelfClearMask = 0;
    unsigned SelfClearReads = 0;
    unsigned ReadsSinceSet = 0;
    std::vector<uint8_t> Sequence;
    size_t SequenceNext = 0;
    ReadHook OnRead;
    WriteHook OnWrite;
    unsigned ReadCount = 0;
    unsigned RefuseRegisterTimes = 0;
    unsigned RefuseWriteTimes = 0;
    unsigned LoseReadTimes = 0;
  };
  static bool Take (unsigned &Times);
  void Store (uint8_t Register, uint8_t Written);

  std::array<Cell, 256> Registers{};
  std::vector<std::pair<uint8_t, uint8_t>> Log;
  unsigned RefuseAddressTimes = 0;
  uint8_t RegisterPointer = 0;
  bool PointerNext = false; // the next byte received sets the pointer
};
