/*
 * Turns one trace event into a JSON object whose fields depend on the event's kind. TraceEntry
 * writes the time and kind, adds the kind's own fields in a switch and ends with the text line,
 * leaving transactions, firmware calls and semaphore names to helpers. Event members change
 * meaning with the kind: Unit can be a letter for the address space, a bus, a port or a semaphore
 * event, so each is read only under its own case. The JSON type keeps insertion order, so the
 * order of the assignments is the order in the output.
 */
#include "TraceJson.h"

namespace {

using Json = nlohmann::ordered_json;

// Divides as a double to keep the fraction: 1500 ns becomes 1.5.
double InMicroseconds (uint64_t Ns) {
  return static_cast<double> (Ns) / 1000.0;
}

// The switch has no default, so a compiler can warn about a new kind without a case. The last kind
// leaves through the final return, which gives every path a value.
const char *KindName (TraceKind Kind) {
  switch (Kind) {
  case TraceKind::Access:
    return "access";
  case TraceKind::Timer:
    return "timer";
  case TraceKind::Decoded:
    return "decoded";
  case TraceKind::Firmware:
    return "firmware";
  case TraceKind::Delay:
    return "delay";
  case TraceKind::I2c:
    return "i2c";
  case TraceKind::Controller:
    return "controller";
  case TraceKind::Sideband:
    return "sideband";
  case TraceKind::Semaphore:
    break;
  }
  return "semaphore";
}

// A transaction's segments: each start with its direction, whether the
// address was taken, and its bytes (null for one that never came), each
// with the time it ended on the wire.
Json Segments (const TraceEvent &Event) {
  Json Segments = Json::array ();
  for (const TraceToken &Token : Event.Tokens) {
    bool Started = Token.What == TraceToken::Kind::Write || Token.What == TraceToken::Kind::Read;
    if (!Started && Segments.empty ()) {
      continue; // a piece before any start: nothing to hang it on
    }
    switch (Token.What) {
    case TraceToken::Kind::Write:
    case TraceToken::Kind::Read: {
      Json Segment = Json::object ();
      Segment["timeUs"] = InMicroseconds (Token.TimeNs);
      Segment["direction"] = Token.What == TraceToken::Kind::Write ? "w" : "r";
      // Assumed taken until a Nack token that follows directly says otherwise.
      Segment["ack"] = true;
      Segment["bytes"] = Json::array ();
      Segments.push_back (Segment);
      break;
    }
    case TraceToken::Kind::Byte:
    case TraceToken::Kind::Missing: {
      Json Byte = Json::object ();
      Byte["timeUs"] = InMicroseconds (Token.TimeNs);
      Byte["value"] = Token.What == TraceToken::Kind::Byte ? Json (Token.Value) : Json ();
      // A written byte starts out as acknowledged. A byte read has no ack field unless a Nack
      // token adds a false one.
      if (Segments.back ()["direction"] == "w") {
        Byte["ack"] = true;
      }
      Segments.back ()["bytes"].push_back (Byte);
      break;
    }
    case TraceToken::Kind::Nack: {
      Json &Segment = Segments.back ();
      Json &Bytes = Segment["bytes"];
      // What a Nack refers to depends on what came before it. Write then Nack refuses the address:
      // the segment's ack turns false and nackUs is set. Write, Byte, Nack leaves the segment's
      // ack true and marks that byte instead.
      if (Bytes.empty ()) {
        Segment["ack"] = false;
        Segment["nackUs"] = InMicroseconds (Token.TimeNs);
      } else {
        Bytes.back ()["ack"] = false;
      }
      break;
    }
    }
  }
  return Segments;
}

// The service, what it was asked, the status it gave and what it told
// after it; for a change of task priority, the level.
void FirmwareFields (const TraceCall &Call, Json &Entry) {
  Entry["service"] = Call.Service;
  // A level ends the entry early, so such a call has no detail, status or after field.
  if (Call.Level) {
    Entry["level"] = *Call.Level;
    return;
  }
  Entry["detail"] = Call.Detail;
  if (!Call.Status.empty ()) {
    Entry["status"] = Call.Status;
    if (!Call.After.empty ()) {
      Entry["after"] = Call.After;
    }
  }
}

// Unit holds the event as a number; one outside the named events would read as released.
const char *SemaphoreName (uint32_t Unit) {
  switch (static_cast<SemaphoreEvent> (Unit)) {
  case SemaphoreEvent::Requested:
    return "requested";
  case SemaphoreEvent::Granted:
    return "granted";
  case SemaphoreEvent::TimedOut:
    return "timedOut";
  case SemaphoreEvent::Withdrawn:
    return "withdrawn";
  case SemaphoreEvent::Released:
    break;
  }
  return "released";
}

} // namespace

