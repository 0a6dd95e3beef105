/*
 * Starts a child with its standard output and error on two pipes, reads both in one poll loop and
 * then reaps it. Reading the pipes together keeps the child from blocking on a full one while the
 * other is awaited. A LineReader for each pipe turns bytes into lines: output goes to the caller,
 * and of the errors the last non-blank line is kept. Reading and waiting share one deadline; once
 * it passes, TimedOut makes the wait loop kill the process group before it reaps.
 */
#include "Program.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <csignal>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Splits what a pipe delivers into lines, each cut to a most length: a
// program that writes without end costs no more than that.
class LineReader {
public:
  LineReader (std::function<void (const std::string &)> Line, size_t Most)
      : Each (std::move (Line)), Most (Most) {}
  // A line may arrive over several calls, so Pending keeps the unfinished part between them. With
  // Most at 4, "abcdef" and a newline is handed over as "abcd". An empty line is handed over as an
  // empty string.
  void Add (const char *Data, size_t Size) {
    for (size_t Index = 0; Index < Size; ++Index) {
      if (Data[Index] == '\n') {
        Each (Pending);
        Pending.clear ();
      } else if (Pending.size () < Most) {
        Pending += Data[Index];
      }
    }
  }
  // Hands over a last line that had no newline; to be called once the pipe is done with.
  void End () {
    if (!Pending.empty ()) {
      Each (Pending);
      Pending.clear ();
    }
  }

private:
  std::function<void (const std::string &)> Each;
  size_t Most;
  std::string Pending;
};

} // namespace

ProgramResult RunProgram (const std::vector<std::string> &Arguments,
                          const std::function<void (const std::string &)> &Line,
                          const ProgramLimits &Limits) {
  ProgramResult Result;
  int Out[2], Err[2];
  // Close-on-exec keeps the pipes' own descriptors out of the child. The copies that dup2 makes on
  // 1 and 2 do not carry the flag, so those stay open there.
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
  // A process group of its own, so that the time limit stops whatever it
  // started too.
  posix_spawnattr_t Attributes;
  posix_spawnattr_init (&Attributes);
  posix_spawnattr_setflags (&Attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup (&Attributes, 0);
  pid_t Child;
  int Status = posix_spawnp (&Child, Argv[0], &Actions, &Attributes, Argv.data (), environ);
  posix_spawn_file_actions_destroy (&Actions);
  posix_spawnattr_destroy (&Attributes);
  // The parent must let go of the write ends: while it held them, read would never report the end
  // of the output.
  close (Out[1]);
  close (Err[1]);
  if (Status != 0) {
    // posix_spawnp returns the error number itself, so errno is not consulted.
    Result.Error = std::strerror (Status);
    close (Out[0]);
    close (Err[0]);
    return Result;
  }
  Result.Started = true;

  LineReader Output (Line, Limits.MostLineBytes);
  LineReader Errors (
      [&] (const std::string &Text) {
        if (Text.find_first_not_of (" \t\r") != std::string::npos) {
          Result.LastErrorLine = Text;
        }
      },
      Limits.MostLineBytes);
  pollfd Pipes[2] = {{Out[0], POLLIN, 0}, {Err[0], POLLIN, 0}};
  LineReader *Readers[2] = {&Output, &Errors};
  char Buffer[65536];
  uint64_t Deadline = Limits.TimeLimitMs == 0 ? 0 : MonotonicMs () + Limits.TimeLimitMs;
  for (int Open = 2; Open > 0;) {
    int Wait = -1;
    if (Deadline != 0) {
      uint64_t Now = MonotonicMs ();
      if (Now >= Deadline) {
        Result.TimedOut = true;
        break;
      }
      // Waits at most a second at a time, which also keeps the 64-bit remainder within an int; the
      // deadline is tested again on the next round.
      Wait = static_cast<int> (std::min<uint64_t> (Deadline - Now, 1000));
    }
    if (poll (Pipes, 2, Wait) < 0) {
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
        // End of file or a real error retires the pipe. poll skips an entry whose descriptor is
        // -1, so the other pipe can go on alone.
        close (Pipes[Index].fd);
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
  Output.End ();
  Errors.End ();

  // A program that closed its output but goes on is stopped at the limit
  // as well.
  int WaitStatus = 0;
  for (;;) {
    if (Result.TimedOut) {
      kill (-Child, SIGKILL);
      kill (Child, SIGKILL);
    }
    // Polls without blocking only while a deadline is still ahead. With no limit, or after the
    // kill, it blocks until the child is reaped.
    pid_t Ended = waitpid (Child, &WaitStatus, Deadline != 0 && !Result.TimedOut ? WNOHANG : 0);
    if (Ended == Child) {
      break;
    }
    if (Ended < 0 && errno != EINTR) {
      break;
    }
    if (Ended == 0) {
      if (MonotonicMs () >= Deadline) {
        Result.TimedOut = true;
      } else {
        usleep (10000);
      }
    }
  }
  // ExitCode stays -1 and Signal 0 after a timeout, so the caller has to look at TimedOut first.
  if (Result.TimedOut) {
    return Result;
  }
  if (WIFEXITED (WaitStatus)) {
    Result.ExitCode = WEXITSTATUS (WaitStatus);
  } else if (WIFSIGNALED (WaitStatus)) {
    Result.Signal = WTERMSIG (WaitStatus);
  }
  return Result;
}

uint64_t MonotonicMs () {
  timespec Now;
  clock_gettime (CLOCK_MONOTONIC, &Now);
  return static_cast<uint64_t> (Now.tv_sec) * 1000 + static_cast<uint64_t> (Now.tv_nsec) / 1000000;
}
