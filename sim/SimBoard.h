// The simulated board: the SoC's address map, its sideband bus and power
// unit, the power-management timer and the reset port, on a virtual clock.
//
// A SimBoard is one power-on. Constructing it puts every driver-wide
// variable back to its load-time value and routes the hardware accesses of
// the driver code (soc/HardwareAccess.h) to it; only one board is active at a
// time. Anything a test does not describe reads as on a real bus: an access
// nobody claims is recorded and reads all ones.
#pragma once

#include "SimSemaphoreTrace.h"
#include "SimTrace.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class SimBoard;
class SimFirmware;
class SimI2c;
class SimI2cDevice;

// Something that answers MMIO accesses in a part of the address space.
class SimMmioDevice {
public:
  virtual ~SimMmioDevice () = default;
  virtual bool Claims (uint32_t Address) const = 0;
  virtual uint32_t Read (uint32_t Address, unsigned Width) = 0;
  virtual void Write (uint32_t Address, unsigned Width, uint32_t Value) = 0;
  // Called once the board has recorded an access this device answered (a
  // read after Read, a write before Write), so that a model can cover the
  // raw line with its own reading of it.
  virtual void Recorded (bool Write, uint32_t Address, unsigned Width, uint32_t Value) {}
};

// A block of plain little-endian registers: what a test sets is what the
// driver reads, and what the driver writes stays.
class SimRegisterBlock : public SimMmioDevice {
public:
  SimRegisterBlock (uint32_t Base, uint32_t Size) : Base (Base), Bytes (Size, 0) {}
  bool Claims (uint32_t Address) const override {
    return Address >= Base && Address - Base < Bytes.size ();
  }
  uint32_t Read (uint32_t Address, unsigned Width) override;
  void Write (uint32_t Address, unsigned Width, uint32_t Value) override;

  uint32_t BaseAddress () const { return Base; }
  uint64_t EndAddress () const { return uint64_t{Base} + Bytes.size (); }

  uint32_t Get (uint32_t Address, unsigned Width = 32) { return Read (Address, Width); }
  void Set (uint32_t Address, uint32_t Value, unsigned Width = 32) {
    Write (Address, Width, Value);
  }

private:
  uint32_t Base;
  std::vector<uint8_t> Bytes;
};

// One PCI function's 4 KiB configuration space in the ECAM window.
struct SimPciFunction {
  std::array<uint8_t, 4096> Config{};
  bool Hidden = false; // taken off PCI: the whole space reads all ones
  // Called after the driver wrote the configuration space.
  std::function<void (uint32_t Offset, unsigned Width)> OnWrite;

  uint32_t Get (uint32_t Offset, unsigned Width = 32) const;
  void Set (uint32_t Offset, uint32_t Value, unsigned Width = 32);
};

enum class SemaphoreGrant { AtOnce, AfterPolls, Never };

// The sideband message bus behind the host bridge's MCR/MDR/MCRX and the
// register files of its ports. Port 0x04 holds the power unit's block with
// the PMIC bus semaphore at offset 0x10E.
class SimSideband {
public:
  static constexpr uint8_t PowerUnitPort = 0x04;
  static constexpr uint32_t SemaphoreOffset = 0x10E;

  uint32_t Get (uint8_t Port, uint32_t Offset) const;
  void Set (uint8_t Port, uint32_t Offset, uint32_t Value);
  bool Has (uint8_t Port, uint32_t Offset) const { return Registers.count ({Port, Offset}) != 0; }

  // How the power unit answers a request for the semaphore: at once, after
  // the given number of polls of offset 0x10E, or never.
  void SetSemaphoreGrant (SemaphoreGrant Policy, unsigned Polls = 0) {
    GrantPolicy = Policy;
    GrantAfterPolls = Polls;
  }
  bool SemaphoreHeld () const { return Owned; }
  bool SemaphoreRequested () const { return Requested; }
  unsigned SemaphoreAcquisitions () const { return Acquisitions; }

private:
  friend class SimBoard;
  uint32_t Read (uint8_t Port, uint32_t Offset);
  void Write (uint8_t Port, uint32_t Offset, uint32_t Value);

  std::map<std::pair<uint8_t, uint32_t>, uint32_t> Registers;
  SemaphoreGrant GrantPolicy = SemaphoreGrant::AtOnce;
  unsigned GrantAfterPolls = 0;
  unsigned PollsSinceRequest = 0;
  bool Requested = false;
  bool Owned = false;
  unsigned Acquisitions = 0;
};

class SimBoard {
public:
  static constexpr uint32_t EcamBase = 0xE0000000;
  static constexpr uint32_t DefaultPmcBase = 0xFED03000;
  static constexpr uint16_t TimerPort = 0x408;
  static constexpr uint16_t ResetPort = 0xCF9;
  // A timer read costs virtual time, so busy waits end; less than one tick
  // (279 ns), so a wait ends on the very tick it waits for.
  static constexpr uint64_t TimerReadCostNs = 250;

  SimBoard ();
  ~SimBoard ();
  SimBoard (const SimBoard &) = delete;
  SimBoard &operator= (const SimBoard &) = delete;

  // Inline: the driver reaches the board this way on every access.
  static SimBoard &Active () {
    assert (ActiveBoard != nullptr && "driver code ran without a simulated board");
    return *ActiveBoard;
  }

