#include "SimI2cController.h"

#include <algorithm>

namespace {
constexpr uint32_t Control = 0x00;
constexpr uint32_t Target = 0x04;
constexpr uint32_t DataCommand = 0x10;
constexpr uint32_t StandardHigh = 0x14;
constexpr uint32_t StandardLow = 0x18;
constexpr uint32_t FastHigh = 0x1C;
constexpr uint32_t FastLow = 0x20;
constexpr uint32_t RawInterruptStatus = 0x34;
constexpr uint32_t ClearAll = 0x40;
constexpr uint32_t ClearTransmitAbort = 0x54;
constexpr uint32_t Enable = 0x6C;
constexpr uint32_t Status = 0x70;
constexpr uint32_t TransmitLevelRegister = 0x74;
constexpr uint32_t ReceiveLevelRegister = 0x78;
constexpr uint32_t DataHold = 0x7C;
constexpr uint32_t DataSetup = 0x94;
constexpr uint32_t EnableStatusRegister = 0x9C;
constexpr uint32_t PrivateReset = 0x804;

constexpr uint32_t CommandRead = 0x100;
constexpr uint32_t CommandStop = 0x200;
constexpr uint32_t CommandRestart = 0x400;
constexpr uint32_t TargetTenBit = 0x1000;
constexpr uint32_t InterruptTransmitAbort = 0x40;

constexpr uint32_t PmcFunctionDisable = SimBoard::DefaultPmcBase + 0x34;
constexpr unsigned FirstFunctionDisableBit = 25;
constexpr uint32_t SecondRangeOffset = 0x8000;

uint32_t WidthMask (unsigned Width) {
  return Width >= 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
}
} // namespace

// --- bus

SimI2cDevice &SimI2cBus::Device (uint8_t Address) {
  std::unique_ptr<SimI2cDevice> &Slot = Devices[Address];
  if (!Slot) {
    Slot = std::make_unique<SimI2cDevice> ();
  }
  return *Slot;
}

SimI2cDevice *SimI2cBus::Find (uint8_t Address) {
  auto Found = Devices.find (Address);
  return Found == Devices.end () ? nullptr : Found->second.get ();
}

// --- controller

SimI2cController::SimI2cController (SimBoard &Board, unsigned Row, SimI2cBus &Bus)
    : Board (Board), BusRow (Row), Bus (Bus), Function (Board.Pci (0, 24, Row + 1)) {
  Function.Set (0x00, 0x0F418086u + (Row << 16));
  Function.Set (0x08, 0x0C800001u); // serial bus controller
  // BAR0 and BAR1 decode 4 KiB each: their low bits read 0.
  Function.OnWrite = [this] (uint32_t Offset, unsigned) {
    if (Offset >= 0x10 && Offset < 0x18) {
      Function.Set (Offset & ~3u, Function.Get (Offset & ~3u) & ~(BlockSize - 1));
    }
  };
}

bool SimI2cController::FunctionDisabled () const {
  return (Board.Pmc ().Get (PmcFunctionDisable) >> (FirstFunctionDisableBit + BusRow) & 1) != 0;
}

uint32_t SimI2cController::Base () const {
  if (FunctionDisabled ()) {
    return 0;
  }
  if (Function.Hidden) {
    return HiddenBase;
  }
  if ((Function.Get (0x04, 8) & 0x02) == 0) {
    return 0;
  }
  return Function.Get (0x10) & ~(BlockSize - 1);
}

bool SimI2cController::Claims (uint32_t Address) const {
  uint32_t At = Base ();
  return At != 0 && Address >= At && Address - At < BlockSize;
}

void SimI2cController::Decode (uint32_t At) {
  Function.Hidden = false;
  Function.Set (0x10, At & ~(BlockSize - 1));
  Function.Set (0x14, (At + SecondRangeOffset) & ~(BlockSize - 1));
  Function.Set (0x04, Function.Get (0x04, 16) | 0x06, 16);
  InReset = false;
}

void SimI2cController::Hide (uint32_t At) {
  Function.Hidden = true;
  HiddenBase = At & ~(BlockSize - 1);
  InReset = false;
}

