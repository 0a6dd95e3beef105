// pmicsim --against on damaged copies of an example's own waveform: each
// damage is found where it was made, with the exit status it deserves. The
// captures go through sigrok-cli's decoder as a real one would.
#include "PmicSimRun.h"
#include "VcdDump.h"
#include "tools/pmicsim/Against.h"
#include "tools/pmicsim/Program.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <unistd.h>

namespace {

// Compares captures of an example scenario's bus traffic with the scenario itself, after damaging
// the capture in a known way. The suite's set-up runs the scenario once, keeps its waveform as
// text and decodes it into transactions whose sample positions tell the tests where to cut, shift
// or flip. Each test works on a copy, writes it to the shared directory and hands the file to the
// comparison. The checks then look at the exit status, the report's text, the row that shows the
// damage and the number of transactions that still agree.
class AgainstCapture : public ::testing::Test {
protected:
  static void SetUpTestSuite () {
    Scenario = new std::string (Example ("variant0-initialize.json"));
    // The process number keeps test processes that run at the same time out of each other's files.
    Directory = new std::string (std::filesystem::temp_directory_path () /
                                 ("against-" + std::to_string (getpid ())));
    std::filesystem::create_directories (*Directory);
    std::string Why;
    WaveformFile Waveform;
    ASSERT_TRUE (Waveform.Open (*Directory + "/pristine.vcd", Why)) << Why;
    RunOptions Options;
    Options.Level = ReportLevel::Results;
    Options.Waveform = &Waveform;
    ASSERT_TRUE (RunScenario (*Scenario, Options).Error.empty ());
    std::ifstream Dump (*Directory + "/pristine.vcd");
    // Stream buffer iterators take every character, white space included, so the copy equals the
    // file.
    Pristine = new std::string (std::istreambuf_iterator<char> (Dump), {});
    Capture Taken;
    ASSERT_TRUE (ReadCapture (*Directory + "/pristine.vcd", "", {CaptureBus{}}, 0, Taken, Why))
        << Why;
    Transactions = new std::vector<CapturedTransaction> (Taken.Buses[0].Transactions);
  }
  // Runs after the last test and also removes the captures that the tests wrote.
  static void TearDownTestSuite () { std::filesystem::remove_all (*Directory); }

  // The capture's report against the scenario.
  static AgainstResult Against (const std::string &Name, const std::string &Vcd,
                                AgainstOptions Options, std::string *Report = nullptr) {
    std::string Path = *Directory + "/" + Name + ".vcd";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the comparison opens it. Calls with the same name overwrite one another's
    // capture.
    std::ofstream (Path) << Vcd;
    std::ostringstream Out;
    AgainstResult Result =
        CompareAgainst (Path, "variant0-initialize.json", *Scenario, Options, Out);
    if (Report != nullptr) {
      *Report = Out.str ();
    }
    return Result;
  }

  // Filled once by the set-up and only read by the tests, which edit a Dump made from the text.
  // Changing them in one test would affect those that follow.
  static std::string *Scenario, *Pristine, *Directory;
  static std::vector<CapturedTransaction> *Transactions;
};
std::string *AgainstCapture::Scenario, *AgainstCapture::Pristine, *AgainstCapture::Directory;
std::vector<CapturedTransaction> *AgainstCapture::Transactions;

// Checks the index: an example with fewer transactions than the damages assume throws here instead
// of reading past the end.
const CapturedTransaction &At (const std::vector<CapturedTransaction> &All, size_t Index) {
  return All.at (Index);
}

struct DamageCase {
  const char *Name;
  // Receives the waveform to edit and the transactions of the undamaged one. Their sample
  // positions stop being valid for whatever an edit has already moved.
  std::function<void (Dump &, const std::vector<CapturedTransaction> &)> Damage;
  bool Full;
  uint64_t ToleranceUs;
  int ExitCode;
  RowKind Kind;                  // of the row that tells
  // Counted from 0, while the report counts from 1: index 5 appears there as "driver #6".
  std::optional<size_t> Driver;  // its transaction of the driver's
  std::optional<size_t> Capture; // ... and of the capture's
  // Searched for as a regular expression anywhere in the report, so it may match part of a line or
  // run over two.
  const char *Line;              // in the report
  // A cut inside transaction 4 loses 0 to 4 and leaves 18; one inside transaction 19 loses 19 to
  // 22 and leaves 19.
  size_t Agreeing;               // of the driver's 23
};

} // namespace

