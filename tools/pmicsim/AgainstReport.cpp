// The comparison of a capture with the driver's run, as a report for the
// engineer bringing up the board.
#include "Against.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

// Rows shown around the first divergence, and most rows a list shows.
constexpr size_t ContextRows = 3;
constexpr size_t MostListed = 20;

// Only references are held, so all four objects must outlive the view. The indices in
// Compared.Rows point into Captured.Transactions and Driver, so these must be the same lists, in
// the same order, that CompareBus was given.
struct BusView {
  const Capture &Taken;
  const CapturedBus &Captured;
  const std::vector<const DriverTransaction *> &Driver;
  const BusComparison &Compared;
};

// Before, After and NotCaptured share the dot; the filled column tells them apart, as NotCaptured
// rows show only the driver's side and the other two only the capture's.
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
  case RowKind::Before:
  case RowKind::After:
  case RowKind::NotCaptured:
    break;
  }
  return '.';
}

// Pads on the right and never cuts: a text longer than Width keeps its full length and pushes the
// columns after it to the right.
std::string Padded (std::string Text, size_t Width) {
  if (Text.size () < Width) {
    Text.append (Width - Text.size (), ' ');
  }
  return Text;
}

// The 46 columns are 16 for the time, 2 blanks and 28 for the text. A row without a capture side
// gives the same width in blanks, so that the driver's column stays in line.
std::string CaptureSide (const BusView &View, const AlignedRow &Row) {
  if (!Row.Capture) {
    return Padded ("", 46);
  }
  const CapturedTransaction &Item = View.Captured.Transactions[*Row.Capture];
  std::string Time = CaptureTime (View.Taken, Item.StartSample);
  // Right-aligns the time: one of 9 characters gets 7 blanks before it. The size is tested first
  // because 16 - Time.size () is unsigned and would wrap to a huge count for a longer time.
  return Padded (
      std::string (Time.size () < 16 ? 16 - Time.size () : 0, ' ') + Time + "  " + Item.Text, 46);
}

std::string DriverSide (const BusView &View, const AlignedRow &Row) {
  if (!Row.Driver) {
    return Row.Kind == RowKind::OtherMaster ? "(another master)" : "";
  }
  const DriverTransaction &Item = *View.Driver[*Row.Driver];
  // Transactions are numbered from 1 in the report, while the row holds an index from 0.
  std::string Number = std::to_string (*Row.Driver + 1);
  return std::string (Number.size () < 5 ? 5 - Number.size () : 0, ' ') + Number + "  " +
         Padded (Item.Text, 28) + " " + Item.During;
}

void PrintRow (std::ostream &Out, const BusView &View, size_t Row) {
  const AlignedRow &Item = View.Compared.Rows[Row];
  std::string Line = std::string ("    ") + Marker (Item.Kind) + " " + CaptureSide (View, Item) +
                     "  " + DriverSide (View, Item);
  // Cuts the padding off the end of the line. The marker is never a blank, so the search always
  // finds a character.
  Out << Line.substr (0, Line.find_last_not_of (' ') + 1) << "\n";
}

void PrintHeading (std::ostream &Out) {
  Out << "      " << Padded ("              at  capture's transaction", 46)
      << "      #  driver's transaction\n";
}

// Integer arithmetic keeps the value exact, and the zero-padded fraction keeps its place value:
// 1234567 ns gives "1234.567 us" and 5 ns gives "0.005 us".
std::string Microseconds (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%llu.%03llu us", static_cast<unsigned long long> (Ns / 1000),
                 static_cast<unsigned long long> (Ns % 1000));
  return Text;
}

