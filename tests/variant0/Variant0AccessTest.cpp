// PMIC variant 0: register accessors, queries, controls and conversions,
// called through the selected operations table and answered by the
// simulated devices on bus 6. Its register lists are RegisterListTest.cpp's.
#include "Variant0Board.h"

#include "pmic/variant0/Variant0.h"
#include "sim/SimI2c.h"

#include <functional>

namespace {
using Setup = std::function<void (SimVariant0Pmic &Pmic)>;
// A case without a fault still needs something to call, since calling an empty std::function
// throws.
const Setup Nothing = [] (SimVariant0Pmic &) {};

// --- accessors

enum class Access { ReadMain, ReadAux, WriteMain, WriteAux };

// One accessor call on one device. Result is wide enough for a byte as well as for an EFI status,
// so reads and writes share the table.
struct AccessCase {
  const char *Name;
  Access Kind;
  UINT8 Register;
  UINT8 Value; // the register's contents for a read, the byte for a write
  Setup Fault;
  UINTN Result; // the byte read, or the write's status
  Lines Trace;
};

// The failures differ in the trace and in the result. A refused address ends the line before the
// register number, a refused register ends it after the number, and both make a read return 0xFF.
// A byte that does not arrive shows as "--" and reads as 0x00. The caller therefore cannot tell a
// refused read from a register that holds 0xFF; writes do report EFI_DEVICE_ERROR.
const AccessCase AccessCases[] = {
    {"read", Access::ReadMain, 0x1E, 0x5A, Nothing, 0x5A, {"i2c 6:6E w 1E r 5A"}},
    {"read refused address",
     Access::ReadMain,
     0x1E,
     0x5A,
     [] (SimVariant0Pmic &P) { P.Main ().RefuseAddress (); },
     0xFF,
     {"i2c 6:6E w nack"}},
    {"read refused register",
     Access::ReadMain,
     0x1E,
     0x5A,
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x1E); },
     0xFF,
     {"i2c 6:6E w 1E nack"}},
    {"read without byte",
     Access::ReadMain,
     0x1E,
     0x5A,
     [] (SimVariant0Pmic &P) { P.Main ().LoseRead (0x1E); },
     0x00,
     {"i2c 6:6E w 1E r --"}},
    {"aux read", Access::ReadAux, 0x09, 0x33, Nothing, 0x33, {"i2c 6:5E w 09 r 33"}},
    {"aux read refused",
     Access::ReadAux,
     0x09,
     0x33,
     [] (SimVariant0Pmic &P) { P.Aux ().RefuseAddress (); },
     0xFF,
     {"i2c 6:5E w nack"}},
    {"aux read without byte",
     Access::ReadAux,
     0x09,
     0x33,
     [] (SimVariant0Pmic &P) { P.Aux ().LoseRead (0x09); },
     0x00,
     {"i2c 6:5E w 09 r --"}},
    {"write", Access::WriteMain, 0x61, 0x43, Nothing, EFI_SUCCESS, {"i2c 6:6E w 61 43"}},
    {"write refused value",
     Access::WriteMain,
     0x61,
     0x43,
     [] (SimVariant0Pmic &P) { P.Main ().RefuseWrite (0x61); },
     EFI_DEVICE_ERROR,
     {"i2c 6:6E w 61 43 nack"}},
    {"write refused address",
     Access::WriteMain,
     0x61,
     0x43,
     [] (SimVariant0Pmic &P) { P.Main ().RefuseAddress (); },
     EFI_DEVICE_ERROR,
     {"i2c 6:6E w nack"}},
    {"aux write", Access::WriteAux, 0xFC, 0xFF, Nothing, EFI_SUCCESS, {"i2c 6:5E w FC FF"}},
    {"aux write refused",
     Access::WriteAux,
     0xFC,
     0xFF,
     [] (SimVariant0Pmic &P) { P.Aux ().RefuseAddress (); },
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w nack"}},
};

