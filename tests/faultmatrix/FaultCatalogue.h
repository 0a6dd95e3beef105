// How each fault of the matrix is laid on the board.
#pragma once

#include "FaultMatrix.h"
#include "MatrixBoard.h"

#include <functional>

namespace FaultMatrix {

struct FaultDefinition {
  Fault Public;
  bool Fitted; // the devices are on the bus
  std::function<void (MatrixBoard &)> Inject;
};

const FaultDefinition &DefinitionOf (const Fault &Injected);

} // namespace FaultMatrix