TEST_F (AgainstCapture, ItsOwnWaveformAgrees) {
  std::string Report;
  AgainstResult Result = Against ("own", *Pristine, {}, &Report);
  EXPECT_EQ (Result.ExitCode, 0) << Result.Error << Report;
  ASSERT_EQ (Result.Buses.size (), 1u);
  EXPECT_EQ (Result.Buses[0].Agreeing, 23u);
  EXPECT_EQ (Result.Buses[0].Rows.size (), 23u);
  EXPECT_TRUE (Result.Buses[0].ShortGaps.empty ());
}

TEST_F (AgainstCapture, EachDamageIsFoundWhereItWasMade) {
  // Transactions of the example: 7 "w 2E 21", 9 "w 5F 7F", 12 "w 72 02",
  // 15 "w 72 r 00" and 16 "w 82 r FE"; the driver waits 30 us before 5.
  const DamageCase Cases[] = {
      {"a register number changed", [] (Dump &W, const auto &T) { FlipBit (W, At (T, 7), 16); },
       false, 50, 1, RowKind::Changed, 7, 7,
       R"(! +[0-9.]+ us  i2c 6:6E w 2F 21 +8  i2c 6:6E w 2E 21)", 22},
      {"an acknowledge turned into a NACK",
       [] (Dump &W, const auto &T) {
         // The last high clock of the transaction belongs to its stop condition, so the one before
         // it is the acknowledge of the final byte, 7F.
         FlipBit (W, At (T, 9), W.ClockHigh (Scl6, T[9].StartSample, T[9].EndSample).size () - 2);
       },
       false, 50, 1, RowKind::Changed, 9, 9, "i2c 6:6E w 5F 7F nack", 22},
      {"a transaction dropped",
       [] (Dump &W, const auto &T) { W.Idle (T[12].StartSample, T[12].EndSample); }, false, 50, 1,
       RowKind::Missing, 12, std::nullopt, "only in the driver's run: 1", 22},
      {"another master's transaction between two of the driver's",
       [] (Dump &W, const auto &T) {
         uint64_t Length = T[0].EndSample - T[0].StartSample + 20000;
         // The gap has to be opened before the copy, which would otherwise land on transaction 16.
         // It is 20000 samples longer than the copied transaction, leaving 10000 idle on either
         // side. Transaction 0 lies before the shifted part, so its positions still hold.
         W.Shift (T[15].EndSample + 1, static_cast<int64_t> (Length));
         W.Copy (T[0].StartSample, T[0].EndSample, T[15].EndSample + 10000);
       },
       false, 50, 0, RowKind::OtherMaster, std::nullopt, 16,
       "other masters' traffic between the driver's transactions: 1", 23},
      {"armed late, inside transaction 4",
       [] (Dump &W, const auto &T) { W.CutBefore ((T[4].StartSample + T[4].EndSample) / 2); },
       false, 50, 0, RowKind::NotCaptured, 0, std::nullopt,
       "the capture starts late: the driver's first 5 transactions are not in it", 18},
      {"armed late, the whole sequence required",
       [] (Dump &W, const auto &T) { W.CutBefore ((T[4].StartSample + T[4].EndSample) / 2); }, true,
       50, 1, RowKind::NotCaptured, 0, std::nullopt,
       "the capture starts late: the driver's first 5 transactions are not in it\n"
       "  first difference: the driver's transaction 1 ",
       18},
      {"stopped early, inside transaction 19",
       [] (Dump &W, const auto &T) { W.CutAfter ((T[19].StartSample + T[19].EndSample) / 2); },
       false, 50, 0, RowKind::NotCaptured, 19, std::nullopt,
       "the capture ends early: the driver's last 4 transactions are not in it", 19},
      {"stopped early, the whole sequence required",
       [] (Dump &W, const auto &T) { W.CutAfter ((T[19].StartSample + T[19].EndSample) / 2); },
       true, 50, 1, RowKind::NotCaptured, 19, std::nullopt,
       "the capture ends inside a transaction, which is left out", 19},
      {"a wait cut to 10 us of the 30 asked for",
       [] (Dump &W, const auto &T) {
         // Moves transaction 5 and all after it left until 10000 samples, 10 us, remain of the
         // gap. The bytes stay the same, so the row still agrees and all 23 count; the 20 us
         // missing exceed this case's tolerance of 5 us.
         W.Shift (T[5].StartSample - 1000,
                  -static_cast<int64_t> (T[5].StartSample - T[4].EndSample - 10000));
       },
       false, 5, 1, RowKind::Agree, 5, 5,
       "before driver #6 at .*: 10.000 us where the driver waited 30 us", 23},
  };
  for (const DamageCase &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    Dump Wave (*Pristine);
    Case.Damage (Wave, *Transactions);
    AgainstOptions Options;
    Options.Full = Case.Full;
    Options.ToleranceUs = Case.ToleranceUs;
    std::string Report;
    AgainstResult Result = Against ("damaged", Wave.Text (), Options, &Report);
    ASSERT_EQ (Result.Buses.size (), 1u) << Result.Error;
    const BusComparison &Bus = Result.Buses[0];
    EXPECT_EQ (Result.ExitCode, Case.ExitCode) << Report;
    EXPECT_TRUE (std::regex_search (Report, std::regex (Case.Line))) << Report;
    // The row that tells: the first divergence, or the one of its kind.
    std::optional<size_t> Row = Bus.FirstDivergence;
    // Without a recorded divergence the first row of the expected kind is taken, so that damage
    // the comparison tolerates can be checked as well.
    if (!Row) {
      for (size_t Index = 0; Index < Bus.Rows.size (); ++Index) {
        if (Bus.Rows[Index].Kind == Case.Kind) {
          Row = Index;
          break;
        }
      }
    }
    ASSERT_TRUE (Row.has_value ()) << Report;
    EXPECT_EQ (Bus.Rows[*Row].Kind, Case.Kind) << Report;
    EXPECT_EQ (Bus.Rows[*Row].Driver, Case.Driver) << Report;
    // An empty Capture means that the case does not check it, whereas an empty Driver above is
    // compared and requires a row without a driver transaction.
    if (Case.Capture) {
      EXPECT_EQ (Bus.Rows[*Row].Capture, Case.Capture) << Report;
    }
    // Everything else still agrees.
    EXPECT_EQ (Bus.Agreeing, Case.Agreeing) << Report;
  }
}

