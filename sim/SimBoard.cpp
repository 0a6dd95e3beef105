/*
 * Simulates the hardware a driver talks to: PCI configuration space, memory-mapped registers, the
 * sideband bus and I/O ports. A memory access is tried first as a configuration access, then
 * against the register blocks and attached device models, where the one laid last wins.
 * Configuration writes to the host bridge can start a sideband transfer, which also drives the
 * power unit's semaphore. Accesses are counted and passed to the event trace, and those that
 * nothing answers are listed separately. Constructing a board resets the driver's variables and
 * makes it the active board until it is destroyed.
 */
#include "SimBoard.h"

#include "SimFirmware.h"
#include "SimI2c.h"

#include <algorithm>
#include <cassert>
#include <set>

namespace {
uint32_t WidthMask (unsigned Width) {
  // Width 32 is handled apart because shifting a 32-bit value by 32 is undefined. Width 8 gives
  // 0xFF.
  return Width >= 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
}

std::string AccessText (const char *Space, bool Write, unsigned Width, uint32_t Address,
                        int AddressDigits, uint32_t Value) {
  std::string Text = std::string (Space) + (Write ? " w" : " r") + std::to_string (Width) + " " +
                     Hex (Address, AddressDigits);
  Text += Write ? " " : " -> ";
  // One hex digit stands for four bits, so an 8-bit value is given two digits and a 32-bit one
  // eight.
  Text += Hex (Value, static_cast<int> (Width / 4));
  return Text;
}
} // namespace

// --- plain registers

uint32_t SimRegisterBlock::Read (uint32_t Address, unsigned Width) {
  uint32_t Value = 0;
  for (unsigned Byte = 0; Byte < Width / 8; ++Byte) {
    // The subtraction is unsigned: an address below Base wraps to a huge offset and fails the size
    // check. Each byte is checked by itself, so an access that straddles the end of the block
    // still gets the bytes inside, and the rest read 0.
    uint32_t Offset = Address - Base + Byte;
    if (Offset < Bytes.size ()) {
      Value |= static_cast<uint32_t> (Bytes[Offset]) << (8 * Byte);
    }
  }
  return Value;
}

void SimRegisterBlock::Write (uint32_t Address, unsigned Width, uint32_t Value) {
  for (unsigned Byte = 0; Byte < Width / 8; ++Byte) {
    uint32_t Offset = Address - Base + Byte;
    if (Offset < Bytes.size ()) {
      Bytes[Offset] = static_cast<uint8_t> (Value >> (8 * Byte));
    }
  }
}

// --- PCI configuration space

uint32_t SimPciFunction::Get (uint32_t Offset, unsigned Width) const {
  uint32_t Value = 0;
  // Bytes are little-endian, and an access that runs past the end of the configuration space stops
  // there, leaving the upper bytes 0.
  for (unsigned Byte = 0; Byte < Width / 8 && Offset + Byte < Config.size (); ++Byte) {
    Value |= static_cast<uint32_t> (Config[Offset + Byte]) << (8 * Byte);
  }
  return Value;
}

void SimPciFunction::Set (uint32_t Offset, uint32_t Value, unsigned Width) {
  for (unsigned Byte = 0; Byte < Width / 8 && Offset + Byte < Config.size (); ++Byte) {
    Config[Offset + Byte] = static_cast<uint8_t> (Value >> (8 * Byte));
  }
}

// --- sideband

uint32_t SimSideband::Get (uint8_t Port, uint32_t Offset) const {
  auto Found = Registers.find ({Port, Offset});
  uint32_t Value = Found == Registers.end () ? 0 : Found->second;
  if (Port == PowerUnitPort && Offset == SemaphoreOffset) {
    // The two low bits come from the flags, not from the stored word: a stored 0x100 with the
    // semaphore requested and owned reads 0x103. Unlike Read, Get does not count as a poll.
    Value = (Value & ~3u) | (Requested ? 2u : 0u) | (Owned ? 1u : 0u);
  }
  return Value;
}

