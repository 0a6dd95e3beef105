// The driver as an EDK II binary module: the files an EDK II platform build
// takes in through its FDF, without building the driver itself. The
// directory holds the module's INF, each architecture's image, the
// dependency expression, the blob with the FDF statement for its file, and
// a README that shows the FDF lines.
#pragma once

#include "FirmwareVolume.h"

#include <string>
#include <vector>

namespace Edk2Module {

using FirmwareVolume::Bytes;

// The directory an integrator copies into the workspace, and under which
// name the FDF lines find it.
inline constexpr char ModuleDirectory[] = "PmicNvramDxe";

struct ModuleFile {
  std::string Path; // relative to the module's directory, '/' separated
  Bytes Data;
};

// The module's files, or why they cannot be made: Error is empty on success.
struct Module {
  std::vector<ModuleFile> Files;
  std::string Error;
  bool Ok () const { return Error.empty (); }
};

// Images are boot-service driver PE images, at most one per architecture
// (IA32 or X64, told by the image's machine field); the INF lists them in
// the order given. Symbols, where given, holds each image's symbol file (an
// empty one for an image without): it goes beside the image as
// <ARCH>/PmicNvramDxe.debug, for a debugger, and the platform's build never
// reads it.
Module Build (const Bytes &Blob, const std::vector<Bytes> &Images,
              const std::vector<Bytes> &Symbols = {});

// A GUID in the registry format EDK II files use: 8-4-4-4-12 hex digits.
std::string GuidText (const EFI_GUID &Guid);

} // namespace Edk2Module