TEST_F (AgainstCapture, TheSameCaptureInSigroksOwnFormatReadsTheSame) {
  std::string Session = *Directory + "/pristine.sr";
  ProgramResult Converted = RunProgram (
      {"sigrok-cli", "--input-file=" + *Directory + "/pristine.vcd", "--output-file=" + Session},
      [] (const std::string &) {});
  ASSERT_EQ (Converted.ExitCode, 0) << Converted.LastErrorLine;
  Dump Wave (*Pristine);
  // Bits count from 0 and include acknowledges: the address byte takes 0 to 8 and the register
  // number 9 to 16. Bit 16 is thus its lowest bit and turns 2E into 2F.
  FlipBit (Wave, At (*Transactions, 7), 16);
  std::ofstream (*Directory + "/changed.vcd") << Wave.Text ();
  ASSERT_EQ (RunProgram ({"sigrok-cli", "--input-file=" + *Directory + "/changed.vcd",
                          "--output-file=" + *Directory + "/changed.sr"},
                         [] (const std::string &) {})
                 .ExitCode,
             0);
  for (const char *Name : {"pristine", "changed"}) {
    SCOPED_TRACE (Name);
    std::ostringstream FromVcd, FromSession;
    std::string Base = *Directory + "/" + Name;
    // Both runs get the same scenario name, so the reports cannot differ in it.
    AgainstResult Vcd = CompareAgainst (Base + ".vcd", "s.json", *Scenario, {}, FromVcd);
    AgainstResult Sr = CompareAgainst (Base + ".sr", "s.json", *Scenario, {}, FromSession);
    EXPECT_EQ (Vcd.ExitCode, Sr.ExitCode);
    // The same report but for the file it names.
    std::string A = FromVcd.str (), B = FromSession.str ();
    // The capture's name stands in the first line, so the comparison starts at the first line
    // break. A report without one would make substr throw.
    EXPECT_EQ (A.substr (A.find ('\n')), B.substr (B.find ('\n')));
  }
}
