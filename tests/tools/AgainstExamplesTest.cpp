// pmicsim --against over every example: its own waveform agrees on every
// bus it uses; a transaction changed at the start, in the middle or at the
// end of each bus is found there; a foreign capture that ends in one or two
// of the example's transactions does not align; a healthy board that takes
// longer between transactions still agrees. The captures are the examples'
// own --vcd dumps, damaged, read by sigrok-cli as a real capture is.
#include "PmicSimRun.h"
#include "VcdDump.h"
#include "tools/pmicsim/Against.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

namespace {

// The process's directory for its dumps, removed with everything in it
// when the process ends.
class DumpDirectory {
public:
  // The process id in the name keeps two test processes running at once from writing into, or
  // deleting, each other's dumps.
  DumpDirectory ()
      : Path (std::filesystem::temp_directory_path () /
              ("against-examples-" + std::to_string (getpid ()))) {
    std::filesystem::create_directories (Path);
  }
  // The overload taking an error code reports a failed removal instead of throwing it. An
  // exception leaving a destructor would end the process.
  ~DumpDirectory () {
    std::error_code Ignored;
    std::filesystem::remove_all (Path, Ignored);
  }
  const std::string Path;
};

// The function-local static makes the directory on the first call and destroys it at normal
// process exit, so helpers may call this in any order without a set-up step.
std::string Directory () {
  static const DumpDirectory Made;
  return Made.Path;
}

// The scenario's waveforms, as --vcd writes them.
std::string DumpOf (const std::string &Scenario, const std::string &Name) {
  // A second dump under the same name overwrites the first. That does no harm because callers get
  // the text back, not the path, and never read the file again.
  std::string Path = Directory () + "/" + Name + ".vcd", Why;
  WaveformFile Waveform;
  EXPECT_TRUE (Waveform.Open (Path, Why)) << Why;
  RunOptions Options;
  Options.Level = ReportLevel::Results;
  Options.Waveform = &Waveform;
  EXPECT_EQ (RunScenario (Scenario, Options).ExitCode, 0);
  std::ifstream File (Path);
  return std::string (std::istreambuf_iterator<char> (File), {});
}

// The dumps read at 50 MHz, as a logic analyser samples a board: their own
// nanoseconds only cost the decoder time.
const char Sampled[] = "vcd:downsample=20";
// One sample at 50 MHz lasts 1e9 / 50e6 = 20 ns. This has to stay equal to the downsample factor
// in Sampled: Transactions multiplies by it, and a mismatch would place every edit of a dump at
// the wrong time.
constexpr uint64_t SampleNs = 20;

AgainstOptions At50MHz () {
  AgainstOptions Options;
  Options.Format = Sampled;
  return Options;
}

// Full demands the driver's whole sequence. Without it a capture that holds just a part of the
// sequence can still agree, as the cases with the last third of a capture show.
AgainstOptions Whole () {
  AgainstOptions Options = At50MHz ();
  Options.Full = true;
  return Options;
}

// A capture's text against a scenario, with the report.
AgainstResult Against (const std::string &Scenario, const std::string &Vcd, std::string &Report,
                       const AgainstOptions &Options = At50MHz ()) {
  // The path is the same on each call, so a new capture replaces the last one. The stream on the
  // next line is a temporary that is destroyed at the end of its statement, so the text is flushed
  // and closed before CompareAgainst opens the file.
  std::string Path = Directory () + "/capture.vcd";
  std::ofstream (Path) << Vcd;
  std::ostringstream Out;
  AgainstResult Result = CompareAgainst (Path, "s.json", Scenario, Options, Out);
  // The error text is joined to the printed report so that a test can search one string, whichever
  // of the two carries the message.
  Report = Out.str () + Result.Error;
  return Result;
}

// Each bus the dump carries, with its transactions as sigrok reads them, at
// the dump's times (ns).
std::map<unsigned, std::vector<CapturedTransaction>> Transactions (const std::string &Vcd) {
  std::string Path = Directory () + "/read.vcd", Why;
  std::ofstream (Path) << Vcd;
  std::vector<CaptureBus> Buses;
  for (unsigned Bus = 0; Bus <= 6; ++Bus) {
    // A bus counts as present when its clock is declared in the dump. The spaces on both sides
    // make the name match as a whole word, as it stands in a VCD variable declaration.
    if (Vcd.find (" i2c" + std::to_string (Bus) + "_scl ") != std::string::npos) {
      Buses.push_back (DefaultCaptureBus (Bus));
    }
  }
  Capture Taken;
  EXPECT_TRUE (ReadCapture (Path, Sampled, Buses, 0, Taken, Why)) << Why;
  std::map<unsigned, std::vector<CapturedTransaction>> Out;
  // Buses read are paired with buses asked for by position. The second bound matters when the read
  // fails: EXPECT_TRUE above does not stop the function, and Taken may then hold fewer buses than
  // were asked for.
  for (size_t Index = 0; Index < Buses.size () && Index < Taken.Buses.size (); ++Index) {
    for (CapturedTransaction Item : Taken.Buses[Index].Transactions) {
      // Sample numbers become nanoseconds, the unit in which the tests edit a Dump: sample 1500
      // becomes 30000 ns. The results are multiples of 20 ns, so edits near an edge need a margin.
      Item.StartSample *= SampleNs;
      Item.EndSample *= SampleNs;
      // The map entry is made by the first transaction, so a bus that has channels but no traffic
      // has no entry. Callers rely on this when they count buses or ask whether bus 6 is there.
      Out[Buses[Index].Bus].push_back (Item);
    }
  }
  return Out;
}

// The pointer leads into Result and is good only while Result lives. It is null when the
// comparison has no entry for the bus, so callers check it before use.
const BusComparison *BusOf (const AgainstResult &Result, unsigned Bus) {
  for (const BusComparison &Item : Result.Buses) {
    if (Item.Bus == Bus) {
      return &Item;
    }
  }
  return nullptr;
}

// A transaction whose last byte's bits can be flipped: one that ends in a
// byte, not in a refusal or a read that never came.
bool Flippable (const CapturedTransaction &Item) {
  return !Item.Text.ends_with ("nack") && !Item.Text.ends_with ("--") &&
         !Item.Text.ends_with ("...");
}

// The parameter is the file name of an example, such as "variant0-bus-faults.json". Each test
// loads the scenario itself and makes its own dump.
class AgainstExample : public ::testing::TestWithParam<const char *> {};

TEST_P (AgainstExample, ItsOwnWaveformAgreesOnEveryBus) {
  std::string Scenario = Example (GetParam ()), Report;
  std::string Vcd = DumpOf (Scenario, "own");
  // The whole sequence is required here, so a comparison that skipped the start or the end could
  // not pass as agreement.
  AgainstResult Result = Against (Scenario, Vcd, Report, Whole ());
  EXPECT_EQ (Result.ExitCode, 0) << Report;
  auto Buses = Transactions (Vcd);
  // Both sides leave out buses without traffic, so the counts must match. A bus missing from the
  // report would show here even before the loop looks for it by number.
  EXPECT_EQ (Result.Buses.size (), Buses.size ()) << Report;
  for (const auto &[Bus, Items] : Buses) {
    const BusComparison *Compared = BusOf (Result, Bus);
    ASSERT_NE (Compared, nullptr) << "bus " << Bus << "\n" << Report;
    EXPECT_EQ (Compared->Verdict, BusVerdict::Agrees) << Report;
    EXPECT_EQ (Compared->Compared, Items.size ()) << Report;
    EXPECT_EQ (Compared->Agreeing, Items.size ()) << Report;
    EXPECT_TRUE (Compared->ShortGaps.empty ()) << Report;
    // For a bus with 23 transactions the text looked for is "agrees: 23 of the driver's 23
    // compared, all agree".
    EXPECT_NE (Report.find ("agrees: " + std::to_string (Items.size ()) + " of the driver's " +
                            std::to_string (Items.size ()) + " compared, all agree"),
               std::string::npos)
        << Report;
  }
}

TEST_P (AgainstExample, ATransactionChangedIsFoundWhereItWasMade) {
  std::string Scenario = Example (GetParam ());
  std::string Vcd = DumpOf (Scenario, "changed");
  for (const auto &[Bus, Items] : Transactions (Vcd)) {
    // Holds positions in Items, not transactions, because the position is what the aligned row is
    // checked against later.
    std::vector<size_t> Flippables;
    for (size_t Index = 0; Index < Items.size (); ++Index) {
      if (Flippable (Items[Index])) {
        Flippables.push_back (Index);
      }
    }
    // Needed before the list is indexed below: back() on an empty vector is undefined.
    ASSERT_FALSE (Flippables.empty ());
    // The first transaction's address (its second bit), a bit of the last
    // byte of one in the middle and of the last one that ends in a byte.
    const std::pair<size_t, long> Places[] = {
        {0, 1}, {Flippables[Flippables.size () / 2], -3}, {Flippables.back (), -3}};
    // With 23 transactions that all end in a byte, the places are 0, 23 / 2 = 11 and 22. On a bus
    // with very few transactions some places may fall on the same transaction, which only repeats
    // a check on another or the same bit.
    for (auto [Index, Pulse] : Places) {
      SCOPED_TRACE ("bus " + std::to_string (Bus) + ", transaction " + std::to_string (Index + 1));
      // Each place starts from the undamaged text, so exactly one transaction differs per
      // comparison. That is what lets the count below be one less than the total.
      Dump Wave (Vcd);
      FlipBit (Wave, Items[Index], Pulse, Bus);
      std::string Report;
      AgainstResult Result = Against (Scenario, Wave.Text (), Report);
      EXPECT_EQ (Result.ExitCode, 1) << Report;
      const BusComparison *Compared = BusOf (Result, Bus);
      ASSERT_NE (Compared, nullptr) << Report;
      // Must be an ASSERT, since the next line dereferences the optional.
      ASSERT_TRUE (Compared->FirstDivergence.has_value ()) << Report;
      // FirstDivergence is a position in Rows, while Driver and Capture in the row are positions
      // in each side's transactions. Both count from 0; only the trace message above adds 1.
      const AlignedRow &Row = Compared->Rows[*Compared->FirstDivergence];
      EXPECT_EQ (Row.Kind, RowKind::Changed) << Report;
      EXPECT_EQ (Row.Driver, Index) << Report;
      EXPECT_EQ (Row.Capture, Index) << Report;
      EXPECT_EQ (Compared->Agreeing, Items.size () - 1) << Report;
      EXPECT_EQ (Compared->Compared, Items.size ()) << Report;
      // The other buses are not touched.
      for (const BusComparison &Other : Result.Buses) {
        if (Other.Bus != Bus) {
          EXPECT_EQ (Other.Verdict, BusVerdict::Agrees) << Report;
        }
      }
    }
  }
}

TEST_P (AgainstExample, AForeignCaptureEndingInItsTransactionsDoesNotAlign) {
  std::string Scenario = Example (GetParam ());
  std::string Name = GetParam ();
  std::string Vcd = DumpOf (Scenario, "example");
  auto Buses = Transactions (Vcd);
  // Also guards the lookup below: operator[] on a missing bus would make an empty vector, and
  // Items[0] would then read past its end.
  if (!Buses.count (6)) {
    GTEST_SKIP () << "no traffic on bus 6";
  }
  // Another variant's traffic on bus 6.
  std::string Foreign = DumpOf (
      Example (Name.starts_with ("variant3") ? "variant0-bus-faults.json" : "variant3-board3.json"),
      "foreign");
  const std::vector<CapturedTransaction> &Items = Buses[6];
  // One and two are the counts just below the three matching transactions in a row that the report
  // names as the condition for aligning.
  for (size_t Matching : {1, 2}) {
    SCOPED_TRACE (std::to_string (Matching) + " of its transactions at the end");
    Dump Wave (Foreign);
    // The example's first transactions are placed 100000 ns, or 100 us, after the last change in
    // the foreign dump, so they form separate traffic at its end. The 500 ns past EndSample keep
    // the tail of the last transaction inside the copied span.
    Wave.CopyFrom (Dump (Vcd), Items[0].StartSample, Items[Matching - 1].EndSample + 500,
                   Wave.Last () + 100000);
    std::string Report;
    AgainstResult Result = Against (Scenario, Wave.Text (), Report);
    EXPECT_EQ (Result.ExitCode, 1) << Report;
    const BusComparison *Compared = BusOf (Result, 6);
    ASSERT_NE (Compared, nullptr) << Report;
    EXPECT_EQ (Compared->Verdict, BusVerdict::NoAlignment) << Report;
    // Without an alignment no pair is counted as compared, even though one or two transactions do
    // match.
    EXPECT_EQ (Compared->Compared, 0u) << Report;
    EXPECT_NE (Report.find ("no three transactions in a row"), std::string::npos) << Report;
    EXPECT_NE (Report.find ("the first transactions of each side"), std::string::npos) << Report;
  }
}

TEST_P (AgainstExample, AHealthyBoardSlowerBetweenTransactionsAgrees) {
  std::string Scenario = Example (GetParam ());
  std::string Vcd = DumpOf (Scenario, "slow");
  auto Buses = Transactions (Vcd);
  // Shift moves the dump's time for all buses together, so a stretch meant for one bus would also
  // fall inside another bus's traffic.
  if (Buses.size () != 1) {
    GTEST_SKIP () << "stretching one bus's gaps moves the other's";
  }
  const std::vector<CapturedTransaction> &Items = Buses.begin ()->second;
  Dump Wave (Vcd);
  // Every gap 200 us longer.
  std::vector<std::pair<uint64_t, int64_t>> Stretches;
  // Starts at 1 because the first transaction has no gap before it. The stretches add up: the
  // transaction at index 3 starts 3 x 200 us = 600 us later than in the original dump.
  for (size_t Index = 1; Index < Items.size (); ++Index) {
    Stretches.push_back ({Items[Index].StartSample, 200000});
  }
  Wave.Shift (Stretches);
  std::string Report;
  AgainstResult Result = Against (Scenario, Wave.Text (), Report, Whole ());
  EXPECT_EQ (Result.ExitCode, 0) << Report;
  ASSERT_EQ (Result.Buses.size (), 1u);
  EXPECT_EQ (Result.Buses[0].Agreeing, Items.size ()) << Report;
}

// Every example whose driver makes I2C transactions.
std::vector<const char *> Examples () {
  // Out holds pointers into the strings of Names, and the test parameters keep those pointers.
  // Both are static so that the pointers stay good for as long as the tests run.
  static std::vector<std::string> Names;
  static std::vector<const char *> Out;
  if (Out.empty ()) {
    for (const auto &Entry :
         std::filesystem::directory_iterator (std::string (PMIC_SOURCE_DIR) + "/examples")) {
      std::string Name = Entry.path ().filename ().string ();
      // This example's driver makes no I2C transaction, so there is nothing to flip, copy or
      // stretch. It serves below as the capture of an idle bus.
      if (Entry.path ().extension () == ".json" && Name != "variant4-initialize.json") {
        Names.push_back (Name);
      }
    }
    // Directory order is unspecified, so sorting gives the tests a fixed order. It has to come
    // before the pointers are taken, because moving strings about afterwards would leave pointers
    // to the wrong text.
    std::sort (Names.begin (), Names.end ());
    for (const std::string &Name : Names) {
      Out.push_back (Name.c_str ());
    }
  }
  return Out;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name, so
// "variant0-bus-faults.json" becomes "variant0_bus_faults". Two files whose names differ only in a
// dash and an underscore would clash.
std::string TestName (const ::testing::TestParamInfo<const char *> &Info) {
  std::string Name = Info.param;
  Name = Name.substr (0, Name.find ('.'));
  std::replace (Name.begin (), Name.end (), '-', '_');
  return Name;
}

INSTANTIATE_TEST_SUITE_P (Examples, AgainstExample, ::testing::ValuesIn (Examples ()), TestName);

} // namespace

namespace {

// The scenario with a piece of its text changed, as the board it stands
// for differs.
std::string Changed (std::string Scenario, const std::string &From, const std::string &To) {
  // Only the first occurrence is replaced. If the text is not found the test is marked failed and
  // the scenario comes back unchanged, so a reformatted example shows up here and not as a
  // puzzling verdict later.
  size_t At = Scenario.find (From);
  EXPECT_NE (At, std::string::npos) << From;
  return At == std::string::npos ? Scenario : Scenario.replace (At, From.size (), To);
}

struct BringUpCase {
  const char *Name;
  const char *Scenario; // compared with
  // Called when the loop reaches the case, not when the table is built. The functions capture the
  // helper lambdas of the test by reference, so the table must not outlive the test body.
  std::function<std::string ()> Capture;
  bool Full;
  // In the table 0 stands for agreement, 1 for a difference, a short gap, a failed alignment or a
  // required sequence that is incomplete, and 2 for nothing to compare.
  int ExitCode;
  std::function<void (const AgainstResult &, const std::string &Report)> Check;
};

// When the bus is missing the test is marked failed and an empty comparison is returned, so the
// caller's remaining checks can run without a null pointer. The empty one is static because a
// reference to it is returned.
const BusComparison &Only (const AgainstResult &Result, unsigned Bus = 6) {
  const BusComparison *Found = BusOf (Result, Bus);
  EXPECT_NE (Found, nullptr);
  static const BusComparison None;
  return Found ? *Found : None;
}

void Contains (const std::string &Report, const std::string &Text) {
  EXPECT_NE (Report.find (Text), std::string::npos) << Report;
}

TEST (AgainstBringUp, EachCaseGetsTheVerdictAnEngineerNeeds) {
  auto Own = [] (const char *Name) { return DumpOf (Example (Name), "case"); };
  // Shortens each gap on bus 6 that is longer than GapNs to exactly that length and leaves the
  // shorter ones alone, so the transactions keep their contents and order.
  auto Squeezed = [&] (const char *Name, uint64_t GapNs) {
    std::string Vcd = Own (Name);
    auto Items = Transactions (Vcd)[6];
    Dump Wave (Vcd);
    std::vector<std::pair<uint64_t, int64_t>> Squeezes;
    for (size_t Index = 1; Index < Items.size (); ++Index) {
      uint64_t Gap = Items[Index].StartSample - Items[Index - 1].EndSample;
      if (Gap > GapNs) {
        // A gap of 50000 ns squeezed to 5000 is shifted by -45000. The shift takes effect 100 ns
        // before the transaction starts, so the edges of the start itself move along with it. The
        // subtraction is done unsigned, which is sound only because of the test above, and is made
        // negative after the cast.
        Squeezes.push_back ({Items[Index].StartSample - 100, -static_cast<int64_t> (Gap - GapNs)});
      }
    }
    Wave.Shift (Squeezes);
    return Wave.Text ();
  };
  // Transaction Index again right after itself.
  auto Duplicated = [&] (const char *Name, size_t Index) {
    std::string Vcd = Own (Name);
    auto Items = Transactions (Vcd)[6];
    Dump Wave (Vcd);
    const CapturedTransaction &Item = Items.at (Index);
    // Room for the copy plus 20 us of idle time: a transaction of 300 us gives 320 us.
    uint64_t Length = Item.EndSample - Item.StartSample + 20000;
    // Room is made first, then filled. Later traffic moves away by Length, and the copy goes in 10
    // us after the original ends. What followed at least 1 us after the original now comes at
    // least 1 + 20 - 10 = 11 us after the copy ends, so the three do not run into each other.
    Wave.Shift (Item.EndSample + 1000, static_cast<int64_t> (Length));
    Wave.Copy (Item.StartSample, Item.EndSample + 500, Item.EndSample + 10000);
    return Wave.Text ();
  };
  // Only the first or the last part of the capture's time.
  auto Part = [&] (bool First, uint64_t Divisor) {
    std::string Vcd = Own ("variant0-initialize.json");
    Dump Wave (Vcd);
    uint64_t End = Wave.Last ();
    // The cut is by time, not by number of transactions. For a dump ending at 9000000 ns and a
    // divisor of 10, the first part keeps up to 900000 and the last part keeps from 8100000.
    First ? Wave.CutAfter (End / Divisor) : Wave.CutBefore (End - End / Divisor);
    return Wave.Text ();
  };
  const BringUpCase Cases[] = {
      {"a board whose identity registers read 0x2A/0x07", "variant0-initialize.json",
       [&] {
         // Only the capture comes from the altered scenario; the driver's side still uses the
         // example as it stands. The text replaced must match the example's spacing exactly, or
         // Changed reports a failure.
         return DumpOf (Changed (Example ("variant0-initialize.json"),
                                 R"("0x00": "0x1F", "0x01": "0x03")",
                                 R"("0x00": "0x2A", "0x01": "0x07")"),
                        "identity");
       },
       true, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         const BusComparison &Bus = Only (Result);
         ASSERT_TRUE (Bus.FirstDivergence.has_value ()) << Report;
         EXPECT_EQ (Bus.Rows[*Bus.FirstDivergence].Kind, RowKind::Changed) << Report;
         EXPECT_EQ (Bus.Rows[*Bus.FirstDivergence].Driver, 0u) << Report;
         // A difference in the very first transaction must be shown as a change there, and not be
         // explained away as a capture that began late.
         EXPECT_EQ (Bus.LateBy, 0u) << Report;
         EXPECT_EQ (Report.find ("starts late"), std::string::npos) << Report;
       }},
      {"the bus-faults board's waveform against the initialisation", "variant0-initialize.json",
       [&] { return Own ("variant0-bus-faults.json"); }, false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result).Verdict, BusVerdict::NoAlignment) << Report;
       }},
      {"the initialisation's waveform against the bus-faults board", "variant0-bus-faults.json",
       [&] { return Own ("variant0-initialize.json"); }, false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result).Verdict, BusVerdict::NoAlignment) << Report;
       }},
      {"a capture of an idle bus, the whole sequence required", "variant0-initialize.json",
       [&] { return Own ("variant4-initialize.json"); }, true, 2,
       [] (const AgainstResult &, const std::string &Report) {
         Contains (Report, "bus 6: nothing compared");
       }},
      {"a scenario whose driver makes no transaction", "variant4-initialize.json",
       [&] { return Own ("variant0-initialize.json"); }, false, 2,
       [] (const AgainstResult &Result, const std::string &Report) {
         Contains (Report, "nothing to compare: the driver makes no I2C transaction");
         EXPECT_EQ (Result.Error.find ('\n'), std::string::npos);
       }},
      {"a capture of an idle bus", "variant0-initialize.json",
       [&] { return Own ("variant4-initialize.json"); }, false, 2,
       [] (const AgainstResult &Result, const std::string &Report) {
         Contains (Report, "bus 6: nothing compared: the capture holds no transaction with the "
                           "driver's devices (6E)");
       }},
      {"the first tenth of the capture", "variant0-initialize.json",
       [&] { return Part (true, 10); }, false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result).Verdict, BusVerdict::NoAlignment) << Report;
       }},
      {"the last tenth of the capture", "variant0-initialize.json",
       [&] { return Part (false, 10); }, false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result).Verdict, BusVerdict::NoAlignment) << Report;
         Contains (Report, "no three transactions in a row");
       }},
      {"the last third of the capture", "variant0-initialize.json", [&] { return Part (false, 3); },
       false, 0,
       [] (const AgainstResult &Result, const std::string &Report) {
         const BusComparison &Bus = Only (Result);
         EXPECT_LT (Bus.Compared, 23u) << Report;
         // Three is the fewest that can align, and fewer than all 23 must be left because the
         // start was cut off. The exact number depends on timing, so the report is checked against
         // the count found.
         EXPECT_GE (Bus.Compared, 3u) << Report;
         Contains (Report, "agrees: " + std::to_string (Bus.Compared) +
                               " of the driver's 23 compared, all agree");
         Contains (Report, "the capture agrees with the driver: " + std::to_string (Bus.Compared) +
                               " of the driver's 23");
       }},
      {"the last third, the whole sequence required", "variant0-initialize.json",
       [&] { return Part (false, 3); }, true, 1,
       [] (const AgainstResult &, const std::string &Report) {
         Contains (Report, "the whole sequence was required");
       }},
      {"bus 2 damaged, no bus named", "variant1-initialize.json",
       [&] {
         std::string Vcd = Own ("variant1-initialize.json");
         Dump Wave (Vcd);
         // Only bus 2 is damaged, while bus 6 keeps agreeing. One differing bus is enough for exit
         // code 1.
         FlipBit (Wave, Transactions (Vcd)[2].at (3), -3, 2);
         return Wave.Text ();
       },
       false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result, 2).Verdict, BusVerdict::Differs) << Report;
         EXPECT_EQ (Only (Result, 6).Verdict, BusVerdict::Agrees) << Report;
       }},
      {"a capture without bus 2's channels", "variant1-initialize.json",
       [&] {
         Dump Wave (Own ("variant1-initialize.json"));
         Wave.DropBus (2);
         return Wave.Text ();
       },
       false, 0,
       [] (const AgainstResult &Result, const std::string &Report) {
         EXPECT_EQ (Only (Result, 2).Verdict, BusVerdict::NotCaptured) << Report;
         Contains (Report, "not captured (it has no channel \"i2c2_scl\"");
         // The total still includes the transactions of the bus that was not captured: 41 - 35 = 6
         // were left out. With the whole sequence required, the next case turns the same capture
         // into exit code 1.
         Contains (Report, "35 of the driver's 41 transactions compared");
       }},
      {"a capture without bus 2's channels, the whole sequence required",
       "variant1-initialize.json",
       [&] {
         Dump Wave (Own ("variant1-initialize.json"));
         Wave.DropBus (2);
         return Wave.Text ();
       },
       true, 1, [] (const AgainstResult &, const std::string &) {}},
      {"variant 3 with every gap squeezed to 5 us", "variant3-board3.json",
       [&] { return Squeezed ("variant3-board3.json", 5000); }, false, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         const BusComparison &Bus = Only (Result);
         // Every gap before which the driver waited 10 us or more is found
         // short, its settle waits of 50 us among them; the old 50 us
         // tolerance let those through.
         DriverRun Run;
         std::string Why;
         // The expected number of short gaps is worked out from the driver's own run, so it
         // follows the example if its waits change.
         ASSERT_TRUE (RunDriver (Example ("variant3-board3.json"), Run, Why)) << Why;
         size_t Waited = 0, Settles = 0;
         for (size_t Index = 1; Index < Run.Transactions.size (); ++Index) {
           // Each comparison adds 0 or 1. A wait of 10 us or more cannot fit into a gap squeezed
           // to 5 us, so each one counted here must appear in ShortGaps.
           Waited += Run.Transactions[Index].WaitBeforeUs >= 10;
           Settles += Run.Transactions[Index].WaitBeforeUs == 50;
         }
         // Makes sure the example still has enough 50 us waits; with none, the equality of Found
         // and Settles would hold without testing anything.
         EXPECT_GE (Settles, 40u);
         EXPECT_EQ (Bus.ShortGaps.size (), Waited) << Report;
         size_t Found = 0;
         for (const GapFinding &Gap : Bus.ShortGaps) {
           Found += Gap.WaitUs == 50;
         }
         EXPECT_EQ (Found, Settles) << Report;
         // Squeezing changes only the time between transactions, so their contents still agree.
         // The exit code of 1 comes from the gaps.
         EXPECT_EQ (Bus.Agreeing, 61u) << Report;
       }},
      {"a transaction duplicated, the semaphore mode off", "variant3-board3.json",
       [&] { return Duplicated ("variant3-board3.json", 20); }, true, 1,
       [] (const AgainstResult &Result, const std::string &Report) {
         const BusComparison &Bus = Only (Result);
         ASSERT_TRUE (Bus.FirstDivergence.has_value ()) << Report;
         // The copy has no partner on the driver's side. With the semaphore mode off no other
         // master may use the bus, so the extra transaction counts as a difference.
         EXPECT_EQ (Bus.Rows[*Bus.FirstDivergence].Kind, RowKind::Extra) << Report;
         Contains (Report, "only in the capture, where no other master uses the bus: 1");
       }},
      {"a transaction duplicated, the driver releasing the semaphore", "variant0-initialize.json",
       [&] { return Duplicated ("variant0-initialize.json", 10); }, true, 0,
       [] (const AgainstResult &Result, const std::string &Report) {
         // The same kind of damage as in the case before, but here the driver releases the
         // semaphore and another master may speak in between. The extra transaction is reported,
         // all 23 of the driver's own still agree, and the exit code is 0.
         Contains (Report, "other masters' traffic between the driver's transactions: 1");
         EXPECT_EQ (Only (Result).Agreeing, 23u) << Report;
       }},
  };
  for (const BringUpCase &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    AgainstOptions Options = At50MHz ();
    Options.Full = Case.Full;
    std::string Report;
    AgainstResult Result = Against (Example (Case.Scenario), Case.Capture (), Report, Options);
    EXPECT_EQ (Result.ExitCode, Case.ExitCode) << Report;
    // A failed ASSERT inside a check returns from that check only, so the remaining cases still
    // run. The trace above tells which case a failure belongs to.
    Case.Check (Result, Report);
  }
  // A board scenario without calls, the natural first try: the driver
  // calls no operation at boot, so it compares nothing.
  std::string Report;
  AgainstResult Result =
      Against (R"({"variant": 0})", Own ("variant0-initialize.json"), Report, At50MHz ());
  EXPECT_EQ (Result.ExitCode, 2) << Report;
  Contains (Report, "nothing to compare");
}