void SimSideband::Set (uint8_t Port, uint32_t Offset, uint32_t Value) {
  // Set forces a state directly: it neither applies the grant policy nor counts an acquisition.
  Registers[{Port, Offset}] = Value;
  if (Port == PowerUnitPort && Offset == SemaphoreOffset) {
    Requested = (Value & 2) != 0;
    Owned = (Value & 1) != 0;
  }
}

// The semaphore: writing bit 1 asks for it; the power unit answers by setting
// bit 0 (at once, after some polls, or never); writing bit 0 clear while it
// is owned gives it back and ends the request.
uint32_t SimSideband::Read (uint8_t Port, uint32_t Offset) {
  if (Port == PowerUnitPort && Offset == SemaphoreOffset && Requested && !Owned) {
    ++PollsSinceRequest;
    // With GrantAfterPolls at 3, the first three reads after the request show the semaphore not
    // owned. The fourth grants it and already returns bit 0 set, since Get runs after the change.
    if (GrantPolicy == SemaphoreGrant::AfterPolls && PollsSinceRequest > GrantAfterPolls) {
      Owned = true;
      ++Acquisitions;
    }
  }
  return Get (Port, Offset);
}

void SimSideband::Write (uint8_t Port, uint32_t Offset, uint32_t Value) {
  if (!(Port == PowerUnitPort && Offset == SemaphoreOffset)) {
    Registers[{Port, Offset}] = Value;
    return;
  }
  // Bits 1:0 are left out of the stored word because Requested and Owned hold them.
  Registers[{Port, Offset}] = Value & ~3u;
  // The release is tested before the request, so writing 2 while the semaphore is owned gives it
  // back and does not ask again.
  if (Owned && (Value & 1) == 0) {
    Owned = false;
    Requested = false;
    return;
  }
  if ((Value & 2) == 0) {
    Requested = false;
    return;
  }
  // Repeating the request while one is pending keeps the poll count, so a driver that rewrites bit
  // 1 does not postpone its grant.
  if (!Requested) {
    Requested = true;
    PollsSinceRequest = 0;
  }
  if (!Owned && GrantPolicy == SemaphoreGrant::AtOnce) {
    Owned = true;
    ++Acquisitions;
  }
}

// --- the board

SimBoard::SimBoard () {
  ResetDriverState ();
  // The board active before is remembered and restored by the destructor, so nested boards must be
  // destroyed in reverse order of construction.
  Previous = ActiveBoard;
  ActiveBoard = this;

  // Host bridge and LPC bridge are always there; the LPC bridge points at the
  // power-management controller, whose registers are plain.
  Pci (0, 0, 0).Set (0, 0x0F008086);
  SimPciFunction &Lpc = Pci (0, 31, 0);
  Lpc.Set (0, 0x0F1C8086);
  Lpc.Set (0x44, DefaultPmcBase | 0x2);
  PmcBlock = &Registers (DefaultPmcBase, 0x1000);
  FirmwarePart = std::make_unique<SimFirmware> (*this);
  I2cPart = std::make_unique<SimI2c> (*this);
}

SimI2cDevice &SimBoard::Device (unsigned Bus, uint8_t Address) {
  return I2cPart->Device (Bus, Address);
}

SimBoard::~SimBoard () {
  // The catch-up hook is cleared before the parts are destroyed. The parts then go in reverse
  // order of construction, while the board they were built with is still whole.
  Events.SetCatchUp (nullptr);
  I2cPart.reset ();
  FirmwarePart.reset ();
  ActiveBoard = Previous;
}

SimPciFunction &SimBoard::Pci (uint32_t Bus, uint32_t Device, uint32_t Function) {
  // The key equals bits 27:12 of the function's ECAM address: bus 0, device 31, function 0 gives
  // 0xF8. Naming a function that does not exist yet creates it, and from then on it answers
  // configuration accesses.
  return Functions[(Bus << 8) | (Device << 3) | Function];
}

SimRegisterBlock &SimBoard::Registers (uint32_t Base, uint32_t Size) {
  // LaidCount numbers blocks and models in one sequence, which lets Find decide which of two
  // overlapping parts is newer. The block is held by pointer, so the returned reference stays
  // valid when the vector grows.
  Blocks.push_back ({std::make_unique<SimRegisterBlock> (Base, Size), LaidCount++});
  SpansStale = true;
  return *Blocks.back ().Part;
}

