#include "ImageMachine.h"

#include "../SimBoard.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr uint64_t Page = 4096;
// The stack lowest: the emulator looks up the memory of every store, and
// only the lowest mapped memory it finds without a search.
constexpr uint64_t StackBase = 0x00100000;
constexpr uint64_t StackSize = 0x00040000;
constexpr uint64_t CodeBase = 0x00140000;
constexpr uint64_t ServiceStride = 16;
constexpr uint64_t MostServices = 128;
constexpr uint64_t ReturnAddress = CodeBase + MostServices * ServiceStride; // holds a halt
constexpr uint64_t DataBase = 0x00150000;
constexpr uint64_t DataSize = 0x00040000;
constexpr uint64_t WindowBase = 0x10000000;
constexpr uint64_t RamEnd = 0x40000000; // the board answers from here to 4 GiB, and below 1 MiB
constexpr uint64_t Low = 0x00100000;
constexpr uint64_t FourGiB = 0x100000000ull;
constexpr uint64_t RamPages = RamEnd / Page;

uint64_t PageDown (uint64_t Value) {
  return Value & ~(Page - 1);
}
uint64_t PageUp (uint64_t Value) {
  return (Value + Page - 1) & ~(Page - 1);
}

// Whether the host has the page mapped: a window may only show those.
bool HostPageMapped (uint64_t Address) {
  unsigned char Resident;
  return mincore (reinterpret_cast<void *> (Address), Page, &Resident) == 0;
}

// The board's memory-mapped registers, as the host build's MmioRead/Write
// reach them (sim/SimHardwareAccess.cpp); a wider access is two halves.
uint64_t BoardRead (uc_engine *, uint64_t Offset, unsigned Size, void *Base) {
  uint32_t Address = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (Base) + Offset);
  SimBoard &Board = SimBoard::Active ();
  if (Size == 8) {
    uint64_t Lower = Board.MmioRead (Address, 32);
    return Lower | uint64_t{Board.MmioRead (Address + 4, 32)} << 32;
  }
  return Board.MmioRead (Address, Size * 8);
}

void BoardWrite (uc_engine *, uint64_t Offset, unsigned Size, uint64_t Value, void *Base) {
  uint32_t Address = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (Base) + Offset);
  SimBoard &Board = SimBoard::Active ();
  if (Size == 8) {
    Board.MmioWrite (Address, 32, static_cast<uint32_t> (Value));
    Board.MmioWrite (Address + 4, 32, static_cast<uint32_t> (Value >> 32));
    return;
  }
  Board.MmioWrite (Address, Size * 8, static_cast<uint32_t> (Value));
}

uint32_t PortIn (uc_engine *, uint32_t Port, int Size, void *) {
  return SimBoard::Active ().IoRead (static_cast<uint16_t> (Port),
                                     static_cast<unsigned> (Size) * 8);
}

void PortOut (uc_engine *, uint32_t Port, int Size, uint32_t Value, void *) {
  SimBoard::Active ().IoWrite (static_cast<uint16_t> (Port), static_cast<unsigned> (Size) * 8,
                               Value);
}

// A store of the width of T into the Room bytes at To, when it fits.
template <typename T> bool Put (uint8_t *To, uint64_t Room, int64_t Value) {
  if (Room < sizeof (T)) {
    return false;
  }
  T Stored = static_cast<T> (Value);
  std::memcpy (To, &Stored, sizeof Stored);
  return true;
}

// A store of Size bytes (1, 2, 4 or 8) into the Room bytes at To, when it
// fits.
bool PutOfSize (uint8_t *To, uint64_t Room, int Size, int64_t Value) {
  switch (Size) {
  case 1:
    return Put<uint8_t> (To, Room, Value);
  case 2:
    return Put<uint16_t> (To, Room, Value);
  case 4:
    return Put<uint32_t> (To, Room, Value);
  case 8:
    return Put<uint64_t> (To, Room, Value);
  default:
    return false;
  }
}

