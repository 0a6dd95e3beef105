#include "Variant0.h"

#include "../DeviceAccess.h"

namespace Variant0 {
namespace {
// Lists reach the main device through the variant's own accessors; variant 0
// takes no guard around a list.
constinit const RegisterListBinding MainDeviceBinding = {ReadRegister, WriteRegister, NULL, NULL};
} // namespace

UINT8 EFIAPI ReadRegister (UINT8 Register) {
  return ReadDeviceRegister (Bus, MainAddress, Register);
}

EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value) {
  return WriteDeviceRegister (Bus, MainAddress, Register, Value);
}

UINT8 EFIAPI ReadAuxRegister (UINT8 Register) {
  return ReadDeviceRegister (Bus, AuxAddress, Register);
}

EFI_STATUS EFIAPI WriteAuxRegister (UINT8 Register, UINT8 Value) {
  return WriteDeviceRegister (Bus, AuxAddress, Register, Value);
}

EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count) {
  return ApplyRegisterListWith (MainDeviceBinding, List, Count);
}

EFI_STATUS ApplyRegisterList (const RegisterListStep *List, UINT32 Count) {
  return ApplyRegisterListWith (MainDeviceBinding, List, Count);
}
} // namespace Variant0
