// The time a register transaction takes: every piece on the wire is charged
// its bit times at the clock the driver programmed, start, repeated start
// and stop included. A write returns once its transfer is all on the wire; a
// read once its byte has come and the wait after it, during which its stop
// goes out.
#include "I2cTestBoard.h"
#include "soc/I2cController.h"
#include "soc/RegisterTransactions.h"

#include <functional>

namespace {

// The driver programs the fast-speed counts 0x71 (high) and 0xCE (low); the
// controller runs them at 100 MHz.
constexpr uint64_t HighNs = 0x71 * 10;
constexpr uint64_t LowNs = 0xCE * 10;
constexpr uint64_t BitNs = HighNs + LowNs;

struct TimingCase {
  const char *Wire;
  bool Write;
  std::function<void (SimI2cDevice &)> Fault;
  // Start, each byte with its acknowledge, repeated start, stop.
  const char *Pieces;
  uint64_t Bits;
};

const TimingCase TimingCases[] = {
    {"i2c 6:5E w 12 r 07", false, [] (SimI2cDevice &) {}, "S B:BC B:12 R B:BD B:07/n P", 39},
    {"i2c 6:5E w 12 07", true, [] (SimI2cDevice &) {}, "S B:BC B:12 B:07 P", 29},
    {"i2c 6:5E w nack", false, [] (SimI2cDevice &D) { D.RefuseAddress (); }, "S B:BC/n P", 11},
    {"i2c 6:5E w 12 nack", true, [] (SimI2cDevice &D) { D.RefuseRegister (0x12); },
     "S B:BC B:12/n P", 20},
    {"i2c 6:5E w 12 07 nack", true, [] (SimI2cDevice &D) { D.RefuseWrite (0x12); },
     "S B:BC B:12 B:07/n P", 29},
    {"i2c 6:5E w 12 r --", false, [] (SimI2cDevice &D) { D.LoseRead (0x12); },
     "S B:BC B:12 R B:BD H P", 39},
};

std::string PieceText (const SimI2cWireEvent &Event) {
  switch (Event.What) {
  case SimI2cWireEvent::Kind::Start:
    return "S";
  case SimI2cWireEvent::Kind::RepeatedStart:
    return "R";
  case SimI2cWireEvent::Kind::Stretch:
    return "H";
  case SimI2cWireEvent::Kind::Stop:
    return "P";
  case SimI2cWireEvent::Kind::Byte:
    break;
  }
  return "B:" + Hex (Event.Byte, 2) + (Event.Nack ? "/n" : "");
}

TEST (I2cWireTiming, EveryPieceIsChargedAndTheCallWaitsForAllOfIt) {
  for (const TimingCase &Case : TimingCases) {
    SCOPED_TRACE (Case.Wire);
    I2cTestBoard Rig;
    SimI2cDevice &Device = Rig.Board.Device (6, 0x5E);
    Device.Set (0x12, 0x07);
    UINT8 Value = 0x07;
    // The first transaction brings the controller up; the measured one
    // runs on it as it is.
    ASSERT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
    Case.Fault (Device);
    Rig.Trace ().Clear ();

    std::vector<SimI2cWireEvent> Pieces;
    Rig.I2c ().ListenToWire (
        [&] (unsigned Row, const SimI2cWireEvent &Event) { Pieces.push_back (Event); });
    uint64_t CallNs = Rig.Board.NowNs ();
    if (Case.Write) {
      I2cWriteRegister (6, 0x5E, 0x12, &Value);
    } else {
      I2cReadRegister (6, 0x5E, 0x12, &Value);
    }
    uint64_t ReturnNs = Rig.Board.NowNs ();
    Rig.I2c ().ListenToWire (nullptr);

    EXPECT_EQ (Rig.Trace ().I2cLines (), Lines{Case.Wire});
    ASSERT_FALSE (Pieces.empty ());
    std::string Text;
    uint64_t Bits = 0;
    for (size_t Index = 0; Index < Pieces.size (); ++Index) {
      const SimI2cWireEvent &Piece = Pieces[Index];
      Text += (Index == 0 ? "" : " ") + PieceText (Piece);
      Bits += Piece.Bits;
      EXPECT_EQ (Piece.LowNs, LowNs);
      EXPECT_EQ (Piece.HighNs, HighNs);
      if (Index > 0) {
        // Back to back within the register-number phase and the data
        // phase; between them the bus is held until the driver queues on.
        EXPECT_GE (Piece.StartNs, Pieces[Index - 1].EndNs ()) << Text;
      }
    }
    EXPECT_EQ (Text, Case.Pieces);
    EXPECT_EQ (Bits, Case.Bits);
    EXPECT_GE (Pieces.front ().StartNs, CallNs);
    const SimI2cWireEvent &Stop = Pieces.back ();
    if (std::string (Case.Wire) == "i2c 6:5E w 12 r 07") {
      // The byte is in the receive FIFO once its last bit is clocked,
      // before its stop has left the wire; the read then makes one more
      // wait, which runs while the stop goes out.
      uint64_t TakenNs = 0;
      for (const TraceEvent &Event : Rig.Trace ().All ()) {
        if (Event.LineText ().rfind ("i2c6 r32 10 -> ", 0) == 0) {
          TakenNs = Event.TimeNs;
        }
      }
      EXPECT_GE (TakenNs, Stop.StartNs);
      EXPECT_LT (TakenNs, Stop.EndNs ());
      EXPECT_EQ (Rig.Trace ().Lines ().back (), "delay 2");
      EXPECT_GE (ReturnNs, TakenNs + 2000);
    } else {
      // Anything else returns once its stop is on the wire: the drain waits
      // for it, and a read without its byte waits on.
      EXPECT_GE (ReturnNs, Stop.EndNs ());
    }
    // Not long after: the driver's own polls add at most a few microseconds
    // to the wire's time.
    EXPECT_GE (ReturnNs - CallNs, Bits * BitNs);
    if (Case.Pieces != std::string ("S B:BC B:12 R B:BD H P")) {
      EXPECT_LE (ReturnNs - CallNs, Bits * BitNs + 12000);
    }
  }
}

// A transfer that follows another starts only once the stop before it is
// on the wire.
TEST (I2cWireTiming, NextStartWaitsForTheStopBeforeIt) {
  I2cTestBoard Rig;
  Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
  std::vector<SimI2cWireEvent> Pieces;
  Rig.I2c ().ListenToWire (
      [&] (unsigned Row, const SimI2cWireEvent &Event) { Pieces.push_back (Event); });
  UINT8 Value = 0;
  for (int Round = 0; Round < 3; ++Round) {
    I2cReadRegister (6, 0x5E, 0x12, &Value);
    I2cWriteRegister (6, 0x5E, 0x12, &Value);
  }
  Rig.I2c ().ListenToWire (nullptr);
  unsigned Stops = 0;
  for (size_t Index = 1; Index < Pieces.size (); ++Index) {
    EXPECT_GE (Pieces[Index].StartNs, Pieces[Index - 1].EndNs ());
    if (Pieces[Index - 1].What == SimI2cWireEvent::Kind::Stop) {
      ++Stops;
      EXPECT_EQ (Pieces[Index].What, SimI2cWireEvent::Kind::Start);
    }
  }
  EXPECT_EQ (Stops, 5u);
}

} // namespace

