// The board every cell of the fault matrix starts from: the variant's
// devices, described so that each query's answer differs from what a failed
// read (0xFF) or an empty one (0) gives, a firmware volume with the blob, the
// variable an earlier boot left (same size, other bytes, so that start-up
// takes its refresh path: probe, pool buffer, read, compare, write, free),
// the platform-option and device-area protocols, and a stepping whose
// guarded accesses take the PMIC bus semaphore.
#pragma once

#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "tests/VariantPmics.h"
#include "uefi/PlatformProtocols.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace FaultMatrix {

extern const std::vector<uint8_t> Blob;
extern const std::vector<uint8_t> Earlier;

struct MatrixBoard {
  SimBoard Board;
  VariantPmics Pmics;
  PLATFORM_OPTION_PROTOCOL Option{};
  SimVolume *Volume = nullptr;
  unsigned Variant;

  // Fitted false: nothing answers at the devices' addresses.
  MatrixBoard (unsigned Variant, bool Fitted);

  // Every device of the variant, and the controllers of its buses.
  void EachDevice (const std::function<void (SimI2cDevice &)> &Do);
  void EachController (const std::function<void (SimI2cController &)> &Do);
  // The semaphore mode on, and the power unit granting as given.
  void SemaphoreMode (SemaphoreGrant Grant, unsigned Polls = 0);
};

} // namespace FaultMatrix
