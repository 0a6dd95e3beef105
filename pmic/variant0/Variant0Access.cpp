#include "Variant0.h"

#include "../../soc/RegisterTransactions.h"

namespace Variant0 {
namespace {
// The result byte is preset to 0: a read the controller ends without a byte
// leaves it so, and that is not an error.
UINT8 ReadDeviceRegister (UINT8 Address, UINT8 Register) {
  UINT8 Value = 0;
  if (I2cReadRegister (Bus, Address, Register, &Value) != EFI_SUCCESS) {
    return 0xFF;
  }
  return Value;
}

// Lists reach the main device through the variant's own accessors; variant 0
// takes no guard around a list.
constinit const RegisterListBinding MainDeviceBinding = {ReadRegister, WriteRegister, NULL, NULL};
} // namespace

UINT8 EFIAPI ReadRegister (UINT8 Register) {
  return ReadDeviceRegister (MainAddress, Register);
}

EFI_STATUS EFIAPI WriteRegister (UINT8 Register, UINT8 Value) {
  return I2cWriteRegister (Bus, MainAddress, Register, &Value);
}

UINT8 EFIAPI ReadAuxRegister (UINT8 Register) {
  return ReadDeviceRegister (AuxAddress, Register);
}

EFI_STATUS EFIAPI WriteAuxRegister (UINT8 Register, UINT8 Value) {
  return I2cWriteRegister (Bus, AuxAddress, Register, &Value);
}

EFI_STATUS EFIAPI ApplyRegisterList (const RegisterListEntry *List, UINT32 Count) {
  return ApplyRegisterListWith (MainDeviceBinding, List, Count);
}
} // namespace Variant0