TEST (Variant0Access, AccessorsReturnTheByteOrTheStatus) {
  for (const auto &Case : AccessCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    // The kind of access also picks the device: the main one answers at 0x6E and the auxiliary one
    // at 0x5E, and the same reference serves for the setup and for the check at the end.
    SimI2cDevice &Device = Case.Kind == Access::ReadAux || Case.Kind == Access::WriteAux
                               ? Board.Aux ()
                               : Board.Main ();
    bool IsRead = Case.Kind == Access::ReadMain || Case.Kind == Access::ReadAux;
    // Writes leave the register unset here, so the value found after the call can be put down to
    // the driver.
    if (IsRead) {
      Device.Set (Case.Register, Case.Value);
    }
    // The fault goes in before the call and after the contents, so a refused read returns 0xFF
    // although the register does hold a value.
    Case.Fault (Board.Model);
    const PmicOpsTable &Ops = Board.Ops ();
    UINTN Result = 0;
    switch (Case.Kind) {
    case Access::ReadMain:
      Result = Ops.ReadRegister (Case.Register);
      break;
    case Access::ReadAux:
      Result = Ops.ReadAuxRegister (Case.Register);
      break;
    case Access::WriteMain:
      Result = Ops.WriteRegister (Case.Register, Case.Value);
      break;
    case Access::WriteAux:
      Result = Ops.WriteAuxRegister (Case.Register, Case.Value);
      break;
    }
    EXPECT_EQ (Result, Case.Result);
    // The whole trace is compared, so a retry after a refusal or an extra read would fail the
    // case.
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
    // The device is looked at after a successful write alone; for a refused one the status and the
    // trace are the check.
    if (!IsRead && Case.Result == EFI_SUCCESS) {
      EXPECT_EQ (Device.Get (Case.Register), Case.Value);
    }
  }
}

// --- queries and controls: one call, its result, its transactions

struct QueryCase {
  const char *Name;
  std::vector<std::pair<UINT8, UINT8>> Registers; // main-device contents
  Setup Fault;
  // Call turns the result into one number so that statuses, booleans and bytes fit the same
  // column. Slots with output pointers check their status inside it and return what was stored.
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  UINTN Result;
  Lines Trace;
};

// With the address refused, reads on the main device give 0xFF and writes give EFI_DEVICE_ERROR,
// which the expected values of the failed cases follow from.
const auto RefuseAll = [] (SimVariant0Pmic &P) { P.Main ().RefuseAddress (); };

