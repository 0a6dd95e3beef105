// What happened on the simulated board, in time order, with the virtual time.
//
// Every hardware access is recorded raw ("mmio w32 E00000D8 00000100",
// "io r32 408 -> 00123456"). Models that understand a sequence add a decoded
// line for it ("sb r 04:10E -> 00000001", "i2c 6:5E w 12 r 07") and mark the
// raw accesses it stands for as covered. Firmware calls are recorded as they
// are made ("fw LocateProtocol ...", "tpl 31"), and every wait the driver
// asks of DelayMicroseconds as one "delay N" line with the N it passed.
//
// Each event knows the least level that shows it (TraceLevel): the wire
// (transactions, sideband lines, the PMIC bus semaphore's acquisitions and
// releases, firmware calls, reset-port writes, waits of 5 us or more outside
// an acquisition), compact (also the controllers' registers, the
// semaphore's own sideband accesses, every wait, every access no model
// covered), or every event (covered accesses and timer reads too).
//
// Events are recorded in the order they happened: before an event is
// recorded, the models whose time runs lazily (the I2C controllers' wires)
// are brought up to now, so what they did before it comes first. An event
// recorded while a transaction is open that began before it is marked
// Inside: it happened between the transaction's bytes.
//
// By default the trace keeps every event until it is cleared. A reader that
// only prints (pmicsim) streams it instead: each event goes to its sink,
// if the level asked for shows it, as soon as nothing can change it any
// more, and the trace keeps only what may still change (a transaction or an
// acquisition while it goes on, the newest raw access). The board records
// only what the level shows; at TraceLevel::Results nothing at all.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class TraceKind {
  Access,     // a raw hardware access
  Timer,      // a raw read of the power-management timer
  Decoded,    // a model's reading of a sequence of accesses
  Firmware,   // a firmware service call ("fw ...", "tpl N")
  Delay,      // a wait the driver asked for: Value microseconds
  I2c,        // a transaction on a controller's wire: Tokens
  Controller, // a controller register access ("i2c6 w32 14 0000028F")
  Sideband,   // a sideband message ("sb r 04:10E -> 00000001")
  Semaphore,  // an acquisition or release of the PMIC bus semaphore
};

enum class TraceLevel {
  Results,  // nothing from the trace
  Wire,     // what the driver did on the buses and with the firmware
  Compact,  // decoded lines, uncovered accesses, every wait, firmware calls
  Accesses, // every event, raw accesses included
};

// One piece of a transaction, with the time it ended on the wire.
struct TraceToken {
  enum class Kind : uint8_t {
    Write,   // a start or repeated start, the address in the write direction
    Read,    // the same, read direction
    Byte,    // a byte sent (after Write) or received (after Read)
    Missing, // a read whose byte never came ("--")
    Nack,    // the address or the byte before was refused
  };
  Kind What;
  uint8_t Value = 0;
  uint64_t TimeNs = 0;
};

// A firmware service call as the firmware recorded it: "fw LocateProtocol
// HiiString -> EFI_SUCCESS", "fw LocateHandleBuffer ByProtocol Pci ->
// EFI_SUCCESS count 1", "fw fault ...", "tpl 31".
struct TraceCall {
  std::string Service;           // "LocateProtocol", "fault"; "tpl" for a change of task priority
  std::string Detail;            // what it was asked: "HiiString", "ByProtocol Pci"
  std::string Status;            // the status it gave, "EFI_SUCCESS"; empty when it gives none
  std::string After;             // what it told after the status: "count 1", "size 16"
  std::optional<uint32_t> Level; // tpl: the task priority set
  // The line in the trace's notation.
  std::string Line () const;
};

struct TraceEvent {
  TraceEvent (uint64_t TimeNs, TraceKind Kind, std::string Text = std::string ())
      : TimeNs (TimeNs), Kind (Kind), Text (std::move (Text)) {}

  uint64_t TimeNs;
  TraceKind Kind;
  std::string Text;     // made on demand for Access, Timer, Delay, Controller: see LineText ()
  bool Covered = false; // a decoded line stands for this raw access
  TraceLevel Level = TraceLevel::Wire;
  bool Inside = false; // happened inside a transaction begun before it
  // The numbers of the kind:
  //   Access      Unit 'm' (mmio) or 'i' (io), Where the address, Value, Width, Write, Unclaimed
  //   Timer       Value the counter
  //   Delay       Value the microseconds asked for
  //   I2c         Unit the bus, Where the target (bit 12: 10-bit), Tokens, Open, EndNs
  //   Controller  Unit the bus, Where the offset, Value, Width, Write, Ignored (Unclaimed)
  //   Sideband    Unit the port, Where the offset, Value, Width the opcode, Write
  //   Semaphore   Unit the SemaphoreEvent, Value the polls, EndNs the grant or time-out
  //   Firmware    Call, and its line as Text
  uint32_t Unit = 0;
  uint32_t Where = 0;
  uint32_t Value = 0;
  uint8_t Width = 0;
  bool Write = false;
  bool Unclaimed = false;
  bool Open = false; // I2c: no stop yet
  uint64_t EndNs = 0;
  std::vector<TraceToken> Tokens;
  std::shared_ptr<const TraceCall> Call; // shared by the copies a reader makes

