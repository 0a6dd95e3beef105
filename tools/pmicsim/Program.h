// Runs another program as a child process: its arguments handed over as
// they are, without a shell, so that a file name is never read as a command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  bool Started = false;      // false: the program could not be run (see Error)
  bool TimedOut = false;     // stopped at the time limit
  int ExitCode = -1;         // when it exited
  int Signal = 0;            // when a signal ended it
  std::string Error;         // why it could not be started
  std::string LastErrorLine; // the last non-empty line it wrote to stderr
};

// What a run may take: lines longer than MostLineBytes are handed over cut
// to that length (the rest of the line is dropped), and a program still
// running at TimeLimitMs (0: none) is killed with its process group.
struct ProgramLimits {
  uint64_t TimeLimitMs = 0;
  size_t MostLineBytes = 4096;
};

// Milliseconds on the monotonic clock: for time limits, which a change of
// the wall clock must not move.
uint64_t MonotonicMs ();

// Runs Arguments[0], looked up on PATH, and hands each line of its standard
// output to Line as it comes. Its standard input is /dev/null. It is always
// waited for: no child is left behind.
ProgramResult RunProgram (const std::vector<std::string> &Arguments,
                          const std::function<void (const std::string &)> &Line,
                          const ProgramLimits &Limits = {});
