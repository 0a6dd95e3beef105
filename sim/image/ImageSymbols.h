// The image's own symbols, by their linker names, as offsets into the loaded
// image: what a runner needs to find in it (the start-up context, the delay
// routine, the shared stubs) without the image carrying anything for it.
// They are read from the linker's map beside the image
// (PmicNvramDxe.efi -> PmicNvramDxe.map).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

class ImageSymbols {
public:
  // Reads the symbols of the image at ImagePath; false with Why when there
  // are none to read.
  bool Read (const std::string &ImagePath, std::string &Why);

  // The offset of a symbol by its linker name ("?Startup@@3UStartupContext@@A").
  std::optional<uint32_t> Find (const std::string &Name) const;
  // A C function's: IA32 decorates its name with a leading underscore.
  std::optional<uint32_t> FindC (const std::string &Name) const;

private:
  std::map<std::string, uint32_t> Rvas;
};