// The board's span below the RAM, mapped on the image's first access
// there, which the emulator then makes again.
bool MapLowBoard (uc_engine *Engine, uc_mem_type, uint64_t Address, int, int64_t, void *) {
  return Address < Low &&
         uc_mmio_map (Engine, 0, Low, BoardRead, nullptr, BoardWrite, nullptr) == UC_ERR_OK;
}

std::string Problem (const char *What, uc_err Error) {
  return std::string (What) + ": " + uc_strerror (Error);
}

} // namespace

ImageMachine::ImageMachine (unsigned Width)
    : Width (Width), NextWindow (WindowBase), NextData (DataBase) {}

ImageMachine::~ImageMachine () {
  if (Registers != nullptr) {
    uc_context_free (Registers);
  }
  if (Engine != nullptr) {
    uc_close (Engine);
  }
  for (const Region &Memory : Owned) {
    munmap (Memory.Host, Memory.Size);
  }
}

bool ImageMachine::MapOwned (uint64_t Guest, uint64_t Size, std::string &Why) {
  void *Host = mmap (nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Host == MAP_FAILED) {
    Why = "no host memory for the image";
    return false;
  }
  Owned.push_back ({Guest, static_cast<uint8_t *> (Host), Size});
  return true;
}

bool ImageMachine::MapOnto (uint64_t Guest, uint8_t *Host, uint64_t Size, bool Code) {
  if (uc_mem_map_ptr (Engine, Guest, Size, UC_PROT_ALL, Host) != UC_ERR_OK) {
    return false;
  }
  if (Code) {
    return true;
  }
  // Write-protected, the emulator reads these bytes in the translated code
  // itself and hands every store to StoreHook; the protection (not a bare
  // read-only mapping) is what makes it drop the store afterwards instead
  // of taking its slow path.
  if (uc_mem_protect (Engine, Guest, Size, UC_PROT_READ) != UC_ERR_OK) {
    uc_mem_unmap (Engine, Guest, Size);
    return false;
  }
  Stored.push_back ({Guest, Host, Size});
  IndexStored (Stored.back (), true);
  return true;
}

void ImageMachine::FreePages::operator() (uint8_t **Table) const {
  std::free (Table);
}

void ImageMachine::IndexStored (const Region &Memory, bool Present) {
  for (uint64_t At = 0; At < Memory.Size && (Memory.Guest + At) / Page < RamPages; At += Page) {
    StoredPages[(Memory.Guest + At) / Page] = Present ? Memory.Host + At : nullptr;
  }
}

bool ImageMachine::StoreHook (uc_struct *, int, uint64_t Address, int Size, int64_t Value,
                              void *Self) {
  auto *Machine = static_cast<ImageMachine *> (Self);
  uint64_t Within = Address % Page;
  if (Address / Page < RamPages && Within + static_cast<uint64_t> (Size) <= Page) {
    uint8_t *Host = Machine->StoredPages[Address / Page];
    if (Host == nullptr) {
      return false; // not the image's memory: the store faults as it would
    }
    if (PutOfSize (Host + Within, Page - Within, Size, Value)) {
      return true;
    }
  }
  return StoreAcross (*Machine, Address, Size, Value);
}