void SimI2cController::LeftMidTransfer (uint8_t Address, const std::vector<uint8_t> &Bytes) {
  Sync ();
  Registers[Target] = Address;
  Registers[Enable] = 1;
  EnableStatus = true;
  for (uint8_t Byte : Bytes) {
    Transmit.push_back ({Byte, Board.NowNs ()});
  }
}

void SimI2cController::RaiseAbort () {
  Sync ();
  RaiseTransmitAbort ();
}

void SimI2cController::InjectReceived (std::initializer_list<uint8_t> Bytes) {
  Sync ();
  Receive.insert (Receive.end (), Bytes.begin (), Bytes.end ());
}

uint32_t SimI2cController::Register (uint32_t Offset) const {
  auto Found = Registers.find (Offset);
  return Found == Registers.end () ? 0 : Found->second;
}

void SimI2cController::Sync () {
  SimTrace::Settling InOrder (Board.Trace ());
  Advance (Board.NowNs ());
}

void SimI2cController::CatchUp () {
  if (OnWire || !Transmit.empty ()) {
    Sync ();
  }
}

// The clock's low and high phases at the selected speed: the programmed
// counts at the input clock; nominal 100 or 400 kHz while the counts are not
// programmed.
SimI2cController::ClockPhases SimI2cController::Phases () const {
  bool Standard = ((Register (Control) >> 1) & 3) <= 1;
  uint64_t High = Register (Standard ? StandardHigh : FastHigh) & 0xFFFF;
  uint64_t Low = Register (Standard ? StandardLow : FastLow) & 0xFFFF;
  if (High == 0 || Low == 0) {
    uint32_t Half = Standard ? 5000 : 1250;
    return {Half, Half};
  }
  return {static_cast<uint32_t> (Low * 1000000000ull / InputClockHz),
          static_cast<uint32_t> (High * 1000000000ull / InputClockHz)};
}

uint64_t SimI2cController::BitNs () const {
  ClockPhases Clock = Phases ();
  return uint64_t{Clock.LowNs} + Clock.HighNs;
}

void SimI2cController::ListenToWire (SimI2cWireListener Listener) {
  WireListener = std::move (Listener);
}

// A piece of the wire from PieceNs on, which it then ends: the listener
// hears of it.
void SimI2cController::Emit (SimI2cWireEvent::Kind What, unsigned Bits, uint8_t Byte, bool Nack) {
  ClockPhases Clock = Phases ();
  SimI2cWireEvent Event{What, Byte, Nack, Bits, PieceNs, Clock.LowNs, Clock.HighNs};
  PieceNs = Event.EndNs ();
  if (WireListener) {
    WireListener (BusRow, Event);
  }
}

// The next piece, of Bits bit times, begins at PieceNs.
void SimI2cController::Expect (Stage Next, unsigned Bits) {
  CurrentStage = Next;
  StageEndNs = PieceNs + Bits * BitNs ();
}

// Moves the wire on to NowNs. Every piece of a transfer takes its bit times
// at the programmed speed: a start or repeated start one, an address or a
// byte nine (eight and the acknowledge), a stop one. A command counts in
// the transmit FIFO until all of it is on the wire, its stop included; a
// byte it read reaches the receive FIFO when its last bit has been clocked,
// before that stop. A NACK ends the transfer with a stop, after which the
// abort is raised.
void SimI2cController::Advance (uint64_t NowNs) {
  using Kind = SimI2cWireEvent::Kind;
  if (BusStalled) {
    return;
  }
  for (;;) {
    if (!OnWire) {
      if (Transmit.empty () || !EnableStatus) {
        return;
      }
      uint64_t StartNs = std::max (WireFreeNs, Transmit.front ().QueuedNs);
      if (StartNs > NowNs) {
        return;
      }
      Current = Transmit.front ();
      Transmit.pop_front ();
      OnWire = true;
      NackSeen = false;
      PieceNs = StartNs;
      bool Read = (Current.Bits & CommandRead) != 0;
      if (!Holding || (Current.Bits & CommandRestart) || Read != SegmentRead) {
        Emit (Holding ? Kind::RepeatedStart : Kind::Start, 1);
        BeginSegment (Read, StartNs);
        Expect (Stage::Address, 9);
      } else {
        Expect (Stage::Byte, 9);
      }
    }
    if (StageEndNs > NowNs) {
      return;
    }
    switch (CurrentStage) {
    case Stage::Address:
      AddressDone ();
      break;
    case Stage::Byte:
      ByteDone ();
      break;
    case Stage::Stop:
      EndTransaction ();
      WireFreeNs = StageEndNs;
      if (NackSeen) {
        RaiseTransmitAbort ();
      }
      CommandDone ();
      break;
    }
  }
}

