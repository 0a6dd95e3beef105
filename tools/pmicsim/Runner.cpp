#include "Runner.h"

#include "Scenario.h"
#include "Slots.h"
#include "uefi/Guids.h"
#include "driver/DriverEntry.h"
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>

// The report keeps its fields in the order a reader expects them.
using Json = nlohmann::ordered_json;

namespace {

std::string HexText (uint64_t Value, unsigned Digits) {
  return "0x" + Hex (Value, Digits);
}

bool OnTheWire (const std::string &Line) {
  for (const char *Prefix : {"i2c ", "sb ", "fw ", "tpl ", "io w8 CF9 "}) {
    if (Line.rfind (Prefix, 0) == 0) {
      return true;
    }
  }
  // The controller's own 2 us polls are left out; the driver's waits stay.
  return Line.rfind ("delay ", 0) == 0 && std::stoul (Line.substr (6)) >= 5;
}

// The trace at the report's level, with the virtual time.
std::vector<std::string> Rendered (const SimTrace &Trace, ReportLevel Level) {
  switch (Level) {
  case ReportLevel::Results:
    return {};
  case ReportLevel::All:
    return Trace.Render (TraceLevel::Accesses);
  case ReportLevel::Compact:
    return Trace.Render (TraceLevel::Compact);
  case ReportLevel::Wire:
    break;
  }
  std::vector<std::string> Lines;
  for (const std::string &Line : Trace.Render (TraceLevel::Compact)) {
    size_t Text = Line.find ("] ");
    if (Text != std::string::npos && OnTheWire (Line.substr (Text + 2))) {
      Lines.push_back (Line);
    }
  }
  return Lines;
}

// What the board recorded since the last take, which it then forgets: a
// scenario of many calls needs no more memory than its longest call.
std::vector<std::string> TakeTrace (SimTrace &Trace, ReportLevel Level) {
  std::vector<std::string> Lines = Rendered (Trace, Level);
  Trace.Clear ();
  return Lines;
}

struct CallReport {
  const ScenarioCall *Call = nullptr;
  const char *Skipped = nullptr; // why the slot was not called
  SlotResult Result;
  std::vector<std::string> Trace;
};

// What a run found, for either form of the report.
struct Report {
  std::string Name;
  EFI_STATUS BootStatus = EFI_SUCCESS;
  std::optional<unsigned> Variant; // none when the board reported no known one
  bool TableSelected = false;
  std::vector<std::string> BootTrace;
  std::vector<CallReport> Calls;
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
    Text += (Index == 0 ? "" : " ") + Hex (Bytes[Index], 2);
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

std::string TextReport (const Report &Run) {
  std::ostringstream Text;
  if (!Run.Name.empty ()) {
    Text << "scenario " << Printable (Run.Name) << "\n";
  }
  Text << "boot: DriverEntry -> " << StatusName (Run.BootStatus) << "; PMIC variant "
       << (Run.Variant ? std::to_string (*Run.Variant) : "none")
       << (Run.TableSelected ? ", table selected" : ", no table selected") << "\n";
  for (const std::string &Line : Run.BootTrace) {
    Text << "  " << Line << "\n";
  }
  unsigned Number = 0;
  for (const CallReport &Call : Run.Calls) {
    const SlotInfo &Slot = *Call.Call->Slot;
    Text << "call " << ++Number << ": " << Slot.Name << " (" << ArgumentsText (*Call.Call)
         << ") -> "
         << (Call.Skipped ? std::string ("skipped: ") + Call.Skipped
                          : ResultText (Slot, Call.Result))
         << "\n";
    for (const std::string &Line : Call.Trace) {
      Text << "  " << Line << "\n";
    }
  }
  Text << "nvram: " << NvramText (Run.Nvram) << "\n";
  Text << "semaphore: " << (Run.SemaphoreHeld ? "held" : "free") << "\n";
  if (!Run.Resets.empty ()) {
    Text << "reset port writes: " << BytesText (Run.Resets, Run.Resets.size ()) << "\n";
  }
  for (const std::string &Fault : Run.Faults) {
    Text << "firmware fault: " << Fault << "\n";
  }
  return Text.str ();
}

Json CallJson (const CallReport &Call) {
  const SlotInfo &Slot = *Call.Call->Slot;
  Json Out = Json::object ();
  Out["slot"] = Slot.Name;
  Json Arguments = Json::object ();
  for (size_t Index = 0; Index < Call.Call->Inputs.size (); ++Index) {
    Arguments[Slot.Inputs[Index]] = Call.Call->Inputs[Index];
  }
  if (Slot.Kind == SlotKind::ApplyRegisterList) {
    Arguments["entries"] = Call.Call->List.size ();
  }
  Out["arguments"] = Arguments;
  if (Call.Skipped) {
    Out["skipped"] = Call.Skipped;
    return Out;
  }
  const SlotResult &Result = Call.Result;
  switch (Result.ResultType) {
  case SlotResult::Type::Status:
    Out["status"] = StatusName (Result.Status);
    break;
  case SlotResult::Type::Value:
    Out["value"] = Result.Value;
    break;
  case SlotResult::Type::Boolean:
    Out["value"] = Canonical (Result) ? Json (Result.Value != 0) : Json (Result.Value);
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
    Out["outputs"] = Outputs;
  }
  Out["trace"] = Call.Trace;
  return Out;
}

std::string JsonReport (const Report &Run) {
  Json Out = Json::object ();
  Out["scenario"] = Run.Name;
  Json Boot = Json::object ();
  Boot["status"] = StatusName (Run.BootStatus);
  Boot["variant"] = Run.Variant ? Json (*Run.Variant) : Json ();
  Boot["tableSelected"] = Run.TableSelected;
  Boot["trace"] = Run.BootTrace;
  Out["boot"] = Boot;
  Json Calls = Json::array ();
  for (const CallReport &Call : Run.Calls) {
    Calls.push_back (CallJson (Call));
  }
  Out["calls"] = Calls;
  if (Run.Nvram) {
    Json Nvram = Json::object ();
    Nvram["attributes"] = Run.Nvram->Attributes;
    Nvram["bytes"] = BytesText (Run.Nvram->Data, Run.Nvram->Data.size ());
    Out["nvram"] = Nvram;
  } else {
    Out["nvram"] = nullptr;
  }
  Out["semaphoreHeld"] = Run.SemaphoreHeld;
  Out["resetWrites"] = Run.Resets;
  Out["faults"] = Run.Faults;
  return Out.dump (2) + "\n";
}

} // namespace

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options) {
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
  Run.Name = Scene.Name;

  Board.Trace ().Clear (); // the scenario's set-up
  std::optional<WaveformRecorder> Wire;
  if (Options.Waveform || Options.Cost) {
    Wire.emplace (Board.I2c ());
  }
  Run.BootStatus = Board.Firmware ().Boot ();
  Run.BootTrace = TakeTrace (Board.Trace (), Options.Level);
  const PmicOpsTable *Table = PmicSelectedOps ();
  Run.TableSelected = Table != nullptr;
  if (Startup.PmicVariant <= 4) {
    Run.Variant = Startup.PmicVariant;
  }

  for (const ScenarioCall &Call : Scene.Calls) {
    CallReport Report;
    Report.Call = &Call;
    if (Table == nullptr) {
      Report.Skipped = "no table selected";
    } else if (SlotPointer (*Table, *Call.Slot) == nullptr) {
      Report.Skipped = "the slot is NULL";
    } else {
      uint64_t StartNs = Board.NowNs ();
      Report.Result = CallSlot (*Table, *Call.Slot, Call.Inputs, Call.OutputPresets,
                                Call.NullOutputs, Call.List);
      if (Options.Cost) {
        Output.Costs.push_back (MeasureCall (Board.Trace (), *Wire, StartNs, Board.NowNs ()));
        Output.Costs.back ().Slot = Call.Slot->Name;
      }
      Report.Trace = TakeTrace (Board.Trace (), Options.Level);
    }
    Run.Calls.push_back (Report);
  }
  if (const SimVariable *Nvram = Board.Firmware ().FindVariable (u"nvram", NvramVariableGuid)) {
    Run.Nvram = *Nvram;
  }
  Run.SemaphoreHeld = Board.Sideband ().SemaphoreHeld ();
  Run.Resets = Board.ResetWrites ();
  SimFirmware::SetFaultReporter (Previous);

  Output.Out = Options.Json ? JsonReport (Run) : TextReport (Run);
  if (Options.Waveform) {
    Output.Vcd = Wire->Vcd (Scene.Name);
  }
  return Output;
}
