// One-byte register reads and writes on the simulated buses: what the wire
// sees, how failures end, and the PMIC bus semaphore around bus-6
// transactions.
#include "I2cTestBoard.h"
#include "soc/BusSemaphore.h"
#include "soc/RegisterTransactions.h"

#include <functional>

namespace {

// Each test sets up a simulated board, runs one-byte register transactions through the driver
// calls and compares the trace with the exact lines expected. Most tests walk a table, with a new
// board for every case so that no device state, latched mode or trace line carries over. Failures
// are injected at the device, the controller or the semaphore, and the checks cover both the
// returned status and what reached the wire. The semaphore mode has to be set before the first
// transaction on a board, because that transaction latches it.
constexpr uint32_t SemaphoreModeOn = 0x100;

// Replaces the whole register in the simulator's store, not just the mode bit. It goes round the
// driver's sideband path, so the traces compared below contain no line for it.
void SetSemaphoreMode (SimBoard &Board, uint32_t Mode) {
  Board.Sideband ().Set (0x04, 0x104, Mode);
}

// Value is the byte to write or the byte the device holds for a read. Wire serves both as the
// case's name in a failure message and as the only I2C line expected.
struct WireCase {
  UINT8 Bus;
  UINT8 Address;
  UINT8 Register;
  UINT8 Value;
  bool Write;
  const char *Wire;
};

const WireCase WireCases[] = {
    {6, 0x5E, 0x12, 0x07, false, "i2c 6:5E w 12 r 07"},
    {6, 0x6E, 0x61, 0x43, true, "i2c 6:6E w 61 43"},
    {2, 0x6B, 0x01, 0x80, false, "i2c 2:6B w 01 r 80"},
    {2, 0x6B, 0xFF, 0x00, true, "i2c 2:6B w FF 00"},
    {0, 0x34, 0x00, 0xFF, false, "i2c 0:34 w 00 r FF"},
};

TEST (RegisterTransactions, ReadAndWriteOnTheWire) {
  for (const WireCase &Case : WireCases) {
    SCOPED_TRACE (Case.Wire);
    I2cTestBoard Rig;
    SimI2cDevice &Device = Rig.Board.Device (Case.Bus, Case.Address);
    UINT8 Value = Case.Value;
    if (Case.Write) {
      // The register starts as the complement of the value, for example 0xBC before 0x43 is
      // written, so a write that never arrives cannot pass by chance.
      Device.Set (Case.Register, static_cast<uint8_t> (~Case.Value));
      EXPECT_EQ (I2cWriteRegister (Case.Bus, Case.Address, Case.Register, &Value), EFI_SUCCESS);
      EXPECT_EQ (Device.Get (Case.Register), Case.Value);
      EXPECT_EQ (Device.WriteLog ().size (), 1u);
    } else {
      Device.Set (Case.Register, Case.Value);
      // The caller's byte starts as the complement too, 0xF8 when 0x07 is expected, so an
      // untouched buffer fails the comparison.
      Value = static_cast<UINT8> (~Case.Value);
      EXPECT_EQ (I2cReadRegister (Case.Bus, Case.Address, Case.Register, &Value), EFI_SUCCESS);
      EXPECT_EQ (Value, Case.Value);
      EXPECT_EQ (Device.Reads (Case.Register), 1u);
    }
    // Comparing the whole list also proves that the register number and the value travel in one
    // transaction and that nothing else was sent.
    EXPECT_EQ (Rig.Trace ().I2cLines (), Lines{Case.Wire});
  }
}

TEST (RegisterTransactions, SuccessiveTransactionsShareTheController) {
  I2cTestBoard Rig;
  Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
  // Naming the device is enough to put it on the bus; its register gets its value from the write
  // below.
  Rig.Board.Device (6, 0x6E);
  UINT8 Value = 0x43;
  EXPECT_EQ (I2cWriteRegister (6, 0x6E, 0x61, &Value), EFI_SUCCESS);
  // This read overwrites Value with 0x07, so the 0x43 checked after the third transaction must
  // have come back from the device.
  EXPECT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
  EXPECT_EQ (I2cReadRegister (6, 0x6E, 0x61, &Value), EFI_SUCCESS);
  EXPECT_EQ (Value, 0x43);
  EXPECT_EQ (Rig.Trace ().I2cLines (),
             (Lines{"i2c 6:6E w 61 43", "i2c 6:5E w 12 r 07", "i2c 6:6E w 61 r 43"}));
  // Three transactions to two addresses cause a single write of this controller register: the
  // set-up of the first one is kept for the others.
  EXPECT_EQ (CountLines (Rig.Trace ().Lines (), "i2c6 w32 00 00000065"), 1u);
}

// Failures: the first error is returned, a failed register-number phase
// skips the data phase, a read that never arrives is no error.
struct FailureCase {
  const char *Name;
  // Runs on a new board before the transaction; an empty function leaves address 0x5E without a
  // device.
  std::function<void (I2cTestBoard &)> Setup;
  bool Write;
  UINT8 Bus;
  EFI_STATUS Expected;
  // Stays empty when the transaction fails before anything appears on the bus.
  Lines Wire;
  uint8_t Value; // the caller's value afterwards (preset 0x5A), or the device register
  // True when the controller is expected to be given the data phase, even if that phase then
  // fails. The test looks for the register write that carries the value, 0x43 in 00000243, or that
  // requests the read, 00000300.
  bool DataPhase = false;
};

// All cases address register 0x12 of device 0x5E. They move forward through a transaction, so the
// expected wire line shows how far it got: "w nack" stops at the address, "w 12 nack" at the
// register number and "w 12 43 nack" at the value.
const FailureCase FailureCases[] = {
    {"no device: address refused, no data phase",
     [] (I2cTestBoard &) {},
     false,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w nack"},
     0x5A},
    {"no device, write",
     [] (I2cTestBoard &) {},
     true,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w nack"},
     0x00},
    {"device refuses its address",
     [] (I2cTestBoard &Rig) { Rig.Board.Device (6, 0x5E).Set (0x12, 0x07).RefuseAddress (); },
     false,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w nack"},
     0x5A},
    {"register number refused",
     [] (I2cTestBoard &Rig) { Rig.Board.Device (6, 0x5E).Set (0x12, 0x07).RefuseRegister (0x12); },
     false,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w 12 nack"},
     0x5A},
    {"register number refused, write",
     [] (I2cTestBoard &Rig) { Rig.Board.Device (6, 0x5E).RefuseRegister (0x12); },
     true,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w 12 nack"},
     0x00},
    {"value byte refused",
     [] (I2cTestBoard &Rig) { Rig.Board.Device (6, 0x5E).RefuseWrite (0x12); },
     true,
     6,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w 12 43 nack"},
     0x00,
     true},
    {"read never delivered: value as preset, no error",
     [] (I2cTestBoard &Rig) { Rig.Board.Device (6, 0x5E).Set (0x12, 0x07).LoseRead (0x12); },
     false,
     6,
     EFI_SUCCESS,
     {"i2c 6:5E w 12 r --"},
     0x5A,
     true},
    // The register byte never leaves the controller: the transfer failed and
    // the value byte is not sent after it.
    {"bus stalled, write",
     [] (I2cTestBoard &Rig) {
       // The device is present, so the error can only come from the stalled bus and not from a
       // refused address.
       Rig.Board.Device (6, 0x5E);
       Rig.I2c ().Controller (6).StallBus ();
     },
     true,
     6,
     EFI_DEVICE_ERROR,
     {},
     0x00},
    {"bus stalled, read",
     [] (I2cTestBoard &Rig) {
       Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
       Rig.I2c ().Controller (6).StallBus ();
     },
     false,
     6,
     EFI_DEVICE_ERROR,
     {},
     0x5A},
    {"enable never confirmed: not ready, nothing queued",
     [] (I2cTestBoard &Rig) {
       Rig.Board.Device (6, 0x5E);
       Rig.I2c ().Controller (6).EnableStatusStuck ();
     },
     true,
     6,
     EFI_NOT_READY,
     {},
     0x00},
    {"bus 7 does not exist", [] (I2cTestBoard &) {}, false, 7, EFI_INVALID_PARAMETER, {}, 0x5A},
    {"function-disabled controller",
     [] (I2cTestBoard &Rig) {
       // The device holds a readable 0x07; finding 0x5A in the caller's byte afterwards shows that
       // the disabled controller was not used.
       Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
       Rig.I2c ().FunctionDisable (6);
     },
     false,
     6,
     EFI_NOT_READY,
     {},
     0x5A},
};

TEST (RegisterTransactions, FailuresEndTheTransaction) {
  for (const FailureCase &Case : FailureCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Case.Setup (Rig);
    // 0x5A differs from the 0x07 the devices hold, so a read that leaves the caller's byte alone
    // can be told from one that delivered.
    UINT8 Value = Case.Write ? 0x43 : 0x5A;
    EFI_STATUS Status = Case.Write ? I2cWriteRegister (Case.Bus, 0x5E, 0x12, &Value)
                                   : I2cReadRegister (Case.Bus, 0x5E, 0x12, &Value);
    EXPECT_EQ (Status, Case.Expected);
    EXPECT_EQ (Rig.Trace ().I2cLines (), Case.Wire);
    if (Case.Write) {
      // Bus 6 can be fixed here because every write case uses it. In the case without a device
      // this call comes after the transaction and cannot influence its result; the register then
      // reads 0.
      EXPECT_EQ (Rig.Board.Device (6, 0x5E).Get (0x12), Case.Value);
    } else {
      EXPECT_EQ (Value, Case.Value);
    }
    // The data phase never starts after a failed register-number phase.
    EXPECT_EQ (CountLines (Rig.Trace ().Lines (),
                           Case.Write ? "i2c6 w32 10 00000243" : "i2c6 w32 10 00000300"),
               Case.DataPhase ? 1u : 0u);
  }
}

// The entire trace must be empty, sideband included, so the pointer is checked before the
// semaphore mode is read and before the controller is touched.
TEST (RegisterTransactions, NullValueIsRejectedBeforeAnyAccess) {
  I2cTestBoard Rig;
  EXPECT_EQ (I2cReadRegister (6, 0x5E, 0x12, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ (I2cWriteRegister (6, 0x5E, 0x12, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE (Rig.Trace ().Lines ().empty ());
}

// The semaphore around a transaction, as the sideband and the wire see it.
const Lines Acquire = {"sb r 04:10E -> 00000000", "sb r 04:10E -> 00000000", "sb w 04:10E 00000002",
                       "sb r 04:10E -> 00000003"};
// Bit 0 is cleared and bit 1 goes back as it was read, so 3 becomes 2. Acquire and Release must
// stay above SemaphoreCases: objects in one source file are initialised in order of definition,
// and the table copies both.
const Lines Release = {"sb r 04:10E -> 00000003", "sb w 04:10E 00000002"};

// Joins the pieces in the order given, so a case can mix the shared acquire and release lines with
// its own.
Lines Sequence (std::initializer_list<Lines> Parts) {
  Lines All;
  for (const Lines &Part : Parts) {
    All.insert (All.end (), Part.begin (), Part.end ());
  }
  return All;
}

struct SemaphoreCase {
  const char *Name;
  uint32_t Mode;
  UINT8 Bus;
  bool Guarded; // inside BeginGuardedAccess/EndGuardedAccess on stepping 2
  // Without a device the address is refused, which gives the failing transaction that must still
  // release the semaphore.
  bool DevicePresent;
  Lines Expected; // sideband and wire lines
};

// Acquire begins with two reads of 04:10E: the transaction first looks whether the semaphore is
// already held, then the acquisition does its own read before requesting. In the guarded case the
// first look returns 3, so the transaction goes straight to the wire, and the Release at the end
// belongs to EndGuardedAccess.
const SemaphoreCase SemaphoreCases[] = {
    {"mode on, bus 6, not held: acquire before, release after", SemaphoreModeOn, 6, false, true,
     Sequence ({{"sb r 04:104 -> 00000100"}, Acquire, {"i2c 6:5E w 12 r 07"}, Release})},
    {"mode on, bus 2: no semaphore traffic",
     SemaphoreModeOn,
     2,
     false,
     true,
     {"sb r 04:104 -> 00000100", "i2c 2:5E w 12 r 07"}},
    {"mode on, bus 5: no semaphore traffic",
     SemaphoreModeOn,
     5,
     false,
     true,
     {"sb r 04:104 -> 00000100", "i2c 5:5E w 12 r 07"}},
    {"mode off, bus 6: no semaphore traffic",
     0,
     6,
     false,
     true,
     {"sb r 04:104 -> 00000000", "i2c 6:5E w 12 r 07"}},
    {"inside a guarded access: neither acquires nor releases", SemaphoreModeOn, 6, true, true,
     Sequence ({{"sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "sb r 04:10E -> 00000003",
                 "sb r 04:104 -> 00000100", "sb r 04:10E -> 00000003", "i2c 6:5E w 12 r 07"},
                Release})},
    {"failed register-number phase: data phase skipped, still released", SemaphoreModeOn, 6, false,
     false, Sequence ({{"sb r 04:104 -> 00000100"}, Acquire, {"i2c 6:5E w nack"}, Release})},
};

TEST (RegisterTransactions, PmicBusSemaphoreAroundBusSixTransactions) {
  for (const SemaphoreCase &Case : SemaphoreCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    Rig.Board.SetRevision (0x08); // stepping 2: guarded accesses arbitrate
    SetSemaphoreMode (Rig.Board, Case.Mode);
    if (Case.DevicePresent) {
      Rig.Board.Device (Case.Bus, 0x5E).Set (0x12, 0x07);
    }
    UINT8 Value = 0;
    if (Case.Guarded) {
      BeginGuardedAccess ();
    }
    EFI_STATUS Status = I2cReadRegister (Case.Bus, 0x5E, 0x12, &Value);
    if (Case.Guarded) {
      EndGuardedAccess ();
    }
    EXPECT_EQ (Status, Case.DevicePresent ? EFI_SUCCESS : EFI_DEVICE_ERROR);
    // The filter drops the waits between polls. The space after "i2c" also keeps out controller
    // register lines such as "i2c6 w32".
    EXPECT_EQ (Rig.Trace ().Lines ({"sb ", "i2c "}), Case.Expected);
  }
}

TEST (RegisterTransactions, SemaphoreModeIsLatchedOncePerBoot) {
  // Both directions are tried, off then on and on then off. Each round needs a new board with
  // nothing latched, since it expects its own read of 04:104.
  for (uint32_t Mode : {0u, SemaphoreModeOn}) {
    I2cTestBoard Rig;
    SetSemaphoreMode (Rig.Board, Mode);
    Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
    UINT8 Value = 0;
    EXPECT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
    // Later changes of the mode bit do not reach the latch.
    SetSemaphoreMode (Rig.Board, Mode ^ SemaphoreModeOn);
    EXPECT_EQ (I2cWriteRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
    // No device answers at this address, hence the error. The transaction is here to show that
    // another bus does not read the mode again either.
    EXPECT_EQ (I2cReadRegister (2, 0x6B, 0x00, &Value), EFI_DEVICE_ERROR);
    Lines Sideband = Rig.Trace ().SidebandLines ();
    EXPECT_EQ (CountLines (Sideband, "sb r 04:104 -> " + Hex (Mode, 8)), 1u);
    // With the mode off the mode read is the only sideband line. With it on, the two bus-6
    // transactions add 4 + 2 lines each, 13 in total; the bus-2 transaction adds none.
    EXPECT_EQ (Sideband.size (), Mode == 0 ? 1u : 1u + 2 * (Acquire.size () + Release.size ()));
    EXPECT_EQ (SemaphoreModeLatch, Mode);
  }
}

// A transaction treats the time-out as no obstacle: it runs without the semaphore and returns its
// own status.
TEST (RegisterTransactions, SemaphoreNeverGrantedStillLetsTheTransactionRun) {
  I2cTestBoard Rig;
  SetSemaphoreMode (Rig.Board, SemaphoreModeOn);
  Rig.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
  Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
  UINT8 Value = 0;
  EXPECT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
  EXPECT_EQ (Value, 0x07);
  Lines All = Rig.Trace ().Lines ({"sb ", "i2c "});
  // The size is unsigned, so with fewer than three lines the subtraction below would wrap round.
  ASSERT_GE (All.size (), 3u);
  // The acquisition has already withdrawn its request, so the release after the transaction reads
  // 0 and writes 0 back.
  EXPECT_EQ (LinesFrom (All, All.size () - 3),
             (Lines{"i2c 6:5E w 12 r 07", "sb r 04:10E -> 00000000", "sb w 04:10E 00000000"}));
  // Here a transaction differs from a guarded access, which resets the platform when it loses the
  // arbitration.
  EXPECT_TRUE (Rig.Board.ResetWrites ().empty ());
}

// A grant that comes after the acquisition gave up: neither the access
// that gave up nor the next one on the bus leaves the semaphore held or
// requested.
TEST (RegisterTransactions, GrantAfterTheTimeoutIsNotLeftHeld) {
  // An acquisition makes 2999 polls, then the release's read and one last read. With 3000 failed
  // polls the grant falls exactly on that last read; the larger counts put it beyond the end of
  // the acquisition.
  for (unsigned FailedPolls : {3000u, 3001u, 3002u, 3003u}) {
    // In the guarded runs BeginGuardedAccess times out first, writes the platform reset and
    // carries on. The transaction then finds the semaphore not held and tries to acquire it
    // itself.
    for (bool Guarded : {false, true}) {
      SCOPED_TRACE (std::to_string (FailedPolls) + (Guarded ? " polls, guarded" : " polls"));
      I2cTestBoard Rig;
      Rig.Board.SetRevision (0x08);
      SetSemaphoreMode (Rig.Board, SemaphoreModeOn);
      Rig.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::AfterPolls, FailedPolls);
      Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
      // The second access runs on the same board, so it meets whatever the first one left behind.
      for (int Access = 0; Access < 2; ++Access) {
        UINT8 Value = 0;
        if (Guarded) {
          BeginGuardedAccess ();
        }
        EXPECT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
        if (Guarded) {
          EndGuardedAccess ();
        }
        EXPECT_EQ (Value, 0x07);
        EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreHeld ()) << "access " << Access;
        // Checked apart from the ownership, because a release writes bit 1 back as read and so
        // does not by itself withdraw a pending request.
        EXPECT_FALSE (Rig.Board.Sideband ().SemaphoreRequested ()) << "access " << Access;
      }
    }
  }
}

// Device behaviour the variants' tests lean on, seen through the
// transactions: each case is a run of reads and writes on one register.
struct DeviceStep {
  bool Write;
  UINT8 Value; // written, or expected from the read
  EFI_STATUS Status;
};

// The steps run in order on one device without a reset, so each expected value depends on the
// reads and writes before it.
struct DeviceCase {
  const char *Name;
  std::function<void (SimI2cDevice &)> Setup;
  std::vector<DeviceStep> Steps;
  std::pair<uint8_t, uint8_t> Final; // a register and its value afterwards
};

// In the first case 0x85 is written over 0x87: of the low bits 7 the written 5 clears all but 2,
// and the upper bits become 0x80, giving 0x82. In the second the read-only upper half keeps its A
// and the lower half takes the F, giving 0xAF.
const DeviceCase DeviceCases[] = {
    {"write one to clear; the other bits as written",
     [] (SimI2cDevice &Device) { Device.Set (0x12, 0x87).WriteOneToClear (0x12, 0x07); },
     {{true, 0x85, EFI_SUCCESS}, {false, 0x82, EFI_SUCCESS}},
     {0x12, 0x82}},
    {"read-only bits",
     [] (SimI2cDevice &Device) { Device.Set (0x12, 0xA5).ReadOnly (0x12, 0xF0); },
     {{true, 0x0F, EFI_SUCCESS}, {false, 0xAF, EFI_SUCCESS}},
     {0x12, 0xAF}},
    {"bits that clear after two reads",
     [] (SimI2cDevice &Device) { Device.Set (0x12, 0x81).ClearAfterReads (0x12, 0x80, 2); },
     {{false, 0x81, EFI_SUCCESS}, {false, 0x81, EFI_SUCCESS}, {false, 0x01, EFI_SUCCESS}},
     {0x12, 0x01}},
    {"a read sequence whose last value stays",
     [] (SimI2cDevice &Device) {
       Device.ReadSequence (0x12, {1, 2, 3});
     },
     {{false, 1, EFI_SUCCESS},
      {false, 2, EFI_SUCCESS},
      {false, 3, EFI_SUCCESS},
      {false, 3, EFI_SUCCESS}},
     {0x12, 3}},
    {"a value that changes per read",
     [] (SimI2cDevice &Device) {
       // The handler stores the next value but returns the current one for this read. From 0 the
       // two reads therefore deliver 0 and 1 and leave 2.
       Device.OnRead (0x12, [] (SimI2cDevice &Self, uint8_t Value) {
         Self.Set (0x12, static_cast<uint8_t> (Value + 1));
         return Value;
       });
     },
     {{false, 0, EFI_SUCCESS}, {false, 1, EFI_SUCCESS}},
     {0x12, 2}},
    {"a write that acts on another register",
     [] (SimI2cDevice &Device) {
       Device.OnWrite (0x12,
                       [] (SimI2cDevice &Self, uint8_t Written) { Self.Set (0x13, Written); });
     },
     {{true, 0x44, EFI_SUCCESS}},
     {0x13, 0x44}},
    {"one refused write, then accepted",
     [] (SimI2cDevice &Device) { Device.RefuseWrite (0x12, 1); },
     {{true, 0x10, EFI_DEVICE_ERROR}, {true, 0x20, EFI_SUCCESS}},
     {0x12, 0x20}},
    {"one lost read, then delivered",
     [] (SimI2cDevice &Device) { Device.Set (0x12, 0x66).LoseRead (0x12, 1); },
     {{false, 0x5A, EFI_SUCCESS}, {false, 0x66, EFI_SUCCESS}},
     {0x12, 0x66}},
};

TEST (RegisterTransactions, DeviceBehaviourThroughTheWire) {
  for (const DeviceCase &Case : DeviceCases) {
    SCOPED_TRACE (Case.Name);
    I2cTestBoard Rig;
    SimI2cDevice &Device = Rig.Board.Device (6, 0x5E);
    Case.Setup (Device);
    for (const DeviceStep &Step : Case.Steps) {
      // A lost read succeeds without touching the buffer, so that step expects this preset 0x5A.
      UINT8 Value = Step.Write ? Step.Value : 0x5A;
      EFI_STATUS Status = Step.Write ? I2cWriteRegister (6, 0x5E, 0x12, &Value)
                                     : I2cReadRegister (6, 0x5E, 0x12, &Value);
      EXPECT_EQ (Status, Step.Status);
      // For a write this checks that the caller's byte is unchanged, also when the device refused
      // it.
      EXPECT_EQ (Value, Step.Value);
    }
    EXPECT_EQ (Device.Get (Case.Final.first), Case.Final.second);
  }
}

} // namespace