// The address byte has been clocked out: the device takes it or not. A
// 10-bit target goes out as its first address byte (11110, bits 9:8, R/W),
// which no device on the simulated buses takes.
void SimI2cController::AddressDone () {
  uint32_t Address = Register (Target);
  bool TenBit = (Address & TargetTenBit) != 0;
  uint8_t Byte = TenBit ? static_cast<uint8_t> (0xF0 | ((Address >> 7) & 0x06))
                        : static_cast<uint8_t> ((Address & 0x7F) << 1);
  Byte |= SegmentRead ? 1 : 0;
  bool Ack = Peer != nullptr && Peer->Start (SegmentRead);
  Emit (SimI2cWireEvent::Kind::Byte, 9, Byte, !Ack);
  if (!Ack) {
    LineAppend (TraceToken::Kind::Nack);
    StopAfterNack ();
    return;
  }
  Expect (Stage::Byte, 9);
}

// A data byte has been clocked: written and taken (or refused) by the
// device, or read from it. The controller acknowledges a byte it read when
// the next command reads on in the same segment, and ends the read with a
// NACK otherwise. A byte that never comes is the device holding the clock
// low for the byte's time.
void SimI2cController::ByteDone () {
  using Kind = SimI2cWireEvent::Kind;
  if (SegmentRead) {
    std::optional<uint8_t> Received = Peer->Transmit ();
    if (Received) {
      bool ReadsOn = (Current.Bits & CommandStop) == 0 && !Transmit.empty () &&
                     (Transmit.front ().Bits & (CommandRead | CommandRestart)) == CommandRead;
      Emit (Kind::Byte, 9, *Received, !ReadsOn);
      LineAppend (TraceToken::Kind::Byte, *Received);
      // In the receive FIFO once its last bit is clocked, before a stop
      // that follows has left the wire.
      if (Receive.size () < FifoDepth) {
        Receive.push_back (*Received);
      }
    } else {
      Emit (Kind::Stretch, 9);
      LineAppend (TraceToken::Kind::Missing);
    }
  } else {
    uint8_t Byte = static_cast<uint8_t> (Current.Bits);
    bool Ack = Peer->Receive (Byte);
    Emit (Kind::Byte, 9, Byte, !Ack);
    LineAppend (TraceToken::Kind::Byte, Byte);
    if (!Ack) {
      LineAppend (TraceToken::Kind::Nack);
      StopAfterNack ();
      return;
    }
  }
  if (Current.Bits & CommandStop) {
    Emit (Kind::Stop, 1);
    Expect (Stage::Stop, 0);
    LineEnd ();
    return;
  }
  WireFreeNs = PieceNs;
  CommandDone ();
}

void SimI2cController::StopAfterNack () {
  NackSeen = true;
  Emit (SimI2cWireEvent::Kind::Stop, 1);
  Expect (Stage::Stop, 0);
  LineEnd ();
}

// The command is all on the wire, its stop included: it leaves the transmit
// FIFO.
void SimI2cController::CommandDone () {
  OnWire = false;
}

