// fvtool: packages the driver and its configuration blob for a PI firmware.
//
//   fvtool blob-file   <blob>       <out.ffs>   blob as the raw section of NvramFileGuid
//   fvtool driver-file <driver.efi> <out.ffs>   driver image with PE32 and DXE_DEPEX
//   fvtool volume      <out.fv> <file.ffs>...   FFS2 volume holding the files
//   fvtool edk2-module <out-dir> <blob> <driver.efi>...
//                                               EDK II binary module: INF, the images
//                                               by architecture, depex, blob and FDF lines,
//                                               and each image's symbol file
//                                               (<driver>.debug beside it)
#include "Edk2Module.h"
#include "FirmwareVolume.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using FirmwareVolume::Built;
using FirmwareVolume::Bytes;

const char UsageText[] = "usage: fvtool blob-file <blob> <out.ffs>\n"
                         "       fvtool driver-file <driver.efi> <out.ffs>\n"
                         "       fvtool volume <out.fv> <file.ffs>...\n"
                         "       fvtool edk2-module <out-dir> <blob> <driver.efi>...\n";

int Usage () {
  std::cerr << UsageText;
  return 2;
}

// No input of a file in a volume can be larger than a 24-bit size; a
// longer one (or a device that never ends) is refused as soon as it is.
constexpr std::size_t MostInputBytes = EFI_FFS_MAX_SIZE;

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
    if (Data.size () > MostInputBytes) {
      std::cerr << "fvtool: " << Path << " is larger than " << MostInputBytes
                << " bytes, more than a firmware file holds\n";
      return false;
    }
  }
  if (In.bad ()) {
    std::cerr << "fvtool: cannot read " << Path << "\n";
    return false;
  }
  return true;
}

