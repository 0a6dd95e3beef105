// The fault matrix: every row of every variant (start-up, then each slot its
// table does not leave NULL) called on a simulated board under each
// injectable fault, and under each controller fault and under every read
// lost, each together with a late grant of the PMIC bus semaphore, with what
// each cell must show.
//
// A cell is one power-on: the board with the variant's devices, the fault,
// the driver's start-up, then one call of the row's slot (or start-up itself
// for the row "DriverEntry"). What it records is what the properties are
// judged on: the result, the virtual time the call took, and the state the
// board and the firmware were left in.
//
// The pieces: MatrixBoard.h is the board every cell starts from,
// Faults.cpp the catalogue of faults, Cells.cpp how a row is called, and
// Expectations.cpp what the failure rules make of each row and the bounds
// in time.
//
// The faults fall into classes by what the failure rules make of them:
//
//   Healthy        the result is the healthy board's, call by call (the
//                  semaphore granted late or by a busy power unit, a
//                  never-granted one outside a guarded access, a missing
//                  protocol the driver copes with, a stopped timer)
//   Failed         every transaction fails: reads give 0xFF, writes the
//                  transaction's EFI_DEVICE_ERROR
//   NotReady       as Failed, but the controller is not ready: EFI_NOT_READY
//   ReadsEmpty     every read ends without a byte: reads give 0
//   WritesRefused  every value byte is refused: reads as on a healthy board,
//                  writes EFI_DEVICE_ERROR
//   Firmware       a firmware service fails; only start-up is called
#pragma once

#include "sim/SimTrace.h"
#include "tools/pmicsim/DriverUnderTest.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace FaultMatrix {

enum class Outcome { Healthy, Failed, NotReady, ReadsEmpty, WritesRefused, Firmware };

struct Fault {
  const char *Name;
  Outcome Class;
  // Only the PMIC bus semaphore is slow: each transaction may wait up to
  // 30 ms for it. Every other fault, and each pair with a late grant, ends
  // each row within OneSecondNs.
  bool Semaphore = false;
};

// Every injectable fault, "none" first, then the pairs.
const std::vector<Fault> &Faults ();
const Fault *FindFault (const std::string &Name);

constexpr unsigned Variants = 5;
constexpr const char *StartupRow = "DriverEntry";
constexpr uint64_t OneSecondNs = 1'000'000'000;

// Start-up, then the names of the variant's non-NULL slots, in table order.
std::vector<std::string> Rows (unsigned Variant, DriverUnderTest &Driver = HostDriver ());

struct Cell {
  unsigned Variant = 0;
  std::string Row;
  const Fault *Injected = nullptr;
  bool Stub = false;      // the slot holds one of the shared stubs
  std::string Result;     // as pmicsim reports it: "0x05 (5)", "EFI_SUCCESS, flags = 0x3C"
  uint64_t ElapsedNs = 0; // the call, in virtual time
  uint64_t Accesses = 0;  // hardware accesses of the call, timer reads aside
  bool SemaphoreHeld = false;
  bool SemaphoreRequested = false;
  size_t PoolBlocks = 0; // pool blocks still allocated after the call
  std::vector<std::string> FirmwareFaults;
  bool TplRaised = false; // the task priority was left above its level
  std::vector<uint8_t> ResetWrites;
  std::string Nvram; // the variable afterwards: "blob", "earlier", "absent" or "other"
  // When asked for: the call's trace at the compact level, the events as
  // the board streamed them (each with its time and the least level that
  // shows it), made into lines only by a reader that shows them. A deque:
  // the cells that wait out their bounds stream a million events, which a
  // vector would move at each growth into fresh pages for the kernel to
  // fault in.
  std::deque<TraceEvent> Trace;
  std::string Stopped; // why the driver did not run to its end (an image)
};

// The cell as Driver runs it (the host build, or an image), its trace kept
// when Traced.
Cell Run (unsigned Variant, const std::string &Row, const Fault &Injected,
          DriverUnderTest &Driver = HostDriver (), bool Traced = false);

// What the cell must hold, one line per property it breaks; empty when it
// holds. Healthy is the row's cell without a fault.
std::vector<std::string> Check (const Cell &Result, const Cell &Healthy);

// The bound in virtual time of a row under the fault: its stated worst case
// under the semaphore faults, OneSecondNs under any other.
uint64_t BoundNs (unsigned Variant, const std::string &Row, const Fault &Injected);

} // namespace FaultMatrix