// Results are put together from the registers in the order of the trace. GetEventFlagsD makes 0x12
// and 0x34 into 0x1234. GetStatusFieldB takes bit 0 of 0x35, 0x38, 0x39 and 0x45 as bits 0 to 3:
// 1, 0, 1, 0 is 0x05. A failed read counts as 0xFF, so GetStatusBitC becomes TRUE, while
// GetStatusBitD, which is TRUE for a clear bit, becomes FALSE even though its register holds 0x00.
const QueryCase QueryCases[] = {
    {"GetEventFlagsA",
     {{0x22, 0x5C}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       // Starting from 0 makes sure that the 0x5C comes from the driver.
       UINT8 Flags = 0;
       EXPECT_EQ (Ops.GetEventFlagsA (&Flags), EFI_SUCCESS);
       return UINTN (Flags);
     },
     0x5C,
     {"i2c 6:6E w 22 r 5C"}},
    {"GetEventFlagsA failed read",
     {{0x22, 0x5C}},
     RefuseAll,
     [] (const PmicOpsTable &Ops) {
       UINT8 Flags = 0;
       // The failed read is not reported: the status is success and the flags are all ones, so a
       // caller sees every flag set.
       EXPECT_EQ (Ops.GetEventFlagsA (&Flags), EFI_SUCCESS);
       return UINTN (Flags);
     },
     0xFF,
     {"i2c 6:6E w nack"}},
    {"GetEventFlagsD high first",
     {{0x20, 0x12}, {0x21, 0x34}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0x1234,
     {"i2c 6:6E w 20 r 12", "i2c 6:6E w 21 r 34"}},
    {"GetEventFlagsD failed reads",
     {{0x20, 0x12}, {0x21, 0x34}},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0xFFFF,
     {"i2c 6:6E w nack", "i2c 6:6E w nack"}},
    {"GetStatusBitA bit 2",
     {{0x1E, 0x04}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitA ()); },
     TRUE,
     {"i2c 6:6E w 1E r 04"}},
    {"GetStatusBitA clear",
     {{0x1E, 0xFB}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitA ()); },
     FALSE,
     {"i2c 6:6E w 1E r FB"}},
    {"GetStatusBitB bit 1",
     {{0x1E, 0x02}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitB ()); },
     TRUE,
     {"i2c 6:6E w 1E r 02"}},
    {"GetStatusBitB clear",
     {{0x1E, 0xFD}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitB ()); },
     FALSE,
     {"i2c 6:6E w 1E r FD"}},
    {"GetStatusBitC bit 0",
     {{0x1E, 0x01}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     TRUE,
     {"i2c 6:6E w 1E r 01"}},
    {"GetStatusBitC clear",
     {{0x1E, 0xFE}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     FALSE,
     {"i2c 6:6E w 1E r FE"}},
    {"GetStatusBitC failed read",
     {},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     TRUE,
     {"i2c 6:6E w nack"}},
    {"GetStatusBitD bit 4 clear",
     {{0x27, 0xEF}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     TRUE,
     {"i2c 6:6E w 27 r EF"}},
    {"GetStatusBitD bit 4 set",
     {{0x27, 0x10}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     FALSE,
     {"i2c 6:6E w 27 r 10"}},
    {"GetStatusBitD failed read",
     {{0x27, 0x00}},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     FALSE,
     {"i2c 6:6E w nack"}},
    {"GetStatusBitE bit 4 clear",
     {{0x28, 0xEF}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitE ()); },
     TRUE,
     {"i2c 6:6E w 28 r EF"}},
    {"GetStatusBitE bit 4 set",
     {{0x28, 0x10}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitE ()); },
     FALSE,
     {"i2c 6:6E w 28 r 10"}},
    {"GetStatusFieldA",
     {{0x49, 0xFE}, {0x4A, 0x03}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusFieldA ()); },
     0x02,
     {"i2c 6:6E w 49 r FE", "i2c 6:6E w 4A r 03"}},
    {"GetStatusFieldA failed reads",
     {},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusFieldA ()); },
     0x03,
     {"i2c 6:6E w nack", "i2c 6:6E w nack"}},
    {"GetStatusFieldB",
     {{0x35, 0x01}, {0x38, 0x00}, {0x39, 0xFF}, {0x45, 0x02}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusFieldB ()); },
     0x05,
     {"i2c 6:6E w 35 r 01", "i2c 6:6E w 38 r 00", "i2c 6:6E w 39 r FF", "i2c 6:6E w 45 r 02"}},
    {"GetStatusFieldB failed reads",
     {},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusFieldB ()); },
     0x0F,
     {"i2c 6:6E w nack", "i2c 6:6E w nack", "i2c 6:6E w nack", "i2c 6:6E w nack"}},
    {"GetDeviceIdentity",
     {{0x00, 0x2B}, {0x01, 0x71}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 First = 0, Second = 0;
       EXPECT_EQ (Ops.GetDeviceIdentity (&First, &Second), EFI_SUCCESS);
       // The two bytes are packed with the first one on top, 0x2B and 0x71 giving 0x2B71, so a
       // swap of the outputs would show.
       return UINTN (First << 8 | Second);
     },
     0x2B71,
     {"i2c 6:6E w 00 r 2B", "i2c 6:6E w 01 r 71"}},
    {"GetDeviceIdentity second byte failed",
     {{0x00, 0x1F}, {0x01, 0x71}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x01); },
     [] (const PmicOpsTable &Ops) {
       UINT8 First = 0, Second = 0;
       // Only the second register is refused. The first byte is kept, the second becomes 0xFF and
       // the status stays success, which gives 0x1FFF.
       EXPECT_EQ (Ops.GetDeviceIdentity (&First, &Second), EFI_SUCCESS);
       return UINTN (First << 8 | Second);
     },
     0x1FFF,
     {"i2c 6:6E w 00 r 1F", "i2c 6:6E w 01 nack"}},
    {"ClearEventFlagsA",
     {{0x22, 0x0F}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       // The slot gives no result, so the 0 returned is a filler and the trace is the real check:
       // one write of 0xFF to 0x22, with no read before it.
       Ops.ClearEventFlagsA ();
       return UINTN (0);
     },
     0,
     {"i2c 6:6E w 22 FF"}},
    {"ClearEventFlagsD",
     {{0x20, 0x81}, {0x21, 0x18}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       // The D flags span two registers, and both are written in full, the high byte's register
       // first.
       Ops.ClearEventFlagsD ();
       return UINTN (0);
     },
     0,
     {"i2c 6:6E w 20 FF", "i2c 6:6E w 21 FF"}},
    {"SetSwitchA on",
     {{0x61, 0x40}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (1)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43"}},
    {"SetSwitchA off",
     {{0x61, 0x40}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (0)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 42"}},
    {"SetSwitchA anything but 1 is off",
     {{0x61, 0x40}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (2)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 42"}},
    {"SetSwitchA off keeps the other bits",
     {{0x61, 0xBD}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (0)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 r BD", "i2c 6:6E w 61 BE"}},
    {"SetSwitchA on after a failed read",
     {{0x61, 0x40}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x61, 1); },
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (1)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 nack", "i2c 6:6E w 61 FF"}},
    {"SetSwitchA off after a failed read",
     {{0x61, 0x40}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x61, 1); },
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (0)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 nack", "i2c 6:6E w 61 FE"}},
    {"SetSwitchA ignores a failed write",
     {{0x61, 0x40}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseWrite (0x61); },
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SetSwitchA (1)); },
     EFI_SUCCESS,
     {"i2c 6:6E w 61 r 40", "i2c 6:6E w 61 43 nack"}},
    {"SaveControlField then RestoreControlField",
     {{0x26, 0x5A}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 Saved = 0;
       // Saving stores the whole byte 0x5A and then clears its low four bits on the device,
       // leaving 0x50. Restoring writes the saved byte back without reading, so whatever changed
       // in the register in between is overwritten.
       EXPECT_EQ (Ops.SaveControlField (&Saved), EFI_SUCCESS);
       EXPECT_EQ (Ops.RestoreControlField (Saved), EFI_SUCCESS);
       return UINTN (Saved);
     },
     0x5A,
     {"i2c 6:6E w 26 r 5A", "i2c 6:6E w 26 50", "i2c 6:6E w 26 5A"}},
    {"SaveControlField after a failed read",
     {{0x26, 0x5A}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x26, 1); },
     [] (const PmicOpsTable &Ops) {
       UINT8 Saved = 0;
       // Only the write's status is handed back, so the failed read passes as success: 0xFF is
       // saved and F0 is written. Restoring that value would put 0xFF in the register, not the
       // original 0x5A.
       EXPECT_EQ (Ops.SaveControlField (&Saved), EFI_SUCCESS);
       return UINTN (Saved);
     },
     0xFF,
     {"i2c 6:6E w 26 nack", "i2c 6:6E w 26 F0"}},
    {"SaveControlField hands back the write's failure",
     {{0x26, 0x5A}},
     [] (SimVariant0Pmic &P) { P.Main ().RefuseWrite (0x26); },
     [] (const PmicOpsTable &Ops) {
       UINT8 Saved = 0;
       // The saved byte is filled in before the write, so it holds 0x5A even when the status is an
       // error.
       EXPECT_EQ (Ops.SaveControlField (&Saved), EFI_DEVICE_ERROR);
       return UINTN (Saved);
     },
     0x5A,
     {"i2c 6:6E w 26 r 5A", "i2c 6:6E w 26 50 nack"}},
    {"RestoreControlField hands back the write's failure",
     {},
     RefuseAll,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RestoreControlField (0xA5)); },
     UINTN (EFI_DEVICE_ERROR),
     {"i2c 6:6E w nack"}},
    // Without room for the result nothing is read or written.
    {"GetEventFlagsA without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsA (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetDeviceIdentity without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 First = 0;
       // One valid pointer is not enough: the second is checked before any read, and the empty
       // trace shows that register 0x00 is not touched either.
       return UINTN (Ops.GetDeviceIdentity (&First, NULL));
     },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"SaveControlField without a pointer",
     {{0x26, 0x5A}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.SaveControlField (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"ReservedSlot26",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReservedSlot26 ()); },
     EFI_SUCCESS,
     {}},
    {"ReservedSlot33",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReservedSlot33 ()); },
     EFI_SUCCESS,
     {}},
    {"ReadLevelA",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadLevelA ()); },
     0,
     {}},
    {"CheckLimitA",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.CheckLimitA ()); },
     TRUE,
     {}},
};

