#include "Runner.h"

#include "Scenario.h"
#include "Slots.h"
#include "driver/Guids.h"
#include "driver/StartupContext.h"
#include "pmic/PmicLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <nlohmann/json.hpp>

#include <sstream>

using Json = nlohmann::json;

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
  return Line.rfind ("delay ", 0) == 0 && std::stoul (Line.substr (6)) >= 10;
}

// The trace since Mark at the report's level, with the virtual time.
std::vector<std::string> TraceSince (SimTrace &Trace, size_t Mark, ReportLevel Level) {
  switch (Level) {
  case ReportLevel::Results:
    return {};
  case ReportLevel::All:
    return Trace.Render (TraceLevel::Accesses, Mark);
  case ReportLevel::Compact:
    return Trace.Render (TraceLevel::Compact, Mark);
  case ReportLevel::Wire:
    break;
  }
  std::vector<std::string> Lines;
  for (const std::string &Line : Trace.Render (TraceLevel::Compact, Mark)) {
    size_t Text = Line.find ("] ");
    if (Text != std::string::npos && OnTheWire (Line.substr (Text + 2))) {
      Lines.push_back (Line);
    }
  }
  return Lines;
}

struct CallReport {
  std::string Slot;
  Json Arguments = Json::object ();
  bool Skipped = false;
  SlotResult Result;
  std::vector<std::string> Trace;
};

std::string ArgumentsText (const CallReport &Report) {
  std::string Text;
  for (auto Item = Report.Arguments.begin (); Item != Report.Arguments.end (); ++Item) {
    if (!Text.empty ()) {
      Text += ", ";
    }
    Text += Item.key () + "=";
    Text += Item.value ().is_string () ? Item.value ().get<std::string> () : Item.value ().dump ();
  }
  return Text;
}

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
    Text = Result.Value != 0 ? "TRUE" : "FALSE";
    break;
  case SlotResult::Type::None:
    Text = "done";
    break;
  }
  for (size_t Index = 0; Index < Result.Outputs.size (); ++Index) {
    Text += std::string (", ") + Slot.Outputs[Index] + " = " +
            HexText (Result.Outputs[Index], Result.OutputDigits);
  }
  return Text;
}

Json ResultJson (const SlotInfo &Slot, const SlotResult &Result) {
  Json Out = Json::object ();
  switch (Result.ResultType) {
  case SlotResult::Type::Status:
    Out["status"] = StatusName (Result.Status);
    break;
  case SlotResult::Type::Value:
    Out["value"] = Result.Value;
    break;
  case SlotResult::Type::Boolean:
    Out["value"] = Result.Value != 0;
    break;
  case SlotResult::Type::None:
    break;
  }
  if (!Result.Outputs.empty ()) {
    Json Outputs = Json::object ();
    for (size_t Index = 0; Index < Result.Outputs.size (); ++Index) {
      Outputs[Slot.Outputs[Index]] = Result.Outputs[Index];
    }
    Out["outputs"] = Outputs;
  }
  return Out;
}

Json ArgumentsOf (const ScenarioCall &Call) {
  Json Arguments = Json::object ();
  for (size_t Index = 0; Index < Call.Inputs.size (); ++Index) {
    Arguments[Call.Slot->Inputs[Index]] = HexText (Call.Inputs[Index], 2);
  }
  if (Call.Slot->Kind == SlotKind::ApplyRegisterList) {
    Arguments["entries"] = Call.List.size ();
  }
  return Arguments;
}

std::string NvramSummary (SimFirmware &Firmware) {
  const SimVariable *Variable = Firmware.FindVariable (u"nvram", NvramVariableGuid);
  if (Variable == nullptr) {
    return "absent";
  }
  std::string Text = std::to_string (Variable->Data.size ()) + " bytes, attributes " +
                     std::to_string (Variable->Attributes) + ":";
  for (size_t Index = 0; Index < Variable->Data.size () && Index < 16; ++Index) {
    Text += " " + Hex (Variable->Data[Index], 2);
  }
  if (Variable->Data.size () > 16) {
    Text += " ...";
  }
  return Text;
}

} // namespace