// Writes the whole output or none of it: a half-written volume left under the
// output's name would be taken for a good one by the next build step. The
// data goes to a file of a fresh, unpredictable name in the output's
// directory, created anew (never through a link someone placed there), and
// is renamed over the output only once it is complete.
//
// Only a regular file is replaced: renaming over a device, a FIFO or a link
// (/dev/null, /dev/stdout) would put a regular file in its place.
bool WriteFile (const char *Path, const Bytes &Data) {
  struct stat Existing;
  if (lstat (Path, &Existing) == 0 && !S_ISREG (Existing.st_mode)) {
    std::cerr << "fvtool: cannot write " << Path << ": it exists and is not a regular file\n";
    return false;
  }
  std::string Directory = Path;
  size_t Slash = Directory.rfind ('/');
  Directory = Slash == std::string::npos ? std::string (".") : Directory.substr (0, Slash);
  std::string Temporary = Directory + "/.fvtool-XXXXXX";
  int Descriptor = mkstemp (Temporary.data ());
  if (Descriptor < 0) {
    std::cerr << "fvtool: cannot write " << Path << ": " << std::strerror (errno) << "\n";
    return false;
  }
  // The output gets the permissions a newly created file gets, not the
  // temporary file's owner-only ones.
  mode_t Mask = umask (0);
  umask (Mask);
  bool Written = fchmod (Descriptor, 0666 & ~Mask) == 0;
  for (size_t Done = 0; Written && Done < Data.size ();) {
    ssize_t Count = write (Descriptor, Data.data () + Done, Data.size () - Done);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    Written = Count > 0;
    Done += Written ? static_cast<size_t> (Count) : 0;
  }
  Written = close (Descriptor) == 0 && Written;
  if (!Written || std::rename (Temporary.c_str (), Path) != 0) {
    std::cerr << "fvtool: cannot write " << Path << ": " << std::strerror (errno) << "\n";
    unlink (Temporary.c_str ());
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

// Whether Path is a directory fvtool may replace with the module: one that
// holds the module's INF (an earlier module), or one of no files (empty
// directories, as a build system makes them for the module's outputs).
// Anything else is someone's work.
bool ReplaceableModule (const std::filesystem::path &Path, const Edk2Module::Module &Module) {
  std::error_code Error;
  for (const Edk2Module::ModuleFile &File : Module.Files) {
    if (std::filesystem::path (File.Path).extension () == ".inf" &&
        std::filesystem::is_regular_file (
            std::filesystem::symlink_status (Path / File.Path, Error))) {
      return true;
    }
  }
  std::filesystem::recursive_directory_iterator Entry (Path, Error), End;
  for (; !Error && Entry != End; Entry.increment (Error)) {
    if (!Entry->is_directory (Error) || Entry->is_symlink (Error)) {
      return false;
    }
  }
  return !Error;
}

// Puts the finished module at Target, in place of a module there before.
bool PutModuleInPlace (const std::string &Built, const std::string &Target, bool Replace) {
  if (!Replace) {
    return std::rename (Built.c_str (), Target.c_str ()) == 0;
  }
  // Swapped in one step, so that the old module is whole until the new one
  // is; the old one then goes with the temporary name.
  // A file system without the exchange gets the old module out of the way
  // first.
  std::error_code Error;
  if (renameat2 (AT_FDCWD, Built.c_str (), AT_FDCWD, Target.c_str (), RENAME_EXCHANGE) == 0) {
    std::filesystem::remove_all (Built, Error);
    return true;
  }
  if (errno != EINVAL) {
    return false;
  }
  std::string Old = Built + ".old";
  if (std::rename (Target.c_str (), Old.c_str ()) != 0) {
    return false;
  }
  if (std::rename (Built.c_str (), Target.c_str ()) != 0) {
    const int Why = errno;
    std::rename (Old.c_str (), Target.c_str ());
    errno = Why;
    return false;
  }
  std::filesystem::remove_all (Old, Error);
  return true;
}

// Writes the module as a new directory at Directory, or nothing at all: its
// files go into a fresh directory of an unpredictable name beside it, made
// anew so that no link placed in an older module is written through, and
// that directory takes the module's name only once it is complete.
int WriteModule (const Edk2Module::Module &Result, const char *Directory) {
  if (!Result.Ok ()) {
    std::cerr << "fvtool: " << Result.Error << "\n";
    return 1;
  }
  std::string Target = Directory;
  while (Target.size () > 1 && Target.back () == '/') {
    Target.pop_back ();
  }
  struct stat Existing;
  const bool Exists = lstat (Target.c_str (), &Existing) == 0;
  if (Exists && !S_ISDIR (Existing.st_mode)) {
    std::cerr << "fvtool: cannot write " << Target << ": it exists and is not a directory\n";
    return 1;
  }
  if (Exists && !ReplaceableModule (Target, Result)) {
    std::cerr << "fvtool: cannot write " << Target
              << ": it holds files and no module, and is not replaced\n";
    return 1;
  }
  const size_t Slash = Target.rfind ('/');
  const std::string Parent = Slash == std::string::npos ? std::string (".")
                             : Slash == 0               ? std::string ("/")
                                                        : Target.substr (0, Slash);
  std::string Built = Parent + "/.fvtool-XXXXXX";
  if (mkdtemp (Built.data ()) == nullptr) {
    std::cerr << "fvtool: cannot write " << Target << ": " << std::strerror (errno) << "\n";
    return 1;
  }
  mode_t Mask = umask (0);
  umask (Mask);
  bool Written = chmod (Built.c_str (), 0777 & ~Mask) == 0;
  for (const Edk2Module::ModuleFile &File : Result.Files) {
    if (!Written) {
      break;
    }
    const std::filesystem::path Path = std::filesystem::path (Built) / File.Path;
    std::error_code Error;
    std::filesystem::create_directories (Path.parent_path (), Error);
    if (Error) {
      std::cerr << "fvtool: cannot make " << Path.parent_path ().string () << "\n";
      Written = false;
    } else {
      Written = WriteFile (Path.c_str (), File.Data);
    }
  }
  if (Written && !PutModuleInPlace (Built, Target, Exists)) {
    std::cerr << "fvtool: cannot write " << Target << ": " << std::strerror (errno) << "\n";
    Written = false;
  }
  if (!Written) {
    std::error_code Error;
    std::filesystem::remove_all (Built, Error);
    return 1;
  }
  return 0;
}

} // namespace

int main (int Argc, char **Argv) {
  if (Argc == 2 && std::string_view (Argv[1]) == "--help") {
    std::cout << UsageText;
    return 0;
  }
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
    std::vector<Bytes> Symbols (Images.size ());
    for (int Index = 4; Index < Argc; ++Index) {
      const std::size_t At = static_cast<std::size_t> (Index - 4);
      if (!ReadFile (Argv[Index], Images[At])) {
        return 1;
      }
      // The image's symbol file, where the build left one beside it.
      std::filesystem::path Debug (Argv[Index]);
      Debug.replace_extension (".debug");
      if (Debug != std::filesystem::path (Argv[Index]) &&
          std::filesystem::is_regular_file (Debug) &&
          !ReadFile (Debug.string ().c_str (), Symbols[At])) {
        return 1;
      }
    }
    return WriteModule (Edk2Module::Build (Blob, Images, Symbols), Argv[2]);
  }
  return Usage ();
}
