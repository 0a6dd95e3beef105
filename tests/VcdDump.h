// A Value Change Dump as pmicsim's --vcd writes it, held as levels over
// time per signal, so that a test can damage a copy of a board's waveform
// as a real board would differ, and hand it to sigrok-cli as a capture.
#pragma once

#include "tools/pmicsim/Capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class Dump {
public:
  explicit Dump (const std::string &Text) {
    size_t Definitions = Text.find ("$enddefinitions $end\n");
    Header = Text.substr (0, Definitions + 21);
    std::istringstream Lines (Text.substr (Definitions + 21));
    uint64_t Time = 0;
    for (std::string Line; std::getline (Lines, Line);) {
      if (Line[0] == '#') {
        Time = std::stoull (Line.substr (1));
      } else if ((Line[0] == '0' || Line[0] == '1') && Line.size () == 2) {
        Changes[Line[1]][Time] = Line[0] == '1';
      }
    }
  }

  std::string Text () const {
    std::map<uint64_t, std::string> ByTime;
    for (const auto &[Id, Levels] : Changes) {
      for (const auto &[Time, High] : Levels) {
        ByTime[Time] += std::string (High ? "1" : "0") + Id + "\n";
      }
    }
    std::string Out = Header;
    uint64_t Last = 0;
    for (const auto &[Time, Lines] : ByTime) {
      Out += (Time == 0 ? "#0\n$dumpvars\n" + Lines + "$end\n"
                        : "#" + std::to_string (Time) + "\n" + Lines);
      Last = Time;
    }
    return Out + "#" + std::to_string (Last + 10000) + "\n";
  }

  bool Level (char Id, uint64_t Time) const {
    const auto &Levels = Changes.at (Id);
    return std::prev (Levels.upper_bound (Time))->second;
  }
  // The signal at High over [From, To), as it was from To on.
  void Hold (char Id, uint64_t From, uint64_t To, bool High) {
    bool After = Level (Id, To);
    auto &Levels = Changes[Id];
    Levels.erase (Levels.lower_bound (From), Levels.lower_bound (To));
    Levels[From] = High;
    Levels[To] = After;
  }
  // The bus idle over [From, To]: a transaction gone.
  void Idle (uint64_t From, uint64_t To) {
    for (auto &[Id, Levels] : Changes) {
      Hold (Id, From, To + 1, Level (Id, From - 1));
    }
  }
  // Every change from From on moved by By, earlier or later.
  void Shift (uint64_t From, int64_t By) { Shift ({{From, By}}); }
  // Several such moves in one pass, each change moved by the sum of those
  // at or before it: every gap of a long dump stretched costs one copy of
  // it, not one a gap.
  void Shift (std::vector<std::pair<uint64_t, int64_t>> Moves) {
    std::sort (Moves.begin (), Moves.end ());
    for (auto &[Id, Levels] : Changes) {
      std::map<uint64_t, bool> Moved;
      size_t Next = 0;
      int64_t By = 0;
      for (const auto &[Time, High] : Levels) {
        for (; Next < Moves.size () && Moves[Next].first <= Time; ++Next) {
          By += Moves[Next].second;
        }
        Moved[static_cast<uint64_t> (static_cast<int64_t> (Time) + By)] = High;
      }
      Levels = std::move (Moved);
    }
  }
  // The changes of [From, To] again from At on, where the bus is idle.
  void Copy (uint64_t From, uint64_t To, uint64_t At) {
    for (auto &[Id, Levels] : Changes) {
      std::map<uint64_t, bool> Piece (Levels.lower_bound (From), Levels.upper_bound (To));
      for (const auto &[Time, High] : Piece) {
        Levels[At + Time - From] = High;
      }
    }
  }
  // Only what was recorded from Time on, which becomes time 0.
  void CutBefore (uint64_t Time) {
    for (auto &[Id, Levels] : Changes) {
      bool At = Level (Id, Time);
      Levels.erase (Levels.begin (), Levels.upper_bound (Time));
      Levels[Time] = At;
    }
    Shift (0, -static_cast<int64_t> (Time));
  }
  void CutAfter (uint64_t Time) {
    for (auto &[Id, Levels] : Changes) {
      Levels.erase (Levels.upper_bound (Time), Levels.end ());
    }
  }
  // The changes of [From, To] of Other's signals from At on, where the bus
  // is idle: another capture's traffic laid into this one.
  void CopyFrom (const Dump &Other, uint64_t From, uint64_t To, uint64_t At) {
    for (const auto &[Id, Levels] : Other.Changes) {
      for (auto It = Levels.lower_bound (From); It != Levels.end () && It->first <= To; ++It) {
        Changes[Id][At + It->first - From] = It->second;
      }
    }
  }
  // The signals of one bus gone from the dump, as from a capture without
  // probes on it.
  void DropBus (unsigned Bus) {
    for (char Id : {SclOf (Bus), SdaOf (Bus)}) {
      Changes.erase (Id);
      std::string Name = std::string ("$var wire 1 ") + Id + " ";
      size_t At = Header.find (Name);
      if (At != std::string::npos) {
        Header.erase (At, Header.find ('\n', At) - At + 1);
      }
    }
  }
  uint64_t Last () const {
    uint64_t Time = 0;
    for (const auto &[Id, Levels] : Changes) {
      Time = std::max (Time, Levels.rbegin ()->first);
    }
    return Time;
  }
  // A bus's signals in pmicsim's dumps: identifiers '!' + 2 x bus and one more.
  static constexpr char SclOf (unsigned Bus) { return static_cast<char> ('!' + 2 * Bus); }
  static constexpr char SdaOf (unsigned Bus) { return static_cast<char> ('!' + 2 * Bus + 1); }

  // The times SCL rises within [From, To], with the fall that follows each.
  std::vector<std::pair<uint64_t, uint64_t>> ClockHigh (char Scl, uint64_t From,
                                                        uint64_t To) const {
    std::vector<std::pair<uint64_t, uint64_t>> High;
    const auto &Levels = Changes.at (Scl);
    for (auto It = Levels.lower_bound (From); It != Levels.end () && It->first <= To; ++It) {
      if (It->second) {
        auto Next = std::next (It);
        High.push_back ({It->first, Next == Levels.end () ? To : Next->first});
      }
    }
    return High;
  }

private:
  std::string Header;
  std::map<char, std::map<uint64_t, bool>> Changes;
};

constexpr char Scl6 = Dump::SclOf (6), Sda6 = Dump::SdaOf (6);

// SDA flipped for the bit whose clock pulse is the Index-th of a
// transaction (from the end for a negative Index).
inline void FlipBit (Dump &Wave, const CapturedTransaction &Item, long Index, unsigned Bus = 6) {
  auto Pulses = Wave.ClockHigh (Dump::SclOf (Bus), Item.StartSample, Item.EndSample);
  size_t At =
      Index < 0 ? Pulses.size () - static_cast<size_t> (-Index) : static_cast<size_t> (Index);
  ASSERT_LT (At, Pulses.size ());
  auto [Rise, Fall] = Pulses[At];
  // SDA changes only while SCL is low, away from its edges.
  char Sda = Dump::SdaOf (Bus);
  Wave.Hold (Sda, Rise - 200, Fall + 200, !Wave.Level (Sda, Rise));
}
