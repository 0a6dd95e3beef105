#include "Against.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace {

// Transactions that must agree in a row before the two sides count as
// aligned: one or two alone may be a coincidence (a read other firmware
// makes too, the last of a foreign capture).
constexpr size_t Settle = 3;
// How many transactions of either side a divergence may span before the
// sides count as no longer following each other.
constexpr size_t Window = 64;
// Places of the driver's sequence tried for the capture's first agreeing
// transactions (a poll repeats the same ones), and how far each is followed.
constexpr size_t MostPlaces = 64;
constexpr size_t MostFollowed = 4096;
// The largest stretch (capture's times driver's transactions) laid out by
// least edits; a larger one is paired in order.
constexpr size_t MostCells = 1 << 16;
// One count of the power-management timer (3.579545 MHz), in ns rounded up:
// each wait of the driver may end up to one count early.
constexpr uint64_t TimerCountNs = 280;

constexpr uint32_t NoId = UINT32_MAX;

struct Triple {
  uint32_t A, B, C;
  bool operator== (const Triple &Other) const = default;
};
struct TripleHash {
  size_t operator() (const Triple &Key) const {
    uint64_t Mixed = (uint64_t{Key.A} * 0x9E3779B97F4A7C15ull) ^ (uint64_t{Key.B} << 21) ^
                     (uint64_t{Key.C} * 0xC2B2AE3D27D4EB4Full);
    return static_cast<size_t> (Mixed ^ (Mixed >> 29));
  }
};

uint64_t SamplesToNs (uint64_t Samples, uint64_t SampleRate) {
  return Samples / SampleRate * 1000000000ull + Samples % SampleRate * 1000000000ull / SampleRate;
}

class Aligner {
public:
  Aligner (const std::vector<CapturedTransaction> &Captured,
           const std::vector<const DriverTransaction *> &Driver, uint64_t SampleRate,
           BusComparison &Out)
      : C (Captured), D (Driver), Rate (SampleRate), Out (Out) {}

  // False when no three transactions in a row agree.
  bool Align () {
    Number ();
    size_t I, J;
    if (!FindStart (I, J)) {
      for (size_t Index = 0; Index < std::max (C.size (), D.size ()); ++Index) {
        Out.Rows.push_back ({RowKind::Unaligned,
                             Index < C.size () ? std::optional<size_t> (Index) : std::nullopt,
                             Index < D.size () ? std::optional<size_t> (Index) : std::nullopt});
      }
      return false;
    }
    Prefix (I, J);
    while (I < C.size () && J < D.size ()) {
      if (Same (I, J)) {
        Out.Rows.push_back ({RowKind::Agree, I++, J++});
        continue;
      }
      size_t A, B;
      if (!Resync (I, J, A, B)) {
        break;
      }
      std::vector<size_t> Piece (A);
      for (size_t Index = 0; Index < A; ++Index) {
        Piece[Index] = I + Index;
      }
      Stretch (Piece, J, J + B, false, false);
      I += A;
      J += B;
    }
    Suffix (I, J);
    return true;
  }

  // Whether any of the capture's transactions is addressed to one of the
  // driver's devices.
  bool AnyOfTheDrivers () const {
    return std::any_of (C.begin (), C.end (),
                        [&] (const CapturedTransaction &Item) {
                          return Targets.count (TargetText (Item.Target)) != 0;
                        }) ||
           std::any_of (CId.begin (), CId.end (), [] (uint32_t Id) { return Id != NoId; });
  }

private:
  bool Same (size_t I, size_t J) const { return CId[I] != NoId && CId[I] == DId[J]; }

  // Equal texts get equal numbers; a text of the capture the driver never
  // makes gets none.
  void Number () {
    std::unordered_map<std::string, uint32_t> Ids;
    for (const DriverTransaction *Item : D) {
      DId.push_back (Ids.emplace (Item->Text, static_cast<uint32_t> (Ids.size ())).first->second);
      Targets.insert (Item->Target);
    }
    for (const CapturedTransaction &Item : C) {
      auto Found = Ids.find (Item.Text);
      CId.push_back (Found == Ids.end () ? NoId : Found->second);
    }
    for (size_t J = 0; J + Settle <= D.size (); ++J) {
      Places[{DId[J], DId[J + 1], DId[J + 2]}].push_back (J);
    }
  }

