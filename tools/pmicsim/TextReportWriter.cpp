// The report for people: a line for the boot and one for each call, each
// with its trace lines indented under it, then the state the run left.
#include "ReportWriter.h"

#include <ostream>

namespace {

// Pairs each input with its name by index, so the call must not hold more inputs than the slot
// names. A register list is shown only by its number of entries.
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

// A variable that does not exist prints as absent, while one that exists without data prints as 0
// bytes with its attributes.
std::string NvramText (const std::optional<SimVariable> &Variable) {
  if (!Variable) {
    return "absent";
  }
  size_t Size = Variable->Data.size ();
  return std::to_string (Size) + (Size == 1 ? " byte" : " bytes") + ", attributes " +
         HexText (Variable->Attributes, 1) + ": " + BytesText (Variable->Data, 16);
}

class TextWriter : public ReportWriter {
public:
  explicit TextWriter (std::ostream &Out) : Out (Out) {}

  // A line with its time, what happened inside a transaction indented
  // under it.
  std::string Entry (const TraceEvent &Event) const override {
    return TimeStamp (Event.TimeNs) + (Event.Inside ? "  " : "") + Event.LineText ();
  }

  void Boot (const RunReport &Run, Spool &Trace) override {
    if (!Run.Name.empty ()) {
      Out << "scenario " << Printable (Run.Name) << "\n";
    }
    // The test asks whether a variant is there, not what it is, so variant 0 prints as 0 and not
    // as none.
    Out << "boot: DriverEntry -> " << StatusName (Run.BootStatus) << "; PMIC variant "
        << (Run.Variant ? std::to_string (*Run.Variant) : "none")
        << (Run.TableSelected ? ", table selected" : ", no table selected") << "\n";
    Indented (Trace);
  }

  void Call (unsigned Number, const CallReport &Call, Spool &Trace) override {
    const SlotInfo &Slot = *Call.Call->Slot;
    // A skipped call shows the reason in place of a result, and its Result is not looked at.
    Out << "call " << Number << ": " << Slot.Name << " (" << ArgumentsText (*Call.Call) << ") -> "
        << (Call.Skipped ? std::string ("skipped: ") + Call.Skipped
                         : ResultText (Slot, Call.Result))
        << "\n";
    Indented (Trace);
  }

  void End (const RunReport &Run, unsigned) override {
    Out << "nvram: " << NvramText (Run.Nvram) << "\n";
    Out << "semaphore: " << (Run.SemaphoreHeld ? "held" : "free") << "\n";
    // This line and the fault lines appear only when there is something to tell; the nvram and
    // semaphore lines are in each report.
    if (!Run.Resets.empty ()) {
      Out << "reset port writes: " << BytesText (Run.Resets, Run.Resets.size ()) << "\n";
    }
    for (const std::string &Fault : Run.Faults) {
      Out << "firmware fault: " << Fault << "\n";
    }
  }

private:
  // Called after the piece's own line is out, so the trace lands under it. Replay empties the
  // spool, so a second call would print nothing.
  void Indented (Spool &Trace) {
    Trace.Replay ([&] (const std::string &Line) { Out << "  " << Line << "\n"; });
  }

  // Held by reference: the stream must outlive the writer that TextReportWriter returns.
  std::ostream &Out;
};

} // namespace

// Gives the result first, then each output by name. A reading of 18 has its decimal form added as
// (18) after the hex.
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
    // Canonical is asked first because the test for nonzero alone would print a byte such as 2 as
    // TRUE.
    Text = !Canonical (Result) ? HexText (Result.Value, 2) + " (neither TRUE nor FALSE)"
           : Result.Value != 0 ? "TRUE"
                               : "FALSE";
    break;
  case SlotResult::Type::None:
    Text = "done";
    break;
  }
  for (size_t Index = 0; Index < Result.Outputs.size (); ++Index) {
    // Outputs and names share their index, which holds because CallSlot adds an entry even for an
    // output passed as NULL.
    Text += std::string (", ") + Slot.Outputs[Index] + " = " +
            (Result.Outputs[Index] ? HexText (*Result.Outputs[Index], OutputDigits (Slot))
                                   : std::string ("NULL"));
  }
  return Text;
}

std::unique_ptr<ReportWriter> TextReportWriter (std::ostream &Out) {
  return std::make_unique<TextWriter> (Out);
}