namespace {

// A transfer the driver leaves holding the bus, then disables the
// controller on: the controller ends it with a stop there and then, and the
// wire shows it once.
TEST (I2cWireTiming, DisablingAHeldBusSendsOneStop) {
  I2cTestBoard Rig;
  Rig.Board.Device (6, 0x5E).Set (0x12, 0x07);
  UINT8 Value = 0;
  ASSERT_EQ (I2cReadRegister (6, 0x5E, 0x12, &Value), EFI_SUCCESS);
  std::vector<SimI2cWireEvent> Pieces;
  Rig.I2c ().ListenToWire (
      [&] (unsigned Row, const SimI2cWireEvent &Event) { Pieces.push_back (Event); });
  const UINT8 Register = 0x12;
  ASSERT_EQ (I2cWriteByte (0x5E, &Register, 6, TRUE, FALSE), EFI_SUCCESS);
  EXPECT_EQ (Rig.Trace ().I2cLines ().back (), "i2c 6:5E w 12 ...");
  uint64_t DisableNs = Rig.Board.NowNs ();
  I2cDisable ();
  Rig.I2c ().ListenToWire (nullptr);
  ASSERT_EQ (Pieces.size (), 4u);
  EXPECT_EQ (Pieces[3].What, SimI2cWireEvent::Kind::Stop);
  EXPECT_GE (Pieces[3].StartNs, DisableNs);
  EXPECT_EQ (Rig.Trace ().I2cLines ().back (), "i2c 6:5E w 12");
}

} // namespace