  // The line in the documented notation: "i2c 6:5E w 12 r 07", "delay 10".
  std::string LineText () const;
  // The raw text of an access or timer read; the line of any other event.
  std::string RawText () const { return LineText (); }
  uint32_t TimerTicks () const { return Value; }
};

// What a Semaphore event stands for.
enum class SemaphoreEvent : uint32_t {
  Requested, // asked for, no answer yet
  Granted,   // asked for and granted after Value polls
  TimedOut,  // asked for and given up after Value polls, request still pending
  Withdrawn, // given up, and the request withdrawn
  Released,  // given back
};

class SimTrace {
public:
  // Receives each streamed event the level shows.
  using Sink = std::function<void (const TraceEvent &Event)>;

  // Streams from now on: events at Level go to Out once final.
  void StreamTo (TraceLevel Level, Sink Out);
  // Hands every event still kept to the sink, open ones included: the end
  // of a piece the reader reports on its own (one call).
  void Flush ();
  // Off: nothing is recorded from now on, for runs that look only at the
  // board's state afterwards and would otherwise keep millions of timer reads.
  void SetRecording (bool Enabled) { On = Enabled; }
  // False when nothing is recorded (switched off, or streamed at
  // TraceLevel::Results): a model may skip making its text.
  bool Recording () const { return On && Level != TraceLevel::Results; }
  // Whether an event that Shown first shows is recorded at all.
  bool Shows (TraceLevel Shown) const { return On && Shown <= Level; }

  // Brings the lazily timed models up to now; called before each event is
  // recorded (the board's I2C controllers).
  void SetCatchUp (std::function<void ()> Models) { CatchUp = std::move (Models); }
  // While one lives, recording does not catch up: a model moving its own
  // time on records what it did in order already.
  class Settling {
  public:
    explicit Settling (SimTrace &Trace) : Trace (Trace) { ++Trace.Quiet; }
    ~Settling () { --Trace.Quiet; }
    Settling (const Settling &) = delete;
    Settling &operator= (const Settling &) = delete;

  private:
    SimTrace &Trace;
  };

  void Access (uint64_t TimeNs, std::string Text);
  // A raw access made into text only when shown; Shown is Wire for the
  // reset port.
  void Access (uint64_t TimeNs, char Space, bool Write, unsigned Width, uint32_t Address,
               uint32_t Value, bool Unclaimed, TraceLevel Shown = TraceLevel::Compact);
  // Timer reads are many, and shown only with every event: the test of the
  // level is inline, their text made only when rendered.
  void TimerRead (uint64_t TimeNs, uint32_t Ticks) {
    if (Shows (TraceLevel::Accesses)) {
      RecordTimerRead (TimeNs, Ticks);
    }
  }
  // The wait the driver asked for, when it asked.
  void Delay (uint64_t TimeNs, uint32_t Microseconds);
  // Each returns the index Amend takes.
  size_t Decoded (uint64_t TimeNs, std::string Text);
  size_t Firmware (uint64_t TimeNs, TraceCall Call);
  // A decoded line that will be amended while its sequence goes on: a
  // streamed trace holds it (and what follows) until Close.
  size_t Open (uint64_t TimeNs, std::string Text);
  void Close (size_t Index);
  // A fully described event (its kind's numbers set); Hold keeps it open
  // as Open does. Returns its index.
  size_t Record (TraceEvent Event, bool Hold = false);
  // The event at Index while it is still kept, for its model to amend;
  // null once handed out or cleared.
  TraceEvent *Find (size_t Index);
  // Waits asked for while set are the semaphore's polls: shown from compact.
  void SetPollingWaits (bool Polling) { PollingWaits = Polling; }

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
  // The lines the wire level shows.
  std::vector<std::string> WireLines () const;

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
  void RecordTimerRead (uint64_t TimeNs, uint32_t Ticks);
  std::vector<std::string> Shown (TraceLevel Level) const;
  void Drain (bool Everything);

  std::deque<TraceEvent> Events;
  TraceLevel Level = TraceLevel::Accesses;
  bool On = true;
  Sink Out;        // empty: keep every event
  size_t Base = 0; // events handed out before Events[0]
  size_t NewestAccess = SIZE_MAX;
  std::vector<size_t> Held;
  std::function<void ()> CatchUp;
  int Quiet = 0;
  bool PollingWaits = false;
};

// The least level that shows an event as it stands now (a covered access
// only shows with every event).
TraceLevel ShownFrom (const TraceEvent &Event);

// "0x%02X"-style helpers used by every model's trace lines.
std::string Hex (uint64_t Value, int Digits);
// A transaction's target (TraceEvent::Where) as its line shows it: "6E",
// or three digits for a 10-bit address ("080").
std::string TargetText (uint32_t Where);
// A line's time for people: "[   12.345 us] ".
std::string TimeStamp (uint64_t TimeNs);
