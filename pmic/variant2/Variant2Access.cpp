#include "Variant2.h"

#include "../MaskedField.h"

namespace Variant2 {
EFI_STATUS UpdateRegister (UINT8 Register, UINT8 Keep, UINT8 Set) {
  return Pmic::WriteRegister (Register, MaskedField (Pmic::ReadRegister (Register), Keep, Set));
}
} // namespace Variant2
