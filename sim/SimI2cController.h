// A register-level model of one of the SoC's I2C host controllers and the
// wire it drives.
//
// Where it answers: its 4 KiB register block at BAR0 of its PCI function
// (0:24.1 to 0:24.7) while memory decoding is on, or, when the function is
// hidden from PCI, at the base it was hidden at; nowhere while the
// power-management controller's function-disable bit of its row is set.
// Until 3 is written to the private reset register (0x804) it is held in
// reset: every other register reads 0 and ignores writes.
//
// Registers: control (0x00), target (0x04: 7-bit address, or 10-bit with
// bit 12), data/command (0x10: bits 7:0 data, 8 read, 9 stop after, 10
// restart before; reads pop the receive FIFO), clock counts (0x14 to 0x20),
// interrupt mask (0x30), raw interrupt status (0x34: bit 6 transmit abort),
// thresholds (0x38, 0x3C), clear-all (0x40) and clear-abort (0x54) on read,
// enable (0x6C), status (0x70: bit 0 and 5 active, 1 transmit FIFO not full,
// 2 transmit FIFO empty, 3 receive FIFO not empty, 4 receive FIFO full),
// transmit and receive FIFO levels (0x74, 0x78), hold and setup times
// (0x7C, 0x94), enable status (0x9C), private reset (0x804). Control, clock
// counts, hold and setup are only written while the controller is disabled
// (enable status clear); other offsets are plain storage.
//
// The wire: commands leave the transmit FIFO at the programmed speed on the
// board's virtual clock: SCL is low for the low count and high for the high
// count of the selected speed, at the controller's input clock
// (InputClockHz, 100 MHz). Every piece of a transfer takes its bit times: a
// start or repeated start one, the address and each byte nine (eight bits
// and the acknowledge), a stop one. A command counts in the transmit FIFO
// level until all of it is on the wire, its stop included; a byte read
// reaches the receive FIFO as its last bit is clocked, before that stop, as
// on the hardware. A start or restart (first command, restart
// bit, change of direction) sends the target address first. A device that
// refuses its address or a byte, or no device at the address, gets a stop
// and then the transmit abort: the FIFO is flushed and stays flushed until
// the abort is cleared. A read the device never answers holds the clock low
// for the byte's time and delivers nothing. Without a stop bit the
// controller holds the bus (and reports itself active) until the next
// command. ListenToWire () hands each piece to a listener (pmicsim's waveforms).
//
// Trace lines. Each transaction as the wire saw it, one event (TraceKind::I2c)
// stamped with its start condition that grows while it goes on, each piece
// with the time it ended on the wire:
//
//   i2c 6:5E w 12 r 07      start, 5E write, 12, restart, 5E read, 07, stop
//   i2c 6:6E w 61 43        start, 6E write, 61, 43, stop
//   i2c 6:6E w nack         the device refused its address (abort, stop)
//   i2c 6:6E w 61 nack      the device refused the byte 61 (abort, stop)
//   i2c 6:5E w 12 r --      a read whose byte never arrived, then stop
//   i2c 6:5E w 12 ...       the bus is still held: no stop yet
//   i2c 6:080 w 12 ...      a 10-bit target prints with three digits
//
// Each "w" or "r" is a start or repeated start with the address in that
// direction; a line without " ..." ended with a stop, or has its stop on
// the wire (the line is final when the stop begins). Bytes are those the
// controller sent (w) or received (r).
//
// Raw register accesses are covered by a decoded line named after the
// controller's row, offset and width, which never starts with "i2c ":
//
//   i2c6 w32 14 0000028F
//   i2c6 r16 70 -> 0006
//   i2c6 w32 00 00000065 ignored    (a write the enabled controller drops)
//
// SimTrace::Lines ({"i2c6 "}) gives one controller's register accesses,
// SimTrace::I2cLines () only the transactions.
#pragma once

#include "SimBoard.h"
#include "SimI2cDevice.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// One piece of what a controller put on its wire, with the clock it ran at:
// SCL low for LowNs, then high for HighNs, in each of its Bits bit times.
struct SimI2cWireEvent {
  enum class Kind : uint8_t {
    Start,         // from an idle bus
    RepeatedStart, // while the bus is held
    Byte,          // an address or data byte, most significant bit first,
                   // and the acknowledge: Nack when SDA stayed high
    Stretch,       // a read the device never answers: the clock held low
    Stop,
  };
  Kind What;
  uint8_t Byte = 0;
  bool Nack = false;
  unsigned Bits = 1;
  uint64_t StartNs = 0;
  uint32_t LowNs = 0;
  uint32_t HighNs = 0;

  uint64_t EndNs () const { return StartNs + Bits * (uint64_t{LowNs} + HighNs); }
};
using SimI2cWireListener = std::function<void (unsigned Row, const SimI2cWireEvent &)>;

// The devices on one controller's bus, by 7-bit address.
class SimI2cBus {
public:
  // The device at Address, attached (with every register 0) on first use.
  SimI2cDevice &Device (uint8_t Address);
  SimI2cDevice *Find (uint8_t Address);
  void Remove (uint8_t Address) { Devices.erase (Address); }

private:
  std::map<uint8_t, std::unique_ptr<SimI2cDevice>> Devices;
};

class SimI2cController : public SimMmioDevice {
public:
  static constexpr uint32_t BlockSize = 0x1000;
  static constexpr size_t FifoDepth = 64;
  static constexpr uint64_t InputClockHz = 100000000;