void SimBoard::Attach (std::unique_ptr<SimMmioDevice> Device) {
  Models.push_back ({std::move (Device), LaidCount++});
}

// One sweep over the blocks' edges in address order; at each edge the
// newest block still open covers what follows.
void SimBoard::IndexBlocks () {
  struct Edge {
    // 64 bits leave room for a block that ends at 0x100000000.
    uint64_t At;
    bool Opens;
    size_t Block;
  };
  std::vector<Edge> Edges;
  Edges.reserve (2 * Blocks.size ());
  for (size_t Index = 0; Index < Blocks.size (); ++Index) {
    Edges.push_back ({Blocks[Index].Part->BaseAddress (), true, Index});
    Edges.push_back ({Blocks[Index].Part->EndAddress (), false, Index});
  }
  std::sort (Edges.begin (), Edges.end (),
             [] (const Edge &A, const Edge &B) { return A.At < B.At; });
  // Blocks are only appended, so the largest index in the set is the newest open block.
  std::set<size_t> Open;
  BlockSpans.clear ();
  size_t Shown = NoBlock;
  for (size_t Index = 0; Index < Edges.size ();) {
    const uint64_t At = Edges[Index].At;
    // Edges at one address are applied together before a span is chosen, so a block that starts
    // where another ends leaves no gap between them.
    for (; Index < Edges.size () && Edges[Index].At == At; ++Index) {
      if (Edges[Index].Opens) {
        Open.insert (Edges[Index].Block);
      } else {
        Open.erase (Edges[Index].Block);
      }
    }
    const size_t Newest = Open.empty () ? NoBlock : *Open.rbegin ();
    // A span is added only when the visible block changes. With block 0 at 0x1000 to 0x2000 and
    // block 1 at 0x1400 to 0x1800, the spans start at 0x1000 (block 0), 0x1400 (block 1), 0x1800
    // (block 0) and 0x2000 (none).
    if (Newest != Shown) {
      BlockSpans.push_back ({At, Newest});
      Shown = Newest;
    }
  }
  SpansStale = false;
}

SimRegisterBlock *SimBoard::BlockAt (uint32_t Address, uint64_t &Order) {
  if (SpansStale) {
    IndexBlocks ();
  }
  // This finds the first span that starts above the address, so the one before it covers the
  // address. If there is none before it, the address lies below every block.
  auto After = std::upper_bound (BlockSpans.begin (), BlockSpans.end (), Address,
                                 [] (uint64_t At, const Span &Item) { return At < Item.Start; });
  if (After == BlockSpans.begin () || std::prev (After)->Block == NoBlock) {
    return nullptr;
  }
  const Laid<SimRegisterBlock> &Found = Blocks[std::prev (After)->Block];
  Order = Found.Order;
  return Found.Part.get ();
}

SimMmioDevice *SimBoard::Find (uint32_t Address) {
  uint64_t BlockOrder = 0;
  SimRegisterBlock *Block = BlockAt (Address, BlockOrder);
  for (auto Model = Models.rbegin (); Model != Models.rend (); ++Model) {
    // Models are walked from newest to oldest, so the first one older than the block ends the
    // search: with a block laid fifth, a model laid third is never asked.
    if (Block != nullptr && Model->Order < BlockOrder) {
      break;
    }
    if (Model->Part->Claims (Address)) {
      return Model->Part.get ();
    }
  }
  return Block;
}

void SimBoard::SetTimer (uint32_t Ticks) {
  // Clock counts nanoseconds, converted here to ticks of the 3579545 Hz timer. Adding 2^24 keeps
  // the difference from going negative: for Ticks 0x10 and a current count of 0x20 the offset is
  // 0xFFFFF0, and their sum is 0x10 again in 24 bits.
  uint64_t Now = Clock * 3579545ull / 1000000000ull;
  TimerOffsetTicks = (static_cast<uint64_t> (Ticks & 0xFFFFFF) + (1ull << 24) - (Now & 0xFFFFFF));
}

