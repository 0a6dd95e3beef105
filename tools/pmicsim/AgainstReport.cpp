// The comparison of a capture with the driver's run, as a report for the
// engineer bringing up the board, or as JSON for a script.
#include "Against.h"

#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

namespace {

using Json = nlohmann::ordered_json;

// Rows shown around the first divergence, rows of each side shown when the
// sides never align, and most rows a list shows.
constexpr size_t ContextRows = 3;
constexpr size_t UnalignedRows = 5;
constexpr size_t MostListed = 20;

// One bus as the helpers below see it. Its members are references, so a view owns nothing and is
// good only while the capture, the driver's run and the comparison live. In a row, Capture is an
// index into Captured.Transactions and Driver an index into the vector Driver, so a view must join
// the parts of the same bus. It is built with braces, which makes the order of the members matter.
struct BusView {
  const Capture &Taken;
  const CapturedBus &Captured;
  const std::vector<const DriverTransaction *> &Driver;
  const BusComparison &Compared;
  const CaptureBus &Channels;
};

// The column that lets the eye find differences in a row. Before, After and NotCaptured share the
// dot below. With no default case, a compiler that checks switches over enums can point out a kind
// added later.
char Marker (RowKind Kind) {
  switch (Kind) {
  case RowKind::Agree:
    return '=';
  case RowKind::Changed:
    return '!';
  case RowKind::Missing:
    return '-';
  case RowKind::Extra:
    return '+';
  case RowKind::OtherMaster:
    return 'o';
  case RowKind::Unaligned:
    return '?';
  case RowKind::Before:
  case RowKind::After:
  case RowKind::NotCaptured:
    break;
  }
  return '.';
}

// The kind as the JSON's rows carry it. Scripts match on these strings, so changing one changes
// the output's format, unlike the words in the text report.
const char *KindName (RowKind Kind) {
  switch (Kind) {
  case RowKind::Agree:
    return "agree";
  case RowKind::Changed:
    return "changed";
  case RowKind::Missing:
    return "missing";
  case RowKind::Extra:
    return "extra";
  case RowKind::OtherMaster:
    return "otherMaster";
  case RowKind::Before:
    return "before";
  case RowKind::After:
    return "after";
  case RowKind::NotCaptured:
    return "notCaptured";
  case RowKind::Unaligned:
    break;
  }
  return "unaligned";
}

// The verdict as the JSON carries it. It keeps noAlignment apart from differs, which VerdictWords
// gives the same word.
const char *VerdictName (BusVerdict Verdict) {
  switch (Verdict) {
  case BusVerdict::Agrees:
    return "agrees";
  case BusVerdict::Differs:
    return "differs";
  case BusVerdict::NoAlignment:
    return "noAlignment";
  case BusVerdict::NotCaptured:
    return "notCaptured";
  case BusVerdict::NothingCaptured:
    return "nothingCaptured";
  case BusVerdict::NotUsed:
    break;
  }
  return "notUsed";
}

// The verdict in the report's last line.
const char *VerdictWords (BusVerdict Verdict) {
  // CompareAgainst asks for these words only when the bus's Differs flag is clear; when it is set,
  // it writes "differs" itself whatever the verdict.
  switch (Verdict) {
  case BusVerdict::NotCaptured:
    return "not captured";
  case BusVerdict::NothingCaptured:
    return "nothing compared";
  case BusVerdict::NotUsed:
    return "not used by the driver";
  case BusVerdict::NoAlignment:
  case BusVerdict::Differs:
    return "differs";
  case BusVerdict::Agrees:
    break;
  }
  return "agrees";
}

// Fills up on the right only. Text already as wide as Width comes back whole, not cut, so a long
// transaction pushes the columns after it to the right.
std::string Padded (std::string Text, size_t Width) {
  if (Text.size () < Width) {
    Text.append (Width - Text.size (), ' ');
  }
  return Text;
}

// Works in whole numbers, so no digit is lost to rounding: 1234567 ns gives "1234.567 us", and
// 1005 ns gives "1.005 us", its fraction filled with zeros to three digits. The largest uint64_t
// takes 24 characters, which fits the buffer.
std::string MicrosecondsWithUnit (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%llu.%03llu us", static_cast<unsigned long long> (Ns / 1000),
                 static_cast<unsigned long long> (Ns % 1000));
  return Text;
}

