// The 32-bit host build has no emulated processor (the emulator's library
// is the build machine's 64-bit one): images run in the 64-bit build.
#include "DriverUnderTest.h"

std::unique_ptr<DriverUnderTest> LoadImageDriver (const std::string &Path, std::string &Why) {
  Why = Path + ": this build runs no images (the 64-bit pmicsim does)";
  return nullptr;
}
