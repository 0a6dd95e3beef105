/*
 * Answers a run's questions about the driver code linked into this program by reading that code's
 * own globals. Boot runs the board's firmware; afterwards the variant comes from the start-up
 * context and the slots from the table PmicSelectedOps returns. The class keeps no state itself,
 * so its answers follow those globals, and the table is fetched again for each question. A slot
 * counts as a stub when its pointer equals the address of a shared stub.
 */
#include "DriverUnderTest.h"

#include "pmic/PmicLayer.h"
#include "pmic/PmicStubs.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "soc/StartupContext.h"

const char *const StubNames[13] = {
    "ReturnTrue",
    "ReturnFalse",
    "ReturnZero",
    "DoNothing",
    "ReturnFalseForRegister",
    "ReturnZeroStatus",
    "ReturnZeroForWrite",
    "ReturnZeroForList",
    "ReturnZeroForByte",
    "ReturnZeroForValue",
    "ReturnZeroForIdentity",
    "ReturnZero16",
    "ReturnZero8",
};

namespace {

// In the order of StubNames.
const void *const StubPointers[] = {
    reinterpret_cast<const void *> (&ReturnTrue),
    reinterpret_cast<const void *> (&ReturnFalse),
    reinterpret_cast<const void *> (&ReturnZero),
    reinterpret_cast<const void *> (&DoNothing),
    reinterpret_cast<const void *> (&ReturnFalseForRegister),
    reinterpret_cast<const void *> (&ReturnZeroStatus),
    reinterpret_cast<const void *> (&ReturnZeroForWrite),
    reinterpret_cast<const void *> (&ReturnZeroForList),
    reinterpret_cast<const void *> (&ReturnZeroForByte),
    reinterpret_cast<const void *> (&ReturnZeroForValue),
    reinterpret_cast<const void *> (&ReturnZeroForIdentity),
    reinterpret_cast<const void *> (&ReturnZero16),
    reinterpret_cast<const void *> (&ReturnZero8),
};
// StubNames has its length fixed at 13, so a stub added to StubPointers alone stops the build
// here. The order of the two lists is not checked.
static_assert (std::size (StubPointers) == std::size (StubNames), "");

class HostBuild : public DriverUnderTest {
public:
  EFI_STATUS Boot (SimBoard &Board) override { return Board.Firmware ().Boot (); }
  std::optional<unsigned> Variant () override {
    return Startup.PmicVariant <= 4 ? std::optional<unsigned> (Startup.PmicVariant) : std::nullopt;
  }
  bool TableSelected () override { return PmicSelectedOps () != nullptr; }
  bool HasSlot (const SlotInfo &Slot) override {
    return TableSelected () && SlotPointer (*PmicSelectedOps (), Slot) != nullptr;
  }
  bool IsStub (const SlotInfo &Slot) override {
    // With no table selected the pointer stays null, which the loop below never matches.
    const void *Pointer = TableSelected () ? SlotPointer (*PmicSelectedOps (), Slot) : nullptr;
    for (const void *Stub : StubPointers) {
      if (Pointer != nullptr && Pointer == Stub) {
        return true;
      }
    }
    return false;
  }
  SlotResult Call (const SlotInfo &Slot, const std::vector<uint64_t> &Inputs,
                   const std::vector<uint64_t> &OutputPresets, const std::vector<bool> &NullOutputs,
                   const std::vector<RegisterListEntry> &List) override {
    // The table is dereferenced without a check, so HasSlot must have said yes first.
    return CallSlot (*PmicSelectedOps (), Slot, Inputs, OutputPresets, NullOutputs, List);
  }
};

} // namespace

DriverUnderTest &HostDriver () {
  static HostBuild Driver;
  return Driver;
}
