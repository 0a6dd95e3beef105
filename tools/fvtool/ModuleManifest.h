// How fvtool knows a module directory for one it wrote itself: each module
// carries a manifest of its files with their sizes and digests, and a
// directory is replaced only while it holds exactly those files, unchanged.
// A module an integrator has worked in (the board's blob dropped in, a file
// added or edited) is someone's work and is left alone.
#pragma once

#include "Edk2Module.h"

#include <string>
#include <vector>

namespace ModuleManifest {

inline constexpr char FileName[] = "fvtool-module.manifest";

// The manifest of a module of these files.
FirmwareVolume::Bytes Text (const std::vector<Edk2Module::ModuleFile> &Files);

// Why the directory at Path may not be replaced by a new module, or empty
// when it may: it is a module fvtool wrote, unchanged, or a tree of empty
// directories (as a build system makes them for its outputs), and every
// directory in it can be emptied.
std::string WhyNotReplaceable (const std::string &Path);

} // namespace ModuleManifest
