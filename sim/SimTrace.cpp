/*
 * Keeps timed events in order, turns each into a text line, and either stores them for later
 * queries or streams them to a sink. Callers that add an event pass through Record, which gives it
 * a running index; Base counts the events already gone from the front, so index minus Base is the
 * position in Events. A held event may still change, so Drain stops in front of it until Close.
 * Covering a raw access moves it to the Accesses level, leaving the decoded line to stand for it.
 */
#include "SimTrace.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

// Bit 12 selects the 10-bit form, so 0x1080 prints as 080 and 0x5E as 5E.
std::string TargetText (uint32_t Where) {
  return (Where & 0x1000) != 0 ? Hex (Where & 0x3FF, 3) : Hex (Where & 0x7F, 2);
}

// Digits is a minimum, padded with zeros: a larger value prints in full, so 0x1234 with two digits
// gives 1234.
std::string Hex (uint64_t Value, int Digits) {
  char Text[32];
  // A 64-bit value has at most 16 digits; bounded, the width shows gcc that
  // the text fits (-Wformat-truncation).
  std::snprintf (Text, sizeof Text, "%0*llX", std::clamp (Digits, 1, 16),
                 static_cast<unsigned long long> (Value));
  return Text;
}

namespace {

// Microseconds with the nanoseconds: "31.250".
std::string Microseconds (uint64_t Ns) {
  char Text[32];
  // The remainder needs its zero padding: 5 ns must read 0.005, not 0.5.
  std::snprintf (Text, sizeof Text, "%llu.%03llu", static_cast<unsigned long long> (Ns / 1000),
                 static_cast<unsigned long long> (Ns % 1000));
  return Text;
}

// Tokens print in wire order. The trailing dots depend on the event's own Open flag, not on
// whether the trace still holds it.
std::string TransactionText (const TraceEvent &Event) {
  // Appended piece by piece: gcc 12 at -O3 warns falsely of an overlap
  // (-Wrestrict) in a literal added to a temporary string.
  std::string Text = "i2c ";
  Text += std::to_string (Event.Unit);
  Text += ':';
  Text += TargetText (Event.Where);
  for (const TraceToken &Token : Event.Tokens) {
    switch (Token.What) {
    case TraceToken::Kind::Write:
      Text += " w";
      break;
    case TraceToken::Kind::Read:
      Text += " r";
      break;
    case TraceToken::Kind::Byte:
      Text += ' ';
      Text += Hex (Token.Value, 2);
      break;
    case TraceToken::Kind::Missing:
      Text += " --";
      break;
    case TraceToken::Kind::Nack:
      Text += " nack";
      break;
    }
  }
  return Event.Open ? Text + " ..." : Text;
}

// Width carries the sideband opcode here, not a bit count. Opcodes other than 06 and 07 print as
// ignored, without their value.
std::string SidebandText (const TraceEvent &Event) {
  std::string Where = Hex (Event.Unit, 2) + ":" + Hex (Event.Where, 3);
  if (Event.Width == 0x06) {
    return "sb r " + Where + " -> " + Hex (Event.Value, 8);
  }
  if (Event.Width == 0x07) {
    return "sb w " + Where + " " + Hex (Event.Value, 8);
  }
  return "sb op " + Hex (Event.Width, 2) + " " + Where + " ignored";
}

// Unit holds the SemaphoreEvent and Value the poll count. One poll from 1000 ns to 32250 ns gives
// "after 1 poll in 31.250 us". A request still pending uses neither text, as its outcome is not
// known yet.
std::string SemaphoreText (const TraceEvent &Event) {
  std::string Polls = std::to_string (Event.Value) + (Event.Value == 1 ? " poll" : " polls");
  std::string Took = " in " + Microseconds (Event.EndNs - Event.TimeNs) + " us";
  switch (static_cast<SemaphoreEvent> (Event.Unit)) {
  case SemaphoreEvent::Requested:
    return "sem acquire requested ...";
  case SemaphoreEvent::Granted:
    return "sem acquire granted after " + Polls + Took;
  case SemaphoreEvent::TimedOut:
    return "sem acquire timed out after " + Polls + Took + ", released";
  case SemaphoreEvent::Withdrawn:
    return "sem acquire timed out after " + Polls + Took + ", released, withdrawn";
  case SemaphoreEvent::Released:
    break;
  }
  return "sem release";
}

} // namespace

