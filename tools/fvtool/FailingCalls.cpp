// A test's stand-in for a file system that fails: preloaded into fvtool, it
// makes chosen calls of rename, renameat2 and remove fail as a full disk, a
// lost permission or a file system without the exchange would, so that the
// tests can see what fvtool leaves behind then.
//
//   FVTOOL_FAIL="renameat2:EINVAL renamedir@2:EIO remove@1:EACCES"
//
// NAME:ERRNO fails every call of NAME; NAME@N:ERRNO fails its N-th call
// only (counted from 1). "renamedir" is rename of a directory, counted
// apart from the renames of the files written into it. Every other call
// goes to the C library.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

struct Errno {
  const char *Name;
  int Value;
};
constexpr Errno Errnos[] = {{"EINVAL", EINVAL}, {"EIO", EIO},       {"EACCES", EACCES},
                            {"EPERM", EPERM},   {"ENOSPC", ENOSPC}, {"EXDEV", EXDEV}};

// Whether this call (the Count-th of Name) is to fail, with its errno.
bool Fails (const char *Name, unsigned Count, int &Value) {
  const char *Plan = std::getenv ("FVTOOL_FAIL");
  const size_t Length = std::strlen (Name);
  for (const char *At = Plan; At != nullptr && *At != '\0';) {
    const char *End = std::strchr (At, ' ');
    const std::string_view Token (At, End ? static_cast<size_t> (End - At) : std::strlen (At));
    At = End ? End + 1 : nullptr;
    if (Token.size () <= Length || Token.compare (0, Length, Name) != 0) {
      continue;
    }
    std::string_view Rest = Token.substr (Length);
    if (Rest[0] == '@') {
      const unsigned Nth =
          static_cast<unsigned> (std::atoi (std::string (Rest.substr (1)).c_str ()));
      if (Nth != Count) {
        continue;
      }
      Rest = Rest.substr (Rest.find (':'));
    }
    if (Rest[0] != ':') {
      continue;
    }
    for (const Errno &Candidate : Errnos) {
      if (Rest.substr (1) == Candidate.Name) {
        Value = Candidate.Value;
        return true;
      }
    }
  }
  return false;
}

template <typename Function> Function Next (const char *Name) {
  return reinterpret_cast<Function> (dlsym (RTLD_NEXT, Name));
}

} // namespace

extern "C" int rename (const char *From, const char *To) {
  static unsigned Count, DirectoryCount;
  struct stat Status;
  const bool Directory = lstat (From, &Status) == 0 && S_ISDIR (Status.st_mode);
  int Value;
  if (Directory ? Fails ("renamedir", ++DirectoryCount, Value) : Fails ("rename", ++Count, Value)) {
    errno = Value;
    return -1;
  }
  return Next<int (*) (const char *, const char *)> ("rename") (From, To);
}

extern "C" int renameat2 (int FromDirectory, const char *From, int ToDirectory, const char *To,
                          unsigned Flags) {
  static unsigned Count;
  int Value;
  if (Fails ("renameat2", ++Count, Value)) {
    errno = Value;
    return -1;
  }
  return Next<int (*) (int, const char *, int, const char *, unsigned)> ("renameat2") (
      FromDirectory, From, ToDirectory, To, Flags);
}

extern "C" int remove (const char *Path) {
  static unsigned Count;
  int Value;
  if (Fails ("remove", ++Count, Value)) {
    errno = Value;
    return -1;
  }
  return Next<int (*) (const char *)> ("remove") (Path);
}