TEST (Variant0Queries, ResultAndTransactions) {
  for (const auto &Case : QueryCases) {
    SCOPED_TRACE (Case.Name);
    // A new board for each case keeps register contents, faults and trace lines from reaching the
    // next one.
    Variant0Board Board;
    for (const auto &[Register, Value] : Case.Registers) {
      Board.Main ().Set (Register, Value);
    }
    // The fault comes after the register contents, so a failed-read case can hold a value that
    // would give a different answer if it were read.
    Case.Fault (Board.Model);
    // Slots that change part of a register go on after a failed read, using 0xFF as the old value.
    // SetSwitchA sets bit 1 and makes bit 0 the switch, so 0x40 becomes 43 for on and 42 for off,
    // while after a failed read the same calls write FF and FE. It also returns success when its
    // write is refused.
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Result);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

TEST (Variant0Queries, ClearEventFlagsClearsEveryFlag) {
  Variant0Board Board;
  // Each register starts with some flags set and some clear. Writing 0xFF must leave zero, because
  // the device clears the bits that are written as one.
  Board.Main ().Set (0x20, 0x81).Set (0x21, 0x18).Set (0x22, 0x0F);
  Board.Ops ().ClearEventFlagsD ();
  Board.Ops ().ClearEventFlagsA ();
  EXPECT_EQ (Board.Ops ().GetEventFlagsD (), 0);
  // The preset 0xAA is neither the old contents nor the expected 0, so a call that stored nothing
  // would be noticed.
  UINT8 Flags = 0xAA;
  Board.Ops ().GetEventFlagsA (&Flags);
  EXPECT_EQ (Flags, 0);
}

// --- conversions

enum class Which { A, B };

// One conversion described to the model, with what the driver must return. Expected is kept apart
// from Result because a failed read of a result register changes what comes back.
struct MeasurementCase {
  const char *Name;
  Which Conversion;
  UINT8 Control; // register 0x72 before the start
  UINT16 Result;
  // The polls seen in the trace are one more than this: with 2, register 0x72 reads 02, 02 and
  // then 00.
  unsigned Polls; // polls for which the start bit still reads set
  Setup Fault;
  UINT16 Expected;
  Lines Trace;
};

// The top two bits of the result come from the first register and the low eight from the second.
// The unused upper bits of the first read as ones and must be masked off: 0x210 arrives as FE and
// 10, and FE leaves 2. Conversion A starts with bit 1 of 0x72 and B with bit 0, so B turns 80 into
// 81 and keeps bit 7. A refused low byte counts as 0xFF, which makes 0x100 into 0x1FF.
const MeasurementCase MeasurementCases[] = {
    {"A",
     Which::A,
     0x00,
     0x210,
     2,
     Nothing,
     0x210,
     {"i2c 6:6E w 72 r 00", "i2c 6:6E w 72 02", "i2c 6:6E w 72 r 02", "i2c 6:6E w 72 r 02",
      "i2c 6:6E w 72 r 00", "i2c 6:6E w 82 r FE", "i2c 6:6E w 83 r 10"}},
    {"B keeps the other control bits",
     Which::B,
     0x80,
     0x3A5,
     0,
     Nothing,
     0x3A5,
     {"i2c 6:6E w 72 r 80", "i2c 6:6E w 72 81", "i2c 6:6E w 72 r 80", "i2c 6:6E w 80 r FF",
      "i2c 6:6E w 81 r A5"}},
    {"A failed low result read",
     Which::A,
     0x00,
     0x100,
     0,
     [] (SimVariant0Pmic &P) { P.Main ().RefuseRegister (0x83); },
     0x1FF,
     {"i2c 6:6E w 72 r 00", "i2c 6:6E w 72 02", "i2c 6:6E w 72 r 00", "i2c 6:6E w 82 r FD",
      "i2c 6:6E w 83 nack"}},
};

// Both slots return a raw 10-bit reading here, so one helper serves the trace test and the bounds
// test.
UINT16 Measure (const PmicOpsTable &Ops, Which Conversion) {
  return Conversion == Which::A ? Ops.ReadMeasurementA () : Ops.ReadMeasurementB ();
}

// This prepares the model and starts nothing; it has to run before Measure, whose write to
// register 0x72 is what starts the conversion.
void DescribeConversion (SimVariant0Pmic &Pmic, Which Conversion, UINT16 Result, unsigned Polls) {
  if (Conversion == Which::A) {
    Pmic.ConversionA (Result, Polls);
  } else {
    Pmic.ConversionB (Result, Polls);
  }
}

TEST (Variant0Measurements, StartPollThenHighAndLowResult) {
  for (const auto &Case : MeasurementCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    // The control byte is set before the start so that the trace shows it being read, combined
    // with the start bit and written back.
    Board.Main ().Set (0x72, Case.Control);
    DescribeConversion (Board.Model, Case.Conversion, Case.Result, Case.Polls);
    Case.Fault (Board.Model);
    EXPECT_EQ (Measure (Board.Ops (), Case.Conversion), Case.Expected);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

// The start bit is polled without a delay between polls, at most
// MeasurementPollLimit times, and a poll begun after the driver has waited
// MeasurementTimeLimitMicroseconds since the start is the last. On a
// healthy bus, and on a device that stops answering (its reads give 0xFF,
// the start bit set, each at once with a NACK), the count ends the polls: a
// conversion that ends on the last allowed poll still gives its result. A
// poll that waits for the bus semaphore or for a controller that does not
// come up takes tens of milliseconds, and the time ends those polls after a
// few. When a bound runs out the reading is all ones and the result
// registers are not read.
using BoardSetup = std::function<void (Variant0Board &Board)>;

struct BoundCase {
  const char *Name;
  Which Conversion;
  unsigned Polls; // polls for which the start bit still reads set
  // The fault gets the whole board and not just the PMIC, because the timer, the semaphore and the
  // bus controller lie outside the PMIC model.
  BoardSetup Fault;
  UINT16 Expected;
  unsigned MinPolls, MaxPolls; // reads of register 0x72 after the start; 0: not counted
  uint64_t MinNs, MaxNs;       // the whole call, in virtual time
  bool OnWire;                 // count the polls on the wire: the device sees none
};

// Virtual time is counted in nanoseconds, so this is one millisecond.
constexpr uint64_t Ms = 1'000'000;
// The name is turned round on purpose of use: a start bit that reads set for Always means a
// conversion that never ends.
constexpr unsigned Never = SimI2cDevice::Always;
const BoardSetup Healthy = [] (Variant0Board &) {};

// The first two rows stand on either side of the count. With one busy poll fewer than the limit,
// the 1000th poll finds the bit clear and the result is read; with one more, the clear bit would
// come on poll 1001, which is not made. At 100 to 130 ms for 1000 polls, one poll takes a little
// over 100 microseconds. Without the semaphore each transaction waits some 30 ms, so the start's
// read and write and six polls come to about 240 ms.
const BoundCase BoundCases[] = {
    {"A ends on the last poll", Which::A, Variant0::MeasurementPollLimit - 1, Healthy, 0x155, 1000,
     1000, 100 * Ms, 130 * Ms, false},
    {"B ends one poll too late: the count runs out", Which::B, Variant0::MeasurementPollLimit,
     Healthy, Variant0::MeasurementTimedOut, 1000, 1000, 100 * Ms, 130 * Ms, false},
    {"A device stopped answering: the count runs out", Which::A, 0,
     [] (Variant0Board &B) { B.Main ().RefuseAddress (); }, Variant0::MeasurementTimedOut, 1000,
     1000, 0, 100 * Ms, true},
    {"timer stopped: the waits end early, the count runs out", Which::A, Never,
     [] (Variant0Board &B) { B.Board.StopTimer (0xFFFFFFFF); }, Variant0::MeasurementTimedOut, 1000,
     1000, 0, 200 * Ms, false},
    {"semaphore never granted: some 30 ms a poll", Which::A, Never,
     [] (Variant0Board &B) {
       // The mode must be on before the first transaction, since the driver reads it once and
       // keeps it; without it a semaphore that is not granted would make no difference.
       B.Board.Sideband ().Set (0x04, 0x104, 0x100);
       B.Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
     },
     Variant0::MeasurementTimedOut, 6, 6, 200 * Ms, 260 * Ms, false},
    // The first transaction waits 100 ms for the controller; every later
    // one sees it still active at once: the count runs out.
    {"controller stuck active: 100 ms once", Which::B, Never,
     [] (Variant0Board &B) { B.Board.I2c ().Controller (6).StuckActive (); },
     Variant0::MeasurementTimedOut, 0, 0, 100 * Ms, 110 * Ms, false},
};

TEST (Variant0Measurements, PollOfTheStartBitIsBoundedInTimeAndCount) {
  for (const auto &Case : BoundCases) {
    SCOPED_TRACE (Case.Name);
    Variant0Board Board;
    // The model would give 0x155 in every row, so a reading of all ones can only come from the
    // bound and not from the device.
    DescribeConversion (Board.Model, Case.Conversion, 0x155, Case.Polls);
    Case.Fault (Board);
    // Long waits are millions of timer reads: keep the trace only to count on the wire.
    Board.Board.Trace ().SetRecording (Case.OnWire);
    // The clock is read after the setup and right before the call, so the elapsed time covers the
    // start, the polls and any result reads.
    uint64_t Start = Board.Board.NowNs ();
    EXPECT_EQ (Measure (Board.Ops (), Case.Conversion), Case.Expected);
    uint64_t Elapsed = Board.Board.NowNs () - Start;
    // The high result register is read first, so finding it unread is enough to show that the
    // result was not fetched.
    UINT8 High = Case.Conversion == Which::A ? 0x82 : 0x80;
    // Reads that reached the device, less the one before the start; or the
    // transactions on the wire, less the start's read and write.
    size_t Polls = Case.OnWire ? Board.I2cLines ().size () - 2 : Board.Main ().Reads (0x72) - 1;
    // A timed-out conversion has no valid result, and reading the registers anyway could pass an
    // old value off as a new one.
    if (Case.Expected == Variant0::MeasurementTimedOut) {
      EXPECT_EQ (Board.Main ().Reads (High), 0u);
    }
    // The count is unsigned, and where no read reaches the device the subtraction above wraps
    // round to a huge number, so the rows marked 0 leave it out.
    if (Case.MinPolls != 0) {
      EXPECT_GE (Polls, Case.MinPolls);
      EXPECT_LE (Polls, Case.MaxPolls);
    }
    // Time has a lower bound as well, so a driver that gave up too early fails as well as one that
    // waits too long. Where the minimum is 0 only the upper bound has any effect.
    EXPECT_GE (Elapsed, Case.MinNs) << Elapsed << " ns";
    EXPECT_LE (Elapsed, Case.MaxNs) << Elapsed << " ns";
    // Running out of polls or time must not leave the bus semaphore taken, or the other user of
    // the bus would be locked out.
    EXPECT_FALSE (Board.Board.Sideband ().SemaphoreHeld ());
  }
}

} // namespace

namespace {
// --- the PMIC bus semaphore, on a platform that asks for it

struct Operation {
  const char *Name;
  std::function<void (const PmicOpsTable &Ops)> Call;
};

// These are slots that reach the bus. Those that answer without a transaction, such as ReadLevelA
// and CheckLimitA, are left out because the test demands traffic from each entry. Return values
// are dropped: what counts is how the semaphore is handled around each access.
const Operation Operations[] = {
    {"ReadRegister", [] (const PmicOpsTable &Ops) { Ops.ReadRegister (0x10); }},
    {"WriteRegister", [] (const PmicOpsTable &Ops) { Ops.WriteRegister (0x10, 0x01); }},
    {"ReadAuxRegister", [] (const PmicOpsTable &Ops) { Ops.ReadAuxRegister (0x10); }},
    {"WriteAuxRegister", [] (const PmicOpsTable &Ops) { Ops.WriteAuxRegister (0x10, 0x01); }},
    {"ApplyPresetA", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetA (); }},
    {"ApplyPresetB", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetB (); }},
    {"ApplyPresetC", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetC (); }},
    {"ApplyPresetD", [] (const PmicOpsTable &Ops) { Ops.ApplyPresetD (); }},
    {"InitializeDevice", [] (const PmicOpsTable &Ops) { Ops.InitializeDevice (); }},
    {"ApplyRegisterList",
     [] (const PmicOpsTable &Ops) {
       // Two entries make the list produce several transactions, so a semaphore taken once for the
       // whole list would show up in the count. The length passed below must match the array.
       const RegisterListEntry List[] = {RegisterListItem (0x40, MaskedOr, 0x01, 0x01),
                                         RegisterListItem (0x41, MaskedOr, 0x00, 0x01)};
       Ops.ApplyRegisterList (List, 2);
     }},
    {"GetEventFlagsA",
     [] (const PmicOpsTable &Ops) {
       UINT8 Flags;
       Ops.GetEventFlagsA (&Flags);
     }},
    {"GetStatusBitA", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitA (); }},
    {"GetStatusBitB", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitB (); }},
    {"GetStatusBitC", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitC (); }},
    {"ClearEventFlagsA", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsA (); }},
    {"ClearEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.ClearEventFlagsD (); }},
    {"GetEventFlagsD", [] (const PmicOpsTable &Ops) { Ops.GetEventFlagsD (); }},
    {"GetStatusBitD", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitD (); }},
    {"SaveControlField",
     [] (const PmicOpsTable &Ops) {
       UINT8 Saved;
       Ops.SaveControlField (&Saved);
     }},
    {"RestoreControlField", [] (const PmicOpsTable &Ops) { Ops.RestoreControlField (0x5A); }},
    {"GetStatusBitE", [] (const PmicOpsTable &Ops) { Ops.GetStatusBitE (); }},
    {"ApplyProtectedSettingA", [] (const PmicOpsTable &Ops) { Ops.ApplyProtectedSettingA (); }},
    {"ApplyProtectedSettingB", [] (const PmicOpsTable &Ops) { Ops.ApplyProtectedSettingB (); }},
    {"SetSwitchA", [] (const PmicOpsTable &Ops) { Ops.SetSwitchA (1); }},
    {"ReadMeasurementA", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementA (); }},
    {"ReadMeasurementB", [] (const PmicOpsTable &Ops) { Ops.ReadMeasurementB (); }},
    {"GetStatusFieldA", [] (const PmicOpsTable &Ops) { Ops.GetStatusFieldA (); }},
    {"GetStatusFieldB", [] (const PmicOpsTable &Ops) { Ops.GetStatusFieldB (); }},
    {"GetDeviceIdentity",
     [] (const PmicOpsTable &Ops) {
       UINT8 First, Second;
       Ops.GetDeviceIdentity (&First, &Second);
     }},
};

