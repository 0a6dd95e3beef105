// A simulated board with one PMIC variant fitted and the driver started on
// it, for the tests of that variant's slots:
//
//   class Variant2Board : public BootedBoard<2, SimVariant2Pmic> { ... };
//   Variant2Board Board;
//   Board.Ops ().ApplyRegisterList (...);   // the variant's table, selected
//   EXPECT_EQ (Board.I2cLines (), ...);     // only what the test's calls did
//
// The platform record names the variant (and the board code), the model's
// devices are on the bus before the driver starts, and the trace is empty
// after start-up. When the test is done with the board, two things every
// case must leave behind are checked: the PMIC bus semaphore is free (the
// power unit shares the bus and would wait for it for ever), and the
// firmware was not misused (no fault, no pool block left, the task priority
// back where the driver found it). A test that leaves the semaphore held on
// purpose gives it back itself and says why.
#pragma once

#include "Lines.h"
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

template <uint8_t Variant, class PmicModel> class BootedBoard {
public:
  // Revision: the LPC bridge's revision byte, left as the board has it
  // unless a test names the SoC stepping.
  explicit BootedBoard (uint8_t BoardCode = 0, std::optional<uint8_t> Revision = std::nullopt) {
    if (Revision) {
      Board.SetRevision (*Revision);
    }
    Board.Firmware ().AddPlatformInfo (Variant, BoardCode);
    Board.Firmware ().Boot ();
    if (PmicSelectedOps () == NULL) {
      ADD_FAILURE () << "variant " << int{Variant} << " not selected";
    }
    Board.Trace ().Clear ();
  }
  ~BootedBoard () {
    EXPECT_FALSE (Board.Sideband ().SemaphoreHeld ())
        << "variant " << int{Variant} << ": the PMIC bus semaphore is left held";
    SimFirmware &Firmware = Board.Firmware ();
    EXPECT_EQ (Firmware.Faults (), Lines{}) << "variant " << int{Variant} << ": firmware misused";
    EXPECT_EQ (Firmware.OutstandingBlocks (), 0u)
        << "variant " << int{Variant} << ": pool blocks left allocated";
    EXPECT_EQ (Firmware.CurrentTpl (), static_cast<EFI_TPL> (TPL_APPLICATION))
        << "variant " << int{Variant} << ": task priority left raised";
  }
  BootedBoard (const BootedBoard &) = delete;
  BootedBoard &operator= (const BootedBoard &) = delete;

  const PmicOpsTable &Ops () const { return *PmicSelectedOps (); }
  Lines I2cLines () { return Board.Trace ().I2cLines (); }

  SimBoard Board;
  PmicModel Model{Board};
};