bool ImageMachine::StoreAcross (ImageMachine &Machine, uint64_t Address, int Size, int64_t Value) {
  if (Machine.Stored.empty ()) {
    return false;
  }
  const Region *Memory = nullptr;
  const Region &Last = Machine.Stored[Machine.LastStored];
  if (Address - Last.Guest < Last.Size) {
    Memory = &Last;
  } else {
    for (size_t Index = 0; Index < Machine.Stored.size (); ++Index) {
      const Region &Candidate = Machine.Stored[Index];
      if (Address - Candidate.Guest < Candidate.Size) {
        Machine.LastStored = Index;
        Memory = &Candidate;
        break;
      }
    }
  }
  if (Memory == nullptr) {
    return false; // not the image's memory: the store faults as it would
  }
  uint8_t *To = Memory->Host + (Address - Memory->Guest);
  uint64_t Room = Memory->Size - (Address - Memory->Guest);
  if (PutOfSize (To, Room, Size, Value)) {
    return true;
  }
  // A store running past the region: the emulator stores it again byte by
  // byte, each byte where it lands; this region's share is done here.
  uint64_t Bytes = static_cast<uint64_t> (Size) < Room ? static_cast<uint64_t> (Size) : Room;
  std::memcpy (To, &Value, Bytes < 8 ? Bytes : 8);
  return true;
}

std::unique_ptr<ImageMachine> ImageMachine::Create (const PeImage &Image, std::string &Why) {
  bool X64 = Image.Arch == PeImage::Machine::X64;
  std::unique_ptr<ImageMachine> Machine (new ImageMachine (Image.PointerSize ()));
  uc_err Error = uc_open (UC_ARCH_X86, X64 ? UC_MODE_64 : UC_MODE_32, &Machine->Engine);
  if (Error != UC_ERR_OK) {
    Machine->Engine = nullptr;
    Why = Problem ("starting the processor", Error);
    return nullptr;
  }
  uc_engine *Engine = Machine->Engine;
  // Untouched, the table's pages stay the kernel's shared zero page.
  Machine->StoredPages.reset (static_cast<uint8_t **> (std::calloc (RamPages, sizeof (uint8_t *))));
  if (Machine->StoredPages == nullptr) {
    Why = "no host memory for the image";
    return nullptr;
  }
  if (!Machine->MapOwned (CodeBase, DataBase - CodeBase, Why) ||
      !Machine->MapOwned (DataBase, DataSize, Why) ||
      !Machine->MapOwned (StackBase, StackSize, Why) ||
      !Machine->MapOwned (ImageBase, Image.SizeOfImage, Why)) {
    return nullptr;
  }
  // Each service is a return instruction the code hook answers just
  // before it runs; the host's calls come back to a halt.
  std::memset (Machine->Owned[0].Host, 0xC3, MostServices * ServiceStride);
  Machine->Owned[0].Host[ReturnAddress - CodeBase] = 0xF4;
  uint8_t *Loaded = Machine->Owned[3].Host;
  if (!LoadPeImage (Image, ImageBase, Loaded, Why)) {
    return nullptr;
  }
  // The image's pages in runs of code and of data.
  auto IsCode = [&] (uint64_t Offset) {
    for (auto [Start, Size] : Image.Code) {
      if (Offset + Page > Start && Offset < uint64_t{Start} + Size) {
        return true;
      }
    }
    return false;
  };
  bool Mapped = Machine->MapOnto (CodeBase, Machine->Owned[0].Host, DataBase - CodeBase, true) &&
                Machine->MapOnto (DataBase, Machine->Owned[1].Host, DataSize, false) &&
                Machine->MapOnto (StackBase, Machine->Owned[2].Host, StackSize, false);
  for (uint64_t Run = 0; Mapped && Run < Image.SizeOfImage;) {
    uint64_t End = Run + Page;
    while (End < Image.SizeOfImage && IsCode (End) == IsCode (Run)) {
      End += Page;
    }
    Mapped = Machine->MapOnto (ImageBase + Run, Loaded + Run, End - Run, IsCode (Run));
    if (IsCode (Run)) {
      Machine->CodeRuns.emplace_back (Run, End - Run);
    }
    Run = End;
  }
  if (!Mapped) {
    Why = "cannot map the image's memory";
    return nullptr;
  }

  // The board answers the rest of the 32-bit address space: above the
  // RAM now, below it on the first access there (mapped now, it would be
  // the lowest memory and take the stack's place in the emulator's
  // lookup).
  Error = uc_mmio_map (Engine, RamEnd, FourGiB - RamEnd, BoardRead,
                       reinterpret_cast<void *> (static_cast<uintptr_t> (RamEnd)), BoardWrite,
                       reinterpret_cast<void *> (static_cast<uintptr_t> (RamEnd)));
  if (Error != UC_ERR_OK) {
    Why = Problem ("mapping the board", Error);
    return nullptr;
  }
  uc_hook Hook;
  if (uc_hook_add (Engine, &Hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void *> (MapLowBoard),
                   nullptr, 0, Low - 1) != UC_ERR_OK ||
      uc_hook_add (Engine, &Hook, UC_HOOK_INSN, reinterpret_cast<void *> (PortIn), nullptr, 1, 0,
                   UC_X86_INS_IN) != UC_ERR_OK ||
      uc_hook_add (Engine, &Hook, UC_HOOK_INSN, reinterpret_cast<void *> (PortOut), nullptr, 1, 0,
                   UC_X86_INS_OUT) != UC_ERR_OK ||
      uc_hook_add (Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void *> (CodeHook), Machine.get (),
                   CodeBase, ReturnAddress - 1) != UC_ERR_OK ||
      uc_hook_add (Engine, &Hook, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void *> (StoreHook),
                   Machine.get (), 1, 0) != UC_ERR_OK) {
    Why = "cannot hook the processor";
    return nullptr;
  }
  // SSE on, as the firmware leaves it for a DXE driver.
  uint64_t Cr0 = 0, Cr4 = 0;
  uc_reg_read (Engine, UC_X86_REG_CR0, &Cr0);
  uc_reg_read (Engine, UC_X86_REG_CR4, &Cr4);
  Cr0 = (Cr0 & ~uint64_t{4}) | 2;
  Cr4 |= 0x600;
  uc_reg_write (Engine, UC_X86_REG_CR0, &Cr0);
  uc_reg_write (Engine, UC_X86_REG_CR4, &Cr4);

  if (uc_context_alloc (Engine, &Machine->Registers) != UC_ERR_OK ||
      uc_context_save (Engine, Machine->Registers) != UC_ERR_OK) {
    Why = "cannot save the processor's state";
    return nullptr;
  }
  Machine->FirmwareCode.assign (Machine->Owned[0].Host,
                                Machine->Owned[0].Host + Machine->Owned[0].Size);
  Machine->LoadedImage.assign (Loaded, Loaded + Image.SizeOfImage);
  Machine->StoredAtStart = Machine->Stored.size ();
  return Machine;
}

