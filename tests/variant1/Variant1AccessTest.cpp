// PMIC variant 1: the guarded accessors of the PMIC and the companion
// device, the register list under one guard, and the queries, called
// through the selected operations table and answered by the simulated
// devices.
#include "Variant1Board.h"

#include <functional>

namespace {
using Setup = std::function<void (Variant1Board &Board)>;
// Stands for "no fault". The test loops call Fault without testing it first, and calling an empty
// std::function throws, so a case without a fault still needs this callable. The tables below copy
// it during initialisation of the file's globals, which runs in order of definition, so it has to
// stay above them.
const Setup Nothing = [] (Variant1Board &) {};
// Both devices refuse their address, so a query fails on whichever bus it uses. A failed PMIC read
// then counts as 0xFF, and most expected results of the failed-read cases are simply 0xFF put
// through the query's decoding.
const Setup NobodyAnswers = [] (Variant1Board &B) {
  B.Pmic ().RefuseAddress ();
  B.Companion ().RefuseAddress ();
};

// --- accessors: a failed read gives 0xFF, a read without a byte 0, and a
// write reports EFI_SUCCESS whatever the bus did.

struct AccessCase {
  const char *Name;
  // Widens the accessor's result to UINTN, so that register bytes and EFI_STATUS values fit in one
  // table.
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  // Runs after register 0x12 has been filled and before the call; it must be callable, Nothing at
  // the least.
  Setup Fault;
  UINTN Result;
  // The complete list of I2C transactions, compared as a whole: one too many fails the case just
  // as a missing one does.
  Lines Trace;
};

// The trace shows how far a transaction got: "w nack" stops at the address, "w 12 nack" at the
// register number, "w 60 3D nack" at the value, and "r --" is a read that was accepted but gave no
// byte. The result alone could not tell the first two apart, as both give 0xFF.
const AccessCase AccessCases[] = {
    {"read",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadRegister (0x12)); },
     Nothing,
     0x5A,
     {PmicRead (0x12, 0x5A)}},
    {"read refused address",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadRegister (0x12)); },
     [] (Variant1Board &B) { B.Pmic ().RefuseAddress (); },
     0xFF,
     {"i2c 6:5E w nack"}},
    {"read refused register",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadRegister (0x12)); },
     [] (Variant1Board &B) { B.Pmic ().RefuseRegister (0x12); },
     0xFF,
     {"i2c 6:5E w 12 nack"}},
    {"read without byte",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadRegister (0x12)); },
     [] (Variant1Board &B) { B.Pmic ().LoseRead (0x12); },
     0x00,
     {"i2c 6:5E w 12 r --"}},
    {"write",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.WriteRegister (0x60, 0x3D)); },
     Nothing,
     EFI_SUCCESS,
     {PmicWrite (0x60, 0x3D)}},
    {"write refused value",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.WriteRegister (0x60, 0x3D)); },
     [] (Variant1Board &B) { B.Pmic ().RefuseWrite (0x60); },
     EFI_SUCCESS,
     {"i2c 6:5E w 60 3D nack"}},
    {"write refused address",
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.WriteRegister (0x60, 0x3D)); },
     [] (Variant1Board &B) { B.Pmic ().RefuseAddress (); },
     EFI_SUCCESS,
     {"i2c 6:5E w nack"}},
};

