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
#include "ModuleManifest.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string_view>

#include <fcntl.h>
#include <ftw.h>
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

// One line for a file the tool cannot use, naming it; exit code 1.
int Refuse (const std::string &Path, const std::string &Why) {
  std::cerr << "fvtool: " << Path << ": " << Why << "\n";
  return 1;
}

// A failure of the system on a file: what was tried, the file, the reason.
int SystemFailure (const char *What, const std::string &Path, int Reason) {
  std::cerr << "fvtool: cannot " << What << " " << Path << ": " << std::strerror (Reason) << "\n";
  return 1;
}

// No input of a file in a volume can be larger than a 24-bit size; a
// longer one (or a device that never ends) is refused as soon as it is.
constexpr std::size_t MostInputBytes = EFI_FFS_MAX_SIZE;

// Reads a whole input, at most MostInputBytes + 1 of it; false once its
// one line is out.
bool ReadFile (const char *Path, Bytes &Data) {
  const int Descriptor = open (Path, O_RDONLY | O_CLOEXEC);
  if (Descriptor < 0) {
    SystemFailure ("open", Path, errno);
    return false;
  }
  Data.clear ();
  std::uint8_t Chunk[64 * 1024];
  for (;;) {
    const ssize_t Count = read (Descriptor, Chunk, sizeof Chunk);
    if (Count < 0 && errno == EINTR) {
      continue;
    }
    if (Count < 0) {
      const int Reason = errno;
      close (Descriptor);
      SystemFailure ("read", Path, Reason);
      return false;
    }
    if (Count == 0) {
      break;
    }
    Data.insert (Data.end (), Chunk, Chunk + Count);
    if (Data.size () > MostInputBytes) {
      close (Descriptor);
      Refuse (Path, "larger than " + std::to_string (MostInputBytes) +
                        " bytes, more than a firmware file holds");
      return false;
    }
  }
  close (Descriptor);
  return true;
}

// Whether the two names are one file (by device and inode, so that a
// different spelling, a link or a hard link is seen through).
bool SameFile (const char *Left, const char *Right) {
  struct stat A, B;
  return stat (Left, &A) == 0 && stat (Right, &B) == 0 && A.st_dev == B.st_dev &&
         A.st_ino == B.st_ino;
}

// The output must not be one of the inputs: it is written over only once
// the inputs are read, and the user would lose the input.
bool OutputIsAnInput (const char *Output, char **Inputs, int Count) {
  for (int Index = 0; Index < Count; ++Index) {
    if (SameFile (Output, Inputs[Index])) {
      std::cerr << "fvtool: cannot write " << Output << ": it is the input " << Inputs[Index]
                << "\n";
      return true;
    }
  }
  return false;
}

// The directory a path lies in, as a name to make a file beside it in.
std::string DirectoryOf (const std::string &Path) {
  const size_t Slash = Path.rfind ('/');
  return Slash == std::string::npos ? std::string (".")
         : Slash == 0               ? std::string ("/")
                                    : Path.substr (0, Slash);
}

// An output written whole or not at all: a half-written volume left under
// the output's name would be taken for a good one by the next build step.
// The data goes to a file of a fresh, unpredictable name in the output's
// directory, created anew (never through a link someone placed there), and
// is renamed over the output only once it is complete; until then, and on
// any failure, the temporary file is removed.
//
// Only a regular file is replaced: renaming over a device, a FIFO or a link
// (/dev/null, /dev/stdout) would put a regular file in its place.
class OutputFile {
public:
  explicit OutputFile (std::string Name) : Path (std::move (Name)) {}
  ~OutputFile () {
    if (Descriptor >= 0) {
      close (Descriptor);
    }
    if (!Temporary.empty ()) {
      unlink (Temporary.c_str ());
    }
  }
  OutputFile (const OutputFile &) = delete;
  OutputFile &operator= (const OutputFile &) = delete;