bool ImageMachine::PowerOn () {
  // Code the image overwrote (which no sound image does) would leave the
  // emulator's translations of it behind: such a machine is not reused.
  if (std::memcmp (Owned[0].Host, FirmwareCode.data (), FirmwareCode.size ()) != 0 ||
      !CodeIntact ()) {
    return false;
  }
  std::memcpy (Owned[3].Host, LoadedImage.data (), LoadedImage.size ());
  std::memset (Owned[1].Host, 0, Owned[1].Size);
  std::memset (Owned[2].Host, 0, Owned[2].Size);
  for (const Region &Window : Windows) {
    IndexStored (Window, false);
    uc_mem_unmap (Engine, Window.Guest, Window.Size);
  }
  Windows.clear ();
  Stored.resize (StoredAtStart);
  LastStored = 0;
  NextWindow = WindowBase;
  NextData = DataBase;
  Services.clear ();
  Observers.clear ();
  Failure.clear ();
  return uc_context_restore (Engine, Registers) == UC_ERR_OK;
}

bool ImageMachine::CodeIntact () const {
  for (auto [Start, Size] : CodeRuns) {
    if (std::memcmp (Owned[3].Host + Start, LoadedImage.data () + Start, Size) != 0) {
      return false;
    }
  }
  return true;
}