// The left half of a row: the time set right in 16 columns, two blanks, then the text, which has
// 28 columns left of the 46. PrintHeading relies on the same widths.
std::string CaptureSide (const BusView &View, const AlignedRow &Row) {
  // A row without a capture side still takes up its 46 columns, so that the driver's side stays in
  // line.
  if (!Row.Capture) {
    return Padded ("", 46);
  }
  const CapturedTransaction &Item = View.Captured.Transactions[*Row.Capture];
  std::string Time = CaptureTime (View.Taken, Item.StartSample);
  return Padded (
      std::string (Time.size () < 16 ? 16 - Time.size () : 0, ' ') + Time + "  " + Item.Text, 46);
}

// The right half of a row: the number set right in 5 columns, the text in 28, then what the driver
// was doing. Numbers count from one here, while Row.Driver counts from zero.
std::string DriverSide (const BusView &View, const AlignedRow &Row) {
  if (!Row.Driver) {
    return Row.Kind == RowKind::OtherMaster ? "(another master)" : "";
  }
  const DriverTransaction &Item = *View.Driver[*Row.Driver];
  std::string Number = std::to_string (*Row.Driver + 1);
  return std::string (Number.size () < 5 ? 5 - Number.size () : 0, ' ') + Number + "  " +
         Padded (Item.Text, 28) + " " + Item.During;
}

void PrintRow (std::ostream &Out, const BusView &View, size_t Row) {
  const AlignedRow &Item = View.Compared.Rows[Row];
  std::string Line = std::string ("    ") + Marker (Item.Kind) + " " + CaptureSide (View, Item) +
                     "  " + DriverSide (View, Item);
  // The padding leaves blanks at the end when the driver's side is empty; they are cut here. The
  // marker is never a blank, so the search always finds a character.
  Out << Line.substr (0, Line.find_last_not_of (' ') + 1) << "\n";
}

void PrintHeading (std::ostream &Out) {
  // The six blanks in front stand for PrintRow's indent of four, the marker and the blank after
  // it. A change to the widths in CaptureSide or DriverSide must be made here too.
  Out << "      " << Padded ("              at  capture's transaction", 46)
      << "      #  driver's transaction\n";
}

// The rows of the kinds given, each list with its heading, at most
// MostListed of each.
void PrintList (std::ostream &Out, const BusView &View, RowKind Kind, const char *Heading) {
  // The rows are gathered before anything is written, because the heading gives their full number
  // even when the list is cut: of 23 rows, 20 are printed and the last line says "... and 3 more".
  std::vector<size_t> Rows;
  for (size_t Row = 0; Row < View.Compared.Rows.size (); ++Row) {
    if (View.Compared.Rows[Row].Kind == Kind) {
      Rows.push_back (Row);
    }
  }
  if (Rows.empty ()) {
    return;
  }
  Out << "  " << Heading << ": " << Rows.size () << "\n";
  for (size_t Index = 0; Index < Rows.size () && Index < MostListed; ++Index) {
    PrintRow (Out, View, Rows[Index]);
  }
  if (Rows.size () > MostListed) {
    Out << "    ... and " << Rows.size () - MostListed << " more\n";
  }
}

void PrintGaps (std::ostream &Out, const BusView &View, const std::vector<GapFinding> &Gaps,
                const std::string &Heading) {
  if (Gaps.empty ()) {
    return;
  }
  Out << "  " << Heading << ": " << Gaps.size () << "\n";
  for (size_t Index = 0; Index < Gaps.size () && Index < MostListed; ++Index) {
    // Both sides of the row are dereferenced without a check, so a gap may only name a row that
    // has a capture and a driver transaction. The gap lies before that row's transaction.
    const AlignedRow &Row = View.Compared.Rows[Gaps[Index].Row];
    Out << "    before driver #" << *Row.Driver + 1 << " at "
        << CaptureTime (View.Taken, View.Captured.Transactions[*Row.Capture].StartSample) << ": "
        << MicrosecondsWithUnit (Gaps[Index].GapNs) << " where the driver waited "
        << Gaps[Index].WaitUs << " us\n";
  }
  if (Gaps.size () > MostListed) {
    Out << "    ... and " << Gaps.size () - MostListed << " more\n";
  }
}

