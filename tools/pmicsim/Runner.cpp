#include "Runner.h"

#include "Scenario.h"
#include "Slots.h"
#include "TraceJson.h"
#include "uefi/Guids.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>
#include <ostream>
#include <sstream>

// The report keeps its fields in the order a reader expects them.
using Json = nlohmann::ordered_json;

namespace {

std::string HexText (uint64_t Value, unsigned Digits) {
  return "0x" + Hex (Value, Digits);
}

// The trace lines of one piece of the report (the boot, one call), kept
// until the piece's own line has been printed: in memory while they are
// few, then in an unnamed temporary file, so a call of any length costs a
// bounded amount of memory.
class Spool {
public:
  explicit Spool (size_t InMemory) : MostInMemory (InMemory) {}
  Spool (const Spool &) = delete;
  Spool &operator= (const Spool &) = delete;
  ~Spool () {
    if (File != nullptr) {
      std::fclose (File);
    }
  }

  void Add (const std::string &Line) {
    ++Count;
    if (File == nullptr) {
      Buffer += Line;
      Buffer += '\n';
      if (Buffer.size () > MostInMemory && !Unspillable) {
        Spill ();
      }
    } else if (!Failed && (std::fwrite (Line.data (), 1, Line.size (), File) != Line.size () ||
                           std::fputc ('\n', File) == EOF)) {
      Failed = true;
    }
  }
  size_t Size () const { return Count; }

  // Hands each line over in order and empties the spool; the lines it
  // could not hand over (the temporary file did not take them all) count
  // in Lost ().
  template <typename Each> void Replay (Each &&Line) {
    size_t Handed = 0;
    if (File == nullptr) {
      size_t From = 0;
      for (size_t End; (End = Buffer.find ('\n', From)) != std::string::npos; From = End + 1) {
        Line (Buffer.substr (From, End - From));
        ++Handed;
      }
    } else {
      // What the file's buffer still held goes out now, or is lost.
      if (std::fflush (File) != 0) {
        Failed = true;
      }
      std::rewind (File);
      std::string Text;
      for (int Character; (Character = std::fgetc (File)) != EOF;) {
        if (Character == '\n') {
          Line (Text);
          Text.clear ();
          ++Handed;
        } else {
          Text += static_cast<char> (Character);
        }
      }
      std::fclose (File);
      File = nullptr;
    }
    if (Failed || Handed < Count) {
      LostLines += Count - std::min (Handed, Count);
    }
    Buffer.clear ();
    Count = 0;
    Failed = false;
  }
  size_t Lost () const { return LostLines; }

private:
  void Spill () {
    File = std::tmpfile ();
    if (File == nullptr) {
      Unspillable = true; // no temporary file: the lines stay in memory
      return;
    }
    if (std::fwrite (Buffer.data (), 1, Buffer.size (), File) != Buffer.size ()) {
      Failed = true;
    }
    Buffer.clear ();
  }

  size_t MostInMemory;
  std::string Buffer;
  std::FILE *File = nullptr;
  size_t Count = 0;
  size_t LostLines = 0;
  bool Failed = false;
  bool Unspillable = false;
};

// What the board records at each report level: only what it shows.
TraceLevel Recorded (ReportLevel Level) {
  switch (Level) {
  case ReportLevel::Results:
    return TraceLevel::Results;
  case ReportLevel::Wire:
    return TraceLevel::Wire;
  case ReportLevel::Compact:
    return TraceLevel::Compact;
  case ReportLevel::All:
    break;
  }
  return TraceLevel::Accesses;
}

// A streamed event as the report shows it: a line with its time, what
// happened inside a transaction indented under it; or one JSON object.
std::string EntryText (const TraceEvent &Event, bool AsJson) {
  if (AsJson) {
    return TraceEntry (Event).dump (-1, ' ', false,
                                    nlohmann::ordered_json::error_handler_t::replace);
  }
  return TimeStamp (Event.TimeNs) + (Event.Inside ? "  " : "") + Event.LineText ();
}

struct CallReport {
  const ScenarioCall *Call = nullptr;
  const char *Skipped = nullptr; // why the slot was not called
  SlotResult Result;
};

// What a run found besides its calls, for either form of the report.
struct Report {
  std::string Name;
  EFI_STATUS BootStatus = EFI_SUCCESS;
  std::optional<unsigned> Variant; // none when the board reported no known one
  bool TableSelected = false;
  std::optional<SimVariable> Nvram;
  bool SemaphoreHeld = false;
  std::vector<uint8_t> Resets;
  std::vector<std::string> Faults;
};

// A BOOLEAN is 0 or 1; any other byte is a fault of the operation, shown as
// it came.
bool Canonical (const SlotResult &Result) {
  return Result.Value <= 1;
}

std::string ArgumentsText (const ScenarioCall &Call) {
  std::string Text;
  for (size_t Index = 0; Index < Call.Inputs.size (); ++Index) {
    Text += (Index == 0 ? "" : ", ") + std::string (Call.Slot->Inputs[Index]) + "=" +
            HexText (Call.Inputs[Index], InputDigits (*Call.Slot));
  }
  if (Call.Slot->Kind == SlotKind::ApplyRegisterList) {
    Text += "entries=" + std::to_string (Call.List.size ());
  }
  return Text;
}

} // namespace

