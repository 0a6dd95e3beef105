#include "Waveform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <climits>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Change {
  uint64_t TimeNs;
  unsigned Signal; // 2 * bus + 0 for SCL, + 1 for SDA
  bool High;
};

// Draws one bus: its levels start idle (both high) and only changes are
// kept, in time order, in the bus's file.
class BusDrawing {
public:
  BusDrawing (unsigned Bus, std::FILE *Out) : Scl (2 * Bus), Sda (2 * Bus + 1), Out (Out) {}
  bool Ok () const { return Written; }

  void Draw (const SimI2cWireEvent &Event) {
    using Kind = SimI2cWireEvent::Kind;
    // With LowNs 1300 and HighNs 700 a cell is 2000 long, SDA moves at 650 and the middle of the
    // high phase is 1650.
    uint64_t Bit = uint64_t{Event.LowNs} + Event.HighNs;
    uint64_t T = Event.StartNs;
    uint64_t MidLow = Event.LowNs / 2;
    uint64_t MidHigh = Event.LowNs + Event.HighNs / 2;
    switch (Event.What) {
    case Kind::Start:
      Set (Sda, T + Event.LowNs, false);
      Set (Scl, T + Bit, false);
      break;
    case Kind::RepeatedStart:
      // SDA has to rise while SCL is still low; rising with SCL high would read as a stop.
      Set (Sda, T + MidLow, true);
      Set (Scl, T + Event.LowNs, true);
      Set (Sda, T + MidHigh, false);
      Set (Scl, T + Bit, false);
      break;
    case Kind::Byte:
      for (unsigned Index = 0; Index < 9; ++Index, T += Bit) {
        // Highest bit first, then the acknowledge cell: 0x50 gives 0 1 0 1 0 0 0 0 and a ninth
        // level that is high for a refusal.
        bool One = Index < 8 ? ((Event.Byte >> (7 - Index)) & 1) != 0 : Event.Nack;
        Set (Sda, T + MidLow, One);
        Set (Scl, T + Event.LowNs, true);
        Set (Scl, T + Bit, false);
      }
      break;
    case Kind::Stretch:
      Set (Scl, T, false);
      Set (Sda, T + MidLow, true);
      break;
    case Kind::Stop:
      Set (Scl, T, false);
      // SDA goes low first so that it can rise while SCL is high, which is what marks a stop.
      Set (Sda, T + MidLow, false);
      Set (Scl, T + Event.LowNs, true);
      Set (Sda, T + MidHigh, true);
      break;
    }
  }

private:
  void Set (unsigned Signal, uint64_t TimeNs, bool High) {
    bool &Level = Signal == Scl ? SclHigh : SdaHigh;
    // A repeated level is dropped, so callers can set levels without knowing the present one.
    if (Level != High) {
      Level = High;
      const Change Item{TimeNs, Signal, High};
      Written = Written && std::fwrite (&Item, sizeof Item, 1, Out) == 1;
    }
  }

  unsigned Scl, Sda;
  bool SclHigh = true, SdaHigh = true;
  std::FILE *Out;
  bool Written = true;
};

// VCD identifiers are printable characters from '!' on.
char Identifier (unsigned Signal) {
  return static_cast<char> ('!' + Signal);
}

// A comment may hold anything but its own terminator.
std::string CommentText (std::string Text) {
  for (size_t At; (At = Text.find ("$end")) != std::string::npos;) {
    Text.replace (At, 4, "$ end");
  }
  for (char &Character : Text) {
    if (Character == '\n' || Character == '\r') {
      Character = ' ';
    }
  }
  return Text;
}

} // namespace

struct WaveformFile::Bus {
  explicit Bus (unsigned Row, std::FILE *File) : File (File), Drawing (Row, File) {}
  ~Bus () { std::fclose (File); }
  std::FILE *File;
  BusDrawing Drawing;
  Change Next{}; // while merging: the change to write next
  bool Pending = false;
};

namespace {

// The dump's temporary file while it is being written, for a run stopped by
// a signal (Ctrl-C, a kill, a closed pipe): the handler removes it, then
// ends the process as the signal would have.
char Unfinished[PATH_MAX];
constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
// What each was before; one the caller ignores stays ignored.
void (*Before[std::size (StoppingSignals)]) (int);

extern "C" void RemoveUnfinished (int Signal) {
  if (Unfinished[0] != '\0') {
    unlink (Unfinished);
  }
  std::signal (Signal, SIG_DFL);
  std::raise (Signal);
}

void RemoveOnSignal (const std::string &Path) {
  if (Path.size () < sizeof Unfinished) {
    std::memcpy (Unfinished, Path.c_str (), Path.size () + 1);
    for (size_t Index = 0; Index < std::size (StoppingSignals); ++Index) {
      Before[Index] = std::signal (StoppingSignals[Index], RemoveUnfinished);
      if (Before[Index] == SIG_IGN) {
        std::signal (StoppingSignals[Index], SIG_IGN);
      }
    }
  }
}

void KeepOnSignal () {
  if (Unfinished[0] != '\0') {
    for (size_t Index = 0; Index < std::size (StoppingSignals); ++Index) {
      std::signal (StoppingSignals[Index], Before[Index]);
    }
  }
  Unfinished[0] = '\0';
}

} // namespace

// Defined here because destroying the unique_ptr members needs Bus complete.
WaveformFile::WaveformFile () = default;

WaveformFile::~WaveformFile () {
  if (Out != nullptr) {
    std::fclose (Out);
    unlink (Temporary.c_str ());
    KeepOnSignal ();
  }
}