// Whether the driver owns the semaphore, followed through the trace: a read
// of the semaphore register shows it, a write with bit 0 clear gives it back.
struct SemaphoreWatch {
  // False at the start means that a transaction before the first successful acquisition is counted
  // as unheld.
  bool Held = false;
  unsigned UnheldTransactions = 0;
  unsigned Transactions = 0;

  // Lines must come in trace order, since each one is judged by the state that the lines before it
  // left.
  void Follow (const std::string &Line) {
    const std::string Read = "sb r 04:10E -> ", Write = "sb w 04:10E ";
    if (Line.rfind (Read, 0) == 0) {
      // Bit 0 of the value shows ownership: 3 means held, while 2 is a request not yet granted and
      // 0 is free.
      Held = (std::stoul (Line.substr (Read.size ()), nullptr, 16) & 1) != 0;
    } else if (Line.rfind (Write, 0) == 0) {
      // A request and a release are the same write of 2, with bit 0 clear. Either way the driver
      // does not own the semaphore afterwards until a read shows bit 0 set.
      if ((std::stoul (Line.substr (Write.size ()), nullptr, 16) & 1) == 0) {
        Held = false;
      }
    } else if (Line.rfind ("i2c ", 0) == 0) {
      ++Transactions;
      // Transactions are counted whether held or not, so the total can be compared with the number
      // of acquisitions.
      UnheldTransactions += Held ? 0 : 1;
    }
  }
};

