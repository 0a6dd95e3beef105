// What happened on the simulated board, in order, with the virtual time.
//
// Every hardware access is recorded raw ("mmio w32 E00000D8 00000100",
// "io r32 408 -> 00123456"). Models that understand a sequence add a decoded
// line for it ("sb r 04:10E -> 00000001", "i2c 6:5E w 12 r 07") and mark the
// raw accesses it stands for as covered. Firmware calls are recorded as they
// are made ("fw LocateProtocol ...", "tpl 31").
//
// The compact rendering, which tests assert on, holds the decoded lines, the
// raw accesses no model covered, and one "delay N" line (N in microseconds)
// for each uninterrupted run of power-management timer reads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

enum class TraceKind {
  Access,   // a raw hardware access
  Timer,    // a raw read of the power-management timer
  Decoded,  // a model's reading of a sequence of accesses
  Firmware, // a firmware service call
};

struct TraceEvent {
  uint64_t TimeNs;
  TraceKind Kind;
  std::string Text;        // empty for Timer: see RawText ()
  bool Covered = false;    // a decoded line stands for this raw access
  uint32_t TimerTicks = 0; // Timer: the counter value read

  std::string RawText () const;
};

enum class TraceLevel {
  Results,  // nothing from the trace
  Compact,  // decoded lines, uncovered accesses, delays, firmware calls
  Accesses, // every event, raw accesses included
};

class SimTrace {
public:
  void Access (uint64_t TimeNs, std::string Text);
  // Timer reads are many; their text is made only when rendered.
  void TimerRead (uint64_t TimeNs, uint32_t Ticks);
  void Decoded (uint64_t TimeNs, std::string Text);
  void Firmware (uint64_t TimeNs, std::string Text);

  // Marks the raw accesses recorded since Mark () as covered by a decoded line.
  size_t Mark () const { return Events.size (); }
  void CoverSince (size_t MarkIndex);
  // Marks the newest raw access as covered.
  void CoverLast ();
  // Rewrites a decoded line recorded earlier, for a model that shows a
  // sequence while it goes on. False when the line at Index no longer reads
  // Expected (the trace was cleared since).
  bool Amend (size_t Index, const std::string &Expected, std::string Text);

  // The compact rendering; with prefixes, only the lines that start with one.
  std::vector<std::string> Lines () const;
  std::vector<std::string> Lines (std::initializer_list<const char *> Prefixes) const;
  std::vector<std::string> Lines (const std::vector<std::string> &Prefixes) const;
  std::vector<std::string> I2cLines () const { return Lines ({"i2c "}); }
  std::vector<std::string> SidebandLines () const { return Lines ({"sb "}); }
  std::vector<std::string> FirmwareLines () const { return Lines ({"fw ", "tpl "}); }

  // Every raw access (timer reads included), optionally only those starting
  // with one of the prefixes: "mmio w32 E00000D8 00000100".
  std::vector<std::string> AccessLines (std::initializer_list<const char *> Prefixes = {}) const;

  // Lines with their time, for people: "[   12.345 us] sb w 04:104 00000000".
  std::vector<std::string> Render (TraceLevel Level, size_t From = 0) const;

  // Off: nothing is recorded from now on, for runs that look only at the
  // board's state afterwards and would otherwise keep millions of timer reads.
  void SetRecording (bool On) { Recording = On; }
  bool IsRecording () const { return Recording; }

  const std::vector<TraceEvent> &All () const { return Events; }
  size_t Size () const { return Events.size (); }
  void Clear () { Events.clear (); }

private:
  struct Line {
    uint64_t TimeNs;
    std::string Text;
  };
  std::vector<Line> Compact (size_t From) const;

  std::vector<TraceEvent> Events;
  bool Recording = true;
};

// "0x%02X"-style helpers used by every model's trace lines.
std::string Hex (uint64_t Value, int Digits);
