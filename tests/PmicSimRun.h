// Running pmicsim's scenarios from a test: the shipped examples, a run in
// either report form, and the report's lines that matter to a case.
#pragma once

#include "tools/pmicsim/Runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string Example (const std::string &Name) {
  std::ifstream File (std::string (PMIC_SOURCE_DIR) + "/examples/" + Name, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf ();
  EXPECT_FALSE (Text.str ().empty ()) << Name;
  return Text.str ();
}

inline RunOutput RunSim (const std::string &Text, bool AsJson = false,
                         ReportLevel Level = ReportLevel::Wire) {
  return RunScenario (Text, RunOptions{AsJson, Level});
}

// The lines of a report that contain Needle, with the time stamps cut off.
inline std::vector<std::string> LinesWith (const std::string &Report, const std::string &Needle) {
  std::vector<std::string> Found;
  std::istringstream Lines (Report);
  for (std::string Line; std::getline (Lines, Line);) {
    if (Line.find (Needle) != std::string::npos) {
      size_t Stamp = Line.find ("] ");
      Found.push_back (Stamp == std::string::npos ? Line : Line.substr (Stamp + 2));
    }
  }
  return Found;
}

// One call of a scenario by its slot ("\"SetSwitchA\", \"on\": 1": the slot's
// name and its other fields) and the report's line for it ("SetSwitchA
// (on=0x01) -> EFI_SUCCESS").
struct SlotCallShown {
  const char *Call;
  const char *Shown;
};

// Runs the calls in order on the board Head describes (a scenario up to the
// opening bracket of its calls) and expects their report lines; returns the
// run for further checks.
inline RunOutput ExpectCallsShownOn (std::string Head, const std::vector<SlotCallShown> &Calls) {
  std::vector<std::string> Expected;
  for (const SlotCallShown &Call : Calls) {
    Head += (Expected.empty () ? "" : ", ") + std::string ("{\"slot\": ") + Call.Call + "}";
    Expected.push_back ("call " + std::to_string (Expected.size () + 1) + ": " + Call.Shown);
  }
  RunOutput Output = RunSim (Head + "]}", false, ReportLevel::Results);
  EXPECT_EQ (Output.ExitCode, 0) << Output.Error;
  EXPECT_EQ (LinesWith (Output.Out, "call "), Expected);
  return Output;
}

// The same on an otherwise empty board of the variant.
inline RunOutput ExpectCallsShown (int Variant, const std::vector<SlotCallShown> &Calls) {
  return ExpectCallsShownOn ("{\"variant\": " + std::to_string (Variant) + ", \"calls\": [", Calls);
}