// A call with Level set prints only that level. Otherwise empty parts are skipped and the arrow
// goes with Status alone, so a service with just a status reads "fw Service -> Status".
std::string TraceCall::Line () const {
  if (Level) {
    return "tpl " + std::to_string (*Level);
  }
  std::string Text = "fw " + Service;
  for (const std::string *Part : {&Detail, &Status, &After}) {
    if (!Part->empty ()) {
      Text += (Part == &Status ? " -> " : " ") + *Part;
    }
  }
  return Text;
}

std::string TraceEvent::LineText () const {
  switch (Kind) {
  case TraceKind::Access:
    // An access recorded as ready text prints as it is; the numeric fields count only when Text is
    // empty.
    if (!Text.empty ()) {
      return Text;
    } else {
      bool Io = Unit == 'i';
      std::string Line = std::string (Io ? "io" : "mmio") + (Write ? " w" : " r") +
                         std::to_string (Width) + " " + Hex (Where, Io ? 3 : 8) +
                         (Write ? " " : " -> ") + Hex (Value, Width / 4);
      return Unclaimed ? Line + " unclaimed" : Line;
    }
  case TraceKind::Timer:
    return "io r32 408 -> " + Hex (Value, 8);
  case TraceKind::Delay:
    return "delay " + std::to_string (Value);
  case TraceKind::I2c:
    return TransactionText (*this);
  case TraceKind::Controller:
    return "i2c" + std::to_string (Unit) + (Write ? " w" : " r") + std::to_string (Width) + " " +
           Hex (Where, 2) + (Write ? " " : " -> ") + Hex (Value, Width / 4) +
           (Unclaimed ? " ignored" : "");
  case TraceKind::Sideband:
    return SidebandText (*this);
  case TraceKind::Semaphore:
    return SemaphoreText (*this);
  case TraceKind::Decoded:
  case TraceKind::Firmware:
    break;
  }
  return Text;
}

// A covered access needs the Accesses level whatever level it was recorded at; other kinds ignore
// Covered.
TraceLevel ShownFrom (const TraceEvent &Event) {
  return Event.Kind == TraceKind::Access && Event.Covered ? TraceLevel::Accesses : Event.Level;
}

void SimTrace::StreamTo (TraceLevel NewLevel, Sink NewOut) {
  // Must come before the change, so that waiting events still go to the old sink at the old level.
  Flush ();
  Level = NewLevel;
  Out = std::move (NewOut);
}

void SimTrace::Clear () {
  if (Out) {
    // While streaming, indexes go on rising, so one kept from before the clear cannot match a
    // newer event. Without a sink they restart at 0 and can.
    Base += Events.size ();
  } else {
    Base = 0;
  }
  Events.clear ();
  Held.clear ();
  NewestAccess = SIZE_MAX;
}

size_t SimTrace::Record (TraceEvent Event, bool Hold) {
  if (!Shows (Event.Level)) {
    // Nothing was stored: this is the index the next recorded event will get, so a caller must
    // check what Find returns before changing it.
    return Size ();
  }
  // The models may record events of their own here, which belong before this one, so its index is
  // taken only afterwards. A nonzero Quiet skips this step.
  if (CatchUp && Quiet == 0) {
    Settling Models (*this);
    CatchUp ();
  }
  for (size_t Index : Held) {
    if (Index >= Base && Index - Base < Events.size ()) {
      const TraceEvent &Open = Events[Index - Base];
      // An event that falls within a transaction still open on the wire is marked, and Render
      // indents it.
      if (Open.Kind == TraceKind::I2c && Open.Open && Open.TimeNs <= Event.TimeNs) {
        Event.Inside = true;
      }
    }
  }
  size_t Index = Size ();
  if (Event.Kind == TraceKind::Access) {
    NewestAccess = Index;
  }
  Events.push_back (std::move (Event));
  if (Hold) {
    Held.push_back (Index);
  }
  if (Out) {
    Drain (false);
  }
  return Index;
}

// Gives null for an event already streamed out or cleared. The pointer is for immediate use, since
// recording or draining can move the events.
TraceEvent *SimTrace::Find (size_t Index) {
  if (Index < Base || Index - Base >= Events.size ()) {
    return nullptr;
  }
  return &Events[Index - Base];
}