Json TraceEntry (const TraceEvent &Event) {
  Json Entry = Json::object ();
  Entry["timeUs"] = InMicroseconds (Event.TimeNs);
  Entry["kind"] = KindName (Event.Kind);
  switch (Event.Kind) {
  case TraceKind::Access:
    // An access that carries its own text gets no numeric fields, only the common ones and the
    // line.
    if (Event.Text.empty ()) {
      Entry["space"] = Event.Unit == 'i' ? "io" : "mmio";
      Entry["op"] = Event.Write ? "w" : "r";
      Entry["width"] = Event.Width;
      Entry["address"] = Event.Where;
      Entry["value"] = Event.Value;
      Entry["claimed"] = !Event.Unclaimed;
    }
    break;
  case TraceKind::Timer:
    Entry["ticks"] = Event.Value;
    break;
  case TraceKind::Delay:
    Entry["waitUs"] = Event.Value;
    break;
  case TraceKind::I2c:
    Entry["bus"] = Event.Unit;
    // Where packs the address together with a flag for ten-bit addressing, so the two are masked
    // apart: 0x1050 gives address 0x50 and tenBit true.
    Entry["address"] = Event.Where & 0x3FF;
    Entry["tenBit"] = (Event.Where & 0x1000) != 0;
    Entry["segments"] = Segments (Event);
    Entry["stopped"] = !Event.Open;
    // A transaction still open has no end time to report.
    if (!Event.Open) {
      Entry["endUs"] = InMicroseconds (Event.EndNs);
    }
    break;
  case TraceKind::Controller:
    Entry["bus"] = Event.Unit;
    Entry["op"] = Event.Write ? "w" : "r";
    Entry["width"] = Event.Width;
    Entry["register"] = Event.Where;
    Entry["value"] = Event.Value;
    // Unclaimed is written as it stands here, whereas an access reports its inverse as claimed.
    Entry["ignored"] = Event.Unclaimed;
    break;
  case TraceKind::Sideband:
    Entry["op"] = Event.Width == 0x06 ? "r" : Event.Width == 0x07 ? "w" : "other";
    Entry["opcode"] = Event.Width;
    Entry["port"] = Event.Unit;
    Entry["offset"] = Event.Where;
    // Only the two opcodes shown as r and w get a value field; other opcodes go without.
    if (Event.Width == 0x06 || Event.Width == 0x07) {
      Entry["value"] = Event.Value;
    }
    break;
  case TraceKind::Semaphore:
    Entry["event"] = SemaphoreName (Event.Unit);
    // Polls and duration belong to the events that end a wait: from 1000 ns to 4000 ns gives a
    // tookUs of 3.
    if (static_cast<SemaphoreEvent> (Event.Unit) != SemaphoreEvent::Released &&
        static_cast<SemaphoreEvent> (Event.Unit) != SemaphoreEvent::Requested) {
      Entry["polls"] = Event.Value;
      Entry["tookUs"] = InMicroseconds (Event.EndNs - Event.TimeNs);
    }
    break;
  case TraceKind::Firmware:
    if (Event.Call) {
      FirmwareFields (*Event.Call, Entry);
    }
    break;
  case TraceKind::Decoded:
    break;
  }
  // Written only when true, so a script has to take a missing field as false.
  if (Event.Inside) {
    Entry["inside"] = true;
  }
  Entry["line"] = Event.LineText ();
  return Entry;
}