  // The places of the driver's sequence where the capture's three
  // transactions from I agree.
  const std::vector<size_t> *PlacesOf (size_t I) const {
    if (I + Settle > C.size () || CId[I] == NoId || CId[I + 1] == NoId || CId[I + 2] == NoId) {
      return nullptr;
    }
    auto Found = Places.find ({CId[I], CId[I + 1], CId[I + 2]});
    return Found == Places.end () ? nullptr : &Found->second;
  }

  size_t Agreeing (size_t I, size_t J, size_t Most) const {
    size_t Count = 0;
    while (Count < Most && I + Count < C.size () && J + Count < D.size () &&
           Same (I + Count, J + Count)) {
      ++Count;
    }
    return Count;
  }

  // Where the sides agree longest in a row (three at least), the earliest
  // of equals: a few transactions that earlier firmware makes as the driver
  // does are not taken for the driver's.
  bool FindStart (size_t &I, size_t &J) const {
    size_t Longest = 0;
    for (size_t From = 0; From + Settle <= C.size ();) {
      const std::vector<size_t> *Found = PlacesOf (From);
      if (Found == nullptr) {
        ++From;
        continue;
      }
      size_t Best = 0, BestPlace = 0;
      for (size_t Index = 0; Index < Found->size () && Index < MostPlaces; ++Index) {
        size_t Run = Agreeing (From, (*Found)[Index], MostFollowed);
        if (Run > Best) {
          Best = Run;
          BestPlace = (*Found)[Index];
        }
      }
      if (Best > Longest) {
        Longest = Best;
        I = From;
        J = BestPlace;
      }
      From += Best;
    }
    return Longest >= Settle;
  }

  // Where the sides agree again after a divergence at (I, J): A of the
  // capture's and B of the driver's transactions on, three in a row or both
  // sides to their ends; the fewest skipped, the same number on both sides
  // first (transactions changed), then the driver's skipped (missing from
  // the capture), then the capture's (extra).
  bool Resync (size_t I, size_t J, size_t &A, size_t &B) const {
    auto Better = [] (size_t A1, size_t B1, size_t A2, size_t B2) {
      auto Rank = [] (size_t X, size_t Y) {
        return std::tuple (X + Y, X > Y ? X - Y : Y - X, X > Y ? 1 : 0);
      };
      return Rank (A1, B1) < Rank (A2, B2);
    };
    bool Found = false;
    auto Consider = [&] (size_t X, size_t Y) {
      if ((X != 0 || Y != 0) && (!Found || Better (X, Y, A, B))) {
        A = X;
        B = Y;
        Found = true;
      }
    };
    for (size_t X = 0; X <= Window && I + X < C.size (); ++X) {
      if (Found && X > A + B) {
        break;
      }
      if (const std::vector<size_t> *Places = PlacesOf (I + X)) {
        for (auto It = std::lower_bound (Places->begin (), Places->end (), J);
             It != Places->end () && *It <= J + Window; ++It) {
          Consider (X, *It - J);
        }
      }
      // The last one or two of both sides, alike.
      size_t Left = C.size () - I - X;
      if (Left < Settle && Left + J <= D.size () && D.size () - Left >= J &&
          Agreeing (I + X, D.size () - Left, Left) == Left) {
        Consider (X, D.size () - Left - J);
      }
    }
    return Found;
  }

  // The time the driver's transactions over Ns of its run may take on a
  // board: a quarter more and 100 us, and the capture's resolution.
  uint64_t Leeway (uint64_t Ns) const {
    return Ns + Ns / 4 + 100000 + 2 * (1000000000ull + Rate - 1) / std::max<uint64_t> (Rate, 1);
  }

  // The capture's transactions before the sides first agree that may be
  // the driver's: to one of its devices, or inside the time the driver's
  // transactions before that point take.
  void Prefix (size_t I, size_t J) {
    std::vector<size_t> Candidates;
    uint64_t Span = J == 0 ? 0 : Leeway (D[J]->StartNs - D[0]->StartNs);
    for (size_t Index = 0; Index < I; ++Index) {
      bool InTime =
          Rate != 0 && CaptureNs (C[I].StartSample) - CaptureNs (C[Index].StartSample) <= Span;
      if (J != 0 && (InTime || Targets.count (TargetText (C[Index].Target)) != 0)) {
        Candidates.push_back (Index);
      }
    }
    Merge (Candidates, 0, I, RowKind::Before, [&] { Stretch (Candidates, 0, J, true, false); });
  }