// A start or repeated start: the target is taken as it reads now. The
// transaction's trace event starts with its start condition.
void SimI2cController::BeginSegment (bool Read, uint64_t StartNs) {
  uint32_t Address = Register (Target);
  bool TenBit = (Address & TargetTenBit) != 0;
  if (!Holding) {
    Line = TraceEvent{StartNs, TraceKind::I2c};
    Line.Unit = BusRow;
    Line.Where = TenBit ? (Address & 0x3FF) | TargetTenBit : Address & 0x7F;
    Line.Open = true;
    LineIndex = Board.Trace ().Record (Line, true);
    Peer = TenBit ? nullptr : Bus.Find (static_cast<uint8_t> (Address & 0x7F));
  }
  Holding = true;
  SegmentRead = Read;
  PieceStartNs = StartNs;
  LineAppend (Read ? TraceToken::Kind::Read : TraceToken::Kind::Write);
}

void SimI2cController::RaiseTransmitAbort () {
  Abort = true;
  AbortFlush = true;
  Transmit.clear ();
  StopNow ();
  OnWire = false;
}

// A transfer cut short (abort, disable) ends with a stop sent at once; the
// piece it was in is abandoned, unless that piece is its stop.
void SimI2cController::StopNow () {
  if (!Holding) {
    return;
  }
  bool StopOnWire = OnWire && CurrentStage == Stage::Stop;
  if (!StopOnWire) {
    PieceNs = std::max (PieceNs, Board.NowNs ());
    Emit (SimI2cWireEvent::Kind::Stop, 1);
  }
  WireFreeNs = std::max (WireFreeNs, PieceNs);
  EndTransaction ();
}

void SimI2cController::EndTransaction () {
  if (Peer != nullptr) {
    Peer->Stop ();
  }
  Peer = nullptr;
  Holding = false;
  LineEnd ();
}

// The transaction's event while the trace still keeps it; a trace cleared
// or handed out since gets it anew, with what the wire has made of it.
TraceEvent *SimI2cController::LineInTrace () {
  SimTrace &Trace = Board.Trace ();
  TraceEvent *Kept = Trace.Find (LineIndex);
  if (Kept != nullptr && Kept->Kind == TraceKind::I2c && Kept->TimeNs == Line.TimeNs &&
      Kept->Unit == Line.Unit) {
    return Kept;
  }
  LineIndex = Trace.Record (Line, Line.Open);
  return nullptr;
}

// A start's token has the start's time, any other the time it ended.
void SimI2cController::LineAppend (TraceToken::Kind What, uint8_t Value) {
  if (!Board.Trace ().Shows (TraceLevel::Wire)) {
    return;
  }
  bool Start = What == TraceToken::Kind::Write || What == TraceToken::Kind::Read;
  TraceToken Token{What, Value, Start ? PieceStartNs : PieceNs};
  Line.Tokens.push_back (Token);
  if (TraceEvent *Kept = LineInTrace ()) {
    Kept->Tokens.push_back (Token);
  }
}

// Once its stop is on the wire nothing can change what a transaction did:
// its event is final, ending with the stop, though the bus is free only
// when the stop has ended.
void SimI2cController::LineEnd () {
  if (!Line.Open) {
    return;
  }
  Line.Open = false;
  Line.EndNs = PieceNs;
  if (!Board.Trace ().Shows (TraceLevel::Wire)) {
    return;
  }
  if (TraceEvent *Kept = LineInTrace ()) {
    Kept->Open = false;
    Kept->EndNs = PieceNs;
  }
  Board.Trace ().Close (LineIndex);
}

void SimI2cController::PowerOnState () {
  Registers.clear ();
  EnableStatus = false;
  Abort = false;
  AbortFlush = false;
  Disable ();
}

// Disabling flushes both FIFOs and ends a transfer in progress with a stop.
void SimI2cController::Disable () {
  Transmit.clear ();
  Receive.clear ();
  StopNow ();
  OnWire = false;
}

uint32_t SimI2cController::StatusBits () const {
  bool Active = ActiveStuck || Board.NowNs () < ActiveUntilNs || OnWire || Holding;
  bool Room = !NeverRoom && TransmitLevel () < FifoDepth;
  return (Active ? 0x21u : 0u) | (Room ? 0x02u : 0u) | (TransmitLevel () == 0 ? 0x04u : 0u) |
         (Receive.empty () ? 0u : 0x08u) | (Receive.size () >= FifoDepth ? 0x10u : 0u);
}