RunOutput RunScenario (const std::string &ScenarioText, const RunOptions &Options) {
  RunOutput Output;
  SimBoard Board;
  std::vector<std::string> Faults;
  SimFaultReporter Previous =
      SimFirmware::SetFaultReporter ([&] (const std::string &Fault) { Faults.push_back (Fault); });

  Scenario Scene;
  try {
    Scene = LoadScenario (ScenarioText, Board);
  } catch (const ScenarioError &Error) {
    SimFirmware::SetFaultReporter (Previous);
    Output.ExitCode = 2;
    Output.Error = Error.what ();
    return Output;
  }

  // The boot.
  size_t Mark = Board.Trace ().Size ();
  EFI_STATUS BootStatus = Board.Firmware ().Boot ();
  std::vector<std::string> BootTrace = TraceSince (Board.Trace (), Mark, Options.Level);
  const PmicOpsTable *Table = PmicSelectedOps ();

  std::vector<CallReport> Reports;
  for (const ScenarioCall &Call : Scene.Calls) {
    CallReport Report;
    Report.Slot = Call.Slot->Name;
    Report.Arguments = ArgumentsOf (Call);
    if (Table == nullptr || SlotPointer (*Table, *Call.Slot) == nullptr) {
      Report.Skipped = true;
      Reports.push_back (Report);
      continue;
    }
    Mark = Board.Trace ().Size ();
    Report.Result = CallSlot (*Table, *Call.Slot, Call.Inputs, Call.OutputPresets, Call.List);
    Report.Trace = TraceSince (Board.Trace (), Mark, Options.Level);
    Reports.push_back (Report);
  }
  std::string Nvram = NvramSummary (Board.Firmware ());
  bool SemaphoreHeld = Board.Sideband ().SemaphoreHeld ();
  std::vector<uint8_t> Resets = Board.ResetWrites ();
  SimFirmware::SetFaultReporter (Previous);

  const std::string Variant =
      Startup.PmicVariant <= 4 ? std::to_string (Startup.PmicVariant) : "none";
  if (Options.Json) {
    Json Out = Json::object ();
    Out["scenario"] = Scene.Name;
    Json Boot = Json::object ();
    Boot["status"] = StatusName (BootStatus);
    Boot["variant"] = Startup.PmicVariant;
    Boot["tableSelected"] = Table != nullptr;
    Boot["trace"] = BootTrace;
    Out["boot"] = Boot;
    Json Calls = Json::array ();
    for (const CallReport &Report : Reports) {
      Json Call = Json::object ();
      Call["slot"] = Report.Slot;
      Call["arguments"] = Report.Arguments;
      if (Report.Skipped) {
        Call["skipped"] = "slot is NULL";
      } else {
        Json Result = ResultJson (*FindSlot (Report.Slot), Report.Result);
        for (auto Item = Result.begin (); Item != Result.end (); ++Item) {
          Call[Item.key ()] = Item.value ();
        }
        Call["trace"] = Report.Trace;
      }
      Calls.push_back (Call);
    }
    Out["calls"] = Calls;
    Out["nvram"] = Nvram;
    Out["semaphoreHeld"] = SemaphoreHeld;
    Out["resetWrites"] = Resets;
    Out["faults"] = Faults;
    Output.Out = Out.dump (2) + "\n";
    return Output;
  }

  std::ostringstream Text;
  if (!Scene.Name.empty ()) {
    Text << "scenario " << Scene.Name << "\n";
  }
  Text << "boot: DriverEntry -> " << StatusName (BootStatus) << "; PMIC variant " << Variant
       << (Table != nullptr ? ", table selected" : ", no table selected") << "\n";
  for (const std::string &Line : BootTrace) {
    Text << "  " << Line << "\n";
  }
  unsigned Number = 0;
  for (const CallReport &Report : Reports) {
    const SlotInfo &Slot = *FindSlot (Report.Slot);
    Text << "call " << ++Number << ": " << Report.Slot << " (" << ArgumentsText (Report) << ") -> "
         << (Report.Skipped ? "skipped: the slot is NULL" : ResultText (Slot, Report.Result))
         << "\n";
    for (const std::string &Line : Report.Trace) {
      Text << "  " << Line << "\n";
    }
  }
  Text << "nvram: " << Nvram << "\n";
  Text << "semaphore: " << (SemaphoreHeld ? "held" : "free") << "\n";
  if (!Resets.empty ()) {
    Text << "reset port writes:";
    for (uint8_t Value : Resets) {
      Text << " " << Hex (Value, 2);
    }
    Text << "\n";
  }
  for (const std::string &Fault : Faults) {
    Text << "firmware fault: " << Fault << "\n";
  }
  Output.Out = Text.str ();
  return Output;
}