// With the semaphore mode set before the first transaction, each single
// read and write takes the semaphore and gives it back: as many
// acquisitions as transactions, none made without it, none left held.
TEST (Variant0Semaphore, EveryAccessTakesAndGivesBackTheSemaphore) {
  for (const auto &Op : Operations) {
    SCOPED_TRACE (Op.Name);
    Variant0Board Board;
    // Bit 8 of this register is what asks for the semaphore. It has to be set before the first
    // access, because its value is read once and then kept.
    Board.Board.Sideband ().Set (0x04, 0x104, 0x100);
    // Both conversions are set to end after one busy poll, so the measurement slots return quickly
    // instead of running to their limits; the other slots are not affected by them.
    Board.Model.Identity (0x1F, 0x00).ConversionA (0x123, 1).ConversionB (0x321, 1);
    // The first transaction latches the mode; the power unit's block that
    // InitializeDevice rewrites afterwards does not change it.
    Board.Ops ().ReadRegister (0x01);
    Op.Call (Board.Ops ());

    SemaphoreWatch Watch;
    // The two kinds of line are fetched together in one call, which keeps their order; two
    // separate lists could not show which access came first.
    for (const auto &Line : Board.Board.Trace ().Lines ({"sb ", "i2c "})) {
      Watch.Follow (Line);
    }
    // The read that latches the mode is one transaction, so more than one proves that the
    // operation itself used the bus.
    EXPECT_GT (Watch.Transactions, 1u);
    EXPECT_EQ (Watch.UnheldTransactions, 0u);
    // Equal numbers rule out one acquisition shared by several transactions, as well as one taken
    // for nothing.
    EXPECT_EQ (Board.Board.Sideband ().SemaphoreAcquisitions (), Watch.Transactions);
    EXPECT_FALSE (Board.Board.Sideband ().SemaphoreHeld ());
  }
}
// Each access of a read-modify-write takes the semaphore by itself: the
// power unit may use the bus between the read and the write.
TEST (Variant0Semaphore, SetSwitchAIsTwoTransactionsEachWithItsOwnSemaphore) {
  Variant0Board Board;
  Board.Board.Sideband ().Set (0x04, 0x104, 0x100);
  // With 0x40 in the register the switch write must be 43, so the value read in the first
  // transaction is seen to reach the second.
  Board.Main ().Set (0x61, 0x40);
  Board.Ops ().SetSwitchA (1);
  // The mode register 04:104 is read once, ahead of the first transaction, and not again for the
  // second. Each round then goes the same way: the semaphore reads 0, a 2 is written to ask for
  // it, a 3 shows it granted, the transfer runs, and another read still gives 3 before the 2 that
  // gives it back. The 0 read at the start of the second round shows that the first release took
  // effect.
  EXPECT_EQ (Board.Board.Trace ().Lines ({"sb ", "i2c "}),
             (Lines{"sb r 04:104 -> 00000100", "sb r 04:10E -> 00000000", "sb r 04:10E -> 00000000",
                    "sb w 04:10E 00000002", "sb r 04:10E -> 00000003", "i2c 6:6E w 61 r 40",
                    "sb r 04:10E -> 00000003", "sb w 04:10E 00000002", "sb r 04:10E -> 00000000",
                    "sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "sb r 04:10E -> 00000003",
                    "i2c 6:6E w 61 43", "sb r 04:10E -> 00000003", "sb w 04:10E 00000002"}));
  EXPECT_FALSE (Board.Board.Sideband ().SemaphoreHeld ());
}
} // namespace