void SimTrace::Access (uint64_t TimeNs, std::string Text) {
  TraceEvent Event{TimeNs, TraceKind::Access, std::move (Text)};
  Event.Level = TraceLevel::Compact;
  Record (std::move (Event));
}

void SimTrace::Access (uint64_t TimeNs, char Space, bool Write, unsigned Width, uint32_t Address,
                       uint32_t Value, bool Unclaimed, TraceLevel Shown) {
  if (!Shows (Shown)) {
    return;
  }
  TraceEvent Event{TimeNs, TraceKind::Access};
  Event.Level = Shown;
  Event.Unit = static_cast<uint8_t> (Space);
  Event.Write = Write;
  Event.Width = static_cast<uint8_t> (Width);
  Event.Where = Address;
  Event.Value = Value;
  Event.Unclaimed = Unclaimed;
  Record (std::move (Event));
}

// Timer reads are a kind of their own, so neither CoverLast nor CoverSince touches them.
void SimTrace::RecordTimerRead (uint64_t TimeNs, uint32_t Ticks) {
  TraceEvent Event{TimeNs, TraceKind::Timer};
  Event.Level = TraceLevel::Accesses;
  Event.Value = Ticks;
  Record (std::move (Event));
}

// The controllers' own 2 us polls of their FIFOs and status show from
// compact on, as do the semaphore's polls; the driver's settle and poll
// waits are on the wire.
void SimTrace::Delay (uint64_t TimeNs, uint32_t Microseconds) {
  // A 10 us wait shows on the wire level, but only from compact on while PollingWaits is set; a 2
  // us wait is compact either way.
  TraceLevel Shown = Microseconds >= 5 && !PollingWaits ? TraceLevel::Wire : TraceLevel::Compact;
  if (!Shows (Shown)) {
    return;
  }
  TraceEvent Event{TimeNs, TraceKind::Delay};
  Event.Level = Shown;
  Event.Value = Microseconds;
  Record (std::move (Event));
}

size_t SimTrace::Decoded (uint64_t TimeNs, std::string Text) {
  TraceEvent Event{TimeNs, TraceKind::Decoded, std::move (Text)};
  Event.Level = TraceLevel::Compact;
  return Record (std::move (Event));
}

size_t SimTrace::Firmware (uint64_t TimeNs, TraceCall Call) {
  // The line must be built before the next statement moves Call away.
  TraceEvent Event{TimeNs, TraceKind::Firmware, Call.Line ()};
  Event.Call = std::make_shared<const TraceCall> (std::move (Call));
  return Record (std::move (Event));
}

// The event is held, so streaming stops in front of it until Close gets the returned index; until
// then Amend can still replace its text.
size_t SimTrace::Open (uint64_t TimeNs, std::string Text) {
  TraceEvent Event{TimeNs, TraceKind::Decoded, std::move (Text)};
  Event.Level = TraceLevel::Compact;
  return Record (std::move (Event), true);
}

void SimTrace::Close (size_t Index) {
  for (size_t Position = 0; Position < Held.size (); ++Position) {
    if (Held[Position] == Index) {
      Held.erase (Held.begin () + static_cast<std::ptrdiff_t> (Position));
      break;
    }
  }
  // Events queued behind the closed one may now go out, up to the next one held.
  if (Out) {
    Drain (false);
  }
}

void SimTrace::CoverSince (size_t MarkIndex) {
  // A mark older than Base starts at the first event still kept; without this the subtraction
  // would wrap around.
  for (size_t Index = MarkIndex > Base ? MarkIndex - Base : 0; Index < Events.size (); ++Index) {
    if (Events[Index].Kind == TraceKind::Access) {
      Events[Index].Covered = true;
    }
  }
}

// Expected guards against an index that now names another event, or a text changed in the
// meantime; in both cases nothing is altered.
bool SimTrace::Amend (size_t Index, const std::string &Expected, std::string Text) {
  TraceEvent *Event = Find (Index);
  if (Event == nullptr || Event->Kind != TraceKind::Decoded || Event->Text != Expected) {
    return false;
  }
  Event->Text = std::move (Text);
  return true;
}

// Does not drain by itself: the access leaves the stream's queue at the next Record, Close or
// Flush.
void SimTrace::CoverLast () {
  if (TraceEvent *Event = NewestAccess != SIZE_MAX ? Find (NewestAccess) : nullptr) {
    Event->Covered = true;
  }
}

