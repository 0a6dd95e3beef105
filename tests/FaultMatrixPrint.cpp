// Prints the fault matrix: for each variant a table with a row per slot (and
// start-up) and a column per fault, each cell the call's virtual time in
// milliseconds, marked with ! where the cell breaks one of its properties.
//
//   fault_matrix                 every variant
//   fault_matrix --variant 0     one variant
//   fault_matrix --results       the results instead of the times
//   fault_matrix --worst         the worst case of each row under the
//                                semaphore faults, with the fault that gave
//                                it and the row's stated bound, and under
//                                every other fault, as Markdown tables (those
//                                of docs/fault-matrix.md)
//
// Exit code 1 when a cell breaks a property, 2 on a wrong command line.
#include "FaultMatrix.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const char UsageLine[] = "usage: fault_matrix [--variant 0-4] [--results | --worst]\n";

int Usage () {
  std::fputs (UsageLine, stderr);
  return 2;
}

// One decimal place: 12340000 ns becomes "12.3", and a time below 0.05 ms shows as "0.0". The
// largest uint64_t gives 16 characters, well inside the buffer.
std::string Milliseconds (uint64_t Ns) {
  char Text[32];
  std::snprintf (Text, sizeof Text, "%.1f", static_cast<double> (Ns) / 1e6);
  return Text;
}

std::string Padded (const std::string &Text, size_t Width) {
  // The size test comes first because Width - Text.size () is unsigned and would wrap to a huge
  // count for a longer text.
  return Text.size () >= Width ? Text : Text + std::string (Width - Text.size (), ' ');
}

} // namespace