TEST (Variant1Access, PmicAccessorsReturnTheByteOrSuccess) {
  for (const auto &Case : AccessCases) {
    SCOPED_TRACE (Case.Name);
    // A fresh board for each case, so that neither a fault nor a trace line carries over into the
    // next one.
    Variant1Board Board;
    // 0x5A differs from both 0xFF and 0, the two results of a read that goes wrong, so a good read
    // cannot be mistaken for either.
    Board.Pmic ().Set (0x12, 0x5A);
    Case.Fault (Board);
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Result);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

// The companion device has no slot; the mode setting reaches it, read and
// write, and with it the companion accessors.
TEST (Variant1Access, CompanionAccessorsOnBus2) {
  Variant1Board Board;
  // 0x40 puts 1 in the mode field (bits 7:6), which asks for 5 in bits 2:0 of register 0x00. The
  // other bits stay: 0x37 & 0xF8 is 0x30, and with 5 it becomes 0x35.
  Board.Companion ().Set (0x08, 0x40).Set (0x00, 0x37);
  EXPECT_EQ (Board.Ops ().ApplyModeSetting (0), EFI_SUCCESS);
  EXPECT_EQ (Board.I2cLines (), (Lines{CompanionRead (0x08, 0x40), CompanionRead (0x00, 0x37),
                                       CompanionWrite (0x00, 0x35)}));

  Variant1Board Refused;
  // Both reads now give 0xFF. That is mode field 3, which also asks for a write, so three refused
  // transactions are expected: the setting does not stop at the first failure and still reports
  // EFI_SUCCESS.
  Refused.Companion ().RefuseAddress ();
  EXPECT_EQ (Refused.Ops ().ApplyModeSetting (0), EFI_SUCCESS);
  EXPECT_EQ (Refused.I2cLines (), (Lines{"i2c 2:6B w nack", "i2c 2:6B w nack", "i2c 2:6B w nack"}));
}

// --- register lists: the ops on every binding are RegisterListTest.cpp's
// table; here, the wait variant 1's guard makes before the first entry.

// The guard brackets the whole list: one request and wait before the first
// entry, one release after the last, and the transactions in between find
// the semaphore held and take it no second time.
TEST (Variant1Lists, GuardAroundTheWholeList) {
  Variant1Board Board;
  // Needed before the call: on the default stepping 0 the PMIC bus is not arbitrated. It also sets
  // 0x100 in sideband 04:104, which makes the register transactions look at the semaphore
  // themselves.
  Board.Arbitrate ();
  Board.Pmic ().Set (0x40, 0x3C).Set (0x41, 0x3C);
  // The entries set different bits, so the two writes can be told apart: 0x3C becomes 0x3D through
  // bit 0 and 0x3E through bit 1.
  const RegisterListEntry List[] = {RegisterListItem (0x40, MaskedOr, 0x01, 0x01),
                                    RegisterListItem (0x41, MaskedOr, 0x02, 0x02)};
  EXPECT_EQ (Board.Ops ().ApplyRegisterList (List, 2), EFI_SUCCESS);
  // The three prefixes are kept in one sequence, since the order between sideband, I2C and delay
  // is what is tested. 04:10E reads 0 at first, 2 is written as the request, and 3 after the wait
  // means granted. Each transaction then reads 3 again and makes no request. The release writes 2
  // as well, so only its place at the end tells it from the request. 04:104 is read just once,
  // before the first transaction.
  EXPECT_EQ (Board.Trace ({"sb ", "i2c ", "delay 10"}),
             (Lines{"sb r 04:10E -> 00000000", "sb w 04:10E 00000002", "delay 10",
                    "sb r 04:10E -> 00000003", "sb r 04:104 -> 00000100", "sb r 04:10E -> 00000003",
                    PmicRead (0x40, 0x3C), "sb r 04:10E -> 00000003", PmicWrite (0x40, 0x3D),
                    "sb r 04:10E -> 00000003", PmicRead (0x41, 0x3C), "sb r 04:10E -> 00000003",
                    PmicWrite (0x41, 0x3E), "sb r 04:10E -> 00000003", "sb w 04:10E 00000002"}));
}

// --- queries: one call, its result, its transactions

struct QueryCase {
  const char *Name;
  // Register and value pairs, set before Fault runs, so a fault acts on a device that is already
  // filled.
  std::vector<std::pair<UINT8, UINT8>> Registers; // PMIC contents
  Setup Fault;
  std::function<UINTN (const PmicOpsTable &Ops)> Call;
  // Flags, a status, a boolean or a counter, depending on the query; Call converts each of them to
  // UINTN.
  UINTN Result;
  // Empty means that the query must not touch the bus at all.
  Lines Trace;
};

// A flags query gives its flags when it succeeds and its status when it
// fails; the flags start out as 0xAA, so a query that does not set them
// shows it.
template <typename Flag, typename Query> UINTN FlagsOrStatus (Query Call) {
  // Flag has to be the type the query's pointer points to: UINT8 for GetEventFlagsA, UINT32 for B,
  // C and E. No case expects 0xAA as its result, so an untouched variable cannot pass.
  Flag Flags = 0xAA;
  EFI_STATUS Status = Call (&Flags);
  if (EFI_ERROR (Status)) {
    // GetEventFlagsA clears the flags before it reads.
    EXPECT_EQ (Flags, 0u);
    // EFI error codes have the top bit of UINTN set, so a status cannot be confused with a flags
    // value in the one Result field.
    return Status;
  }
  return Flags;
}

// Bits 0, 1 and 2 of register 0x12 become flags 0x01, 0x04 and 0x02, so bits 1 and 2 change
// places. A byte of 0xFF is an error here, whether the device sent it or the read failed.
UINTN FlagsA (const PmicOpsTable &Ops) {
  return FlagsOrStatus<UINT8> (Ops.GetEventFlagsA);
}
// Uses bits 7 to 5 of register 0x12. There is no error on a failed read: its 0xFF has all three
// bits set and gives 0x1C.
UINTN FlagsB (const PmicOpsTable &Ops) {
  return FlagsOrStatus<UINT32> (Ops.GetEventFlagsB);
}
// Uses register 0x03, where bit 4 gives 0x04 and bit 5 gives 0x01; the 0xFF of a failed read
// therefore gives 0x05.
UINTN FlagsC (const PmicOpsTable &Ops) {
  return FlagsOrStatus<UINT32> (Ops.GetEventFlagsC);
}
// Gives the whole byte of register 0x12, but only if one of bits 0 to 3 is set: 0x88 is returned
// as it is because of bit 3, while 0x10 gives 0.
UINTN FlagsE (const PmicOpsTable &Ops) {
  return FlagsOrStatus<UINT32> (Ops.GetEventFlagsE);
}
// Packs both outputs into one number for the table, the first in the high byte. 0xE8, binary 11
// 101 000, gives 3 and 5, thus 0x0305; the 0xFF of a failed read gives 3 and 7, thus 0x0307. The
// status is checked here because Result has no room for it.
UINTN Identity (const PmicOpsTable &Ops) {
  UINT8 First = 0xAA, Second = 0xAA;
  EXPECT_EQ (Ops.GetDeviceIdentity (&First, &Second), EFI_SUCCESS);
  return UINTN (First << 8 | Second);
}

// The counters are read from the highest register down, and that one holds the least significant
// byte: 0x66 gives 0x78 and 0x63 gives 0x12, together 0x12345678. GetStatusBitC is bit 5 of
// register 0x03 as it stands, GetStatusBitD is bit 0 inverted, so the 0xFF of a failed read makes
// the first TRUE and the second FALSE.
const QueryCase QueryCases[] = {
    {"GetEventFlagsA all three", {{0x12, 0x07}}, Nothing, FlagsA, 0x07, {PmicRead (0x12, 0x07)}},
    {"GetEventFlagsA bit 1 is flag 0x04",
     {{0x12, 0x02}},
     Nothing,
     FlagsA,
     0x04,
     {PmicRead (0x12, 0x02)}},
    {"GetEventFlagsA bit 2 is flag 0x02",
     {{0x12, 0x04}},
     Nothing,
     FlagsA,
     0x02,
     {PmicRead (0x12, 0x04)}},
    {"GetEventFlagsA ignores bits 3 to 7",
     {{0x12, 0xF8}},
     Nothing,
     FlagsA,
     0x00,
     {PmicRead (0x12, 0xF8)}},
    {"GetEventFlagsA reading 0xFF",
     {{0x12, 0xFF}},
     Nothing,
     FlagsA,
     EFI_DEVICE_ERROR,
     {PmicRead (0x12, 0xFF)}},
    {"GetEventFlagsA failed read",
     {{0x12, 0x07}},
     NobodyAnswers,
     FlagsA,
     EFI_DEVICE_ERROR,
     {"i2c 6:5E w nack"}},
    {"GetEventFlagsB bit 7", {{0x12, 0x80}}, Nothing, FlagsB, 0x04, {PmicRead (0x12, 0x80)}},
    {"GetEventFlagsB bits 7 to 5", {{0x12, 0xE0}}, Nothing, FlagsB, 0x1C, {PmicRead (0x12, 0xE0)}},
    {"GetEventFlagsB ignores bits 4 to 0",
     {{0x12, 0x1F}},
     Nothing,
     FlagsB,
     0x00,
     {PmicRead (0x12, 0x1F)}},
    {"GetEventFlagsB failed read", {}, NobodyAnswers, FlagsB, 0x1C, {"i2c 6:5E w nack"}},
    {"GetEventFlagsC bit 4", {{0x03, 0x10}}, Nothing, FlagsC, 0x04, {PmicRead (0x03, 0x10)}},
    {"GetEventFlagsC bit 5", {{0x03, 0x20}}, Nothing, FlagsC, 0x01, {PmicRead (0x03, 0x20)}},
    {"GetEventFlagsC other bits", {{0x03, 0xCF}}, Nothing, FlagsC, 0x00, {PmicRead (0x03, 0xCF)}},
    {"GetEventFlagsC failed read", {}, NobodyAnswers, FlagsC, 0x05, {"i2c 6:5E w nack"}},
    {"GetEventFlagsD",
     {{0x12, 0x40}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0x10,
     {PmicRead (0x12, 0x40)}},
    {"GetEventFlagsD failed read",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsD ()); },
     0x1C,
     {"i2c 6:5E w nack"}},
    {"GetEventFlagsE without events 0 to 3",
     {{0x12, 0x10}},
     Nothing,
     FlagsE,
     0x00,
     {PmicRead (0x12, 0x10)}},
    {"GetEventFlagsE the whole byte",
     {{0x12, 0x21}},
     Nothing,
     FlagsE,
     0x21,
     {PmicRead (0x12, 0x21)}},
    {"GetEventFlagsE event 3 alone is an event",
     {{0x12, 0x88}},
     Nothing,
     FlagsE,
     0x88,
     {PmicRead (0x12, 0x88)}},
    {"GetEventFlagsE failed read", {}, NobodyAnswers, FlagsE, 0xFF, {"i2c 6:5E w nack"}},
    {"GetStatusBitC set",
     {{0x03, 0x20}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     TRUE,
     {PmicRead (0x03, 0x20)}},
    {"GetStatusBitC clear",
     {{0x03, 0xDF}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     FALSE,
     {PmicRead (0x03, 0xDF)}},
    {"GetStatusBitC failed read",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitC ()); },
     TRUE,
     {"i2c 6:5E w nack"}},
    {"GetStatusBitD bit 0 clear",
     {{0x03, 0xFE}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     TRUE,
     {PmicRead (0x03, 0xFE)}},
    {"GetStatusBitD bit 0 set",
     {{0x03, 0x01}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     FALSE,
     {PmicRead (0x03, 0x01)}},
    {"GetStatusBitD failed read",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetStatusBitD ()); },
     FALSE,
     {"i2c 6:5E w nack"}},
    {"GetDeviceIdentity", {{0x00, 0xE8}}, Nothing, Identity, 0x0305, {PmicRead (0x00, 0xE8)}},
    {"GetDeviceIdentity failed read", {}, NobodyAnswers, Identity, 0x0307, {"i2c 6:5E w nack"}},
    {"ReadCounterA least significant first",
     {{0x63, 0x12}, {0x64, 0x34}, {0x65, 0x56}, {0x66, 0x78}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadCounterA ()); },
     0x12345678,
     {PmicRead (0x66, 0x78), PmicRead (0x65, 0x56), PmicRead (0x64, 0x34), PmicRead (0x63, 0x12)}},
    {"ReadCounterA failed reads",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadCounterA ()); },
     0xFFFFFFFF,
     Lines (4, "i2c 6:5E w nack")},
    {"ReadCounterB least significant first",
     {{0x67, 0xAB}, {0x68, 0xCD}, {0x69, 0xEF}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadCounterB ()); },
     0x00ABCDEF,
     {PmicRead (0x69, 0xEF), PmicRead (0x68, 0xCD), PmicRead (0x67, 0xAB)}},
    {"ReadCounterB failed reads",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ReadCounterB ()); },
     0x00FFFFFF,
     Lines (3, "i2c 6:5E w nack")},
    {"ClearEventFlagsA",
     {{0x12, 0xFF}},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       // Expected to write 0x1F without reading first. The write covers bits 4 to 0;
       // ClearEventFlagsB covers the remaining bits with 0xE0.
       Ops.ClearEventFlagsA ();
       // A fixed 0 that matches Result, so this case is decided by its trace alone.
       return UINTN (0);
     },
     0,
     {PmicWrite (0x12, 0x1F)}},
    {"ClearEventFlagsB",
     {{0x12, 0xFF}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ClearEventFlagsB ()); },
     EFI_SUCCESS,
     {PmicWrite (0x12, 0xE0)}},
    {"ClearEventFlagsB failed write",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.ClearEventFlagsB ()); },
     EFI_SUCCESS,
     {"i2c 6:5E w nack"}},
    {"RewriteEventRegister writes back what it read",
     {{0x12, 0x21}},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RewriteEventRegister ()); },
     0x21,
     {PmicRead (0x12, 0x21), PmicWrite (0x12, 0x21)}},
    {"RewriteEventRegister failed read",
     {},
     NobodyAnswers,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RewriteEventRegister ()); },
     0xFF,
     {"i2c 6:5E w nack", "i2c 6:5E w nack"}},
    {"RewriteEventRegister read without a byte",
     {{0x12, 0x21}},
     [] (Variant1Board &B) { B.Pmic ().LoseRead (0x12); },
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.RewriteEventRegister ()); },
     0x00,
     {"i2c 6:5E w 12 r --", PmicWrite (0x12, 0x00)}},
    // Without room for the result nothing is read or written.
    {"GetEventFlagsA without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsA (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetEventFlagsB without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsB (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetEventFlagsC without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsC (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetEventFlagsE without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetEventFlagsE (NULL)); },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetDeviceIdentity without the first pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       UINT8 Second = 0xAA;
       EFI_STATUS Status = Ops.GetDeviceIdentity (NULL, &Second);
       // A call that is refused for one missing pointer must not have written through the other;
       // the variable still holding 0xAA shows it.
       EXPECT_EQ (Second, 0xAA);
       return UINTN (Status);
     },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetDeviceIdentity without the second pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) {
       // The mirrored case is needed too: a check of the first pointer alone would satisfy the
       // case above.
       UINT8 First = 0xAA;
       EFI_STATUS Status = Ops.GetDeviceIdentity (&First, NULL);
       EXPECT_EQ (First, 0xAA);
       return UINTN (Status);
     },
     UINTN (EFI_INVALID_PARAMETER),
     {}},
    {"GetModeInfo without a pointer",
     {},
     Nothing,
     [] (const PmicOpsTable &Ops) { return UINTN (Ops.GetModeInfo (NULL)); },
     FALSE,
     {}},
};

