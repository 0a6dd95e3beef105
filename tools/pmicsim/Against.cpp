#include "Against.h"

#include <algorithm>

namespace {

// Transactions that must agree in a row before the two sides count as
// aligned: one alone may be a coincidence (a read other firmware makes too).
constexpr size_t Settle = 3;
// How many transactions of the two sides together a divergence may span
// before the sides count as no longer following each other.
constexpr size_t Window = 64;

class Aligner {
public:
  Aligner (const std::vector<CapturedTransaction> &Captured,
           const std::vector<const DriverTransaction *> &Driver, BusComparison &Out)
      : C (Captured), D (Driver), Out (Out) {}

  void Align () {
    size_t I = 0, J = 0;
    if (!FindStart (I, J)) {
      // Nothing agrees: with no transaction of the driver's the capture is
      // other masters' traffic; otherwise the two go different ways from
      // the start.
      Add (D.empty () ? RowKind::OtherMaster : RowKind::Extra, 0, C.size (), true);
      Add (RowKind::Missing, 0, D.size (), false);
      return;
    }
    Add (RowKind::Before, 0, I, true);
    Add (RowKind::NotCaptured, 0, J, false);
    Out.LateBy = J;
    while (I < C.size () && J < D.size ()) {
      if (Same (I, J)) {
        Out.Rows.push_back ({RowKind::Agree, I++, J++});
        ++Out.Agreeing;
        continue;
      }
      size_t A, B;
      if (!Resync (I, J, A, B)) {
        A = C.size () - I;
        B = D.size () - J;
      }
      size_t Pairs = std::min (A, B);
      for (size_t Index = 0; Index < Pairs; ++Index) {
        Out.Rows.push_back ({RowKind::Changed, I + Index, J + Index});
      }
      Add (B == 0 ? RowKind::OtherMaster : RowKind::Extra, I + Pairs, I + A, true);
      Add (RowKind::Missing, J + Pairs, J + B, false);
      I += A;
      J += B;
    }
    Add (RowKind::After, I, C.size (), true);
    Add (RowKind::NotCaptured, J, D.size (), false);
    Out.EarlyBy = D.size () - J;
  }

private:
  bool Same (size_t I, size_t J) const { return C[I].Text == D[J]->Text; }

  // How many agree in a row from (I, J), up to Most.
  size_t Agreeing (size_t I, size_t J, size_t Most) const {
    size_t Count = 0;
    while (Count < Most && I + Count < C.size () && J + Count < D.size () &&
           Same (I + Count, J + Count)) {
      ++Count;
    }
    return Count;
  }

  // Enough agreement from (I, J) to align on: Settle in a row, or all that
  // is left of either side.
  bool Settles (size_t I, size_t J) const {
    size_t Need = std::min ({Settle, C.size () - I, D.size () - J});
    return Need > 0 && Agreeing (I, J, Need) == Need;
  }

  // The first transaction of the capture that agrees with one of the
  // driver's, and the first of the driver's it agrees with.
  bool FindStart (size_t &I, size_t &J) const {
    for (I = 0; I < C.size (); ++I) {
      for (J = 0; J < D.size (); ++J) {
        if (Settles (I, J)) {
          return true;
        }
      }
    }
    return false;
  }

  // Where the sides agree again after a divergence at (I, J): A of the
  // capture's and B of the driver's transactions on, the fewest skipped,
  // the same number on both sides first (a transaction changed), then the
  // driver's skipped (one missing from the capture), then the capture's
  // (another master's).
  bool Resync (size_t I, size_t J, size_t &A, size_t &B) const {
    for (size_t Span = 1; Span <= Window; ++Span) {
      for (size_t Off = Span % 2; Off <= Span; Off += 2) {
        size_t Fewer = (Span - Off) / 2, More = Fewer + Off;
        for (int Side = 0; Side < (Off == 0 ? 1 : 2); ++Side) {
          A = Side == 0 ? Fewer : More;
          B = Side == 0 ? More : Fewer;
          if (I + A <= C.size () && J + B <= D.size () && Settles (I + A, J + B)) {
            return true;
          }
        }
      }
    }
    return false;
  }

