// The report of a run, written piece by piece as the run goes: the boot,
// each call once it has returned, then what the run left behind. Each piece
// is followed by the trace lines spooled while it ran. One writer for each
// form: text for people (TextReportWriter), JSON for scripts
// (JsonReportWriter).
#pragma once

#include "Scenario.h"
#include "Slots.h"
#include "Spool.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CallReport {
  const ScenarioCall *Call = nullptr;
  const char *Skipped = nullptr; // why the slot was not called
  SlotResult Result;
};

// What a run found besides its calls, for either form of the report.
struct RunReport {
  std::string Name;
  EFI_STATUS BootStatus = EFI_SUCCESS;
  std::optional<unsigned> Variant; // none when the board reported no known one
  bool TableSelected = false;
  std::optional<SimVariable> Nvram;
  bool SemaphoreHeld = false;
  std::vector<uint8_t> Resets;
  std::vector<std::string> Faults;
};

class ReportWriter {
public:
  virtual ~ReportWriter () = default;
  // A streamed event as this form shows it, one spooled line.
  virtual std::string Entry (const TraceEvent &Event) const = 0;
  virtual void Boot (const RunReport &Run, Spool &Trace) = 0;
  // Number counts the calls reported, from 1.
  virtual void Call (unsigned Number, const CallReport &Call, Spool &Trace) = 0;
  virtual void End (const RunReport &Run, unsigned Calls) = 0;
};

std::unique_ptr<ReportWriter> TextReportWriter (std::ostream &Out);
std::unique_ptr<ReportWriter> JsonReportWriter (std::ostream &Out);

// A call's result as the text report shows it: "EFI_SUCCESS", "0x0210
// (528)", "TRUE", "done", then the outputs (", flags = 0x05").
std::string ResultText (const SlotInfo &Slot, const SlotResult &Result);

// For both writers: a number as "0x" and Digits hex digits; bytes as hex
// pairs, at most Most of them and " ..." after; and whether a BOOLEAN is 0
// or 1 (any other byte is a fault of the operation, shown as it came).
std::string HexText (uint64_t Value, unsigned Digits);
std::string BytesText (const std::vector<uint8_t> &Bytes, size_t Most);
bool Canonical (const SlotResult &Result);
