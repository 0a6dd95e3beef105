// The pmicsim scenario reader over arbitrary text: it either lays a board
// out or refuses the text with one printable line, within bounded time and
// memory (no recursion, no quadratic cost), and never crashes.
#include "FuzzInput.h"

#include "sim/SimBoard.h"
#include "tools/pmicsim/Scenario.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  std::string Text (reinterpret_cast<const char *> (Data), Size);
  SimBoard Board;
  Board.Trace ().StreamTo (TraceLevel::Results, nullptr); // nothing to show: record nothing
  try {
    Scenario Scene = LoadScenario (Text, Board);
    FUZZ_CHECK (Printable (Scene.Name).find ('\n') == std::string::npos);
  } catch (const ScenarioError &Error) {
    std::string Message = Error.what ();
    FUZZ_CHECK (!Message.empty ());
    for (char Character : Message) {
      FUZZ_CHECK (Character >= 0x20 && Character < 0x7F);
    }
  }
  return 0;
}