  // The same after the sides last agree (I, J: the first transactions past
  // that point).
  void Suffix (size_t I, size_t J) {
    std::vector<size_t> Candidates;
    uint64_t Span = J == D.size () ? 0 : Leeway (D.back ()->EndNs - D[J - 1]->EndNs);
    for (size_t Index = I; Index < C.size (); ++Index) {
      bool InTime =
          Rate != 0 && CaptureNs (C[Index].StartSample) - CaptureNs (C[I - 1].EndSample) <= Span;
      if (J != D.size () && (InTime || Targets.count (TargetText (C[Index].Target)) != 0)) {
        Candidates.push_back (Index);
      }
    }
    Merge (Candidates, I, C.size (), RowKind::After,
           [&] { Stretch (Candidates, J, D.size (), false, true); });
  }

  uint64_t CaptureNs (uint64_t Sample) const { return SamplesToNs (Sample, Rate); }

  // The rows Lay makes for the candidates among [From, To), with the
  // capture's others as Kind in their places.
  template <typename Layout>
  void Merge (const std::vector<size_t> &Candidates, size_t From, size_t To, RowKind Kind,
              Layout &&Lay) {
    size_t First = Out.Rows.size ();
    Lay ();
    std::vector<AlignedRow> Laid (Out.Rows.begin () + static_cast<std::ptrdiff_t> (First),
                                  Out.Rows.end ());
    Out.Rows.resize (First);
    size_t Next = From, Candidate = 0;
    auto Others = [&] (size_t Until) {
      for (; Next < Until; ++Next) {
        if (Candidate < Candidates.size () && Candidates[Candidate] == Next) {
          ++Candidate;
        } else {
          Out.Rows.push_back ({Kind, Next, std::nullopt});
        }
      }
    };
    for (const AlignedRow &Row : Laid) {
      if (Row.Capture) {
        Others (*Row.Capture);
        Next = *Row.Capture + 1;
        ++Candidate;
      }
      Out.Rows.push_back (Row);
    }
    Others (To);
  }

  // A transaction of the capture where the driver's next is J: another
  // master's where the board lets one use the bus then.
  RowKind Inserted (size_t J) const {
    return J < D.size () && D[J]->SharedBefore ? RowKind::OtherMaster : RowKind::Extra;
  }

  // Lays the capture's transactions Cs against the driver's [From, To) by
  // least edits. LeadFree: what comes before the first pair costs nothing
  // (earlier firmware, or the driver's before the capture began); TrailFree
  // the same after the last.
  void Stretch (const std::vector<size_t> &Cs, size_t From, size_t To, bool LeadFree,
                bool TrailFree) {
    size_t N = Cs.size (), M = To - From;
    if ((N + 1) * (M + 1) > MostCells) {
      InOrder (Cs, From, To, LeadFree);
      return;
    }
    size_t W = M + 1;
    std::vector<uint32_t> Cost ((N + 1) * W);
    for (size_t X = 0; X <= N; ++X) {
      for (size_t Y = 0; Y <= M; ++Y) {
        uint32_t &Cell = Cost[X * W + Y];
        if (X == 0 || Y == 0) {
          Cell = LeadFree ? 0 : static_cast<uint32_t> (X + Y);
          continue;
        }
        uint32_t Pair = Cost[(X - 1) * W + Y - 1] + (Same (Cs[X - 1], From + Y - 1) ? 0 : 1);
        Cell = std::min ({Pair, Cost[X * W + Y - 1] + 1, Cost[(X - 1) * W + Y] + 1});
      }
    }
    // Where the layout ends: both sides' ends, or with TrailFree the end of
    // one of them, what is left of the other free.
    size_t X = N, Y = M;
    if (TrailFree) {
      for (size_t Other = 0; Other <= M; ++Other) {
        if (Cost[N * W + Other] < Cost[X * W + Y]) {
          X = N;
          Y = Other;
        }
      }
      for (size_t Other = 0; Other <= N; ++Other) {
        if (Cost[Other * W + M] < Cost[X * W + Y]) {
          X = Other;
          Y = M;
        }
      }
    }
    std::vector<AlignedRow> Rows;
    for (size_t Left = Y; Left < M; ++Left) {
      Rows.push_back ({RowKind::NotCaptured, std::nullopt, From + Left});
    }
    for (size_t Left = X; Left < N; ++Left) {
      Rows.push_back ({RowKind::After, Cs[Left], std::nullopt});
    }
    std::reverse (Rows.begin (), Rows.end ());
    while (X > 0 || Y > 0) {
      uint32_t Here = Cost[X * W + Y];
      if (X > 0 && Y > 0 &&
          Here == Cost[(X - 1) * W + Y - 1] + (Same (Cs[X - 1], From + Y - 1) ? 0 : 1)) {
        --X;
        --Y;
        Rows.push_back (
            {Same (Cs[X], From + Y) ? RowKind::Agree : RowKind::Changed, Cs[X], From + Y});
      } else if (Y > 0 && (X == 0 || Here == Cost[X * W + Y - 1] + 1)) {
        --Y;
        Rows.push_back (
            {X == 0 && LeadFree ? RowKind::NotCaptured : RowKind::Missing, std::nullopt, From + Y});
      } else {
        --X;
        Rows.push_back (
            {Y == 0 && LeadFree ? RowKind::Before : Inserted (From + Y), Cs[X], std::nullopt});
      }
    }
    std::reverse (Rows.begin (), Rows.end ());
    if (LeadFree) {
      BeganInside (Rows);
    }
    Out.Rows.insert (Out.Rows.end (), Rows.begin (), Rows.end ());
  }