  void Add (RowKind Kind, size_t From, size_t To, bool Captured) {
    for (size_t Index = From; Index < To; ++Index) {
      Out.Rows.push_back ({Kind, Captured ? std::optional<size_t> (Index) : std::nullopt,
                           Captured ? std::nullopt : std::optional<size_t> (Index)});
    }
  }

  const std::vector<CapturedTransaction> &C;
  const std::vector<const DriverTransaction *> &D;
  BusComparison &Out;
};

bool Diverges (RowKind Kind, bool Full) {
  switch (Kind) {
  case RowKind::Changed:
  case RowKind::Missing:
  case RowKind::Extra:
    return true;
  case RowKind::NotCaptured:
    return Full;
  case RowKind::Agree:
  case RowKind::OtherMaster:
  case RowKind::Before:
  case RowKind::After:
    break;
  }
  return false;
}

// The capture's gaps between consecutive transactions of the driver's that
// both agree, against the waits the driver asked for between them.
void CheckGaps (BusComparison &Out, const std::vector<CapturedTransaction> &C,
                const std::vector<const DriverTransaction *> &D, uint64_t SampleRate,
                uint64_t ToleranceUs) {
  const AlignedRow *Previous = nullptr;
  for (size_t Row = 0; Row < Out.Rows.size (); ++Row) {
    const AlignedRow &This = Out.Rows[Row];
    if (This.Kind != RowKind::Agree) {
      if (This.Driver) {
        Previous = nullptr;
      }
      continue;
    }
    if (Previous != nullptr && SampleRate != 0) {
      uint64_t From = C[*Previous->Capture].EndSample, To = C[*This.Capture].StartSample;
      uint64_t Samples = To > From ? To - From : 0;
      uint64_t GapNs =
          Samples / SampleRate * 1000000000ull + Samples % SampleRate * 1000000000ull / SampleRate;
      uint64_t WaitNs = D[*This.Driver]->WaitBeforeUs * 1000, ToleranceNs = ToleranceUs * 1000;
      if (WaitNs > 0 && GapNs + ToleranceNs < WaitNs) {
        Out.ShortGaps.push_back ({Row, GapNs, WaitNs / 1000});
      } else if (WaitNs > 0 && GapNs > WaitNs + ToleranceNs) {
        Out.LongGaps.push_back ({Row, GapNs, WaitNs / 1000});
      }
    }
    Previous = &This;
  }
}

} // namespace

bool ParseTolerance (const std::string &Text, uint64_t &Us) {
  if (Text.empty () || Text.size () > 10 ||
      Text.find_first_not_of ("0123456789") != std::string::npos) {
    return false;
  }
  Us = std::stoull (Text);
  return Us <= 1000000000;
}

BusComparison CompareBus (unsigned Bus, const std::vector<CapturedTransaction> &Captured,
                          const std::vector<const DriverTransaction *> &Driver, uint64_t SampleRate,
                          const AgainstOptions &Options) {
  BusComparison Out;
  Out.Bus = Bus;
  Aligner (Captured, Driver, Out).Align ();
  CheckGaps (Out, Captured, Driver, SampleRate, Options.ToleranceUs);
  for (size_t Row = 0; Row < Out.Rows.size (); ++Row) {
    if (Diverges (Out.Rows[Row].Kind, Options.Full)) {
      Out.FirstDivergence = Row;
      break;
    }
  }
  if (!Out.ShortGaps.empty () &&
      (!Out.FirstDivergence || Out.ShortGaps.front ().Row < *Out.FirstDivergence)) {
    Out.FirstDivergence = Out.ShortGaps.front ().Row;
  }
  Out.Differs = Out.FirstDivergence.has_value ();
  return Out;
}