// The rows of the kinds given, each list with its heading, at most
// MostListed of each.
void PrintList (std::ostream &Out, const BusView &View, std::initializer_list<RowKind> Kinds,
                const char *Heading) {
  // The matching rows are collected before anything is printed, since the heading states their
  // total: of 25 rows, the heading says 25, 20 are shown and the last line says 5 more.
  std::vector<size_t> Rows;
  for (size_t Row = 0; Row < View.Compared.Rows.size (); ++Row) {
    if (std::find (Kinds.begin (), Kinds.end (), View.Compared.Rows[Row].Kind) != Kinds.end ()) {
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
    // Both indices can be read unchecked, because CheckGaps records a gap only at an Agree row,
    // which has a capture and a driver side.
    const AlignedRow &Row = View.Compared.Rows[Gaps[Index].Row];
    Out << "    before driver #" << *Row.Driver + 1 << " at "
        << CaptureTime (View.Taken, View.Captured.Transactions[*Row.Capture].StartSample) << ": "
        << Microseconds (Gaps[Index].GapNs) << " where the driver waited " << Gaps[Index].WaitUs
        << " us\n";
  }
  if (Gaps.size () > MostListed) {
    Out << "    ... and " << Gaps.size () - MostListed << " more\n";
  }
}

// Only prints: the verdict and the first divergence were settled by CompareBus.
void PrintBus (std::ostream &Out, const BusView &View, const CaptureBus &Channels,
               const AgainstOptions &Options) {
  const BusComparison &Compared = View.Compared;
  Out << "bus " << Compared.Bus << " (SCL " << Channels.Scl << ", SDA " << Channels.Sda
      << "): " << View.Captured.Transactions.size () << " transactions in the capture, "
      << View.Driver.size () << " of the driver's\n";
  Out << "  agree: " << Compared.Agreeing << " of the driver's " << View.Driver.size () << "\n";
  if (View.Captured.EndsInside) {
    Out << "  the capture ends inside a transaction, which is left out\n";
  }
  if (Compared.LateBy > 0) {
    Out << "  the capture starts late: the driver's first " << Compared.LateBy
        << " transactions are not in it\n";
  }
  // This row can be one marked '=': a gap that is too short counts as a divergence at the agreeing
  // transaction after it.
  if (Compared.FirstDivergence) {
    size_t First = *Compared.FirstDivergence;
    const AlignedRow &Row = Compared.Rows[First];
    Out << "  first divergence: ";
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
    // Clamped at both ends of the list: First 10 shows rows 7 to 13, while First 2 starts at row 0
    // instead of wrapping below it.
    size_t From = First > ContextRows ? First - ContextRows : 0;
    size_t To = std::min (Compared.Rows.size (), First + ContextRows + 1);
    for (size_t Index = From; Index < To; ++Index) {
      PrintRow (Out, View, Index);
    }
  }
  // NotCaptured rows get no list; LateBy and EarlyBy report their number.
  PrintList (Out, View, {RowKind::Changed}, "changed");
  PrintList (Out, View, {RowKind::Missing}, "only in the driver's run");
  PrintList (Out, View, {RowKind::Extra}, "only in the capture, where the driver goes another way");
  PrintList (Out, View, {RowKind::OtherMaster},
             "other masters' traffic between the driver's transactions");
  PrintList (Out, View, {RowKind::Before}, "before the driver's first transaction in the capture");
  PrintList (Out, View, {RowKind::After}, "after the driver's last transaction");
  std::string Tolerance = " (tolerance " + std::to_string (Options.ToleranceUs) + " us)";
  PrintGaps (Out, View, Compared.ShortGaps, "gaps shorter than the driver's waits" + Tolerance);
  // Long gaps are reported but, unlike short ones, do not make the bus differ.
  PrintGaps (Out, View, Compared.LongGaps, "gaps longer than the driver's waits" + Tolerance);
  if (View.Taken.SampleRate == 0) {
    Out << "  the capture has no sample rate: its gaps are not compared with the driver's waits\n";
  }
  if (Compared.EarlyBy > 0) {
    Out << "  the capture ends early: the driver's last " << Compared.EarlyBy
        << " transactions are not in it\n";
  }
  // With Full set, the NotCaptured rows count as divergences, so this line tells why a bus that
  // otherwise agrees ends in "differs".
  if (Options.Full && (Compared.LateBy > 0 || Compared.EarlyBy > 0)) {
    Out << "  the whole sequence was required\n";
  }
  Out << "  " << (Compared.Differs ? "differs" : "agrees") << "\n";
}

} // namespace

// Both inputs are obtained before the report's first line, so a failure of either returns exit
// code 2 with Out untouched by this function. After that each bus is compared and printed in turn.
AgainstResult CompareAgainst (const std::string &CapturePath, const std::string &ScenarioPath,
                              const std::string &ScenarioText, const AgainstOptions &Options,
                              std::ostream &Out) {
  AgainstResult Result;
  std::vector<CaptureBus> Buses = Options.Buses;
  if (Buses.empty ()) {
    Buses.push_back (CaptureBus{});
  }
  DriverRun Run;
  if (!RunDriver (ScenarioText, Run, Result.Error)) {
    Result.Error = ScenarioPath + ": " + Result.Error;
    Result.ExitCode = 2;
    return Result;
  }
  Capture Taken;
  if (!ReadCapture (CapturePath, Options.Format, Buses, Taken, Result.Error)) {
    Result.Error = CapturePath + ": " + Result.Error;
    Result.ExitCode = 2;
    return Result;
  }

  Out << "capture " << CapturePath << ": "
      << (Taken.SampleRate != 0 ? std::to_string (Taken.SampleRate) + " samples/s"
                                : std::string ("no sample rate"))
      << "\nscenario " << Run.Name << "\n";
  // Index selects from Buses and Taken.Buses alike, so the two must stay in the same order.
  for (size_t Index = 0; Index < Buses.size (); ++Index) {
    std::vector<const DriverTransaction *> Driver;
    for (const DriverTransaction &Item : Run.Transactions) {
      if (Item.Bus == Buses[Index].Bus) {
        // Points into Run.Transactions, which must not change while Driver is in use. The
        // comparison kept in Result holds indices, not these pointers, so it can outlive Run.
        Driver.push_back (&Item);
      }
    }
    const CapturedBus &Captured = Taken.Buses[Index];
    Result.Buses.push_back (
        CompareBus (Buses[Index].Bus, Captured.Transactions, Driver, Taken.SampleRate, Options));
    PrintBus (Out, {Taken, Captured, Driver, Result.Buses.back ()}, Buses[Index], Options);
    if (Result.Buses.back ().Differs) {
      // One differing bus is enough, and a later bus that agrees does not reset the code.
      Result.ExitCode = 1;
    }
  }
  Out << (Result.ExitCode == 0 ? "the capture agrees with the driver"
                               : "the capture differs from the driver")
      << "\n";
  return Result;
}
