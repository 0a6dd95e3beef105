// pmicsim --against over every example: its own waveform agrees on every
// bus it uses; a transaction changed at the start, in the middle or at the
// end of each bus is found there; a foreign capture that ends in one or two
// of the example's transactions does not align; a healthy board that takes
// longer between transactions still agrees. The captures are the examples'
// own --vcd dumps, damaged, read by sigrok-cli as a real capture is.
#include "PmicSimRun.h"
#include "VcdDump.h"
#include "tools/pmicsim/Against.h"

#include <filesystem>
#include <set>
#include <unistd.h>

namespace {

std::string Directory () {
  static const std::string Path = [] {
    std::string Made = std::filesystem::temp_directory_path () /
                       ("against-examples-" + std::to_string (getpid ()));
    std::filesystem::create_directories (Made);
    return Made;
  }();
  return Path;
}

// The scenario's waveforms, as --vcd writes them.
std::string DumpOf (const std::string &Scenario, const std::string &Name) {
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
constexpr uint64_t SampleNs = 20;

AgainstOptions At50MHz () {
  AgainstOptions Options;
  Options.Format = Sampled;
  return Options;
}

AgainstOptions Whole () {
  AgainstOptions Options = At50MHz ();
  Options.Full = true;
  return Options;
}

// A capture's text against a scenario, with the report.
AgainstResult Against (const std::string &Scenario, const std::string &Vcd, std::string &Report,
                       const AgainstOptions &Options = At50MHz ()) {
  std::string Path = Directory () + "/capture.vcd";
  std::ofstream (Path) << Vcd;
  std::ostringstream Out;
  AgainstResult Result = CompareAgainst (Path, "s.json", Scenario, Options, Out);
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
    if (Vcd.find (" i2c" + std::to_string (Bus) + "_scl ") != std::string::npos) {
      Buses.push_back (DefaultCaptureBus (Bus));
    }
  }
  Capture Taken;
  EXPECT_TRUE (ReadCapture (Path, Sampled, Buses, 0, Taken, Why)) << Why;
  std::map<unsigned, std::vector<CapturedTransaction>> Out;
  for (size_t Index = 0; Index < Buses.size () && Index < Taken.Buses.size (); ++Index) {
    for (CapturedTransaction Item : Taken.Buses[Index].Transactions) {
      Item.StartSample *= SampleNs;
      Item.EndSample *= SampleNs;
      Out[Buses[Index].Bus].push_back (Item);
    }
  }
  return Out;
}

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

class AgainstExample : public ::testing::TestWithParam<const char *> {};

TEST_P (AgainstExample, ItsOwnWaveformAgreesOnEveryBus) {
  std::string Scenario = Example (GetParam ()), Report;
  std::string Vcd = DumpOf (Scenario, "own");
  AgainstResult Result = Against (Scenario, Vcd, Report, Whole ());
  EXPECT_EQ (Result.ExitCode, 0) << Report;
  auto Buses = Transactions (Vcd);
  EXPECT_EQ (Result.Buses.size (), Buses.size ()) << Report;
  for (const auto &[Bus, Items] : Buses) {
    const BusComparison *Compared = BusOf (Result, Bus);
    ASSERT_NE (Compared, nullptr) << "bus " << Bus << "\n" << Report;
    EXPECT_EQ (Compared->Verdict, BusVerdict::Agrees) << Report;
    EXPECT_EQ (Compared->Compared, Items.size ()) << Report;
    EXPECT_EQ (Compared->Agreeing, Items.size ()) << Report;
    EXPECT_TRUE (Compared->ShortGaps.empty ()) << Report;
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
    std::vector<size_t> Flippables;
    for (size_t Index = 0; Index < Items.size (); ++Index) {
      if (Flippable (Items[Index])) {
        Flippables.push_back (Index);
      }
    }
    ASSERT_FALSE (Flippables.empty ());
    // The first transaction's address (its second bit), a bit of the last
    // byte of one in the middle and of the last one that ends in a byte.
    const std::pair<size_t, long> Places[] = {
        {0, 1}, {Flippables[Flippables.size () / 2], -3}, {Flippables.back (), -3}};
    for (auto [Index, Pulse] : Places) {
      SCOPED_TRACE ("bus " + std::to_string (Bus) + ", transaction " + std::to_string (Index + 1));
      Dump Wave (Vcd);
      FlipBit (Wave, Items[Index], Pulse, Bus);
      std::string Report;
      AgainstResult Result = Against (Scenario, Wave.Text (), Report);
      EXPECT_EQ (Result.ExitCode, 1) << Report;
      const BusComparison *Compared = BusOf (Result, Bus);
      ASSERT_NE (Compared, nullptr) << Report;
      ASSERT_TRUE (Compared->FirstDivergence.has_value ()) << Report;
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
  if (!Buses.count (6)) {
    GTEST_SKIP () << "no traffic on bus 6";
  }
  // Another variant's traffic on bus 6.
  std::string Foreign = DumpOf (
      Example (Name.starts_with ("variant3") ? "variant0-bus-faults.json" : "variant3-board3.json"),
      "foreign");
  const std::vector<CapturedTransaction> &Items = Buses[6];
  for (size_t Matching : {1, 2}) {
    SCOPED_TRACE (std::to_string (Matching) + " of its transactions at the end");
    Dump Wave (Foreign);
    Wave.CopyFrom (Dump (Vcd), Items[0].StartSample, Items[Matching - 1].EndSample + 500,
                   Wave.Last () + 100000);
    std::string Report;
    AgainstResult Result = Against (Scenario, Wave.Text (), Report);
    EXPECT_EQ (Result.ExitCode, 1) << Report;
    const BusComparison *Compared = BusOf (Result, 6);
    ASSERT_NE (Compared, nullptr) << Report;
    EXPECT_EQ (Compared->Verdict, BusVerdict::NoAlignment) << Report;
    EXPECT_EQ (Compared->Compared, 0u) << Report;
    EXPECT_NE (Report.find ("no three transactions in a row"), std::string::npos) << Report;
    EXPECT_NE (Report.find ("the first transactions of each side"), std::string::npos) << Report;
  }
}

TEST_P (AgainstExample, AHealthyBoardSlowerBetweenTransactionsAgrees) {
  std::string Scenario = Example (GetParam ());
  std::string Vcd = DumpOf (Scenario, "slow");
  auto Buses = Transactions (Vcd);
  if (Buses.size () != 1) {
    GTEST_SKIP () << "stretching one bus's gaps moves the other's";
  }
  const std::vector<CapturedTransaction> &Items = Buses.begin ()->second;
  Dump Wave (Vcd);
  // Every gap 200 us longer, from the last back.
  for (size_t Index = Items.size (); Index-- > 1;) {
    Wave.Shift (Items[Index].StartSample, 200000);
  }
  std::string Report;
  AgainstResult Result = Against (Scenario, Wave.Text (), Report, Whole ());
  EXPECT_EQ (Result.ExitCode, 0) << Report;
  ASSERT_EQ (Result.Buses.size (), 1u);
  EXPECT_EQ (Result.Buses[0].Agreeing, Items.size ()) << Report;
}

// Every example whose driver makes I2C transactions.
std::vector<const char *> Examples () {
  static std::vector<std::string> Names;
  static std::vector<const char *> Out;
  if (Out.empty ()) {
    for (const auto &Entry :
         std::filesystem::directory_iterator (std::string (PMIC_SOURCE_DIR) + "/examples")) {
      std::string Name = Entry.path ().filename ().string ();
      if (Entry.path ().extension () == ".json" && Name != "variant4-initialize.json") {
        Names.push_back (Name);
      }
    }
    std::sort (Names.begin (), Names.end ());
    for (const std::string &Name : Names) {
      Out.push_back (Name.c_str ());
    }
  }
  return Out;
}

std::string TestName (const ::testing::TestParamInfo<const char *> &Info) {
  std::string Name = Info.param;
  Name = Name.substr (0, Name.find ('.'));
  std::replace (Name.begin (), Name.end (), '-', '_');
  return Name;
}

INSTANTIATE_TEST_SUITE_P (Examples, AgainstExample, ::testing::ValuesIn (Examples ()), TestName);

} // namespace