  SimI2cController (SimBoard &Board, unsigned Row, SimI2cBus &Bus);

  bool Claims (uint32_t Address) const override;
  uint32_t Read (uint32_t Address, unsigned Width) override;
  void Write (uint32_t Address, unsigned Width, uint32_t Value) override;
  void Recorded (bool Write, uint32_t Address, unsigned Width, uint32_t Value) override;

  unsigned Row () const { return BusRow; }
  SimPciFunction &Pci () { return Function; }
  // The base the register block answers at now; 0 for nowhere.
  uint32_t Base () const;
  bool FunctionDisabled () const;

  // --- the state a test sets up
  // Placed on PCI by earlier firmware: BAR0 = Base, BAR1 = Base + 0x8000,
  // memory decoding and bus mastering on, out of reset.
  void Decode (uint32_t Base);
  // Taken off PCI (configuration space reads all ones), answering at Base,
  // out of reset.
  void Hide (uint32_t Base);
  void ReleaseReset () { InReset = false; }
  // Left by an earlier boot stage in the middle of a transfer: enabled for
  // Address, Bytes sent with no stop after them. It holds the bus, and
  // reports itself active, until its next command: the bytes go out from
  // the board's time on.
  void LeftMidTransfer (uint8_t Address, const std::vector<uint8_t> &Bytes);

  // Hears every piece of the wire from now on (one listener at a time).
  void ListenToWire (SimI2cWireListener Listener);

  // --- faults
  void StuckActive (bool Stuck = true) { ActiveStuck = Stuck; }
  // Slow, not stuck: reports itself active until the board's clock reaches
  // TimeNs, as a controller still finishing another master's transfer.
  void ActiveUntil (uint64_t TimeNs) { ActiveUntilNs = TimeNs; }
  void NoRoom (bool Full = true) { NeverRoom = Full; }
  // A device holds the clock low: nothing moves on the wire.
  void StallBus (bool Stalled = true) { BusStalled = Stalled; }
  // The enable status no longer follows the enable register; unstuck, it
  // takes the register's value again at once.
  void EnableStatusStuck (bool Stuck = true);
  // A transmit abort left raised, as by a transfer before the driver's.
  void RaiseAbort ();
  // Bytes waiting in the receive FIFO that no read of the driver asked for.
  void InjectReceived (std::initializer_list<uint8_t> Bytes);

  // --- what the driver left
  bool Reset () const { return InReset; }
  bool Enabled () const { return EnableStatus; }
  bool Active () const { return OnWire || Holding; }
  // Moves the wire on to the board's time, so that what it did before an
  // event the trace is about to record comes first.
  void CatchUp ();
  // A register's stored value (control, target, counts, thresholds, ...).
  uint32_t Register (uint32_t Offset) const;
  size_t TransmitLevel () const { return Transmit.size () + (OnWire ? 1 : 0); }
  size_t ReceiveLevel () const { return Receive.size (); }

private:
  struct Command {
    uint32_t Bits;
    uint64_t QueuedNs;
  };
  enum class Stage { Address, Byte, Stop };
  struct ClockPhases {
    uint32_t LowNs;
    uint32_t HighNs;
  };

  void Sync ();
  void Advance (uint64_t NowNs);
  ClockPhases Phases () const;
  uint64_t BitNs () const;
  void Emit (SimI2cWireEvent::Kind What, unsigned Bits, uint8_t Byte = 0, bool Nack = false);
  void Expect (Stage Next, unsigned Bits);
  void AddressDone ();
  void ByteDone ();
  void StopAfterNack ();
  void StopNow ();
  void CommandDone ();
  uint32_t ReadRegister (uint32_t Offset);
  void WriteRegister (uint32_t Offset, uint32_t Value);
  bool Ignores (uint32_t Offset) const;
  uint32_t StatusBits () const;
  void PowerOnState ();
  void Disable ();
  void BeginSegment (bool Read, uint64_t StartNs);
  void RaiseTransmitAbort ();
  void EndTransaction ();
  void LineAppend (TraceToken::Kind What, uint8_t Value = 0);
  void LineEnd ();
  TraceEvent *LineInTrace ();

  SimBoard &Board;
  unsigned BusRow;
  SimI2cBus &Bus;
  SimPciFunction &Function;
  uint32_t HiddenBase = 0;

  bool InReset = true;
  std::map<uint32_t, uint32_t> Registers;
  bool EnableStatus = false;
  bool Abort = false;
  bool AbortFlush = false;

  std::deque<Command> Transmit;
  std::deque<uint8_t> Receive;
  bool OnWire = false;
  Command Current{};
  Stage CurrentStage = Stage::Address;
  uint64_t PieceNs = 0;      // where the piece on the wire began
  uint64_t PieceStartNs = 0; // where the segment's start condition began
  uint64_t StageEndNs = 0;   // when it ends
  uint64_t WireFreeNs = 0;
  bool NackSeen = false;
  SimI2cWireListener WireListener;
  bool Holding = false;
  bool SegmentRead = false;
  SimI2cDevice *Peer = nullptr;

  // The transaction's trace event as the wire has made it so far, and where
  // the trace keeps it.
  TraceEvent Line{0, TraceKind::I2c};
  size_t LineIndex = SIZE_MAX;

  bool ActiveStuck = false;
  uint64_t ActiveUntilNs = 0;
  bool NeverRoom = false;
  bool EnableFrozen = false;
  bool BusStalled = false;
};