bool WaveformFile::Open (const std::string &Name, std::string &Error) {
  struct stat Existing;
  if (lstat (Name.c_str (), &Existing) == 0 && !S_ISREG (Existing.st_mode)) {
    Error = "it exists and is not a regular file";
    return false;
  }
  const size_t Slash = Name.rfind ('/');
  Temporary = (Slash == std::string::npos ? std::string (".") : Name.substr (0, Slash)) +
              "/.pmicsim-XXXXXX";
  // mkstemp makes the file anew with a name nobody could have placed. The
  // stopping signals wait until the handler knows the name: one that came
  // between the two would end the process with the file left behind.
  sigset_t Stopping, Was;
  sigemptyset (&Stopping);
  for (int Signal : StoppingSignals) {
    sigaddset (&Stopping, Signal);
  }
  sigprocmask (SIG_BLOCK, &Stopping, &Was);
  const int Descriptor = mkstemp (Temporary.data ());
  Out = Descriptor < 0 ? nullptr : fdopen (Descriptor, "w");
  if (Out != nullptr) {
    RemoveOnSignal (Temporary);
  } else {
    Error = std::strerror (errno);
    if (Descriptor >= 0) {
      close (Descriptor);
      unlink (Temporary.c_str ());
    }
  }
  sigprocmask (SIG_SETMASK, &Was, nullptr);
  if (Out == nullptr) {
    return false;
  }
  // The dump gets the permissions a newly created file gets.
  const mode_t Mask = umask (0);
  umask (Mask);
  fchmod (Descriptor, 0666 & ~Mask);
  Path = Name;
  return true;
}

void WaveformFile::Draw (unsigned Row, const SimI2cWireEvent &Event) {
  if (Row >= Buses.size () || Failed) {
    return;
  }
  // A bus gets its file with its first event, so a null entry means no traffic.
  if (!Buses[Row]) {
    std::FILE *File = std::tmpfile ();
    if (File == nullptr) {
      Failed = true;
      return;
    }
    Buses[Row] = std::make_unique<Bus> (Row, File);
  }
  Buses[Row]->Drawing.Draw (Event);
  EndNs = std::max (EndNs, Event.EndNs ());
}

bool WaveformFile::Finish (const std::string &Title, std::string &Error) {
  std::vector<unsigned> Shown;
  for (unsigned Row = 0; Row < Buses.size (); ++Row) {
    if (Buses[Row]) {
      Failed = Failed || !Buses[Row]->Drawing.Ok () || std::fflush (Buses[Row]->File) != 0;
      std::rewind (Buses[Row]->File);
      Shown.push_back (Row);
    }
  }
  // Without traffic the PMIC's bus is shown idle: a dump with no signals
  // is one a viewer or decoder cannot open.
  const std::vector<unsigned> Declared = Shown.empty () ? std::vector<unsigned>{6} : Shown;
  std::fprintf (Out, "$comment %s $end\n$timescale 1 ns $end\n$scope module pmicsim $end\n",
                CommentText ("pmicsim: " + Title).c_str ());
  for (unsigned Bus : Declared) {
    std::fprintf (Out, "$var wire 1 %c i2c%u_scl $end\n", Identifier (2 * Bus), Bus);
    std::fprintf (Out, "$var wire 1 %c i2c%u_sda $end\n", Identifier (2 * Bus + 1), Bus);
  }
  std::fputs ("$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n", Out);
  for (unsigned Bus : Declared) {
    std::fprintf (Out, "1%c\n1%c\n", Identifier (2 * Bus), Identifier (2 * Bus + 1));
  }
  std::fputs ("$end\n", Out);
  // The buses' changes merged by time; at one time, the lower bus first.
  auto Advance = [] (Bus &Item) {
    Item.Pending = std::fread (&Item.Next, sizeof Item.Next, 1, Item.File) == 1;
  };
  for (unsigned Row : Shown) {
    Advance (*Buses[Row]);
  }
  uint64_t Last = 0;
  for (;;) {
    Bus *Earliest = nullptr;
    for (unsigned Row : Shown) {
      Bus &Item = *Buses[Row];
      if (Item.Pending && (Earliest == nullptr || Item.Next.TimeNs < Earliest->Next.TimeNs)) {
        Earliest = &Item;
      }
    }
    if (Earliest == nullptr) {
      break;
    }
    if (Earliest->Next.TimeNs != Last) {
      std::fprintf (Out, "#%llu\n", static_cast<unsigned long long> (Earliest->Next.TimeNs));
      Last = Earliest->Next.TimeNs;
    }
    std::fprintf (Out, "%c%c\n", Earliest->Next.High ? '1' : '0',
                  Identifier (Earliest->Next.Signal));
    Advance (*Earliest);
  }
  for (unsigned Row : Shown) {
    Failed = Failed || std::ferror (Buses[Row]->File) != 0;
  }
  // A little idle bus after the last stop, so that a viewer shows it.
  std::fprintf (Out, "#%llu\n", static_cast<unsigned long long> (std::max (Last, EndNs) + 10000));
  bool Written = std::fflush (Out) == 0 && std::ferror (Out) == 0;
  Written = std::fclose (Out) == 0 && Written;
  Out = nullptr;
  if (Failed || !Written || std::rename (Temporary.c_str (), Path.c_str ()) != 0) {
    Error = Path + ": " +
            (Failed ? std::string ("a temporary file of the waveforms could not be written")
                    : std::string (std::strerror (errno)));
    unlink (Temporary.c_str ());
    KeepOnSignal ();
    return false;
  }
  KeepOnSignal ();
  return true;
}
