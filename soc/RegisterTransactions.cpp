#include "RegisterTransactions.h"

#include "BusSemaphore.h"
#include "I2cController.h"
#include "TimeBound.h"

namespace {
// Takes the semaphore for a PMIC-bus transaction outside a guarded access;
// the first transaction of the boot latches the mode, whatever its bus.
// Returns whether the transaction must give it back. A timed-out
// acquisition is not fatal here: the transaction goes ahead and releases
// afterwards.
BOOLEAN BeginTransaction (UINT8 Bus) {
  if (!PmicBusSemaphoreRequired () || Bus != PMIC_BUS || PmicBusSemaphoreHeld ()) {
    return FALSE;
  }
  AcquirePmicBusSemaphore ();
  return TRUE;
}

// The register's number, then its byte: received into Received (with a
// restart), or else sent from Sent; stopped at the end.
EFI_STATUS RegisterTransaction (UINT8 Bus, UINT8 Address, UINT8 Register, const UINT8 *Sent,
                                UINT8 *Received) {
  if (Sent == NULL && Received == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Acquired = BeginTransaction (Bus);
  EFI_STATUS Status = I2cWriteByte (Address, &Register, Bus, TRUE, FALSE);
  if (!EFI_ERROR (Status)) {
    Status = Received != NULL ? I2cReadBytes (Received, TRUE, Received + 1)
                              : I2cWriteByte (Address, Sent, Bus, FALSE, TRUE);
  }
  if (EFI_ERROR (Status)) {
    ChargeGrantWaits ();
  }
  if (Acquired) {
    ReleasePmicBusSemaphore ();
  }
  return Status;
}
} // namespace

EFI_STATUS I2cReadRegister (UINT8 Bus, UINT8 Address, UINT8 Register, UINT8 *Value) {
  return RegisterTransaction (Bus, Address, Register, NULL, Value);
}

EFI_STATUS I2cWriteRegister (UINT8 Bus, UINT8 Address, UINT8 Register, const UINT8 *Value) {
  return RegisterTransaction (Bus, Address, Register, Value, NULL);
}
