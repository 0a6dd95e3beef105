// A shipped image as the driver of a run: loaded on the emulated processor
// once, the processor powered on afresh at every boot, so that the image's
// variables start from their load-time values; what the run needs of it
// (the start-up context with the selected table, the delay routine, the
// stubs) found by the image's own symbols.
#include "DriverUnderTest.h"

#include "sim/SimBoard.h"
#include "sim/image/ImageFirmware.h"
#include "sim/image/ImageMachine.h"
#include "sim/image/ImageSymbols.h"
#include "sim/image/PeImage.h"
#include "soc/StartupContext.h"

#include <cstddef>
#include <cstring>

namespace {

// The start-up context is twelve pointer-sized fields, the variant byte,
// then the table pointer: at these slots in either word size.
constexpr unsigned VariantSlot = 12;
// With 4-byte pointers the variant is at offset 48 and the table pointer at 52; with 8-byte
// pointers they are at 96 and 104.
constexpr unsigned TableSlot = 13;
static_assert (offsetof (StartupContext, PmicVariant) == VariantSlot * sizeof (void *), "");
static_assert (offsetof (StartupContext, PmicOps) == TableSlot * sizeof (void *), "");
// Call copies the host's list into the image's memory byte for byte, 12 bytes an entry.
static_assert (sizeof (RegisterListEntry) == 12, "the image's list entries are the host's bytes");

// Microsoft's decorated C++ names carry types as well: changing the routine's parameter or return
// type changes the string to look for, just as renaming it does.
const char StartupSymbol[] = "?Startup@@3UStartupContext@@A";
const char DelaySymbol[] = "?DelayMicroseconds@@YAII@Z";

// Load comes first and fixes the addresses, Boot then makes the machine and firmware, and only
// after that can Call run. The slot queries read the image's memory anew each time, so they see
// the table as the image last left it.
class ImageDriver : public DriverUnderTest {
public:
  bool Load (const std::string &Path, std::string &Why) {
    if (!ReadPeImage (Path, Image, Why) || !Symbols.Read (Path, Why)) {
      return false;
    }
    auto Startup = Symbols.Find (StartupSymbol);
    auto Delay = Symbols.Find (DelaySymbol);
    if (!Startup || !Delay) {
      // When both symbols are absent, only the start-up context is named.
      Why = Path + ": the symbols name no " + (Startup ? "delay routine" : "start-up context");
      return false;
    }
    StartupAt = ImageMachine::ImageBase + *Startup;
    DelayAt = ImageMachine::ImageBase + *Delay;
    // A stub the symbols lack is skipped, so Stubs may be shorter than StubNames and its positions
    // do not match; IsStub compares addresses only.
    for (const char *Name : StubNames) {
      if (auto Stub = Symbols.FindC (Name)) {
        Stubs.push_back (ImageMachine::ImageBase + *Stub);
      }
    }
    return true;
  }

  EFI_STATUS Boot (SimBoard &Board) override {
    // The firmware was built on the machine, so it goes before the machine is powered on again or
    // replaced.
    Firmware.reset ();
    Why.clear ();
    // The scratch block belonged to the previous boot; forgetting it makes the next Call allocate
    // afresh.
    Scratch = ScratchSize = 0;
    // An existing machine is reused if it powers on; otherwise a new one is created from the image
    // already read.
    if (Machine == nullptr || !Machine->PowerOn ()) {
      Machine = ImageMachine::Create (Image, Why);
      if (Machine == nullptr) {
        return EFI_DEVICE_ERROR;
      }
    }
    Firmware = std::make_unique<ImageFirmware> (*Machine, Board.Firmware ());
    // The trace's "delay N": the microseconds the image passes its delay
    // routine, seen as the routine starts.
    Machine->OnExecute (DelayAt, [this, &Board] {
      // The hook holds Board by reference, so Board must outlive any later Call that reaches the
      // delay routine.
      Board.WaitRequested (static_cast<uint32_t> (Machine->Argument (0)));
    });
    uint64_t Status = 0;
    uint64_t Handle = Firmware->ImageHandle ();
    uint64_t Table = Firmware->SystemTable ();
    if (!Machine->Call (ImageMachine::ImageBase + Image.EntryRva, {Handle, Table}, Status)) {
      // Why tells a stopped image from a DriverEntry that itself returned EFI_DEVICE_ERROR, which
      // leaves Why empty.
      Why = "the image stopped in DriverEntry: " + Machine->Error ();
      return EFI_DEVICE_ERROR;
    }
    return Firmware->HostStatus (Status);
  }

  std::optional<unsigned> Variant () override {
    // 0xFF is above 4, so before a machine exists the answer is no variant.
    uint8_t Variant = 0xFF;
    if (Machine != nullptr) {
      Machine->Read (StartupAt + VariantSlot * Machine->PointerSize (), &Variant, 1);
    }
    return Variant <= 4 ? std::optional<unsigned> (Variant) : std::nullopt;
  }

  bool TableSelected () override { return Table () != 0; }
  bool HasSlot (const SlotInfo &Slot) override { return SlotAddress (Slot) != 0; }
  bool IsStub (const SlotInfo &Slot) override {
    uint64_t Address = SlotAddress (Slot);
    for (uint64_t Stub : Stubs) {
      if (Address != 0 && Address == Stub) {
        return true;
      }
    }
    return false;
  }

  SlotResult Call (const SlotInfo &Slot, const std::vector<uint64_t> &Inputs,
                   const std::vector<uint64_t> &OutputPresets, const std::vector<bool> &NullOutputs,
                   const std::vector<RegisterListEntry> &List) override;