std::string TargetList (const std::vector<const DriverTransaction *> &Driver) {
  // The set names each target once and in sorted order, however often the driver addresses it.
  std::set<std::string> Targets;
  for (const DriverTransaction *Item : Driver) {
    Targets.insert (Item->Target);
  }
  std::string Text;
  for (const std::string &Target : Targets) {
    Text += (Text.empty () ? "" : ", ") + Target;
  }
  return Text;
}

// What one bus's comparison covers, in one line.
std::string BusSummary (const BusView &View) {
  // The same line serves the text report, the JSON's "summary" and the error when nothing could be
  // compared, so it has to make sense without the lines around it. An agreeing bus may read
  // "agrees: 40 of the driver's 42 compared, all agree".
  const BusComparison &Compared = View.Compared;
  std::string Of = " of the driver's " + std::to_string (Compared.Driver) + " compared";
  switch (Compared.Verdict) {
  case BusVerdict::Agrees:
    return "agrees: " + std::to_string (Compared.Compared) + Of + ", all agree";
  case BusVerdict::Differs:
    return "differs: " + std::to_string (Compared.Compared) + Of + ", " +
           std::to_string (Compared.Agreeing) + " agree";
  case BusVerdict::NoAlignment:
    return "differs: no three transactions in a row of the capture agree with the driver's; "
           "none" +
           Of;
  case BusVerdict::NotCaptured:
    return "not captured (" + View.Captured.Missing + "); none" + Of;
  case BusVerdict::NothingCaptured:
    return "nothing compared: the capture holds no transaction with the driver's devices (" +
           TargetList (View.Driver) + "); none" + Of;
  case BusVerdict::NotUsed:
    break;
  }
  return "nothing compared: the driver makes no transaction on it";
}

void PrintBus (std::ostream &Out, const BusView &View, const AgainstOptions &Options) {
  const BusComparison &Compared = View.Compared;
  Out << "bus " << Compared.Bus << " (SCL " << View.Channels.Scl << ", SDA " << View.Channels.Sda
      << "): ";
  // With no channels to look at there are no rows worth printing; the summary gives the reason.
  if (!View.Captured.Captured) {
    Out << "not in the capture, " << View.Driver.size () << " of the driver's\n";
    Out << "  " << BusSummary (View) << "\n";
    return;
  }
  Out << View.Captured.Transactions.size () << " transactions in the capture, "
      << View.Driver.size () << " of the driver's\n";
  if (View.Captured.EndsInside) {
    Out << "  the capture ends inside a transaction, which is left out\n";
  }
  if (Compared.Verdict == BusVerdict::NoAlignment) {
    Out << "  the first transactions of each side:\n";
    PrintHeading (Out);
    for (size_t Row = 0; Row < Compared.Rows.size () && Row < UnalignedRows; ++Row) {
      PrintRow (Out, View, Row);
    }
  }
  // From here on only a bus whose sides were aligned is described. The others end with their
  // summary, NoAlignment after the few rows printed above.
  if (Compared.Verdict != BusVerdict::Agrees && Compared.Verdict != BusVerdict::Differs) {
    Out << "  " << BusSummary (View) << "\n";
    return;
  }
  if (Compared.LateBy > 0) {
    Out << "  the capture starts late: the driver's first " << Compared.LateBy
        << " transactions are not in it\n";
  }
  if (Compared.FirstDivergence) {
    size_t First = *Compared.FirstDivergence;
    const AlignedRow &Row = Compared.Rows[First];
    Out << "  first difference: ";
    if (Row.Driver) {
      Out << "the driver's transaction " << *Row.Driver + 1 << " ("
          << View.Driver[*Row.Driver]->During << ")";
    } else {
      Out << "a transaction the driver does not make";
    }
    if (Row.Capture) {
      Out << ", in the capture at "
          << CaptureTime (View.Taken, View.Captured.Transactions[*Row.Capture].StartSample);
    }
    Out << "\n";
    PrintHeading (Out);
    // The comparison comes before the subtraction because size_t would wrap below zero. A first
    // difference at row 10 shows rows 7 to 13; one at row 1 shows rows 0 to 4, or fewer if the
    // rows end sooner.
    size_t From = First > ContextRows ? First - ContextRows : 0;
    size_t To = std::min (Compared.Rows.size (), First + ContextRows + 1);
    for (size_t Index = From; Index < To; ++Index) {
      PrintRow (Out, View, Index);
    }
  }
  // The lists go over all rows, so a row already shown around the first difference can appear
  // again here.
  PrintList (Out, View, RowKind::Changed, "changed");
  PrintList (Out, View, RowKind::Missing, "only in the driver's run");
  PrintList (Out, View, RowKind::Extra, "only in the capture, where no other master uses the bus");
  PrintList (Out, View, RowKind::OtherMaster,
             "other masters' traffic between the driver's transactions");
  PrintList (Out, View, RowKind::Before, "before the driver's first transaction in the capture");
  PrintList (Out, View, RowKind::After, "after the driver's last transaction");
  // Only the rule is put in words here; the allowance worked out for each gap is in the JSON as
  // "allowedUs".
  std::string Allowed = " (by more than two samples, a timer count per wait and " +
                        std::to_string (Options.ToleranceUs) + " us)";
  PrintGaps (Out, View, Compared.ShortGaps, "gaps shorter than the driver's waits" + Allowed);
  PrintGaps (Out, View, Compared.LongGaps,
             "gaps longer than the driver's waits (by more than " + std::to_string (LongGapUs) +
                 " us)");
  if (View.Taken.SampleRate == 0) {
    Out << "  the capture has no sample rate: its gaps are not compared with the driver's waits\n";
  }
  if (Compared.EarlyBy > 0) {
    Out << "  the capture ends early: the driver's last " << Compared.EarlyBy
        << " transactions are not in it\n";
  }
  // CompareAgainst sets only the Differs flag when the sequence is incomplete and leaves the
  // verdict alone, so the summary below can still say "agrees" while the report's last line says
  // "differs". This line tells the reader why.
  if (Options.Full && (Compared.LateBy > 0 || Compared.EarlyBy > 0)) {
    Out << "  the whole sequence was required\n";
  }
  Out << "  " << BusSummary (View) << "\n";
}

