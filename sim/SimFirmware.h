// The simulated firmware: a real EFI_SYSTEM_TABLE whose services lead here.
#pragma once

#include "../driver/UefiSystemTable.h"

class SimBoard;

class SimFirmware {
public:
  explicit SimFirmware (SimBoard &Board);
  ~SimFirmware ();
  EFI_SYSTEM_TABLE *SystemTable () { return &System; }

private:
  SimBoard &Board;
  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES Boot{};
  EFI_RUNTIME_SERVICES Runtime{};
};