// The comparison as JSON reads back as the report says it: a script finds
// the verdict, each bus's counts and the row of the first difference.
TEST (AgainstBringUp, TheJsonReportCarriesTheVerdictAndTheRows) {
  std::string Scenario = Example ("variant0-initialize.json");
  std::string Vcd = DumpOf (Scenario, "json");
  Dump Wave (Vcd);
  FlipBit (Wave, Transactions (Vcd)[6].at (7), -3);
  AgainstOptions Options = At50MHz ();
  Options.Json = true;
  std::string Report;
  AgainstResult Result = Against (Scenario, Wave.Text (), Report, Options);
  EXPECT_EQ (Result.ExitCode, 1);
  // Report also carries the error text, so this parses only if the output is pure JSON and the
  // error is empty; anything after the document would make parse throw.
  nlohmann::json Parsed = nlohmann::json::parse (Report);
  EXPECT_EQ (Parsed["agrees"], false);
  EXPECT_EQ (Parsed["exitCode"], 1);
  ASSERT_EQ (Parsed["buses"].size (), 1u);
  const nlohmann::json &Bus = Parsed["buses"][0];
  EXPECT_EQ (Bus["verdict"], "differs");
  EXPECT_EQ (Bus["compared"], 23);
  EXPECT_EQ (Bus["agreeing"], 22);
  ASSERT_EQ (Bus["rows"].size (), 23u);
  // firstDifference is a position in rows, counted from 0, and not the number of a transaction.
  const nlohmann::json &First = Bus["rows"][Bus["firstDifference"].get<size_t> ()];
  EXPECT_EQ (First["kind"], "changed");
  // The driver's number counts from 1 and the capture's index from 0, so the transaction flipped
  // at index 7 is 8 on one side and 7 on the other.
  EXPECT_EQ (First["driver"]["number"], 8);
  EXPECT_EQ (First["capture"]["index"], 7);
  EXPECT_NE (First["capture"]["text"], First["driver"]["text"]);
}

