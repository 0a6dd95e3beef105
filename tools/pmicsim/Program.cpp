/*
 * Spawns a child with its stdout and stderr on two pipes, reads both from one poll loop until each
 * closes, then reaps the child. Bytes from each pipe pass through a line splitter of their own:
 * stdout lines go to the caller's callback, stderr lines only update the last error kept in the
 * result.
 */
#include "Program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Splits what a pipe delivers into lines.
class LineReader {
public:
  explicit LineReader (std::function<void (const std::string &)> Line) : Each (std::move (Line)) {}
  // A line may span several reads: "ab\ncd" then "e\n" yields "ab", then "cde".
  void Add (const char *Data, size_t Size) {
    for (size_t Index = 0; Index < Size; ++Index) {
      if (Data[Index] == '\n') {
        Each (Pending);
        Pending.clear ();
      } else {
        Pending += Data[Index];
      }
    }
  }
  void End () {
    if (!Pending.empty ()) {
      Each (Pending);
      Pending.clear ();
    }
  }

private:
  std::function<void (const std::string &)> Each;
  std::string Pending;
};

} // namespace

ProgramResult RunProgram (const std::vector<std::string> &Arguments,
                          const std::function<void (const std::string &)> &Line) {
  ProgramResult Result;
  int Out[2], Err[2];
  // Close-on-exec keeps the pipe ends out of the child, except the copies dup2 makes as 1 and 2.
  if (pipe2 (Out, O_CLOEXEC) != 0) {
    Result.Error = std::strerror (errno);
    return Result;
  }
  if (pipe2 (Err, O_CLOEXEC) != 0) {
    Result.Error = std::strerror (errno);
    close (Out[0]);
    close (Out[1]);
    return Result;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init (&Actions);
  posix_spawn_file_actions_addopen (&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2 (&Actions, Out[1], 1);
  posix_spawn_file_actions_adddup2 (&Actions, Err[1], 2);
  std::vector<char *> Argv;
  for (const std::string &Argument : Arguments) {
    Argv.push_back (const_cast<char *> (Argument.c_str ()));
  }
  Argv.push_back (nullptr);
  pid_t Child;
  int Status = posix_spawnp (&Child, Argv[0], &Actions, nullptr, Argv.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  // The parent's write ends must go before reading, or the pipes would never reach end of file.
  close (Out[1]);
  close (Err[1]);
  if (Status != 0) {
    // posix_spawnp returns the error number instead of setting errno.
    Result.Error = std::strerror (Status);
    close (Out[0]);
    close (Err[0]);
    return Result;
  }
  Result.Started = true;

  LineReader Output (Line);
  LineReader Errors ([&] (const std::string &Text) {
    if (Text.find_first_not_of (" \t\r") != std::string::npos) {
      Result.LastErrorLine = Text;
    }
  });
  pollfd Pipes[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  LineReader *Readers[2] = {&Output, &Errors};
  char Buffer[65536];
  // Open counts unfinished pipes. Waiting on both at once keeps the child from blocking on a full
  // pipe while the other is read.
  for (int Open = 2; Open > 0;) {
    if (poll (Pipes, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int Index = 0; Index < 2; ++Index) {
      if (Pipes[Index].fd < 0 || Pipes[Index].revents == 0) {
        continue;
      }
      ssize_t Size = read (Pipes[Index].fd, Buffer, sizeof Buffer);
      if (Size > 0) {
        Readers[Index]->Add (Buffer, static_cast<size_t> (Size));
      } else if (Size == 0 || errno != EINTR) {
        close (Pipes[Index].fd);
        // poll skips negative descriptors, so a finished pipe drops out.
        Pipes[Index].fd = -1;
        --Open;
      }
    }
  }
  for (pollfd &Pipe : Pipes) {
    if (Pipe.fd >= 0) {
      close (Pipe.fd);
    }
  }
  // Delivers a last line that lacks its newline.
  Output.End ();
  Errors.End ();

  int WaitStatus = 0;
  while (waitpid (Child, &WaitStatus, 0) < 0 && errno == EINTR) {
  }
  // Exit code 3 leaves Signal at 0; death by signal 9 leaves ExitCode at -1.
  if (WIFEXITED (WaitStatus)) {
    Result.ExitCode = WEXITSTATUS (WaitStatus);
  } else if (WIFSIGNALED (WaitStatus)) {
    Result.Signal = WTERMSIG (WaitStatus);
  }
  return Result;
}