  // A stretch too large to lay out by edits: paired in order from the
  // point where the sides agree (before it, backwards).
  void InOrder (const std::vector<size_t> &Cs, size_t From, size_t To, bool Backwards) {
    size_t N = Cs.size (), M = To - From, Pairs = std::min (N, M);
    std::vector<AlignedRow> Rows;
    auto Pair = [&] (size_t X, size_t Y) {
      Rows.push_back (
          {Same (Cs[X], From + Y) ? RowKind::Agree : RowKind::Changed, Cs[X], From + Y});
    };
    if (Backwards) {
      for (size_t Y = 0; Y < M - Pairs; ++Y) {
        Rows.push_back ({RowKind::NotCaptured, std::nullopt, From + Y});
      }
      for (size_t X = 0; X < N - Pairs; ++X) {
        Rows.push_back ({RowKind::Before, Cs[X], std::nullopt});
      }
      for (size_t Index = 0; Index < Pairs; ++Index) {
        Pair (N - Pairs + Index, M - Pairs + Index);
      }
      BeganInside (Rows);
    } else {
      for (size_t Index = 0; Index < Pairs; ++Index) {
        Pair (Index, Index);
      }
      for (size_t Y = Pairs; Y < M; ++Y) {
        Rows.push_back ({RowKind::NotCaptured, std::nullopt, From + Y});
      }
      for (size_t X = Pairs; X < N; ++X) {
        Rows.push_back ({RowKind::After, Cs[X], std::nullopt});
      }
    }
    Out.Rows.insert (Out.Rows.end (), Rows.begin (), Rows.end ());
  }

  // A capture armed inside a transaction decodes from its next start
  // condition: the capture's first transaction, paired with one of the
  // driver's that ends as it does from a repeated start, is that
  // transaction's end, not a change.
  void BeganInside (std::vector<AlignedRow> &Rows) const {
    for (AlignedRow &Row : Rows) {
      if (Row.Kind != RowKind::Changed || *Row.Capture != 0) {
        continue;
      }
      const CapturedTransaction &Captured = C[0];
      const DriverTransaction &Driven = *D[*Row.Driver];
      const std::vector<TraceToken> &Tail = Captured.Pieces;
      bool FromRead = !Tail.empty () && Tail[0].What == TraceToken::Kind::Read &&
                      (Tail.size () > 1 || Captured.Open);
      if (FromRead && Captured.Open == Driven.Open && Driven.Pieces.size () >= Tail.size () &&
          std::equal (Tail.begin (), Tail.end (), Driven.Pieces.end () - Tail.size (),
                      [] (const TraceToken &A, const TraceToken &B) {
                        return A.What == B.What && A.Value == B.Value;
                      })) {
        Row.Kind = RowKind::NotCaptured;
      }
    }
  }

