// fvtool: packages the driver and its configuration blob for a PI firmware.
//
//   fvtool blob-file   <blob>       <out.ffs>   blob as the raw section of NvramFileGuid
//   fvtool driver-file <driver.efi> <out.ffs>   driver image with PE32 and DXE_DEPEX
//   fvtool volume      <out.fv> <file.ffs>...   FFS2 volume holding the files
//   fvtool edk2-module <out-dir> <blob> <driver.efi>...
//                                               EDK II binary module: INF, the images
//                                               by architecture, depex, blob and FDF lines
#include "Edk2Module.h"
#include "FirmwareVolume.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

namespace {

using FirmwareVolume::Built;
using FirmwareVolume::Bytes;

int Usage () {
  std::cerr << "usage: fvtool blob-file <blob> <out.ffs>\n"
               "       fvtool driver-file <driver.efi> <out.ffs>\n"
               "       fvtool volume <out.fv> <file.ffs>...\n"
               "       fvtool edk2-module <out-dir> <blob> <driver.efi>...\n";
  return 2;
}

bool ReadFile (const char *Path, Bytes &Data) {
  std::ifstream In (Path, std::ios::binary);
  if (!In) {
    std::cerr << "fvtool: cannot open " << Path << "\n";
    return false;
  }
  // Read through the stream, not its buffer: a read error (a directory, a
  // device that fails) then sets the stream's state instead of throwing.
  Data.clear ();
  char Chunk[64 * 1024];
  while (In.read (Chunk, sizeof Chunk) || In.gcount () > 0) {
    Data.insert (Data.end (), Chunk, Chunk + In.gcount ());
  }
  if (In.bad ()) {
    std::cerr << "fvtool: cannot read " << Path << "\n";
    return false;
  }
  return true;
}

// Writes the whole output or none of it: a half-written volume left under the
// output's name would be taken for a good one by the next build step.
bool WriteFile (const char *Path, const Bytes &Data) {
  const std::string Partial = std::string (Path) + ".partial";
  {
    std::ofstream Out (Partial, std::ios::binary | std::ios::trunc);
    Out.write (reinterpret_cast<const char *> (Data.data ()),
               static_cast<std::streamsize> (Data.size ()));
    Out.close ();
    if (!Out) {
      std::cerr << "fvtool: cannot write " << Partial << "\n";
      std::remove (Partial.c_str ());
      return false;
    }
  }
  if (std::rename (Partial.c_str (), Path) != 0) {
    std::cerr << "fvtool: cannot write " << Path << "\n";
    std::remove (Partial.c_str ());
    return false;
  }
  return true;
}

int Finish (const Built &Result, const char *Output) {
  if (!Result.Ok ()) {
    std::cerr << "fvtool: " << Result.Error << "\n";
    return 1;
  }
  return WriteFile (Output, Result.Data) ? 0 : 1;
}

// Writes each file of the module below Directory, making the directories
// it needs; each file is written whole or not at all.
int WriteModule (const Edk2Module::Module &Result, const char *Directory) {
  if (!Result.Ok ()) {
    std::cerr << "fvtool: " << Result.Error << "\n";
    return 1;
  }
  for (const Edk2Module::ModuleFile &File : Result.Files) {
    const std::filesystem::path Path = std::filesystem::path (Directory) / File.Path;
    std::error_code Error;
    std::filesystem::create_directories (Path.parent_path (), Error);
    if (Error) {
      std::cerr << "fvtool: cannot make " << Path.parent_path ().string () << "\n";
      return 1;
    }
    if (!WriteFile (Path.c_str (), File.Data)) {
      return 1;
    }
  }
  return 0;
}

} // namespace

int main (int Argc, char **Argv) {
  if (Argc < 3) {
    return Usage ();
  }
  const std::string_view Command = Argv[1];
  if ((Command == "blob-file" || Command == "driver-file") && Argc == 4) {
    Bytes Input;
    if (!ReadFile (Argv[2], Input)) {
      return 1;
    }
    return Finish (Command == "blob-file" ? FirmwareVolume::BuildBlobFile (Input)
                                          : FirmwareVolume::BuildDriverFile (Input),
                   Argv[3]);
  }
  if (Command == "volume") {
    std::vector<Bytes> Files (static_cast<std::size_t> (Argc - 3));
    for (int Index = 3; Index < Argc; ++Index) {
      if (!ReadFile (Argv[Index], Files[static_cast<std::size_t> (Index - 3)])) {
        return 1;
      }
    }
    return Finish (FirmwareVolume::BuildVolume (Files), Argv[2]);
  }
  if (Command == "edk2-module" && Argc >= 5) {
    Bytes Blob;
    if (!ReadFile (Argv[3], Blob)) {
      return 1;
    }
    std::vector<Bytes> Images (static_cast<std::size_t> (Argc - 4));
    for (int Index = 4; Index < Argc; ++Index) {
      if (!ReadFile (Argv[Index], Images[static_cast<std::size_t> (Index - 4)])) {
        return 1;
      }
    }
    return WriteModule (Edk2Module::Build (Blob, Images), Argv[2]);
  }
  return Usage ();
}