  std::string Failure () override { return Why; }

private:
  uint64_t Table () {
    return Machine != nullptr ? Machine->ReadWord (StartupAt + TableSlot * Machine->PointerSize ())
                              : 0;
  }
  uint64_t SlotAddress (const SlotInfo &Slot) {
    uint64_t Ops = Table ();
    // Eight bytes precede the slots in either word size: index 3 is at table + 20 with 4-byte
    // pointers and at table + 32 with 8-byte ones.
    return Ops != 0 ? Machine->ReadWord (Ops + 8 + Slot.Index * Machine->PointerSize ()) : 0;
  }
  // Memory for a call's outputs and list, reused from call to call.
  uint64_t ScratchFor (uint64_t Size) {
    // A failed allocation leaves the size at 0, so the next call tries again.
    if (Size > ScratchSize) {
      Scratch = Machine->Allocate (Size);
      ScratchSize = Scratch != 0 ? Size : 0;
    }
    return Scratch;
  }

  PeImage Image;
  ImageSymbols Symbols;
  uint64_t StartupAt = 0;
  uint64_t DelayAt = 0;
  std::vector<uint64_t> Stubs;
  // Declared before Firmware so that it is destroyed after it.
  std::unique_ptr<ImageMachine> Machine;
  std::unique_ptr<ImageFirmware> Firmware;
  uint64_t Scratch = 0;
  uint64_t ScratchSize = 0;
  std::string Why;
};

// Passes the inputs, then one address per output, and reads the result back according to the
// slot's kind. On failure Why is set and the result returned has nothing filled in.
SlotResult ImageDriver::Call (const SlotInfo &Slot, const std::vector<uint64_t> &Inputs,
                              const std::vector<uint64_t> &OutputPresets,
                              const std::vector<bool> &NullOutputs,
                              const std::vector<RegisterListEntry> &List) {
  SlotResult Result;
  // Each output gets 8 bytes of its own, then the list.
  constexpr uint64_t OutputSpace = 16;
  // Space for two outputs comes first, so three list entries take 16 + 36 + 16 = 68 bytes. A slot
  // with a third output would need OutputSpace raised, or the output would overlap the list.
  uint64_t Space = ScratchFor (OutputSpace + 12 * List.size () + 16);
  if (Space == 0) {
    Why = "no firmware memory left for the call's arguments";
    return Result;
  }
  auto Null = [&] (size_t Index) { return Index < NullOutputs.size () && NullOutputs[Index]; };
  std::vector<uint64_t> Arguments;
  for (uint64_t Input : Inputs) {
    Arguments.push_back (Input);
  }
  for (size_t Index = 0; Index < Slot.Outputs.size (); ++Index) {
    uint64_t Preset = Index < OutputPresets.size () ? OutputPresets[Index] : 0;
    Machine->Write (Space + 8 * Index, &Preset, 8);
    // A null output still keeps its cell and its place among the arguments.
    Arguments.push_back (Null (Index) ? 0 : Space + 8 * Index);
  }
  if (Slot.Kind == SlotKind::ApplyRegisterList) {
    Machine->Write (Space + OutputSpace, List.data (), 12 * List.size ());
    // A list call takes just the list's address and its count, replacing what was gathered above;
    // an empty list passes 0 for both.
    Arguments = {List.empty () ? 0 : Space + OutputSpace, List.size ()};
  }
  uint64_t Returned = 0;
  if (!Machine->Call (SlotAddress (Slot), Arguments, Returned)) {
    Why = std::string ("the image stopped in ") + Slot.Name + ": " + Machine->Error ();
    return Result;
  }

  // A narrow return value fills only the low bits of the register, so the rest is masked off:
  // 0x12345640 read as 8 bits gives 0x40.
  auto Value = [&] (uint64_t Mask, unsigned Digits) {
    Result.ResultType = SlotResult::Type::Value;
    Result.Value = Returned & Mask;
    Result.ValueDigits = Digits;
  };
  switch (Slot.Kind) {
  case SlotKind::WriteRegister:
  case SlotKind::Operation:
  case SlotKind::ApplyRegisterList:
  case SlotKind::GetByte:
  case SlotKind::GetWord:
  case SlotKind::SetByte:
  case SlotKind::GetIdentity:
  case SlotKind::ApplyModeSetting:
    Result.ResultType = SlotResult::Type::Status;
    Result.Status = Firmware->HostStatus (Returned);
    break;
  case SlotKind::QueryBit:
  case SlotKind::GetModeInfo:
    Result.ResultType = SlotResult::Type::Boolean;
    Result.Value = Returned & 0xFF;
    break;
  case SlotKind::ReadRegister:
  case SlotKind::ReadUint8:
    Value (0xFF, 2);
    break;
  case SlotKind::ReadUint16:
    Value (0xFFFF, 4);
    break;
  case SlotKind::ReadUint32:
    Value (0xFFFFFFFF, 8);
    break;
  case SlotKind::Action:
    break;
  }
  // Clears preset bytes the image did not write: a preset of 0x1234 with 0x40 stored as one byte
  // reads back as 0x1240 and is reported as 0x40.
  uint64_t OutputMask = OutputDigits (Slot) == 8 ? 0xFFFFFFFF : 0xFF;
  for (size_t Index = 0; Index < Slot.Outputs.size (); ++Index) {
    uint64_t Out = 0;
    Machine->Read (Space + 8 * Index, &Out, 8);
    Result.Outputs.push_back (Null (Index) ? std::nullopt
                                           : std::optional<uint64_t> (Out & OutputMask));
  }
  return Result;
}

} // namespace

// Nothing of the image runs here; its entry point is first called by Boot.
std::unique_ptr<DriverUnderTest> LoadImageDriver (const std::string &Path, std::string &Why) {
  auto Driver = std::make_unique<ImageDriver> ();
  if (!Driver->Load (Path, Why)) {
    return nullptr;
  }
  return Driver;
}