  const std::vector<CapturedTransaction> &C;
  const std::vector<const DriverTransaction *> &D;
  uint64_t Rate;
  BusComparison &Out;
  std::vector<uint32_t> CId, DId;
  std::set<std::string> Targets;
  std::unordered_map<Triple, std::vector<size_t>, TripleHash> Places;
};

bool Diverges (RowKind Kind, bool Full) {
  switch (Kind) {
  case RowKind::Changed:
  case RowKind::Missing:
  case RowKind::Extra:
  case RowKind::Unaligned:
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
// both agree, against the waits the driver asked for between them. A gap
// may be shorter than the waits by the capture's resolution (a sample at
// either end) and one timer count per wait, and the tolerance.
void CheckGaps (BusComparison &Out, const std::vector<CapturedTransaction> &C,
                const std::vector<const DriverTransaction *> &D, uint64_t SampleRate,
                uint64_t ToleranceUs) {
  if (SampleRate == 0) {
    return;
  }
  uint64_t SampleNs = (1000000000ull + SampleRate - 1) / SampleRate;
  const AlignedRow *Previous = nullptr;
  for (size_t Row = 0; Row < Out.Rows.size (); ++Row) {
    const AlignedRow &This = Out.Rows[Row];
    if (This.Kind != RowKind::Agree) {
      if (This.Driver) {
        Previous = nullptr;
      }
      continue;
    }
    if (Previous != nullptr) {
      uint64_t From = C[*Previous->Capture].EndSample, To = C[*This.Capture].StartSample;
      uint64_t GapNs = SamplesToNs (To > From ? To - From : 0, SampleRate);
      const DriverTransaction &Item = *D[*This.Driver];
      uint64_t WaitNs = Item.WaitBeforeUs * 1000;
      uint64_t AllowedNs = 2 * SampleNs + Item.WaitsBefore * TimerCountNs + ToleranceUs * 1000;
      if (WaitNs > 0 && GapNs + AllowedNs < WaitNs) {
        Out.ShortGaps.push_back ({Row, GapNs, Item.WaitBeforeUs, AllowedNs});
      } else if (WaitNs > 0 && GapNs > WaitNs + LongGapUs * 1000) {
        Out.LongGaps.push_back ({Row, GapNs, Item.WaitBeforeUs, AllowedNs});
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
  Out.Driver = Driver.size ();
  if (Driver.empty ()) {
    Out.Verdict = BusVerdict::NotUsed;
    return Out;
  }
  Aligner Align (Captured, Driver, SampleRate, Out);
  if (!Align.Align ()) {
    Out.Verdict = Align.AnyOfTheDrivers () ? BusVerdict::NoAlignment : BusVerdict::NothingCaptured;
    Out.Differs = Out.Verdict == BusVerdict::NoAlignment;
    if (Out.Differs) {
      Out.FirstDivergence = 0;
    } else {
      Out.Rows.clear ();
    }
    return Out;
  }
  CheckGaps (Out, Captured, Driver, SampleRate, Options.ToleranceUs);
  bool Compared = false;
  for (size_t Row = 0; Row < Out.Rows.size (); ++Row) {
    RowKind Kind = Out.Rows[Row].Kind;
    if (Kind == RowKind::Agree || Kind == RowKind::Changed || Kind == RowKind::Missing) {
      ++Out.Compared;
      Out.Agreeing += Kind == RowKind::Agree;
      Compared = true;
    } else if (Kind == RowKind::NotCaptured) {
      ++(Compared ? Out.EarlyBy : Out.LateBy);
    }
    if (!Out.FirstDivergence && Diverges (Kind, Options.Full)) {
      Out.FirstDivergence = Row;
    }
  }
  if (!Out.ShortGaps.empty () &&
      (!Out.FirstDivergence || Out.ShortGaps.front ().Row < *Out.FirstDivergence)) {
    Out.FirstDivergence = Out.ShortGaps.front ().Row;
  }
  Out.Differs = Out.FirstDivergence.has_value ();
  Out.Verdict = Out.Differs ? BusVerdict::Differs : BusVerdict::Agrees;
  return Out;
}