uint32_t SimI2cController::ReadRegister (uint32_t Offset) {
  if (InReset && Offset != PrivateReset) {
    return 0;
  }
  switch (Offset) {
  case DataCommand: {
    if (Receive.empty ()) {
      return 0;
    }
    uint8_t Byte = Receive.front ();
    Receive.pop_front ();
    return Byte;
  }
  case RawInterruptStatus:
    return Abort ? InterruptTransmitAbort : 0;
  case ClearAll:
  case ClearTransmitAbort: {
    uint32_t Was = Abort ? 1 : 0;
    Abort = false;
    AbortFlush = false;
    return Was;
  }
  case Status:
    return StatusBits ();
  case TransmitLevelRegister:
    return static_cast<uint32_t> (TransmitLevel ());
  case ReceiveLevelRegister:
    return static_cast<uint32_t> (Receive.size ());
  case EnableStatusRegister:
    return EnableStatus ? 1 : 0;
  default:
    return Register (Offset);
  }
}

bool SimI2cController::Ignores (uint32_t Offset) const {
  if (InReset) {
    return Offset != PrivateReset;
  }
  switch (Offset) {
  case Control:
  case StandardHigh:
  case StandardLow:
  case FastHigh:
  case FastLow:
  case DataHold:
  case DataSetup:
    return EnableStatus;
  case DataCommand:
    return !EnableStatus || AbortFlush || NeverRoom || TransmitLevel () >= FifoDepth;
  default:
    return false;
  }
}

void SimI2cController::EnableStatusStuck (bool Stuck) {
  EnableFrozen = Stuck;
  if (!Stuck) {
    EnableStatus = (Register (Enable) & 1) != 0;
  }
}

void SimI2cController::WriteRegister (uint32_t Offset, uint32_t Value) {
  if (Ignores (Offset)) {
    return;
  }
  switch (Offset) {
  case DataCommand:
    Transmit.push_back ({Value & 0x7FF, Board.NowNs ()});
    return;
  case Enable:
    Registers[Offset] = Value;
    if (!EnableFrozen) {
      EnableStatus = (Value & 1) != 0;
    }
    if ((Value & 1) == 0 && !EnableStatus) {
      Disable ();
    }
    return;
  case PrivateReset:
    Registers[Offset] = Value;
    if ((Value & 3) == 3) {
      InReset = false;
    } else if (!InReset) {
      InReset = true;
      PowerOnState ();
      Registers[PrivateReset] = Value;
    }
    return;
  default:
    Registers[Offset] = Value;
  }
}

uint32_t SimI2cController::Read (uint32_t Address, unsigned Width) {
  Sync ();
  uint32_t Offset = Address - Base ();
  unsigned Shift = (Offset & 3) * 8;
  return (ReadRegister (Offset & ~3u) >> Shift) & WidthMask (Width);
}

void SimI2cController::Write (uint32_t Address, unsigned Width, uint32_t Value) {
  Sync ();
  uint32_t Offset = Address - Base ();
  unsigned Shift = (Offset & 3) * 8;
  uint32_t Aligned = Offset & ~3u;
  uint32_t Mask = WidthMask (Width) << Shift;
  uint32_t Merged = (Register (Aligned) & ~Mask) | ((Value << Shift) & Mask);
  WriteRegister (Aligned, Width == 32 ? Value : Merged);
}

void SimI2cController::Recorded (bool Write, uint32_t Address, unsigned Width, uint32_t Value) {
  Sync ();
  SimTrace &Trace = Board.Trace ();
  if (!Trace.Shows (TraceLevel::Compact)) {
    return;
  }
  TraceEvent Event{Board.NowNs (), TraceKind::Controller};
  Event.Level = TraceLevel::Compact;
  Event.Unit = BusRow;
  Event.Where = Address - Base ();
  Event.Value = Value;
  Event.Width = static_cast<uint8_t> (Width);
  Event.Write = Write;
  Event.Unclaimed = Write && Ignores (Event.Where & ~3u);
  Trace.CoverLast ();
  Trace.Record (std::move (Event));
}
