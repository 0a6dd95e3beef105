// The fault matrix as a test: one case per variant and fault, which calls
// every row of the variant's table under that fault on a fresh board and
// checks each cell's properties (tests/FaultMatrix.h). A table joins with
// every slot it fills.
#include "FaultMatrix.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

namespace {

using FaultMatrix::Cell;

// The healthy cell of each row, the reference for the faults that must not
// change a result.
const Cell &HealthyCell (unsigned Variant, const std::string &Row) {
  static std::map<std::pair<unsigned, std::string>, Cell> Cells;
  auto Key = std::make_pair (Variant, Row);
  auto Found = Cells.find (Key);
  if (Found == Cells.end ()) {
    Found =
        Cells.emplace (Key, FaultMatrix::Run (Variant, Row, FaultMatrix::Faults ().front ())).first;
  }
  return Found->second;
}

class FaultMatrixCells : public testing::TestWithParam<std::tuple<unsigned, size_t>> {};

TEST_P (FaultMatrixCells, EveryRowHoldsUnderTheFault) {
  auto [Variant, FaultIndex] = GetParam ();
  const FaultMatrix::Fault &Injected = FaultMatrix::Faults ()[FaultIndex];
  bool StartupOnly = Injected.Class == FaultMatrix::Outcome::Firmware;
  for (const std::string &Row : FaultMatrix::Rows (Variant)) {
    if (StartupOnly && Row != FaultMatrix::StartupRow) {
      continue;
    }
    SCOPED_TRACE ("variant " + std::to_string (Variant) + ", " + Row + ", " + Injected.Name);
    Cell Result = FaultMatrix::Run (Variant, Row, Injected);
    for (const std::string &Broken : FaultMatrix::Check (Result, HealthyCell (Variant, Row))) {
      ADD_FAILURE () << Broken;
    }
  }
}

std::string CaseName (const testing::TestParamInfo<std::tuple<unsigned, size_t>> &Info) {
  std::string Name = "Variant" + std::to_string (std::get<0> (Info.param)) + "_";
  for (const char *Letter = FaultMatrix::Faults ()[std::get<1> (Info.param)].Name; *Letter;
       ++Letter) {
    Name += std::isalnum (static_cast<unsigned char> (*Letter)) ? *Letter : '_';
  }
  return Name;
}

INSTANTIATE_TEST_SUITE_P (, FaultMatrixCells,
                          testing::Combine (testing::Range (0u, FaultMatrix::Variants),
                                            testing::Range (size_t{0},
                                                            FaultMatrix::Faults ().size ())),
                          CaseName);

} // namespace
