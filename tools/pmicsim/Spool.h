// The trace lines of one piece of the report (the boot, one call), kept
// until the piece's own line has been printed: in memory while they are
// few, then in an unnamed temporary file, so a call of any length costs a
// bounded amount of memory.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class Spool {
public:
  explicit Spool (size_t InMemory) : MostInMemory (InMemory) {}
  Spool (const Spool &) = delete;
  Spool &operator= (const Spool &) = delete;
  ~Spool ();

  void Add (const std::string &Line);
  size_t Size () const { return Count; }

  // Hands each line over in order and empties the spool; the lines it
  // could not hand over (the temporary file did not take them all) count
  // in Lost ().
  void Replay (const std::function<void (const std::string &Line)> &Line);
  size_t Lost () const { return LostLines; }

private:
  void Spill ();

  size_t MostInMemory;
  std::string Buffer;
  std::FILE *File = nullptr;
  size_t Count = 0;
  size_t LostLines = 0;
  bool Failed = false;
  bool Unspillable = false;
};
