// Undoes the rebase a volume build applies to a driver image it places at a
// fixed address (EDK II's GenFv): every base relocation moved back by the
// difference of the ImageBase fields, and ImageBase set back, so that the
// image in a built volume can be compared byte for byte with the file that
// went in.
#pragma once

#include "FirmwareVolume.h"

#include <cstdint>
#include <string>

namespace FirmwareVolume {

struct Unrebased {
  Bytes Image;
  std::uint64_t FoundBase = 0; // the ImageBase the image came with
  std::size_t Relocations = 0; // fields moved back
  std::string Problem;         // empty on success
  bool Ok () const { return Problem.empty (); }
};

// The ImageBase of a sound driver image (CheckDriverImage), or 0.
std::uint64_t ImageBaseOf (const Bytes &Image);

// Image as it was at OriginalBase. An image already there comes back as it
// is, with no relocation moved.
Unrebased UndoRebase (const Bytes &Image, std::uint64_t OriginalBase);

// GenFv rebases an image by loading it, relocating it and copying each
// section's raw data back from the loaded image, so the raw bytes past a
// section's loaded size (padding no loader reads) come back as zeros.
// Clears them in Image as GenFv does; the count of bytes cleared that were
// not zero.
std::size_t ClearSectionTails (Bytes &Image);

} // namespace FirmwareVolume