  // --- what the driver's hardware accesses reach
  uint32_t MmioRead (uint32_t Address, unsigned Width);
  void MmioWrite (uint32_t Address, unsigned Width, uint32_t Value);
  // The driver's waits poll the timer port: its reads take the short way.
  uint32_t IoRead (uint16_t Port, unsigned Width) {
    if (Port == TimerPort && Width == 32) {
      uint32_t Ticks = TimerStopped ? StoppedReading : TimerTicks ();
      Events.TimerRead (Clock, Ticks);
      Clock += TimerReadNs;
      return Ticks;
    }
    return UnclaimedIoRead (Port, Width);
  }
  void IoWrite (uint16_t Port, unsigned Width, uint32_t Value);
  // The driver asked DelayMicroseconds for this wait (sim/SimWaits.cpp): the
  // trace's "delay" event, as asked, before the wait's timer reads.
  void WaitRequested (uint32_t Microseconds);

  // --- the board a test describes
  uint64_t NowNs () const { return Clock; }
  void Advance (uint64_t Nanoseconds) { Clock += Nanoseconds; }
  // Sets the power-management timer so that it reads Ticks now.
  void SetTimer (uint32_t Ticks);
  // The virtual time one timer read takes from now on; a long one stands
  // for the processor being held up between two readings.
  void SetTimerReadCost (uint64_t Nanoseconds) { TimerReadNs = Nanoseconds; }
  uint32_t TimerTicks () const {
    uint64_t Now = Clock * 3579545ull / 1000000000ull;
    return static_cast<uint32_t> ((Now + TimerOffsetTicks) & 0xFFFFFF);
  }
  // The timer port reads Reading from now on: all ones for a port nobody
  // decodes, any other value for a counter that froze. Reads still cost
  // their time.
  void StopTimer (uint32_t Reading) {
    TimerStopped = true;
    StoppedReading = Reading;
  }
  // Hardware accesses other than timer reads, however the trace is set.
  uint64_t AccessCount () const { return Accesses; }

  SimPciFunction &Pci (uint32_t Bus, uint32_t Device, uint32_t Function);
  static uint32_t EcamAddress (uint32_t Bus, uint32_t Device, uint32_t Function, uint32_t Offset) {
    return EcamBase + (Bus << 20) + (Device << 15) + (Function << 12) + Offset;
  }
  // The LPC bridge's revision byte, from which the SoC stepping is decoded.
  void SetRevision (uint8_t Revision) { Pci (0, 31, 0).Set (0x08, Revision, 8); }

  SimSideband &Sideband () { return SidebandBus; }
  SimRegisterBlock &Pmc () { return *PmcBlock; }
  // Plain registers at a fixed address (the variants' SoC registers, flash).
  SimRegisterBlock &Registers (uint32_t Base, uint32_t Size);
  // An MMIO device of a model (the I2C controllers); the board keeps it.
  void Attach (std::unique_ptr<SimMmioDevice> Device);

  // Bytes written to the reset port, in order. Execution goes on after them.
  const std::vector<uint8_t> &ResetWrites () const { return ResetPortWrites; }
  // Accesses nobody answered, as their trace lines.
  const std::vector<std::string> &Unclaimed () const { return UnclaimedAccesses; }

  SimTrace &Trace () { return Events; }
  SimFirmware &Firmware () { return *FirmwarePart; }
  // The I2C host controllers, their buses and devices (sim/SimI2c.h).
  SimI2c &I2c () { return *I2cPart; }
  // The device at a 7-bit address on a bus, attached on first use.
  SimI2cDevice &Device (unsigned Bus, uint8_t Address);

private:
  static inline SimBoard *ActiveBoard = nullptr;

  uint32_t UnclaimedIoRead (uint16_t Port, unsigned Width);
  SimMmioDevice *Find (uint32_t Address);
  SimRegisterBlock *BlockAt (uint32_t Address, uint64_t &Order);
  void IndexBlocks ();
  bool EcamAccess (uint32_t Address, unsigned Width, bool Write, uint32_t &Value);
  void HostBridgeWrite (uint32_t Offset);
  void CoverSidebandRegister (uint32_t Address);
  void RecordSideband (uint8_t Opcode, uint8_t Port, uint32_t Register, uint32_t Value,
                       SimSemaphoreTrace::Semaphore Before);
  void RecordMmio (bool Write, unsigned Width, uint32_t Address, uint32_t Value, bool Claimed);

  uint64_t Clock = 0;
  uint64_t TimerOffsetTicks = 0;
  uint64_t TimerReadNs = TimerReadCostNs;
  bool TimerStopped = false;
  uint32_t StoppedReading = 0;
  uint64_t Accesses = 0;
  SimTrace Events;
  SimSideband SidebandBus;
  SimSemaphoreTrace SemaphoreLines;
  std::map<uint32_t, SimPciFunction> Functions;
  // What answers MMIO outside the ECAM window; the newest of the devices
  // that claim an address answers it. Plain register blocks keep their
  // place, so they are found through spans of the address space, each
  // naming the newest block over it (remade after a block was laid); the
  // few devices of models are asked one by one.
  template <typename Device> struct Laid {
    std::unique_ptr<Device> Part;
    uint64_t Order;
  };
  struct Span {
    uint64_t Start;
    size_t Block; // into Blocks; NoBlock for a gap
  };
  static constexpr size_t NoBlock = SIZE_MAX;
  std::vector<Laid<SimRegisterBlock>> Blocks;
  std::vector<Span> BlockSpans;
  bool SpansStale = false;
  std::vector<Laid<SimMmioDevice>> Models;
  uint64_t LaidCount = 0;
  SimRegisterBlock *PmcBlock = nullptr;
  std::vector<uint8_t> ResetPortWrites;
  std::vector<std::string> UnclaimedAccesses;
  std::unique_ptr<SimFirmware> FirmwarePart;
  std::unique_ptr<SimI2c> I2cPart;
  SimBoard *Previous = nullptr;
};

// Puts the driver-wide variables back to their load-time values.
void ResetDriverState ();