Json CaptureEntry (const BusView &View, size_t Index) {
  const CapturedTransaction &Item = View.Captured.Transactions[Index];
  Json Entry = Json::object ();
  // Counts from zero, unlike the driver's "number", which counts from one as the text report does.
  Entry["index"] = Index;
  // Without a sample rate the key is absent, not null, and "sample" is the only position. Sample
  // 5000 at 2000000 samples/s gives 2500 us. The conversion to double comes before the
  // multiplication, so a late sample cannot overflow.
  if (View.Taken.SampleRate != 0) {
    Entry["timeUs"] =
        static_cast<double> (Item.StartSample) * 1e6 / static_cast<double> (View.Taken.SampleRate);
  }
  Entry["sample"] = Item.StartSample;
  Entry["endSample"] = Item.EndSample;
  Entry["text"] = Item.Text;
  return Entry;
}

Json BusJson (const BusView &View) {
  const BusComparison &Compared = View.Compared;
  Json Bus = Json::object ();
  Bus["bus"] = Compared.Bus;
  Bus["scl"] = View.Channels.Scl;
  Bus["sda"] = View.Channels.Sda;
  Bus["verdict"] = VerdictName (Compared.Verdict);
  Bus["summary"] = BusSummary (View);
  // Null says that the bus was not captured, which a script can tell from 0, a captured bus
  // without transactions.
  Bus["captured"] = View.Captured.Captured ? Json (View.Captured.Transactions.size ()) : Json ();
  Bus["driver"] = Compared.Driver;
  Bus["compared"] = Compared.Compared;
  Bus["agreeing"] = Compared.Agreeing;
  Bus["lateBy"] = Compared.LateBy;
  Bus["earlyBy"] = Compared.EarlyBy;
  // An index into "rows" below, counted from zero.
  Bus["firstDifference"] =
      Compared.FirstDivergence ? Json (*Compared.FirstDivergence) : Json (nullptr);
  Json Rows = Json::array ();
  // Every row is written; MostListed limits the text report only.
  for (const AlignedRow &Row : Compared.Rows) {
    Json Entry = Json::object ();
    Entry["kind"] = KindName (Row.Kind);
    Entry["capture"] = Row.Capture ? CaptureEntry (View, *Row.Capture) : Json (nullptr);
    if (Row.Driver) {
      const DriverTransaction &Item = *View.Driver[*Row.Driver];
      Entry["driver"] = {{"number", *Row.Driver + 1}, {"text", Item.Text}, {"during", Item.During}};
    } else {
      Entry["driver"] = nullptr;
    }
    Rows.push_back (Entry);
  }
  Bus["rows"] = Rows;
  // The pairs hold pointers, so the lists of gaps are not copied.
  for (const auto &[Name, Gaps] :
       {std::pair ("shortGaps", &Compared.ShortGaps), std::pair ("longGaps", &Compared.LongGaps)}) {
    Json List = Json::array ();
    for (const GapFinding &Gap : *Gaps) {
      List.push_back ({{"row", Gap.Row},
                       {"gapUs", static_cast<double> (Gap.GapNs) / 1000},
                       {"waitUs", Gap.WaitUs},
                       {"allowedUs", static_cast<double> (Gap.AllowedNs) / 1000}});
    }
    Bus[Name] = List;
  }
  return Bus;
}

