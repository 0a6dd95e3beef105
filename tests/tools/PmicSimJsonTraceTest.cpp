// pmicsim's JSON trace read back as a script reads it: each entry an object
// with its time, kind and the numbers of the kind, from which its text line
// follows; the entries of a piece in time order.
#include "PmicSimRun.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>

namespace {

using Json = nlohmann::json;

// At least two digits are printed, so 5 gives "05" and 0x6E gives "6E". The report pads its bytes
// the same way, and an unpadded digit here would make the comparison in CheckTrace fail.
std::string Hex2 (unsigned Value) {
  char Text[8];
  std::snprintf (Text, sizeof Text, "%02X", Value);
  return Text;
}

// The transaction's line made from its fields alone.
std::string TransactionLine (const Json &Entry) {
  unsigned Address = Entry.at ("address").get<unsigned> ();
  char Target[8];
  // The tenBit field sets the width of the address: 0x6E is written 6E for a seven-bit target and
  // 06E for a ten-bit one.
  std::snprintf (Target, sizeof Target, Entry.at ("tenBit").get<bool> () ? "%03X" : "%02X",
                 Address);
  std::string Line = "i2c " + std::to_string (Entry.at ("bus").get<unsigned> ()) + ":" + Target;
  for (const Json &Segment : Entry.at ("segments")) {
    Line += " " + Segment.at ("direction").get<std::string> ();
    if (!Segment.at ("ack").get<bool> ()) {
      Line += " nack";
    }
    for (const Json &Byte : Segment.at ("bytes")) {
      // A null value stands for a byte that never came and prints as "--". The ack member is
      // optional on a byte, so contains is asked first: at would throw without it, and such a byte
      // counts as not refused.
      Line +=
          Byte.at ("value").is_null () ? " --" : " " + Hex2 (Byte.at ("value").get<unsigned> ());
      if (Byte.contains ("ack") && !Byte.at ("ack").get<bool> ()) {
        Line += " nack";
      }
    }
  }
  return Entry.at ("stopped").get<bool> () ? Line : Line + " ...";
}

// Checks one piece's entries; returns how many of each kind it saw.
void CheckTrace (const Json &Trace, std::map<std::string, size_t> &Kinds) {
  // Starting below zero lets an entry at time 0 pass the first comparison. The variable is local,
  // so the order is checked within one piece and begins afresh with the next.
  double Previous = -1;
  for (const Json &Entry : Trace) {
    // A failed ASSERT returns from this function only, which is why it has to be void; the test
    // that called it carries on.
    ASSERT_TRUE (Entry.is_object ()) << Entry;
    ASSERT_TRUE (Entry.at ("timeUs").is_number ()) << Entry;
    double Time = Entry.at ("timeUs").get<double> ();
    EXPECT_GE (Time, Previous) << Entry;
    Previous = Time;
    std::string Kind = Entry.at ("kind").get<std::string> ();
    std::string Line = Entry.at ("line").get<std::string> ();
    ++Kinds[Kind];
    if (Kind == "delay") {
      EXPECT_EQ (Line, "delay " + std::to_string (Entry.at ("waitUs").get<unsigned> ()));
    } else if (Kind == "i2c") {
      EXPECT_EQ (Line, TransactionLine (Entry));
      for (const Json &Segment : Entry.at ("segments")) {
        EXPECT_GE (Segment.at ("timeUs").get<double> (), Time) << Entry;
      }
    } else if (Kind == "sideband") {
      EXPECT_TRUE (Entry.at ("port").is_number () && Entry.at ("offset").is_number ()) << Entry;
      EXPECT_EQ (Line.substr (0, 3), "sb ");
    } else if (Kind == "semaphore") {
      std::string Event = Entry.at ("event").get<std::string> ();
      EXPECT_TRUE (Event == "granted" || Event == "withdrawn" || Event == "released" ||
                   Event == "timedOut")
          << Entry;
      if (Event == "granted") {
        EXPECT_GE (Entry.at ("polls").get<unsigned> (), 1u);
        EXPECT_GT (Entry.at ("tookUs").get<double> (), 0.0);
      }
    } else if (Kind == "firmware") {
      std::string Service = Entry.at ("service").get<std::string> ();
      if (Service == "tpl") {
        EXPECT_EQ (Line, "tpl " + std::to_string (Entry.at ("level").get<unsigned> ()));
      } else {
        EXPECT_EQ (Line.rfind ("fw " + Service, 0), 0u) << Entry;
      }
      if (Entry.contains ("status")) {
        EXPECT_EQ (Entry.at ("status").get<std::string> ().rfind ("EFI_", 0), 0u) << Entry;
      }
    } else if (Kind == "controller") {
      // The bus number follows "i2c" directly here, as in "i2c6 ", where a transaction's line has
      // "i2c 6:".
      EXPECT_EQ (Line.rfind ("i2c" + std::to_string (Entry.at ("bus").get<unsigned> ()) + " ", 0),
                 0u);
    } else {
      // Only "access" may get this far. A kind unknown to the chain fails here, though it has
      // already been counted in Kinds.
      EXPECT_EQ (Kind, "access") << Entry;
    }
  }
}

TEST (PmicSimJson, TraceEntriesReadBackAsTheirLines) {
  std::map<std::string, size_t> Kinds;
  // The iterator promises no order, so the checks must not depend on which example comes first. A
  // file added to the directory is picked up by itself and has to run with exit code 0.
  for (const auto &File : std::filesystem::directory_iterator (PMIC_SOURCE_DIR "/examples")) {
    std::string Name = File.path ().filename ().string ();
    for (ReportLevel Level : {ReportLevel::Wire, ReportLevel::Compact}) {
      SCOPED_TRACE (Name + (Level == ReportLevel::Wire ? " wire" : " compact"));
      RunOutput Output = RunSim (Example (Name), true, Level);
      ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
      Json Report = Json::parse (Output.Out);
      CheckTrace (Report.at ("boot").at ("trace"), Kinds);
      for (const Json &Call : Report.at ("calls")) {
        if (Call.contains ("trace")) {
          CheckTrace (Call.at ("trace"), Kinds);
        }
      }
    }
  }
  // The examples between them show every kind the two levels have.
  for (const char *Kind :
       {"i2c", "delay", "sideband", "semaphore", "firmware", "controller", "access"}) {
    // For a kind that was never seen, operator[] adds an entry of 0, so the check fails with the
    // kind's name instead of throwing.
    EXPECT_GT (Kinds[Kind], 0u) << Kind;
  }
}

// A NACK and a byte that never came are in the transaction's fields, each
// with the time it happened on the wire.
TEST (PmicSimJson, RefusalsAndLostBytesCarryTheirTimes) {
  RunOutput Output = RunSim (Example ("variant0-bus-faults.json"), true);
  ASSERT_EQ (Output.ExitCode, 0) << Output.Error;
  // The parsed report is a temporary, so the trace is copied out of it; a reference would dangle
  // after this line.
  Json Trace = Json::parse (Output.Out).at ("calls").at (0).at ("trace");
  std::vector<Json> Transactions;
  for (const Json &Entry : Trace) {
    if (Entry.at ("kind") == "i2c") {
      Transactions.push_back (Entry);
    }
  }
  // Checked with ASSERT because the lines below index both transactions.
  ASSERT_EQ (Transactions.size (), 2u);
  const Json &Refused = Transactions[0].at ("segments").at (0);
  EXPECT_EQ (Transactions[0].at ("line"), "i2c 6:6E w nack");
  EXPECT_FALSE (Refused.at ("ack").get<bool> ());
  EXPECT_GT (Refused.at ("nackUs").get<double> (), Refused.at ("timeUs").get<double> ());
  EXPECT_LE (Refused.at ("nackUs").get<double> (), Transactions[0].at ("endUs").get<double> ());
  // Segment 0 writes the register number 01 and segment 1 is the read whose byte was lost. That
  // byte keeps its time although its value is null.
  const Json &Lost = Transactions[1].at ("segments").at (1).at ("bytes").at (0);
  EXPECT_EQ (Transactions[1].at ("line"), "i2c 6:6E w 01 r --");
  EXPECT_TRUE (Lost.at ("value").is_null ());
  EXPECT_LE (Lost.at ("timeUs").get<double> (), Transactions[1].at ("endUs").get<double> ());
}

} // namespace