// Without sigrok (the driver's side and a capture's transactions made up):
// two sides that never agree are told apart in time linear in their sizes,
// as when SCL and SDA are swapped in a long capture.
TEST (AgainstBringUp, SidesThatNeverAgreeAreToldApartQuickly) {
  // Comparing each with each would take 40000 x 146000, or 5.84 billion, pairs, so a method that
  // is not linear shows at once in the running time.
  std::vector<CapturedTransaction> Captured (40000);
  std::vector<DriverTransaction> Driven (146000);
  // Holds pointers into Driven, which is given its full size first and is never resized. Growing
  // it afterwards would leave them dangling.
  std::vector<const DriverTransaction *> Driver;
  // The two sides differ in the address, 3B against 6E, so no text matches even where the written
  // numbers do. The remainders by 97 and 89 make texts repeat, as they do in real traffic.
  for (size_t Index = 0; Index < Captured.size (); ++Index) {
    Captured[Index].Text = "i2c 6:3B w " + std::to_string (Index % 97) + " r 00";
  }
  for (size_t Index = 0; Index < Driven.size (); ++Index) {
    Driven[Index].Text = "i2c 6:6E w " + std::to_string (Index % 89) + " r 00";
    Driven[Index].Target = "6E";
    Driver.push_back (&Driven[Index]);
  }
  BusComparison Bus = CompareBus (6, Captured, Driver, 1000000, AgainstOptions{});
  // No captured transaction is with the driver's device 6E, so the verdict is that nothing was
  // captured, not that the alignment failed.
  EXPECT_EQ (Bus.Verdict, BusVerdict::NothingCaptured);
  // One captured transaction now reads "i2c 6:6E w 5 r 00", as the driver's does. The driver's
  // device is therefore seen on the bus, but a single match is too little to align, and the
  // verdict changes to a difference.
  Captured[100].Text = Driven[5].Text;
  Bus = CompareBus (6, Captured, Driver, 1000000, AgainstOptions{});
  EXPECT_EQ (Bus.Verdict, BusVerdict::NoAlignment);
  EXPECT_TRUE (Bus.Differs);
}

} // namespace