bool SimBoard::EcamAccess (uint32_t Address, unsigned Width, bool Write, uint32_t &Value) {
  if (Address < EcamBase || Address - EcamBase >= (256u << 20)) {
    return false;
  }
  uint32_t Relative = Address - EcamBase;
  uint32_t Key = Relative >> 12; // bus << 8 | device << 3 | function
  uint32_t Offset = Relative & 0xFFF;
  auto Found = Functions.find (Key);
  if (Found == Functions.end () || Found->second.Hidden) {
    // No function there: reads all ones, writes go nowhere.
    Value = WidthMask (Width);
    return true;
  }
  SimPciFunction &Function = Found->second;
  if (!Write) {
    Value = Function.Get (Offset, Width);
    return true;
  }
  // The value is stored before the hooks run, because HostBridgeWrite reads the control word back
  // from the configuration space.
  Function.Set (Offset, Value, Width);
  if (Key == 0) {
    HostBridgeWrite (Offset);
  }
  if (Function.OnWrite) {
    Function.OnWrite (Offset, Width);
  }
  return true;
}

// MCR (0xD0) starts a sideband transfer: opcode, port and the offset's low
// byte in the control word, the rest of the offset in MCRX (0xD8), the data
// in MDR (0xD4).
void SimBoard::HostBridgeWrite (uint32_t Offset) {
  SimPciFunction &Bridge = Pci (0, 0, 0);
  if (Offset != 0xD0) {
    return;
  }
  uint32_t Control = Bridge.Get (0xD0);
  uint8_t Opcode = static_cast<uint8_t> (Control >> 24);
  uint8_t Port = static_cast<uint8_t> (Control >> 16);
  // MCRX and, for a write, MDR must be set before MCR. With 0x100 in MCRX and a control word of
  // 0x06040200, the transfer reads offset 0x102 of port 0x04.
  uint32_t Register = (Bridge.Get (0xD8) & ~0xFFu) | ((Control >> 8) & 0xFF);
  uint32_t Value = Opcode == 0x07 ? Bridge.Get (0xD4) : 0;
  // The flags are captured before the transfer, which may change them; the trace needs both states
  // to tell an acquisition or a release.
  SimSemaphoreTrace::Semaphore Before{SidebandBus.Requested, SidebandBus.Owned};
  if (Opcode == 0x06) {
    Value = SidebandBus.Read (Port, Register);
    Bridge.Set (0xD4, Value);
  } else if (Opcode == 0x07) {
    SidebandBus.Write (Port, Register, Value);
  }
  if (Events.Recording ()) {
    RecordSideband (Opcode, Port, Register, Value, Before);
  }
}

// The semaphore's own accesses show from compact on: the wire shows its
// acquisitions and releases instead, each before the accesses it stands for.
void SimBoard::RecordSideband (uint8_t Opcode, uint8_t Port, uint32_t Register, uint32_t Value,
                               SimSemaphoreTrace::Semaphore Before) {
  // Observe is reached only for a semaphore read or write, and runs before the access itself is
  // recorded.
  bool Semaphore = Port == SimSideband::PowerUnitPort && Register == SimSideband::SemaphoreOffset &&
                   (Opcode == 0x06 || Opcode == 0x07) &&
                   SemaphoreLines.Observe (Events, Clock, Opcode == 0x07, Value, Before,
                                           {SidebandBus.Requested, SidebandBus.Owned});
  TraceEvent Event{Clock, TraceKind::Sideband};
  Event.Level = Semaphore ? TraceLevel::Compact : TraceLevel::Wire;
  Event.Unit = Port;
  Event.Where = Register;
  Event.Value = Value;
  Event.Width = Opcode;
  Event.Write = Opcode == 0x07;
  Events.Record (std::move (Event));
}

// MCR, MDR and MCRX are shown as the decoded "sb" line of their transfer.
void SimBoard::CoverSidebandRegister (uint32_t Address) {
  uint32_t Offset = Address - EcamAddress (0, 0, 0, 0);
  if (Address >= EcamBase && Offset >= 0xD0 && Offset < 0xDC) {
    Events.CoverLast ();
  }
}