int main (int Argc, char **Argv) {
  int OnlyVariant = -1;
  bool Results = false;
  bool Worst = false;
  if (Argc == 2 && std::strcmp (Argv[1], "--help") == 0) {
    std::fputs (UsageLine, stdout);
    return 0;
  }
  for (int Index = 1; Index < Argc; ++Index) {
    if (std::strcmp (Argv[Index], "--variant") == 0 && Index + 1 < Argc &&
        std::strlen (Argv[Index + 1]) == 1 && Argv[Index + 1][0] >= '0' &&
        Argv[Index + 1][0] < '0' + static_cast<int> (FaultMatrix::Variants)) {
      OnlyVariant = Argv[++Index][0] - '0';
    } else if (std::strcmp (Argv[Index], "--results") == 0) {
      Results = true;
    } else if (std::strcmp (Argv[Index], "--worst") == 0) {
      Worst = true;
    } else {
      return Usage ();
    }
  }
  if (Results && Worst) {
    return Usage ();
  }

  const std::vector<FaultMatrix::Fault> &Faults = FaultMatrix::Faults ();
  bool AllHold = true;
  // Row -> variant -> the worst time and the fault that gave it, under the
  // semaphore faults [1] and under the others [0].
  struct WorstCell {
    uint64_t Ns = 0;
    const FaultMatrix::Fault *By = nullptr;
  };
  std::map<std::string, std::map<unsigned, std::array<WorstCell, 2>>> WorstCases;
  std::vector<std::string> RowOrder;

  for (unsigned Variant = 0; Variant < FaultMatrix::Variants; ++Variant) {
    if (OnlyVariant >= 0 && Variant != static_cast<unsigned> (OnlyVariant)) {
      continue;
    }
    std::vector<std::vector<std::string>> Table;
    std::vector<std::string> Header = {"variant " + std::to_string (Variant)};
    for (size_t Index = 0; Index < Faults.size (); ++Index) {
      // Appended, not "F" + the number: gcc 12 at -O3 warns falsely of an
      // overlap (-Wrestrict) in a literal added to a temporary string.
      Header.push_back (std::string ("F").append (std::to_string (Index)));
    }
    Header.push_back ("worst ms");
    Table.push_back (Header);
    std::vector<std::string> Broken;

    for (const std::string &Row : FaultMatrix::Rows (Variant)) {
      FaultMatrix::Cell Healthy = FaultMatrix::Run (Variant, Row, Faults.front ());
      std::vector<std::string> Line = {Row};
      uint64_t WorstNs = 0;
      std::array<WorstCell, 2> RowWorst;
      for (const FaultMatrix::Fault &Injected : Faults) {
        if (Injected.Class == FaultMatrix::Outcome::Firmware && Row != FaultMatrix::StartupRow) {
          Line.push_back ("-");
          continue;
        }
        FaultMatrix::Cell Result = FaultMatrix::Run (Variant, Row, Injected);
        std::vector<std::string> Breaks = FaultMatrix::Check (Result, Healthy);
        for (const std::string &Break : Breaks) {
          Broken.push_back (Row + ", " + Injected.Name + ": " + Break);
        }
        AllHold = AllHold && Breaks.empty ();
        Line.push_back ((Results ? Result.Result : Milliseconds (Result.ElapsedNs)) +
                        (Breaks.empty () ? "" : "!"));
        WorstNs = std::max (WorstNs, Result.ElapsedNs);
        WorstCell &Kind = RowWorst[Injected.Semaphore ? 1 : 0];
        if (Result.ElapsedNs > Kind.Ns) {
          Kind = {Result.ElapsedNs, &Injected};
        }
      }
      Line.push_back (Milliseconds (WorstNs));
      Table.push_back (Line);
      if (WorstCases.count (Row) == 0) {
        RowOrder.push_back (Row);
      }
      WorstCases[Row][Variant] = RowWorst;
    }

    if (Worst) {
      continue;
    }
    std::vector<size_t> Widths (Table.front ().size (), 0);
    for (const auto &Line : Table) {
      for (size_t Column = 0; Column < Line.size (); ++Column) {
        Widths[Column] = std::max (Widths[Column], Line[Column].size ());
      }
    }
    for (const auto &Line : Table) {
      std::string Text;
      for (size_t Column = 0; Column < Line.size (); ++Column) {
        Text += Padded (Line[Column], Widths[Column] + 2);
      }
      std::printf ("%s\n", Text.c_str ());
    }
    for (const std::string &Break : Broken) {
      std::printf ("! %s\n", Break.c_str ());
    }
    std::printf ("\n");
  }

  if (Worst) {
    for (int Semaphore = 0; Semaphore < 2; ++Semaphore) {
      std::printf ("%s\n\n| Row |", Semaphore ? "Under the semaphore faults, with the row's bound:"
                                              : "Under every other fault (bound 1000 ms):");
      for (unsigned Variant = 0; Variant < FaultMatrix::Variants; ++Variant) {
        if (OnlyVariant < 0 || Variant == static_cast<unsigned> (OnlyVariant)) {
          std::printf (" Variant %u |", Variant);
        }
      }
      std::printf ("\n|---|");
      for (unsigned Variant = 0; Variant < FaultMatrix::Variants; ++Variant) {
        if (OnlyVariant < 0 || Variant == static_cast<unsigned> (OnlyVariant)) {
          std::printf ("---|");
        }
      }
      std::printf ("\n");
      for (const std::string &Row : RowOrder) {
        std::printf ("| `%s` |", Row.c_str ());
        for (unsigned Variant = 0; Variant < FaultMatrix::Variants; ++Variant) {
          if (OnlyVariant >= 0 && Variant != static_cast<unsigned> (OnlyVariant)) {
            continue;
          }
          auto Found = WorstCases[Row].find (Variant);
          if (Found == WorstCases[Row].end ()) {
            std::printf (" |");
            continue;
          }
          const WorstCell &Cell = Found->second[Semaphore];
          if (Cell.Ns == 0) {
            std::printf (" 0 |");
          } else if (Semaphore) {
            std::printf (" %s (%s; bound %s) |", Milliseconds (Cell.Ns).c_str (), Cell.By->Name,
                         Milliseconds (FaultMatrix::BoundNs (Variant, Row, *Cell.By)).c_str ());
          } else {
            std::printf (" %s (%s) |", Milliseconds (Cell.Ns).c_str (), Cell.By->Name);
          }
        }
        std::printf ("\n");
      }
      std::printf ("\n");
    }
  } else {
    std::printf ("Faults:\n");
    for (size_t Index = 0; Index < Faults.size (); ++Index) {
      std::printf ("  F%-3zu %s%s\n", Index, Faults[Index].Name,
                   Faults[Index].Class == FaultMatrix::Outcome::Firmware ? " (start-up only)" : "");
    }
  }
  return AllHold ? 0 : 1;
}
