// The EDK II module's file names and texts: the INF, the FDF statement for
// the blob's file and the README an integrator reads.
#pragma once

#include <string>
#include <vector>

namespace Edk2Module {

inline constexpr char BaseName[] = "PmicNvramDxe";
inline constexpr char DepexPath[] = "PmicNvramDxe.depex";
inline constexpr char BlobPath[] = "NvramBlob.bin";
inline constexpr char BlobFdfPath[] = "NvramBlob.fdf.inc";

// The image of an architecture, by the name EDK II gives the architecture
// in section modifiers and directories ("IA32", "X64").
std::string ImageFile (const std::string &Arch);
// Where the module keeps an architecture's symbol file.
std::string SymbolFile (const std::string &Arch);

// The INF, with one [Binaries] section per architecture in the order given.
std::string InfText (const std::vector<std::string> &Archs);
std::string BlobFdfText ();
std::string ReadmeText ();

} // namespace Edk2Module