  bool Open () {
    struct stat Existing;
    if (lstat (Path.c_str (), &Existing) == 0 && !S_ISREG (Existing.st_mode)) {
      std::cerr << "fvtool: cannot write " << Path << ": it exists and is not a regular file\n";
      return false;
    }
    std::string Name = DirectoryOf (Path) + "/.fvtool-XXXXXX";
    Descriptor = mkstemp (Name.data ());
    if (Descriptor < 0) {
      return Failed (errno);
    }
    Temporary = Name;
    // The output gets the permissions a newly created file gets, not the
    // temporary file's owner-only ones.
    const mode_t Mask = umask (0);
    umask (Mask);
    return fchmod (Descriptor, 0666 & ~Mask) == 0 || Failed (errno);
  }

  bool Write (const std::uint8_t *Data, std::size_t Size) {
    for (size_t Done = 0; Done < Size;) {
      const ssize_t Count = write (Descriptor, Data + Done, Size - Done);
      if (Count < 0 && errno == EINTR) {
        continue;
      }
      if (Count <= 0) {
        return Failed (Count < 0 ? errno : EIO);
      }
      Done += static_cast<size_t> (Count);
    }
    return true;
  }
  bool Write (const Bytes &Data) { return Write (Data.data (), Data.size ()); }
  bool WriteAt (off_t Offset, const Bytes &Data) {
    return lseek (Descriptor, Offset, SEEK_SET) == Offset ? Write (Data) : Failed (errno);
  }

  // Closes the file and gives it the output's name.
  bool Commit () {
    const int Closed = close (Descriptor);
    Descriptor = -1;
    if (Closed != 0 || std::rename (Temporary.c_str (), Path.c_str ()) != 0) {
      return Failed (errno);
    }
    Temporary.clear ();
    return true;
  }

private:
  bool Failed (int Reason) {
    SystemFailure ("write", Path, Reason);
    return false;
  }
  std::string Path;
  std::string Temporary;
  int Descriptor = -1;
};

bool WriteFile (const char *Path, const Bytes &Data) {
  OutputFile Out (Path);
  return Out.Open () && Out.Write (Data) && Out.Commit ();
}

// blob-file and driver-file: one input, one file.
int BuildOneFile (std::string_view Command, char *Input, char *Output) {
  if (OutputIsAnInput (Output, &Input, 1)) {
    return 1;
  }
  Bytes Data;
  if (!ReadFile (Input, Data)) {
    return 1;
  }
  const Built Result = Command == "blob-file" ? FirmwareVolume::BuildBlobFile (Data)
                                              : FirmwareVolume::BuildDriverFile (Data);
  if (!Result.Ok ()) {
    return Refuse (Input, Result.Error);
  }
  return WriteFile (Output, Result.Data) ? 0 : 1;
}

// The volume is written as its files are read, each checked before the next
// is read: one file in memory at a time, whatever their number. The header,
// which depends on them all, goes in last.
int BuildVolume (char *Output, char **Inputs, int Count) {
  if (Count == 0) {
    return Refuse (Output, "a volume needs at least one file");
  }
  if (OutputIsAnInput (Output, Inputs, Count)) {
    return 1;
  }
  OutputFile Out (Output);
  if (!Out.Open () || !Out.Write (Bytes (FirmwareVolume::VolumeHeaderLength, 0))) {
    return 1;
  }
  FirmwareVolume::VolumeFiles Volume;
  std::size_t Written = FirmwareVolume::VolumeHeaderLength;
  for (int Index = 0; Index < Count; ++Index) {
    Bytes File;
    if (!ReadFile (Inputs[Index], File)) {
      return 1;
    }
    if (std::string Problem = Volume.Add (File); !Problem.empty ()) {
      return Refuse (Inputs[Index], Problem);
    }
    if (!Out.Write (Volume.Padding ()) || !Out.Write (File)) {
      return 1;
    }
    Written += Volume.Padding ().size () + File.size ();
  }
  const Built Header = Volume.Header ();
  if (!Header.Ok ()) {
    return Refuse (Output, Header.Error);
  }
  const Bytes Erased (Volume.VolumeLength () - Written, 0xFF);
  return Out.Write (Erased) && Out.WriteAt (0, Header.Data) && Out.Commit () ? 0 : 1;
}