std::string ResultText (const SlotInfo &Slot, const SlotResult &Result) {
  std::string Text;
  switch (Result.ResultType) {
  case SlotResult::Type::Status:
    Text = StatusName (Result.Status);
    break;
  case SlotResult::Type::Value:
    Text = HexText (Result.Value, Result.ValueDigits) + " (" + std::to_string (Result.Value) + ")";
    break;
  case SlotResult::Type::Boolean:
    Text = !Canonical (Result) ? HexText (Result.Value, 2) + " (neither TRUE nor FALSE)"
           : Result.Value != 0 ? "TRUE"
                               : "FALSE";
    break;
  case SlotResult::Type::None:
    Text = "done";
    break;
  }
  for (size_t Index = 0; Index < Result.Outputs.size (); ++Index) {
    Text += std::string (", ") + Slot.Outputs[Index] + " = " +
            (Result.Outputs[Index] ? HexText (*Result.Outputs[Index], OutputDigits (Slot))
                                   : std::string ("NULL"));
  }
  return Text;
}

namespace {

std::string BytesText (const std::vector<uint8_t> &Bytes, size_t Most) {
  std::string Text;
  for (size_t Index = 0; Index < Bytes.size () && Index < Most; ++Index) {
    // Appended piece by piece: gcc 12 at -O3 warns falsely of an overlap
    // (-Wrestrict) in a literal added to a temporary string.
    Text += Index == 0 ? "" : " ";
    Text += Hex (Bytes[Index], 2);
  }
  return Bytes.size () > Most ? Text + " ..." : Text;
}

std::string NvramText (const std::optional<SimVariable> &Variable) {
  if (!Variable) {
    return "absent";
  }
  size_t Size = Variable->Data.size ();
  return std::to_string (Size) + (Size == 1 ? " byte" : " bytes") + ", attributes " +
         HexText (Variable->Attributes, 1) + ": " + BytesText (Variable->Data, 16);
}

// --- the text report, piece by piece

void TextBoot (std::ostream &Out, const Report &Run, Spool &Trace) {
  if (!Run.Name.empty ()) {
    Out << "scenario " << Printable (Run.Name) << "\n";
  }
  Out << "boot: DriverEntry -> " << StatusName (Run.BootStatus) << "; PMIC variant "
      << (Run.Variant ? std::to_string (*Run.Variant) : "none")
      << (Run.TableSelected ? ", table selected" : ", no table selected") << "\n";
  Trace.Replay ([&] (const std::string &Line) { Out << "  " << Line << "\n"; });
}

void TextCall (std::ostream &Out, unsigned Number, const CallReport &Call, Spool &Trace) {
  const SlotInfo &Slot = *Call.Call->Slot;
  Out << "call " << Number << ": " << Slot.Name << " (" << ArgumentsText (*Call.Call) << ") -> "
      << (Call.Skipped ? std::string ("skipped: ") + Call.Skipped : ResultText (Slot, Call.Result))
      << "\n";
  Trace.Replay ([&] (const std::string &Line) { Out << "  " << Line << "\n"; });
}

void TextEnd (std::ostream &Out, const Report &Run) {
  Out << "nvram: " << NvramText (Run.Nvram) << "\n";
  Out << "semaphore: " << (Run.SemaphoreHeld ? "held" : "free") << "\n";
  if (!Run.Resets.empty ()) {
    Out << "reset port writes: " << BytesText (Run.Resets, Run.Resets.size ()) << "\n";
  }
  for (const std::string &Fault : Run.Faults) {
    Out << "firmware fault: " << Fault << "\n";
  }
}

// --- the JSON report, piece by piece, laid out as one document dumped
// with an indent of 2

std::string Dump (const Json &Value) {
  return Value.dump (2, ' ', false, Json::error_handler_t::replace);
}

// Text dumped at the top level, moved Depth levels in.
std::string Nested (const std::string &Text, unsigned Depth) {
  std::string Out;
  std::string Indent (2 * Depth, ' ');
  for (char Character : Text) {
    Out += Character;
    if (Character == '\n') {
      Out += Indent;
    }
  }
  return Out;
}

// An object Depth levels in whose last field is its trace.
void JsonWithTrace (std::ostream &Out, const Json &Object, unsigned Depth, Spool &Trace) {
  std::string Text = Nested (Dump (Object), Depth);
  std::string Indent (2 * Depth, ' ');
  // The object without its closing brace; the trace goes last.
  Out << Text.substr (0, Text.size () - 1 - Indent.size () - 1) << ",\n"
      << Indent << "  \"trace\": ";
  if (Trace.Size () == 0) {
    Out << "[]";
  } else {
    const char *Separator = "[\n";
    Trace.Replay ([&] (const std::string &Line) {
      Out << Separator << Indent << "    " << Line;
      Separator = ",\n";
    });
    Out << "\n" << Indent << "  ]";
  }
  Out << "\n" << Indent << "}";
}

void JsonBoot (std::ostream &Out, const Report &Run, Spool &Trace) {
  Out << "{\n  \"scenario\": " << Dump (Json (Run.Name)) << ",\n  \"boot\": ";
  Json Boot = Json::object ();
  Boot["status"] = StatusName (Run.BootStatus);
  Boot["variant"] = Run.Variant ? Json (*Run.Variant) : Json ();
  Boot["tableSelected"] = Run.TableSelected;
  JsonWithTrace (Out, Boot, 1, Trace);
  Out << ",\n  \"calls\": [";
}

void JsonCall (std::ostream &Out, unsigned Number, const CallReport &Call, Spool &Trace) {
  Out << (Number == 1 ? "\n    " : ",\n    ");
  const SlotInfo &Slot = *Call.Call->Slot;
  Json Object = Json::object ();
  Object["slot"] = Slot.Name;
  Json Arguments = Json::object ();
  for (size_t Index = 0; Index < Call.Call->Inputs.size (); ++Index) {
    Arguments[Slot.Inputs[Index]] = Call.Call->Inputs[Index];
  }
  if (Slot.Kind == SlotKind::ApplyRegisterList) {
    Arguments["entries"] = Call.Call->List.size ();
  }
  Object["arguments"] = Arguments;
  if (Call.Skipped) {
    Object["skipped"] = Call.Skipped;
    Out << Nested (Dump (Object), 2);
    return;
  }
  const SlotResult &Result = Call.Result;
  switch (Result.ResultType) {
  case SlotResult::Type::Status:
    Object["status"] = StatusName (Result.Status);
    break;
  case SlotResult::Type::Value:
    Object["value"] = Result.Value;
    break;
  case SlotResult::Type::Boolean:
    Object["value"] = Canonical (Result) ? Json (Result.Value != 0) : Json (Result.Value);
    break;
  case SlotResult::Type::None:
    break;
  }
  if (!Result.Outputs.empty ()) {
    Json Outputs = Json::object ();
    for (size_t Index = 0; Index < Result.Outputs.size (); ++Index) {
      Outputs[Slot.Outputs[Index]] =
          Result.Outputs[Index] ? Json (*Result.Outputs[Index]) : Json (nullptr);
    }
    Object["outputs"] = Outputs;
  }
  JsonWithTrace (Out, Object, 2, Trace);
}

void JsonEnd (std::ostream &Out, const Report &Run, unsigned Calls) {
  Out << (Calls == 0 ? "]" : "\n  ]");
  Json Rest = Json::object ();
  if (Run.Nvram) {
    Json Nvram = Json::object ();
    Nvram["attributes"] = Run.Nvram->Attributes;
    Nvram["bytes"] = BytesText (Run.Nvram->Data, Run.Nvram->Data.size ());
    Rest["nvram"] = Nvram;
  } else {
    Rest["nvram"] = nullptr;
  }
  Rest["semaphoreHeld"] = Run.SemaphoreHeld;
  Rest["resetWrites"] = Run.Resets;
  Rest["faults"] = Run.Faults;
  // The fields without the object's own braces.
  std::string Text = Dump (Rest);
  Out << ",\n" << Text.substr (2, Text.size () - 4) << "\n}\n";
}

} // namespace

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options,
                       std::ostream &Out) {
  RunOutput Output;
  SimBoard Board;
  Report Run;
  SimFaultReporter Previous = SimFirmware::SetFaultReporter (
      [&] (const std::string &Fault) { Run.Faults.push_back (Fault); });

  Scenario Scene;
  try {
    Scene = LoadScenario (ScenarioText, Board);
  } catch (const ScenarioError &Error) {
    SimFirmware::SetFaultReporter (Previous);
    Output.ExitCode = 2;
    Output.Error = Error.what ();
    return Output;
  }
  Run.Name = Output.Name = Scene.Name;

  // The board hands each line over once it is final, at the level asked
  // for; a piece's lines wait in the spool until the piece's own line has
  // been printed.
  Spool Trace (Options.TraceInMemory);
  Board.Trace ().Clear (); // the scenario's set-up
  // Costs are measured from the calls' compact lines as they come.
  CostMeter Meter;
  std::string Piece = "boot";
  if (Options.Cost) {
    Board.Trace ().StreamTo (TraceLevel::Compact,
                             [&] (const TraceEvent &Event) { Meter.Line (Event.LineText ()); });
  } else if (Options.Events) {
    Board.Trace ().StreamTo (Recorded (Options.Level),
                             [&] (const TraceEvent &Event) { Options.Events (Event, Piece); });
  } else {
    Board.Trace ().StreamTo (Recorded (Options.Level), [&] (const TraceEvent &Event) {
      Trace.Add (EntryText (Event, Options.Json));
    });
  }
  if (Options.Waveform != nullptr || Options.Cost) {
    Board.I2c ().ListenToWire ([&] (unsigned Row, const SimI2cWireEvent &Event) {
      if (Options.Waveform != nullptr) {
        Options.Waveform->Draw (Row, Event);
      }
      if (Options.Cost) {
        Meter.Wire (Event, Board.NowNs ());
      }
    });
  }
  DriverUnderTest &Driver = Options.Driver != nullptr ? *Options.Driver : HostDriver ();
  Run.BootStatus = Driver.Boot (Board);
  Board.Trace ().Flush ();
  Run.TableSelected = Driver.TableSelected ();
  Run.Variant = Driver.Variant ();
  std::string Stopped = Driver.Failure ();
  Options.Json ? JsonBoot (Out, Run, Trace) : TextBoot (Out, Run, Trace);

  unsigned Number = 0;
  // The first piece of the report that lost trace lines, and how many the
  // report lost in all.
  std::string LostFrom = Trace.Lost () != 0 ? "the boot" : "";
  for (const ScenarioCall &Call : Scene.Calls) {
    if (!Stopped.empty ()) {
      break; // the image did not boot to its end: nothing more to call
    }
    CallReport Report;
    Report.Call = &Call;
    if (!Run.TableSelected) {
      Report.Skipped = "no table selected";
    } else if (!Driver.HasSlot (*Call.Slot)) {
      Report.Skipped = "the slot is NULL";
    } else {
      Piece = "call " + std::to_string (Number + 1) + ": " + Call.Slot->Name;
      Meter.Begin (Board.NowNs ());
      Report.Result =
          Driver.Call (*Call.Slot, Call.Inputs, Call.OutputPresets, Call.NullOutputs, Call.List);
      Stopped = Driver.Failure ();
      Board.Trace ().Flush ();
      if (!Stopped.empty ()) {
        break; // no result to report
      }
      if (Options.Cost) {
        Output.Costs.push_back (Meter.End (Board.NowNs ()));
        Output.Costs.back ().Slot = Call.Slot->Name;
        Output.Costs.back ().Call = Number + 1;
      }
    }
    ++Number;
    size_t LostBefore = Trace.Lost ();
    Options.Json ? JsonCall (Out, Number, Report, Trace) : TextCall (Out, Number, Report, Trace);
    if (LostFrom.empty () && Trace.Lost () != LostBefore) {
      LostFrom = "call " + std::to_string (Number);
    }
  }
  if (const SimVariable *Nvram = Board.Firmware ().FindVariable (u"nvram", NvramVariableGuid)) {
    Run.Nvram = *Nvram;
  }
  Run.SemaphoreHeld = Board.Sideband ().SemaphoreHeld ();
  Run.Resets = Board.ResetWrites ();
  Board.Trace ().StreamTo (TraceLevel::Accesses, nullptr);
  Board.I2c ().ListenToWire (nullptr);
  SimFirmware::SetFaultReporter (Previous);

  Options.Json ? JsonEnd (Out, Run, Number) : TextEnd (Out, Run);
  if (Options.Waveform != nullptr && !Options.Waveform->Finish (Scene.Name, Output.Error)) {
    Output.ExitCode = 2;
    Output.Error = "cannot write the waveforms to " + Output.Error;
    return Output;
  }
  Out.flush ();
  if (!Stopped.empty ()) {
    Output.ExitCode = 2;
    Output.Error = Stopped;
  } else if (Trace.Lost () != 0) {
    Output.ExitCode = 1;
    Output.Error = std::to_string (Trace.Lost ()) + " trace lines lost, from " + LostFrom +
                   " on: the temporary file could not take them";
  } else if (!Out) {
    Output.ExitCode = 1;
    Output.Error = "the report could not be written whole: its end is lost";
  }
  return Output;
}

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options) {
  std::ostringstream Text;
  RunOutput Output = RunScenario (ScenarioText, Options, Text);
  if (Output.ExitCode != 2) {
    Output.Out = Text.str ();
  }
  return Output;
}
