#include "Waveform.h"

#include <algorithm>
#include <sstream>

namespace {

struct Change {
  uint64_t TimeNs;
  unsigned Signal; // 2 * bus + 0 for SCL, + 1 for SDA
  bool High;
};

// Draws one bus: its levels start idle (both high) and only changes are kept.
class BusDrawing {
public:
  BusDrawing (unsigned Bus, std::vector<Change> &Out)
      : Scl (2 * Bus), Sda (2 * Bus + 1), Out (Out) {}

  void Draw (const SimI2cWireEvent &Event) {
    using Kind = SimI2cWireEvent::Kind;
    uint64_t Bit = uint64_t{Event.LowNs} + Event.HighNs;
    uint64_t T = Event.StartNs;
    uint64_t MidLow = Event.LowNs / 2;
    uint64_t MidHigh = Event.LowNs + Event.HighNs / 2;
    switch (Event.What) {
    case Kind::Start:
      Set (Sda, T + Event.LowNs, false);
      Set (Scl, T + Bit, false);
      break;
    case Kind::RepeatedStart:
      Set (Sda, T + MidLow, true);
      Set (Scl, T + Event.LowNs, true);
      Set (Sda, T + MidHigh, false);
      Set (Scl, T + Bit, false);
      break;
    case Kind::Byte:
      for (unsigned Index = 0; Index < 9; ++Index, T += Bit) {
        bool One = Index < 8 ? ((Event.Byte >> (7 - Index)) & 1) != 0 : Event.Nack;
        Set (Sda, T + MidLow, One);
        Set (Scl, T + Event.LowNs, true);
        Set (Scl, T + Bit, false);
      }
      break;
    case Kind::Stretch:
      Set (Scl, T, false);
      Set (Sda, T + MidLow, true);
      break;
    case Kind::Stop:
      Set (Scl, T, false);
      Set (Sda, T + MidLow, false);
      Set (Scl, T + Event.LowNs, true);
      Set (Sda, T + MidHigh, true);
      break;
    }
  }

private:
  void Set (unsigned Signal, uint64_t TimeNs, bool High) {
    bool &Level = Signal == Scl ? SclHigh : SdaHigh;
    if (Level != High) {
      Level = High;
      Out.push_back ({TimeNs, Signal, High});
    }
  }

  unsigned Scl, Sda;
  bool SclHigh = true, SdaHigh = true;
  std::vector<Change> &Out;
};

// VCD identifiers are printable characters from '!' on.
char Identifier (unsigned Signal) {
  return static_cast<char> ('!' + Signal);
}

// A comment may hold anything but its own terminator.
std::string CommentText (std::string Text) {
  for (size_t At; (At = Text.find ("$end")) != std::string::npos;) {
    Text.replace (At, 4, "$ end");
  }
  for (char &Character : Text) {
    if (Character == '\n' || Character == '\r') {
      Character = ' ';
    }
  }
  return Text;
}

} // namespace

WaveformRecorder::WaveformRecorder (SimI2c &I2c) : I2c (I2c) {
  I2c.ListenToWire ([this] (unsigned Row, const SimI2cWireEvent &Event) {
    Pieces.push_back ({Row, Event});
  });
}

WaveformRecorder::~WaveformRecorder () {
  I2c.ListenToWire (nullptr);
}

uint64_t WaveformRecorder::WireNs (uint64_t FromNs, uint64_t ToNs) const {
  uint64_t Total = 0;
  for (const Piece &Item : Pieces) {
    // A read returns while its stop is still going out: only the part of
    // a piece before ToNs is the call's.
    if (Item.Event.StartNs >= FromNs && Item.Event.StartNs < ToNs) {
      Total += std::min (Item.Event.EndNs (), ToNs) - Item.Event.StartNs;
    }
  }
  return Total;
}

std::string WaveformRecorder::Vcd (const std::string &Title) const {
  std::vector<unsigned> Buses;
  for (const Piece &Item : Pieces) {
    if (std::find (Buses.begin (), Buses.end (), Item.Row) == Buses.end ()) {
      Buses.push_back (Item.Row);
    }
  }
  std::sort (Buses.begin (), Buses.end ());

  std::vector<Change> Changes;
  uint64_t EndNs = 0;
  for (unsigned Bus : Buses) {
    BusDrawing Drawing (Bus, Changes);
    for (const Piece &Item : Pieces) {
      if (Item.Row == Bus) {
        Drawing.Draw (Item.Event);
        EndNs = std::max (EndNs, Item.Event.EndNs ());
      }
    }
  }
  std::stable_sort (Changes.begin (), Changes.end (),
                    [] (const Change &A, const Change &B) { return A.TimeNs < B.TimeNs; });

  std::ostringstream Out;
  Out << "$comment " << CommentText ("pmicsim: " + Title) << " $end\n";
  Out << "$timescale 1 ns $end\n";
  Out << "$scope module pmicsim $end\n";
  for (unsigned Bus : Buses) {
    Out << "$var wire 1 " << Identifier (2 * Bus) << " i2c" << Bus << "_scl $end\n";
    Out << "$var wire 1 " << Identifier (2 * Bus + 1) << " i2c" << Bus << "_sda $end\n";
  }
  Out << "$upscope $end\n$enddefinitions $end\n";
  Out << "#0\n$dumpvars\n";
  for (unsigned Bus : Buses) {
    Out << "1" << Identifier (2 * Bus) << "\n1" << Identifier (2 * Bus + 1) << "\n";
  }
  Out << "$end\n";
  uint64_t Last = 0;
  for (const Change &Item : Changes) {
    if (Item.TimeNs != Last) {
      Out << "#" << Item.TimeNs << "\n";
      Last = Item.TimeNs;
    }
    Out << (Item.High ? "1" : "0") << Identifier (Item.Signal) << "\n";
  }
  // A little idle bus after the last stop, so that a viewer shows it.
  Out << "#" << std::max (Last, EndNs) + 10000 << "\n";
  return Out.str ();
}
