// The report for scripts: one JSON document, laid out as if dumped whole
// with an indent of 2, but written piece by piece as the run goes, each
// piece's trace its last field.
#include "ReportWriter.h"
#include "TraceJson.h"

#include <nlohmann/json.hpp>

#include <ostream>

namespace {

// The report keeps its fields in the order a reader expects them.
using Json = nlohmann::ordered_json;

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

class JsonWriter : public ReportWriter {
public:
  explicit JsonWriter (std::ostream &Out) : Out (Out) {}

  // One object on one line.
  std::string Entry (const TraceEvent &Event) const override {
    return TraceEntry (Event).dump (-1, ' ', false, Json::error_handler_t::replace);
  }

  void Boot (const RunReport &Run, Spool &Trace) override {
    Out << "{\n  \"scenario\": " << Dump (Json (Run.Name)) << ",\n  \"boot\": ";
    Json Boot = Json::object ();
    Boot["status"] = StatusName (Run.BootStatus);
    Boot["variant"] = Run.Variant ? Json (*Run.Variant) : Json ();
    Boot["tableSelected"] = Run.TableSelected;
    WithTrace (Boot, 1, Trace);
    Out << ",\n  \"calls\": [";
  }

  void Call (unsigned Number, const CallReport &Call, Spool &Trace) override {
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
    Result (Slot, Call.Result, Object);
    WithTrace (Object, 2, Trace);
  }

  void End (const RunReport &Run, unsigned Calls) override {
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

private:
  static void Result (const SlotInfo &Slot, const SlotResult &Result, Json &Object) {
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
  }

  // An object Depth levels in whose last field is its trace.
  void WithTrace (const Json &Object, unsigned Depth, Spool &Trace) {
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

  std::ostream &Out;
};

} // namespace

std::unique_ptr<ReportWriter> JsonReportWriter (std::ostream &Out) {
  return std::make_unique<JsonWriter> (Out);
}
