#include "SimFirmware.h"

SimFirmware::SimFirmware (SimBoard &Board) : Board (Board) {
  System.BootServices = &Boot;
  System.RuntimeServices = &Runtime;
}

SimFirmware::~SimFirmware () = default;