void *ImageMachine::ToHost (uint64_t Guest, uint64_t Size) {
  for (const std::vector<Region> *List : {&Owned, &Windows}) {
    for (const Region &Memory : *List) {
      if (Guest >= Memory.Guest && Guest - Memory.Guest <= Memory.Size &&
          Size <= Memory.Size - (Guest - Memory.Guest)) {
        return Memory.Host + (Guest - Memory.Guest);
      }
    }
  }
  return nullptr;
}

uint64_t ImageMachine::ToGuest (const void *Host, uint64_t Size) {
  if (Host == nullptr) {
    return 0;
  }
  auto Address = reinterpret_cast<uintptr_t> (Host);
  for (const std::vector<Region> *List : {&Owned, &Windows}) {
    for (const Region &Memory : *List) {
      auto Start = reinterpret_cast<uintptr_t> (Memory.Host);
      if (Address >= Start && Address - Start <= Memory.Size &&
          Size <= Memory.Size - (Address - Start)) {
        return Memory.Guest + (Address - Start);
      }
    }
  }
  // The pages the bytes lie on, and the next one when the host has it, so
  // that a write just past an object lands where its owner can see it.
  uint64_t Start = PageDown (Address);
  uint64_t End = PageUp (Address + (Size == 0 ? 1 : Size));
  for (uint64_t At = Start; At < End; At += Page) {
    if (!HostPageMapped (At)) {
      return 0;
    }
  }
  if (HostPageMapped (End)) {
    End += Page;
  }
  uint64_t Guest = NextWindow;
  if (Guest + (End - Start) > RamEnd ||
      !MapOnto (Guest, reinterpret_cast<uint8_t *> (Start), End - Start, false)) {
    return 0;
  }
  Windows.push_back ({Guest, reinterpret_cast<uint8_t *> (Start), End - Start});
  NextWindow += End - Start + Page; // an unmapped page between windows
  return Guest + (Address - Start);
}

uint64_t ImageMachine::Allocate (uint64_t Size) {
  uint64_t Guest = (NextData + 15) & ~uint64_t{15};
  if (Guest + Size > DataBase + DataSize) {
    return 0;
  }
  NextData = Guest + Size;
  return Guest;
}

bool ImageMachine::Read (uint64_t Guest, void *Out, uint64_t Size) {
  void *Host = ToHost (Guest, Size);
  if (Host == nullptr) {
    return false;
  }
  std::memcpy (Out, Host, Size);
  return true;
}

bool ImageMachine::Write (uint64_t Guest, const void *Bytes, uint64_t Size) {
  void *Host = ToHost (Guest, Size);
  if (Host == nullptr) {
    return false;
  }
  std::memcpy (Host, Bytes, Size);
  return true;
}

uint64_t ImageMachine::ReadWord (uint64_t Guest) {
  uint64_t Value = 0;
  Read (Guest, &Value, Width);
  return Value;
}

bool ImageMachine::WriteWord (uint64_t Guest, uint64_t Value) {
  return Write (Guest, &Value, Width);
}