// Hands out the events nothing can change any more: those before the first
// event still held and, compactly, before the newest raw access, which a
// model may yet cover.
void SimTrace::Drain (bool Everything) {
  // Limit ends as the position of the earliest held event. With Base 10, five events and index 12
  // held, it is 2: events 10 and 11 may go out and Base becomes 12.
  size_t Limit = Events.size ();
  for (size_t Index : Held) {
    if (!Everything && Index >= Base && Index - Base < Limit) {
      Limit = Index - Base;
    }
  }
  size_t Count = 0;
  while (Count < Limit) {
    const TraceEvent &Event = Events[Count];
    if (!Everything && Level == TraceLevel::Compact && Event.Kind == TraceKind::Access &&
        Base + Count == NewestAccess && !Event.Covered) {
      // Later events wait too, which keeps the output in order.
      break;
    }
    if (ShownFrom (Event) <= Level) {
      Out (Event);
    }
    // Events the level hides are counted as well, so they are dropped along with those handed out.
    ++Count;
  }
  Events.erase (Events.begin (), Events.begin () + static_cast<std::ptrdiff_t> (Count));
  Base += Count;
}

void SimTrace::Flush () {
  if (!Out) {
    return;
  }
  Drain (true);
  // Held events went out as they stood, so a later Close finds nothing to release.
  Held.clear ();
}

// Sees only events still kept; those already drained to a sink are gone.
std::vector<std::string> SimTrace::Shown (TraceLevel Shown) const {
  std::vector<std::string> Out;
  for (const TraceEvent &Event : Events) {
    if (ShownFrom (Event) <= Shown) {
      Out.push_back (Event.LineText ());
    }
  }
  return Out;
}

std::vector<std::string> SimTrace::Lines () const {
  return Shown (TraceLevel::Compact);
}

std::vector<std::string> SimTrace::WireLines () const {
  return Shown (TraceLevel::Wire);
}

std::vector<std::string> SimTrace::Lines (const std::vector<std::string> &Prefixes) const {
  std::vector<std::string> Out;
  for (std::string &Line : Lines ()) {
    for (const std::string &Prefix : Prefixes) {
      if (Line.compare (0, Prefix.size (), Prefix) == 0) {
        Out.push_back (std::move (Line));
        // A line that matches several prefixes is added once, and must not be read again after the
        // move. An empty prefix list selects nothing here, unlike in AccessLines.
        break;
      }
    }
  }
  return Out;
}

std::vector<std::string> SimTrace::Lines (std::initializer_list<const char *> Prefixes) const {
  return Lines (std::vector<std::string> (Prefixes.begin (), Prefixes.end ()));
}

std::string TimeStamp (uint64_t TimeNs) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "[%10llu.%03llu us] ",
                 static_cast<unsigned long long> (TimeNs / 1000),
                 static_cast<unsigned long long> (TimeNs % 1000));
  return Text;
}

// From is a position among the events still kept, not a running index; past the end it gives an
// empty list.
std::vector<std::string> SimTrace::Render (TraceLevel Shown, size_t From) const {
  std::vector<std::string> Out;
  for (size_t Index = From; Index < Events.size (); ++Index) {
    const TraceEvent &Event = Events[Index];
    if (ShownFrom (Event) <= Shown) {
      Out.push_back (TimeStamp (Event.TimeNs) + (Event.Inside ? "  " : "") + Event.LineText ());
    }
  }
  return Out;
}

// Lists raw accesses and timer reads whether covered or not and at whatever level they were
// recorded. No prefixes means all of them.
std::vector<std::string>
SimTrace::AccessLines (std::initializer_list<const char *> Prefixes) const {
  std::vector<std::string> Out;
  for (const TraceEvent &Event : Events) {
    if (Event.Kind != TraceKind::Access && Event.Kind != TraceKind::Timer) {
      continue;
    }
    std::string Text = Event.RawText ();
    bool Wanted = Prefixes.size () == 0;
    for (const char *Prefix : Prefixes) {
      Wanted = Wanted || Text.rfind (Prefix, 0) == 0;
    }
    if (Wanted) {
      Out.push_back (Text);
    }
  }
  return Out;
}
