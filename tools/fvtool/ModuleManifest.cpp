#include "ModuleManifest.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ModuleManifest {
namespace {

constexpr char FirstLine[] = "fvtool edk2-module manifest 1";

// A manifest lists a module's few files; one far larger is not one.
constexpr off_t MostManifestBytes = 64 * 1024;

// FNV-1a, 64 bits: tells a file fvtool wrote from one changed since. It
// guards against edits, not against someone forging a module.
struct Digest {
  std::uint64_t Value = 0xCBF29CE484222325u;
  void Add (const std::uint8_t *Data, std::size_t Size) {
    for (std::size_t Index = 0; Index < Size; ++Index) {
      Value = (Value ^ Data[Index]) * 0x100000001B3u;
    }
  }
};

std::string Line (std::uint64_t Digest, std::uint64_t Size, const std::string &Path) {
  char Head[48];
  std::snprintf (Head, sizeof Head, "%016" PRIx64 " %" PRIu64 " ", Digest, Size);
  return Head + Path + "\n";
}

struct Entry {
  std::uint64_t Digest;
  std::uint64_t Size;
  bool Seen = false;
};

// The digest of a file on disk, read through a small buffer; false when it
// cannot be read.
bool FileDigest (const std::string &Path, std::uint64_t &Value) {
  const int Descriptor = open (Path.c_str (), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (Descriptor < 0) {
    return false;
  }
  Digest Sum;
  std::uint8_t Chunk[64 * 1024];
  ssize_t Count;
  while ((Count = read (Descriptor, Chunk, sizeof Chunk)) > 0 || (Count < 0 && errno == EINTR)) {
    Sum.Add (Chunk, Count > 0 ? static_cast<std::size_t> (Count) : 0);
  }
  close (Descriptor);
  Value = Sum.Value;
  return Count == 0;
}

// The manifest's entries by path; false when Text is not a manifest.
bool Parse (const std::string &Text, std::map<std::string, Entry> &Entries) {
  std::istringstream In (Text);
  std::string Row;
  if (!std::getline (In, Row) || Row != FirstLine) {
    return false;
  }
  while (std::getline (In, Row)) {
    char Path[4096];
    Entry Item{};
    int Used = 0;
    if (std::sscanf (Row.c_str (), "%16" SCNx64 " %" SCNu64 " %n", &Item.Digest, &Item.Size,
                     &Used) != 2 ||
        Used <= 0 || Row.size () - static_cast<std::size_t> (Used) >= sizeof Path) {
      return false;
    }
    std::strcpy (Path, Row.c_str () + Used);
    const std::string Name = Path;
    // Only paths inside the module, each once.
    if (Name.empty () || Name[0] == '/' || Name == ".." || Name.find ("../") == 0 ||
        Name.find ("/../") != std::string::npos || Entries.count (Name) != 0) {
      return false;
    }
    Entries[Name] = Item;
  }
  return true;
}

// What the walk of a module found first that makes it not replaceable.
struct Walk {
  std::size_t RootLength;
  std::map<std::string, Entry> *Entries; // null without a manifest
  std::string Problem;
};
Walk *Current;

int Visit (const char *Name, const struct stat *Status, int Kind, struct FTW *) {
  Walk &Here = *Current;
  const std::string Full = Name;
  const std::string Relative =
      Full.size () > Here.RootLength ? Full.substr (Here.RootLength + 1) : std::string ();
  if (Kind == FTW_D || Kind == FTW_DP) {
    // Emptied later: each directory must let its entries go.
    if (access (Name, W_OK | X_OK) != 0) {
      Here.Problem = (Relative.empty () ? std::string ("it") : Relative) + " cannot be emptied (" +
                     std::strerror (errno) + ")";
      return 1;
    }
    return 0;
  }
  if (Kind != FTW_F || !S_ISREG (Status->st_mode)) {
    Here.Problem = Here.Entries ? Relative + " is not a file fvtool wrote"
                                : "it holds files and no module fvtool wrote";
    return 1;
  }
  if (Relative == FileName) {
    return 0;
  }
  if (Here.Entries == nullptr) {
    Here.Problem = "it holds files and no module fvtool wrote";
    return 1;
  }
  auto Found = Here.Entries->find (Relative);
  if (Found == Here.Entries->end ()) {
    Here.Problem = Relative + " was added to the module fvtool wrote";
    return 1;
  }
  std::uint64_t Value = 0;
  if (static_cast<std::uint64_t> (Status->st_size) != Found->second.Size ||
      !FileDigest (Full, Value) || Value != Found->second.Digest) {
    Here.Problem = Relative + " has changed since fvtool wrote the module";
    return 1;
  }
  Found->second.Seen = true;
  return 0;
}

} // namespace

FirmwareVolume::Bytes Text (const std::vector<Edk2Module::ModuleFile> &Files) {
  std::string Out = std::string (FirstLine) + "\n";
  for (const Edk2Module::ModuleFile &File : Files) {
    Digest Sum;
    Sum.Add (File.Data.data (), File.Data.size ());
    Out += Line (Sum.Value, File.Data.size (), File.Path);
  }
  return FirmwareVolume::Bytes (Out.begin (), Out.end ());
}

std::string WhyNotReplaceable (const std::string &Path) {
  std::map<std::string, Entry> Entries;
  bool HasManifest = false;
  const std::string Manifest = Path + "/" + FileName;
  struct stat Status;
  if (lstat (Manifest.c_str (), &Status) == 0) {
    std::string Content;
    if (!S_ISREG (Status.st_mode) || Status.st_size > MostManifestBytes) {
      return std::string (FileName) + " is not the manifest fvtool writes";
    }
    std::FILE *File = std::fopen (Manifest.c_str (), "rb");
    if (File == nullptr) {
      return std::string ("cannot read ") + FileName + " (" + std::strerror (errno) + ")";
    }
    char Chunk[4096];
    std::size_t Count;
    while ((Count = std::fread (Chunk, 1, sizeof Chunk, File)) > 0) {
      Content.append (Chunk, Count);
    }
    std::fclose (File);
    if (!Parse (Content, Entries)) {
      return std::string (FileName) + " is not the manifest fvtool writes";
    }
    HasManifest = true;
  }
  Walk Here{Path.size (), HasManifest ? &Entries : nullptr, {}};
  Current = &Here;
  const int Walked = nftw (Path.c_str (), Visit, 16, FTW_PHYS);
  Current = nullptr;
  if (Walked < 0) {
    return std::string ("cannot read it (") + std::strerror (errno) + ")";
  }
  if (!Here.Problem.empty ()) {
    return Here.Problem;
  }
  for (const auto &[Name, Item] : Entries) {
    if (!Item.Seen) {
      return Name + " is missing from the module fvtool wrote";
    }
  }
  return {};
}

} // namespace ModuleManifest
