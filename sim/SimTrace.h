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
//
// By default the trace keeps every event until it is cleared. A reader that
// only prints (pmicsim) streams it instead: each line goes to its sink at the
// level asked for as soon as nothing can change it any more, and the trace
// keeps only what may still change (a transaction's line while it goes on,
// the newest raw access). At TraceLevel::Results nothing is recorded at all.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
  // Receives a streamed line with its time: the compact text, or at
  // TraceLevel::Accesses the raw text of every event.
  using Sink = std::function<void (uint64_t TimeNs, const std::string &Text)>;

  // Streams from now on: lines at Level go to Out once final.
  void StreamTo (TraceLevel Level, Sink Out);
  // Hands every line still kept to the sink, open ones included: the end of
  // a piece the reader reports on its own (one call).
  void Flush ();
  // Off: nothing is recorded from now on, for runs that look only at the
  // board's state afterwards and would otherwise keep millions of timer reads.
  void SetRecording (bool Enabled) { On = Enabled; }
  // False when nothing is recorded (switched off, or streamed at
  // TraceLevel::Results): a model may skip making its text.
  bool Recording () const { return On && Level != TraceLevel::Results; }

  void Access (uint64_t TimeNs, std::string Text);
  // Timer reads are many; their text is made only when rendered.
  void TimerRead (uint64_t TimeNs, uint32_t Ticks);
  // Each returns the index Amend takes.
  size_t Decoded (uint64_t TimeNs, std::string Text);
  size_t Firmware (uint64_t TimeNs, std::string Text);
  // A decoded line that will be amended while its sequence goes on: a
  // streamed trace holds it (and what follows) until Close.
  size_t Open (uint64_t TimeNs, std::string Text);
  void Close (size_t Index);

  // Marks the raw accesses recorded since Mark () as covered by a decoded line.
  size_t Mark () const { return Size (); }
  void CoverSince (size_t MarkIndex);
  // Marks the newest raw access as covered.
  void CoverLast ();
  // Rewrites a decoded line recorded earlier, for a model that shows a
  // sequence while it goes on. False when the line at Index no longer reads
  // Expected (the trace was cleared or flushed since).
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

  // The events kept (streamed: those not yet handed out).
  const std::deque<TraceEvent> &All () const { return Events; }
  // Every event recorded since the last Clear, handed out or kept.
  size_t Size () const { return Base + Events.size (); }
  // Forgets what is kept without handing it out.
  void Clear ();

private:
  struct Line {
    uint64_t TimeNs;
    std::string Text;
  };
  std::vector<Line> Compact (size_t From) const;
  size_t Record (TraceEvent Event, bool Hold = false);
  void EndTimerRun ();
  void Drain (bool Everything);
  void Emit (const TraceEvent &Event);

  std::deque<TraceEvent> Events;
  TraceLevel Level = TraceLevel::Accesses;
  bool On = true;
  Sink Out;        // empty: keep every event
  size_t Base = 0; // events handed out before Events[0]
  size_t NewestAccess = SIZE_MAX;
  std::vector<size_t> Held;
  // Streaming compactly, a run of timer reads is kept as its ends only.
  struct TimerRun {
    bool Active = false;
    uint64_t TimeNs = 0;
    uint32_t First = 0, Previous = 0, Wraps = 0;
  } Run;
};

// "0x%02X"-style helpers used by every model's trace lines.
std::string Hex (uint64_t Value, int Digits);
// A line's time for people: "[   12.345 us] ".
std::string TimeStamp (uint64_t TimeNs);