// Removes a directory tree without following links in it; false, with the
// path that could not be removed and why, at the first failure.
bool RemoveTree (const std::string &Path, std::string &Failed, int &Reason) {
  static std::string *FailedPath;
  static int *FailedReason;
  FailedPath = &Failed;
  FailedReason = &Reason;
  auto RemoveOne = [] (const char *Name, const struct stat *, int, struct FTW *) {
    if (std::remove (Name) != 0) {
      *FailedPath = Name;
      *FailedReason = errno;
      return 1;
    }
    return 0;
  };
  const int Walked = nftw (Path.c_str (), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
  if (Walked < 0) {
    Failed = Path;
    Reason = errno;
  }
  return Walked == 0;
}

// Moves the finished module at Built to Target, in place of the module
// fvtool wrote there before (Replace). On any failure the earlier module is
// where it was, or the one line says where it is, and Built is gone.
bool PutModuleInPlace (const std::string &Built, const std::string &Target, bool Replace) {
  std::string Failed;
  int Reason = 0;
  auto Report = [&] (const std::string &What) {
    std::cerr << "fvtool: cannot write " << Target << ": " << What << "\n";
    return false;
  };
  auto Discard = [&] () {
    std::string Ignored;
    int Why;
    RemoveTree (Built, Ignored, Why);
  };
  if (!Replace) {
    if (std::rename (Built.c_str (), Target.c_str ()) != 0) {
      Reason = errno;
      Discard ();
      return Report (std::strerror (Reason));
    }
    return true;
  }
  // Swapped in one step, so that the earlier module is whole until the new
  // one is; the earlier one then goes under the temporary name. A file
  // system without the exchange gets it out of the way first.
  std::string Old = Built;
  if (renameat2 (AT_FDCWD, Built.c_str (), AT_FDCWD, Target.c_str (), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      Reason = errno;
      Discard ();
      return Report (std::strerror (Reason));
    }
    Old = Built + ".old";
    if (std::rename (Target.c_str (), Old.c_str ()) != 0) {
      Reason = errno;
      Discard ();
      return Report (std::strerror (Reason));
    }
    if (std::rename (Built.c_str (), Target.c_str ()) != 0) {
      Reason = errno;
      if (std::rename (Old.c_str (), Target.c_str ()) != 0) {
        return Report (std::string (std::strerror (Reason)) + "; the earlier module is now " + Old +
                       " and the new one " + Built);
      }
      Discard ();
      return Report (std::strerror (Reason));
    }
  }
  // The earlier module, now under the temporary name, is removed; if it
  // cannot be, what is left of it goes back and the new one goes.
  if (RemoveTree (Old, Failed, Reason)) {
    return true;
  }
  const std::string Why = std::string ("cannot remove the earlier module (") + Failed + ": " +
                          std::strerror (Reason) + ")";
  const bool Back = Old == Built ? renameat2 (AT_FDCWD, Built.c_str (), AT_FDCWD, Target.c_str (),
                                              RENAME_EXCHANGE) == 0
                                 : std::rename (Target.c_str (), Built.c_str ()) == 0 &&
                                       std::rename (Old.c_str (), Target.c_str ()) == 0;
  if (!Back) {
    return Report (Why + "; what is left of it is " + Old + ", and the new module " +
                   (Old == Built ? Target : Built));
  }
  Discard ();
  return Report (Why + "; what is left of it is back in place");
}

// Writes the module as a new directory at Directory, or nothing at all: its
// files go into a fresh directory of an unpredictable name beside it, made
// anew so that no link placed in an older module is written through, and
// that directory takes the module's name only once it is complete. What is
// at Directory is replaced only when it is a module fvtool wrote, unchanged
// (its manifest says so), or a tree of empty directories.
int WriteModule (const Edk2Module::Module &Module, std::string Target) {
  while (Target.size () > 1 && Target.back () == '/') {
    Target.pop_back ();
  }
  struct stat Existing;
  const bool Exists = lstat (Target.c_str (), &Existing) == 0;
  if (Exists && !S_ISDIR (Existing.st_mode)) {
    std::cerr << "fvtool: cannot write " << Target << ": it exists and is not a directory\n";
    return 1;
  }
  if (Exists) {
    if (std::string Why = ModuleManifest::WhyNotReplaceable (Target); !Why.empty ()) {
      std::cerr << "fvtool: cannot write " << Target << ": " << Why << "; it is left as it is\n";
      return 1;
    }
  }
  std::string Built = DirectoryOf (Target) + "/.fvtool-XXXXXX";
  if (mkdtemp (Built.data ()) == nullptr) {
    return SystemFailure ("write", Target, errno);
  }
  const mode_t Mask = umask (0);
  umask (Mask);
  bool Written = chmod (Built.c_str (), 0777 & ~Mask) == 0;
  if (!Written) {
    SystemFailure ("write", Target, errno);
  }
  std::vector<Edk2Module::ModuleFile> Files = Module.Files;
  Files.push_back ({ModuleManifest::FileName, ModuleManifest::Text (Module.Files)});
  for (const Edk2Module::ModuleFile &File : Files) {
    if (!Written) {
      break;
    }
    const std::filesystem::path Path = std::filesystem::path (Built) / File.Path;
    std::error_code Error;
    std::filesystem::create_directories (Path.parent_path (), Error);
    if (Error) {
      SystemFailure ("make", Path.parent_path ().string (), Error.value ());
      Written = false;
    } else {
      Written = WriteFile (Path.c_str (), File.Data);
    }
  }
  if (!Written) {
    std::string Ignored;
    int Why;
    RemoveTree (Built, Ignored, Why);
    return 1;
  }
  return PutModuleInPlace (Built, Target, Exists) ? 0 : 1;
}

int BuildModule (char *Output, char *BlobPath, char **ImagePaths, int Count) {
  Bytes Blob;
  if (!ReadFile (BlobPath, Blob)) {
    return 1;
  }
  // Each input is checked here, so that the line names the file at fault.
  if (const Built BlobFile = FirmwareVolume::BuildBlobFile (Blob); !BlobFile.Ok ()) {
    return Refuse (BlobPath, BlobFile.Error);
  }
  std::vector<Bytes> Images (static_cast<std::size_t> (Count));
  std::vector<Bytes> Symbols (Images.size ());
  for (int Index = 0; Index < Count; ++Index) {
    Bytes &Image = Images[static_cast<std::size_t> (Index)];
    if (!ReadFile (ImagePaths[Index], Image)) {
      return 1;
    }
    const FirmwareVolume::DriverImage Checked =
        FirmwareVolume::CheckDriverImage (Image, "image " + std::to_string (Index + 1));
    if (!Checked.Ok ()) {
      return Refuse (ImagePaths[Index], Checked.Problem);
    }
    // The image's symbol file, where the build left one beside it.
    std::filesystem::path Debug (ImagePaths[Index]);
    Debug.replace_extension (".debug");
    if (Debug != std::filesystem::path (ImagePaths[Index]) &&
        std::filesystem::is_regular_file (Debug) &&
        !ReadFile (Debug.c_str (), Symbols[static_cast<std::size_t> (Index)])) {
      return 1;
    }
  }
  const Edk2Module::Module Module = Edk2Module::Build (Blob, Images, Symbols);
  if (!Module.Ok ()) {
    return Refuse (Output, Module.Error);
  }
  return WriteModule (Module, Output);
}

} // namespace

int main (int Argc, char **Argv) {
  // An output over the file-size limit is a write that fails and is
  // reported, its temporary file removed, not the end of the process.
  std::signal (SIGXFSZ, SIG_IGN);
  if (Argc == 2 && std::string_view (Argv[1]) == "--help") {
    std::cout << UsageText;
    return 0;
  }
  if (Argc < 2) {
    return Usage ();
  }
  const std::string_view Command = Argv[1];
  if (Command == "blob-file" || Command == "driver-file") {
    return Argc == 4 ? BuildOneFile (Command, Argv[2], Argv[3]) : Usage ();
  }
  if (Command == "volume") {
    return Argc >= 3 ? BuildVolume (Argv[2], Argv + 3, Argc - 3) : Usage ();
  }
  if (Command == "edk2-module") {
    return Argc >= 5 ? BuildModule (Argv[2], Argv[3], Argv + 4, Argc - 4) : Usage ();
  }
  std::cerr << "fvtool: unknown command \"" << Command
            << "\" (blob-file, driver-file, volume or edk2-module)\n";
  return Usage ();
}
