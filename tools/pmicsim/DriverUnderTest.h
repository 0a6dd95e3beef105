// The driver a run boots on the simulated board: the host build of the
// driver code linked into this program, or a shipped image (IA32 or X64)
// on an emulated processor wired to the same board and firmware. Either
// way a run boots it, reads which table it selected and calls that table's
// slots; what the board records is the same kind of trace.
#pragma once

#include "Slots.h"

#include <memory>
#include <optional>
#include <string>

class SimBoard;

class DriverUnderTest {
public:
  virtual ~DriverUnderTest () = default;

  // Boots the driver on Board, a fresh power-on (every driver-wide variable
  // at its load-time value): DriverEntry on the board's firmware.
  virtual EFI_STATUS Boot (SimBoard &Board) = 0;
  // The PMIC variant start-up read, when it is one of 0 to 4.
  virtual std::optional<unsigned> Variant () = 0;
  virtual bool TableSelected () = 0;
  // Whether the selected table's slot is not NULL; and whether it holds one
  // of the shared stubs.
  virtual bool HasSlot (const SlotInfo &Slot) = 0;
  virtual bool IsStub (const SlotInfo &Slot) = 0;
  // Calls a slot HasSlot allows, as CallSlot does.
  virtual SlotResult Call (const SlotInfo &Slot, const std::vector<uint64_t> &Inputs,
                           const std::vector<uint64_t> &OutputPresets,
                           const std::vector<bool> &NullOutputs,
                           const std::vector<RegisterListEntry> &List) = 0;
  // Why the last boot or call could not run to its end (an image that
  // stopped on the emulated processor); empty when it did.
  virtual std::string Failure () { return {}; }
};

// The host build of the driver code in this program.
DriverUnderTest &HostDriver ();

// An image file; null with Why when it cannot be run here (not an image of
// either architecture, no symbols beside it, no emulator in this build).
std::unique_ptr<DriverUnderTest> LoadImageDriver (const std::string &Path, std::string &Why);

// The names of the shared stubs, as the image's symbols and the host
// build know them.
extern const char *const StubNames[13];