bool ImageMachine::Call (uint64_t Function, const std::vector<uint64_t> &Arguments,
                         uint64_t &Result) {
  Failure.clear ();
  uint64_t Top = StackBase + StackSize - 64;
  uint64_t Stack;
  if (Width == 4) {
    // cdecl: the arguments right to left, then the return address.
    Stack = Top - 4 * (Arguments.size () + 1);
    WriteWord (Stack, ReturnAddress);
    for (size_t Index = 0; Index < Arguments.size (); ++Index) {
      WriteWord (Stack + 4 + 4 * Index, Arguments[Index]);
    }
    uc_reg_write (Engine, UC_X86_REG_ESP, &Stack);
  } else {
    // The first four in RCX, RDX, R8 and R9, 32 bytes of home space above
    // the return address, the rest after it; the stack 16-byte aligned at
    // the call.
    size_t Slots = Arguments.size () > 4 ? Arguments.size () : 4;
    Stack = ((Top - 8 * Slots) & ~uint64_t{15}) - 8;
    WriteWord (Stack, ReturnAddress);
    const int Registers[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
    for (size_t Index = 0; Index < Arguments.size (); ++Index) {
      WriteWord (Stack + 8 + 8 * Index, Arguments[Index]);
      if (Index < 4) {
        uc_reg_write (Engine, Registers[Index], &Arguments[Index]);
      }
    }
    uc_reg_write (Engine, UC_X86_REG_RSP, &Stack);
  }
  uc_err Error = uc_emu_start (Engine, Function, ReturnAddress, 0, 0);
  uint64_t Pc = 0;
  uc_reg_read (Engine, Width == 4 ? UC_X86_REG_EIP : UC_X86_REG_RIP, &Pc);
  if (Failure.empty () && Error != UC_ERR_OK) {
    Failure = Problem ("the image stopped", Error);
  }
  if (Failure.empty () && Pc != ReturnAddress) {
    Failure = "the image stopped before returning";
  }
  if (!Failure.empty ()) {
    char At[32];
    std::snprintf (At, sizeof At, " at %08llX", static_cast<unsigned long long> (Pc));
    Failure += At;
    return false;
  }
  Result = 0;
  uc_reg_read (Engine, Width == 4 ? UC_X86_REG_EAX : UC_X86_REG_RAX, &Result);
  if (Width == 4) {
    Result &= 0xFFFFFFFF;
  }
  return true;
}

uint64_t ImageMachine::AddService (std::function<uint64_t ()> Serve) {
  if (Services.size () == MostServices) {
    return 0;
  }
  Services.push_back (std::move (Serve));
  return CodeBase + ServiceStride * (Services.size () - 1);
}

uint64_t ImageMachine::Argument (unsigned Index) {
  uint64_t Stack = 0;
  if (Width == 4) {
    uc_reg_read (Engine, UC_X86_REG_ESP, &Stack);
    return ReadWord ((Stack & 0xFFFFFFFF) + 4 + 4 * Index);
  }
  const int Registers[] = {UC_X86_REG_RCX, UC_X86_REG_RDX, UC_X86_REG_R8, UC_X86_REG_R9};
  if (Index < 4) {
    uint64_t Value = 0;
    uc_reg_read (Engine, Registers[Index], &Value);
    return Value;
  }
  uc_reg_read (Engine, UC_X86_REG_RSP, &Stack);
  return ReadWord (Stack + 8 + 8 * Index);
}

void ImageMachine::OnExecute (uint64_t Address, std::function<void ()> Observe) {
  Observers.emplace_back (Address, std::move (Observe));
  if (std::find (Hooked.begin (), Hooked.end (), Address) == Hooked.end ()) {
    uc_hook Hook;
    uc_hook_add (Engine, &Hook, UC_HOOK_CODE, reinterpret_cast<void *> (CodeHook), this, Address,
                 Address);
    Hooked.push_back (Address);
  }
}

void ImageMachine::Fail (const std::string &Why) {
  if (Failure.empty ()) {
    Failure = Why;
  }
  uc_emu_stop (Engine);
}

void ImageMachine::CodeHook (uc_struct *, uint64_t Address, uint32_t, void *Self) {
  auto *Machine = static_cast<ImageMachine *> (Self);
  if (Address >= CodeBase && Address < ReturnAddress) {
    uint64_t Index = (Address - CodeBase) / ServiceStride;
    if ((Address - CodeBase) % ServiceStride != 0 || Index >= Machine->Services.size ()) {
      Machine->Fail ("the image called firmware code that is no service");
      return;
    }
    uint64_t Result = Machine->Services[Index]();
    uc_reg_write (Machine->Engine, Machine->Width == 4 ? UC_X86_REG_EAX : UC_X86_REG_RAX, &Result);
    return;
  }
  for (auto &[At, Observe] : Machine->Observers) {
    if (At == Address) {
      Observe ();
    }
  }
}