// A raw MMIO access goes to the trace, its text made only when the trace
// keeps it; one nobody answered is also kept as unclaimed.
void SimBoard::RecordMmio (bool Write, unsigned Width, uint32_t Address, uint32_t Value,
                           bool Claimed) {
  if (!Claimed) {
    // This list is filled whatever the trace level, so unclaimed accesses are kept even when the
    // trace is off.
    UnclaimedAccesses.push_back (AccessText ("mmio", Write, Width, Address, 8, Value) +
                                 " unclaimed");
  }
  if (Events.Shows (TraceLevel::Compact)) {
    Events.Access (Clock, 'm', Write, Width, Address, Value, !Claimed);
    if (Claimed) {
      CoverSidebandRegister (Address);
    }
  }
}

uint32_t SimBoard::MmioRead (uint32_t Address, unsigned Width) {
  ++Accesses;
  uint32_t Value = 0;
  bool Claimed = EcamAccess (Address, Width, false, Value);
  // Configuration space takes precedence: a block or model laid inside the ECAM window is not
  // reached.
  SimMmioDevice *Device = Claimed ? nullptr : Find (Address);
  if (Device != nullptr) {
    Value = Device->Read (Address, Width) & WidthMask (Width);
    Claimed = true;
  } else if (!Claimed) {
    Value = WidthMask (Width);
  }
  RecordMmio (false, Width, Address, Value, Claimed);
  if (Device != nullptr) {
    Device->Recorded (false, Address, Width, Value);
  }
  return Value;
}

void SimBoard::MmioWrite (uint32_t Address, unsigned Width, uint32_t Value) {
  ++Accesses;
  Value &= WidthMask (Width);
  SimMmioDevice *Device = nullptr;
  uint32_t Scratch = Value;
  bool Claimed = false;
  // The window is tested here rather than by calling EcamAccess, which would carry out the write
  // before it is recorded. Recording first puts the access ahead of the events it causes, such as
  // a sideband transfer.
  bool IsEcam = Address >= EcamBase && Address - EcamBase < (256u << 20);
  if (!IsEcam) {
    Device = Find (Address);
    Claimed = Device != nullptr;
  }
  RecordMmio (true, Width, Address, Value, IsEcam || Claimed);
  if (IsEcam) {
    // EcamAccess overwrites its value argument with all ones when no function is there, hence the
    // scratch copy.
    EcamAccess (Address, Width, true, Scratch);
  } else if (Device != nullptr) {
    Device->Recorded (true, Address, Width, Value);
    Device->Write (Address, Width, Value);
  }
}

void SimBoard::WaitRequested (uint32_t Microseconds) {
  Events.Delay (Clock, Microseconds);
}

uint32_t SimBoard::UnclaimedIoRead (uint16_t Port, unsigned Width) {
  ++Accesses;
  uint32_t Value = WidthMask (Width);
  UnclaimedAccesses.push_back (AccessText ("io", false, Width, Port, 3, Value) + " unclaimed");
  Events.Access (Clock, 'i', false, Width, Port, Value, true);
  return Value;
}

void SimBoard::IoWrite (uint16_t Port, unsigned Width, uint32_t Value) {
  ++Accesses;
  Value &= WidthMask (Width);
  // Only an 8-bit write counts as a reset; a wider one to the same port is listed as unclaimed.
  // The value is kept and the call returns, so the code under simulation runs on.
  bool Reset = Port == ResetPort && Width == 8;
  if (Reset) {
    ResetPortWrites.push_back (static_cast<uint8_t> (Value));
  } else {
    UnclaimedAccesses.push_back (AccessText ("io", true, Width, Port, 3, Value) + " unclaimed");
  }
  // A reset-port write is on the wire level: it ends execution on hardware.
  Events.Access (Clock, 'i', true, Width, Port, Value, !Reset,
                 Reset ? TraceLevel::Wire : TraceLevel::Compact);
}