TEST (Variant1Queries, ResultAndTransactions) {
  for (const auto &Case : QueryCases) {
    SCOPED_TRACE (Case.Name);
    Variant1Board Board;
    for (const auto &[Register, Value] : Case.Registers) {
      Board.Pmic ().Set (Register, Value);
    }
    // Comes after the registers are filled. In the failed-read case of GetEventFlagsA the register
    // holds 0x07, and the expected error shows that this value does not get through.
    Case.Fault (Board);
    EXPECT_EQ (Case.Call (Board.Ops ()), Case.Result);
    EXPECT_EQ (Board.I2cLines (), Case.Trace);
  }
}

// Writing back what was read clears exactly the events seen; the ones that
// arrive later stay.
TEST (Variant1Queries, ClearingTheEventRegister) {
  Variant1Board Board;
  // All events pending. The simulated register clears the bits that are written as 1: 0xFF without
  // 0x1F leaves 0xE0, and writing 0xE0 then leaves 0. A register that merely stored the value
  // would read 0x1F after the first call.
  Board.Pmic ().Set (0x12, 0xFF);
  Board.Ops ().ClearEventFlagsA ();
  EXPECT_EQ (Board.Pmic ().Get (0x12), 0xE0);
  EXPECT_EQ (Board.Ops ().ClearEventFlagsB (), EFI_SUCCESS);
  EXPECT_EQ (Board.Pmic ().Get (0x12), 0x00);

  // Event 1 arrives between the read and the write-back.
  Board.Pmic ().Set (0x12, 0x21).OnRead (0x12, [] (SimI2cDevice &Device, uint8_t Value) {
    // Changes the register behind the read: it now holds 0x23, while the driver is handed the
    // earlier 0x21.
    Device.Set (0x12, static_cast<uint8_t> (Value | 0x02));
    return Value;
  });
  EXPECT_EQ (Board.Ops ().RewriteEventRegister (), 0x21);
  // Writing 0x21 to a register holding 0x23 leaves 0x02, the event the driver has not seen. A
  // fixed mask of all events would have lost it.
  EXPECT_EQ (Board.Pmic ().Get (0x12), 0x02);
}