// The buses compared: those named, then the others the driver uses by the
// names --vcd writes.
std::vector<CaptureBus> BusesCompared (const AgainstOptions &Options, const DriverRun &Run) {
  // The order made here is the order of the report, and CompareAgainst uses the index into it for
  // every list it keeps by bus. With bus 2 named and a driver using 0, 2 and 5, the result is 2,
  // 0, 5. A named bus stays even if the driver never uses it.
  std::vector<CaptureBus> Buses = Options.Buses;
  std::set<unsigned> Used;
  for (const DriverTransaction &Item : Run.Transactions) {
    Used.insert (Item.Bus);
  }
  for (unsigned Bus : Used) {
    if (std::none_of (Buses.begin (), Buses.end (),
                      [&] (const CaptureBus &Named) { return Named.Bus == Bus; })) {
      Buses.push_back (DefaultCaptureBus (Bus));
    }
  }
  return Buses;
}

} // namespace

AgainstResult CompareAgainst (const std::string &CapturePath, const std::string &ScenarioPath,
                              const std::string &ScenarioText, const AgainstOptions &Options,
                              std::ostream &Out) {
  // ExitCode becomes 0 when the capture agrees, 1 when it differs and 2 when no comparison could
  // be made. In the last case Error says why and nothing has been written to Out, since all output
  // comes after the last of those returns.
  AgainstResult Result;
  DriverRun Run;
  if (!RunDriver (ScenarioText, Run, Result.Error, Options.Driver)) {
    Result.Error = ScenarioPath + ": " + Result.Error;
    Result.ExitCode = 2;
    return Result;
  }
  if (Run.Transactions.empty ()) {
    Result.Error = ScenarioPath +
                   ": nothing to compare: the driver makes no I2C transaction in this scenario "
                   "(its \"calls\" must be the calls the board's firmware makes)";
    Result.ExitCode = 2;
    return Result;
  }
  std::vector<CaptureBus> Buses = BusesCompared (Options, Run);
  Capture Taken;
  if (!ReadCapture (CapturePath, Options.Format, Buses, Options.DecodeLimitSeconds.value_or (0),
                    Taken, Result.Error)) {
    Result.Error = CapturePath + ": " + Result.Error;
    Result.ExitCode = 2;
    return Result;
  }

  // Holds pointers into Run.Transactions, so Run must stay alive and unchanged until the report is
  // written.
  std::vector<std::vector<const DriverTransaction *>> Driver (Buses.size ());
  bool Compared = false, Differs = false, Found = false; // Found: a difference seen
  std::string NotCompared;
  for (size_t Index = 0; Index < Buses.size (); ++Index) {
    for (const DriverTransaction &Item : Run.Transactions) {
      if (Item.Bus == Buses[Index].Bus) {
        Driver[Index].push_back (&Item);
      }
    }
    const CapturedBus &Captured = Taken.Buses[Index];
    BusComparison Bus;
    // CompareBus is not called for such a bus. Its count of driver transactions is still filled
    // in, so the totals include it and the rule for the whole sequence applies to it.
    if (!Captured.Captured) {
      Bus.Bus = Buses[Index].Bus;
      Bus.Driver = Driver[Index].size ();
      Bus.Verdict = BusVerdict::NotCaptured;
    } else {
      Bus = CompareBus (Buses[Index].Bus, Captured.Transactions, Driver[Index], Taken.SampleRate,
                        Options);
    }
    // Taken before the next rule can set Differs: a sequence that is merely incomplete is not a
    // difference seen. If nothing at all was compared, the result is then an error and not a
    // report of differences.
    Found = Found || Bus.Differs;
    // The whole sequence required: every transaction of every bus the
    // driver uses must have been compared.
    if (Options.Full && Bus.Driver != 0 && Bus.Compared < Bus.Driver) {
      Bus.Differs = true;
    }
    Compared = Compared || Bus.Compared != 0;
    Differs = Differs || Bus.Differs;
    // Collects the reasons for the error below. A bus without alignment is left out, because its
    // transactions were there to look at.
    if (Bus.Compared == 0 && Bus.Verdict != BusVerdict::NoAlignment) {
      NotCompared += (NotCompared.empty () ? "" : "; ") + std::string ("bus ") +
                     std::to_string (Bus.Bus) + ": " +
                     BusSummary ({Taken, Captured, Driver[Index], Bus, Buses[Index]});
    }
    // Bus is moved from here, so this has to stay the last use of it in the loop.
    Result.Buses.push_back (std::move (Bus));
  }
  if (!Compared && !Found) {
    Result.Error = CapturePath + ": " + NotCompared;
    Result.ExitCode = 2;
    return Result;
  }
  Result.ExitCode = Differs ? 1 : 0;

  std::string Verdict;
  size_t AllCompared = 0, AllDriver = 0;
  for (size_t Index = 0; Index < Buses.size (); ++Index) {
    const BusComparison &Bus = Result.Buses[Index];
    AllCompared += Bus.Compared;
    AllDriver += Bus.Driver;
    // The flag goes before the verdict, so that a bus that agrees as far as it was compared, but
    // is incomplete when the whole sequence is required, is named as differing.
    Verdict += (Index == 0 ? "" : ", ") + std::string ("bus ") + std::to_string (Bus.Bus) + " " +
               (Bus.Differs ? "differs" : VerdictWords (Bus.Verdict));
  }
  std::string Last = std::string (Differs ? "the capture differs from the driver"
                                          : "the capture agrees with the driver") +
                     ": " + std::to_string (AllCompared) + " of the driver's " +
                     std::to_string (AllDriver) + " transactions compared (" + Verdict + ")";

  // Returns before any of the text report is written, so that Out holds one JSON document and
  // nothing else.
  if (Options.Json) {
    Json Report = Json::object ();
    Report["capture"] = CapturePath;
    Report["sampleRate"] = Taken.SampleRate != 0 ? Json (Taken.SampleRate) : Json (nullptr);
    Report["scenario"] = Run.Name;
    Report["driverUnderTest"] = Options.DriverName;
    Json List = Json::array ();
    for (size_t Index = 0; Index < Buses.size (); ++Index) {
      List.push_back (
          BusJson ({Taken, Taken.Buses[Index], Driver[Index], Result.Buses[Index], Buses[Index]}));
    }
    Report["buses"] = List;
    Report["agrees"] = !Differs;
    Report["verdict"] = Last;
    Report["exitCode"] = Result.ExitCode;
    // The replace handler puts a substitute character in place of bytes that are not valid UTF-8,
    // such as in a path; the default handler would throw and lose the report.
    Out << Report.dump (2, ' ', false, Json::error_handler_t::replace) << "\n";
    return Result;
  }
  Out << "capture " << CapturePath << ": "
      << (Taken.SampleRate != 0 ? std::to_string (Taken.SampleRate) + " samples/s"
                                : std::string ("no sample rate"))
      << "\nscenario " << Printable (Run.Name) << "\ndriver " << Printable (Options.DriverName)
      << "\n";
  for (size_t Index = 0; Index < Buses.size (); ++Index) {
    PrintBus (Out, {Taken, Taken.Buses[Index], Driver[Index], Result.Buses[Index], Buses[Index]},
              Options);
  }
  Out << Last << "\n";
  return Result;
}
