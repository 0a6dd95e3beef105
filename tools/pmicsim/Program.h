// Runs another program as a child process: its arguments handed over as
// they are, without a shell, so that a file name is never read as a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ProgramResult {
  bool Started = false;      // false: the program could not be run (see Error)
  int ExitCode = -1;         // when it exited
  int Signal = 0;            // when a signal ended it
  std::string Error;         // why it could not be started
  std::string LastErrorLine; // the last non-empty line it wrote to stderr
};

// Runs Arguments[0], looked up on PATH, and hands each line of its standard
// output to Line as it comes. Its standard input is /dev/null.
ProgramResult RunProgram (const std::vector<std::string> &Arguments,
                          const std::function<void (const std::string &)> &Line);