// The mode field (bits 7:6 of companion register 0x08) as a code.
struct ModeCase {
  // The whole register byte. Its low six bits must not matter: 0x3F is still field 0.
  UINT8 Mode;
  // When false the companion refuses its address, and Mode is never seen by the driver.
  bool Answers;
  UINT8 Code;
  BOOLEAN Result;
};

// Fields 0, 1, 2 and 3 give the codes 0, 3, 1 and 2, and only field 0 gives FALSE. A failed read
// counts as 0xFF, whose top two bits are field 3, so it gives code 2 and TRUE.
constexpr ModeCase ModeCases[] = {
    {0x3F, true, 0, FALSE}, {0x40, true, 3, TRUE},  {0x80, true, 1, TRUE},
    {0xC0, true, 2, TRUE},  {0x00, false, 2, TRUE}, // a failed read is field 3
};

TEST (Variant1Queries, GetModeInfoDecodesTheCompanionsModeField) {
  for (const auto &Case : ModeCases) {
    SCOPED_TRACE (testing::Message ()
                  << "mode " << Hex (Case.Mode, 2) << " answers " << Case.Answers);
    Variant1Board Board;
    Board.Companion ().Set (0x08, Case.Mode);
    if (!Case.Answers) {
      Board.Companion ().RefuseAddress ();
    }
    // Starts at a value that is no code, so that the case with FALSE also proves that the code was
    // set to 0 and not just left alone.
    UINT8 Code = 0xAA;
    EXPECT_EQ (Board.Ops ().GetModeInfo (&Code), Case.Result);
    EXPECT_EQ (Code, Case.Code);
    // Exactly one transaction, on bus 2: the query neither writes to the companion nor touches the
    // PMIC.
    EXPECT_EQ (Board.I2cLines (),
               (Lines{Case.Answers ? CompanionRead (0x08, Case.Mode) : "i2c 2:6B w nack"}));
  }
}
} // namespace
