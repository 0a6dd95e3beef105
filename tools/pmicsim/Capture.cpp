#include "Capture.h"

#include "Program.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

const char SigrokCli[] = "sigrok-cli";

// sigrok-cli with the capture as its input; the path is one argument of its
// own, whatever characters it holds.
std::vector<std::string> SigrokArguments (const std::string &Path, const std::string &Format) {
  std::vector<std::string> Arguments = {SigrokCli, "--input-file=" + Path};
  if (!Format.empty ()) {
    Arguments.push_back ("--input-format=" + Format);
  }
  return Arguments;
}

// Channel names and the lines of a sigrok-cli's report are short; longer
// ones are cut, and a list of channels in a message is cut after a few.
constexpr size_t MostShown = 80;
constexpr size_t MostChannelsShown = 8;

std::string Shown (const std::string &Text) {
  return Text.size () > MostShown ? Text.substr (0, MostShown) + "..." : Text;
}

// Why a run of sigrok-cli gave nothing usable, or empty when it ran well.
std::string Failure (const ProgramResult &Result, uint64_t LimitSeconds) {
  if (Result.TimedOut) {
    return std::string (SigrokCli) + " did not finish reading it within " +
           std::to_string (LimitSeconds) + " s and was stopped (--decode-limit SECONDS)";
  }
  if (!Result.Started) {
    return std::string ("cannot run ") + SigrokCli + " (" + Result.Error +
           "); it is Debian's package sigrok-cli";
  }
  std::string Said = Result.LastErrorLine.empty () ? "" : ": " + Shown (Result.LastErrorLine);
  if (Result.Signal != 0) {
    return std::string (SigrokCli) + " cannot read it (it ended on signal " +
           std::to_string (Result.Signal) + ", " + strsignal (Result.Signal) + ")" + Said;
  }
  if (Result.ExitCode != 0) {
    return std::string (SigrokCli) + " cannot read it" +
           (Said.empty () ? " (exit " + std::to_string (Result.ExitCode) + ")" : Said);
  }
  return "";
}

// The capture's sample rate and channels, from sigrok-cli --show:
// "Samplerate: 1000000000", "- i2c6_scl: logic".
bool ReadDetails (const std::string &Path, const std::string &Format, const ProgramLimits &Limits,
                  uint64_t LimitSeconds, Capture &Out, std::string &Why) {
  std::vector<std::string> Arguments = SigrokArguments (Path, Format);
  Arguments.push_back ("--show");
  ProgramResult Result = RunProgram (
      Arguments,
      [&] (const std::string &Line) {
        if (Line.starts_with ("Samplerate: ")) {
          Out.SampleRate = std::strtoull (Line.c_str () + 12, nullptr, 10);
        } else if (Line.starts_with ("- ") && Line.size () > 9 &&
                   Line.compare (Line.size () - 7, 7, ": logic") == 0) {
          Out.Channels.push_back (Line.substr (2, Line.size () - 9));
        }
      },
      Limits);
  Why = Failure (Result, LimitSeconds);
  if (Why.empty () && Out.Channels.empty ()) {
    Why = std::string (SigrokCli) + " finds no logic channels in it";
  }
  // A name given for a bus must say which channel it is.
  std::vector<std::string> Sorted = Out.Channels;
  std::sort (Sorted.begin (), Sorted.end ());
  auto Twice = std::adjacent_find (Sorted.begin (), Sorted.end ());
  if (Why.empty () && Twice != Sorted.end ()) {
    Why = "it has two channels named \"" + Shown (*Twice) + "\"";
  }
  return Why.empty ();
}

std::string ChannelList (const Capture &Taken) {
  std::string Known;
  for (size_t Index = 0; Index < Taken.Channels.size () && Index < MostChannelsShown; ++Index) {
    Known += (Index == 0 ? "" : ", ") + Shown (Taken.Channels[Index]);
  }
  if (Taken.Channels.size () > MostChannelsShown) {
    Known += " and " + std::to_string (Taken.Channels.size () - MostChannelsShown) + " more";
  }
  return Known;
}

// A channel given by name, or by its number in the capture's order.
bool ResolveChannel (const Capture &Taken, const std::string &Given, std::string &Name,
                     std::string &Why) {
  for (const std::string &Channel : Taken.Channels) {
    if (Channel == Given) {
      Name = Channel;
    }
  }
  if (Name.empty () && !Given.empty () && Given.size () < 6 &&
      Given.find_first_not_of ("0123456789") == std::string::npos &&
      std::stoul (Given) < Taken.Channels.size ()) {
    Name = Taken.Channels[std::stoul (Given)];
  }
  if (Name.empty ()) {
    Why = "it has no channel \"" + Shown (Given) + "\" (its channels: " + ChannelList (Taken) + ")";
    return false;
  }
  // The decoder's option string is split at these.
  if (Name.find_first_of (":=,") != std::string::npos) {
    Why = "channel \"" + Shown (Name) +
          "\": a name with ':', '=' or ',' cannot be handed to the decoder";
    return false;
  }
  return true;
}

// sigrok's annotations of one bus ("36250-58580 i2c-1: Address write: 6E")
// as the trace's transactions. A NACK after a byte read is the controller ending
// its read; after an address or a byte written it is the device refusing
// it. A read address taken and then a stop with no byte is a read that
// never delivered.
class AnnotationReader {
public:
  AnnotationReader (unsigned Bus, CapturedBus &Out) : Bus (Bus), Out (Out) {}

  void Finish () {
    if (Open) {
      Out.EndsInside = true;
      Open = false;
    }
  }

  void Annotation (uint64_t Start, uint64_t Stop, const std::string &What) {
    if (What == "Start") {
      if (Open) {
        End (Start, false);
      }
      Open = true;
      Current = CapturedTransaction{};
      Current.StartSample = Current.EndSample = Start;
      Addressed = false;
      Previous = Last::Nothing;
      return;
    }
    if (!Open) {
      return;
    }
    bool Address = What.starts_with ("Address read: ") || What.starts_with ("Address write: ");
    bool Data = What.starts_with ("Data read: ") || What.starts_with ("Data write: ");
    bool Read = What.find (" read: ") != std::string::npos;
    uint8_t Byte = static_cast<uint8_t> (std::strtoul (
        What.substr (What.size () >= 2 ? What.size () - 2 : 0).c_str (), nullptr, 16));
    if (Address) {
      if (!Addressed) {
        Current.Target = Byte; // a repeated start addresses the same device
        Addressed = true;
      }
      Piece (Read ? TraceToken::Kind::Read : TraceToken::Kind::Write);
      Previous = Read ? Last::AddressRead : Last::AddressWrite;
    } else if (Data && Addressed) {
      Piece (TraceToken::Kind::Byte, Byte);
      Previous = Read ? Last::Read : Last::Write;
    } else if (What == "NACK" && Addressed) {
      if (Previous != Last::Read) {
        Piece (TraceToken::Kind::Nack);
      }
    } else if (What == "Stop") {
      if (Previous == Last::AddressRead) {
        Piece (TraceToken::Kind::Missing);
      }
      End (Stop, true);
    }
  }

private:
  enum class Last { Nothing, AddressRead, AddressWrite, Read, Write };

  void Piece (TraceToken::Kind What, uint8_t Value = 0) {
    Current.Pieces.push_back ({What, Value, 0});
  }

  // The transaction ends: at its stop, or unfinished at the next start.
  void End (uint64_t Sample, bool Stopped) {
    Open = false;
    if (!Addressed) {
      return; // a start and a stop with no address between: no transaction
    }
    Current.Open = !Stopped;
    Current.EndSample = Sample;
    Current.Text = Current.Line (Bus);
    Out.Transactions.push_back (std::move (Current));
  }

  unsigned Bus;
  CapturedBus &Out;
  bool Open = false;
  bool Addressed = false;
  CapturedTransaction Current;
  Last Previous = Last::Nothing;
};

// Several buses are decoded by one run of sigrok-cli, one decoder stack
// each: a start of sigrok-cli (Python and its decoders loaded) costs more
// than decoding a short capture. Its annotations name the stack, "i2c-1"
// for the first given, "i2c-2" for the second; each goes to its bus's
// reader.
class AnnotationRouter {
public:
  void Add (unsigned Bus, CapturedBus &Out) { Readers.emplace_back (Bus, Out); }
  bool Empty () const { return Readers.empty (); }

  void Line (const std::string &Text) {
    char *End = nullptr;
    uint64_t Start = std::strtoull (Text.c_str (), &End, 10);
    if (End == Text.c_str () || *End != '-') {
      return;
    }
    uint64_t Stop = std::strtoull (End + 1, &End, 10);
    if (std::strncmp (End, " i2c-", 5) != 0) {
      return;
    }
    unsigned long Stack = std::strtoul (End + 5, &End, 10);
    if (std::strncmp (End, ": ", 2) != 0 || Stack == 0 || Stack > Readers.size ()) {
      return;
    }
    Readers[Stack - 1].Annotation (Start, Stop, End + 2);
  }

  void Finish () {
    for (AnnotationReader &Reader : Readers) {
      Reader.Finish ();
    }
  }

private:
  std::vector<AnnotationReader> Readers;
};

} // namespace

bool ParseCaptureBus (const std::string &Text, CaptureBus &Out) {
  if (Text.empty () || Text[0] < '0' || Text[0] > '6' || (Text.size () > 1 && Text[1] != ':')) {
    return false;
  }
  Out.Bus = static_cast<unsigned> (Text[0] - '0');
  if (Text.size () == 1) {
    Out.Scl = "i2c" + Text.substr (0, 1) + "_scl";
    Out.Sda = "i2c" + Text.substr (0, 1) + "_sda";
    return true;
  }
  size_t Colon = Text.find (':', 2);
  if (Colon == std::string::npos || Colon == 2 || Colon + 1 == Text.size () ||
      Text.find (':', Colon + 1) != std::string::npos) {
    return false;
  }
  Out.Scl = Text.substr (2, Colon - 2);
  Out.Sda = Text.substr (Colon + 1);
  return true;
}

std::string CapturedTransaction::Line (unsigned Bus) const {
  TraceEvent Event{StartSample, TraceKind::I2c};
  Event.Unit = Bus;
  Event.Where = Target;
  Event.Tokens = Pieces;
  Event.Open = Open;
  return Event.LineText ();
}

CaptureBus DefaultCaptureBus (unsigned Bus) {
  CaptureBus Out;
  ParseCaptureBus (std::to_string (Bus), Out);
  Out.Named = false;
  return Out;
}

uint64_t DecodeLimitSeconds (uint64_t Bytes) {
  // sigrok's decoder reads some 100 million samples a second; a minute,
  // and a minute more for each MiB, leaves any real capture ample room.
  return 60 + 60 * (Bytes >> 20);
}

bool ReadCapture (const std::string &Path, const std::string &Format,
                  const std::vector<CaptureBus> &Buses, uint64_t LimitSeconds, Capture &Out,
                  std::string &Why) {
  Out = Capture{};
  Out.Path = Path;
  // sigrok-cli would wait on a pipe or a device for ever.
  struct stat Status;
  if (stat (Path.c_str (), &Status) != 0) {
    Why = std::string ("cannot read the capture: ") + std::strerror (errno);
    return false;
  }
  if (!S_ISREG (Status.st_mode)) {
    Why = "the capture is not a regular file";
    return false;
  }
  // One time limit for the whole reading, every run of sigrok-cli in it.
  if (LimitSeconds == 0) {
    LimitSeconds = DecodeLimitSeconds (static_cast<uint64_t> (Status.st_size));
  }
  uint64_t Start = MonotonicMs ();
  auto Limits = [&] {
    ProgramLimits Limit;
    uint64_t Spent = MonotonicMs () - Start;
    Limit.TimeLimitMs = std::max<uint64_t> (LimitSeconds * 1000, Spent + 1) - Spent;
    return Limit;
  };
  if (!ReadDetails (Path, Format, Limits (), LimitSeconds, Out, Why)) {
    return false;
  }
  // Every channel is resolved before sigrok-cli decodes anything: a named
  // bus the capture lacks is refused without a decoding's wait.
  Out.Buses.resize (Buses.size ());
  std::vector<std::string> Arguments = SigrokArguments (Path, Format);
  AnnotationRouter Router;
  for (size_t Index = 0; Index < Buses.size (); ++Index) {
    std::string Scl, Sda;
    if (!ResolveChannel (Out, Buses[Index].Scl, Scl, Why) ||
        !ResolveChannel (Out, Buses[Index].Sda, Sda, Why)) {
      if (Buses[Index].Named) {
        return false;
      }
      Out.Buses[Index].Captured = false;
      Out.Buses[Index].Missing = Why;
      Why.clear ();
      continue;
    }
    Arguments.push_back ("--protocol-decoders=i2c:scl=" + Scl + ":sda=" + Sda);
    Router.Add (Buses[Index].Bus, Out.Buses[Index]);
  }
  if (Router.Empty ()) {
    return true;
  }
  Arguments.insert (Arguments.end (), {"--protocol-decoder-annotations=i2c=addr-data",
                                       "--protocol-decoder-samplenum"});
  ProgramLimits Limit = Limits ();
  Why = Failure (RunProgram (
                     Arguments, [&] (const std::string &Line) { Router.Line (Line); }, Limit),
                 LimitSeconds);
  if (!Why.empty ()) {
    return false;
  }
  Router.Finish ();
  return true;
}

std::string CaptureTime (const Capture &Taken, uint64_t Sample) {
  if (Taken.SampleRate == 0) {
    return "sample " + std::to_string (Sample);
  }
  // Nanoseconds without overflow for any sample count of a real capture.
  uint64_t Ns = Sample / Taken.SampleRate * 1000000000ull +
                Sample % Taken.SampleRate * 1000000000ull / Taken.SampleRate;
  char Text[40];
  std::snprintf (Text, sizeof Text, "%llu.%03llu us", static_cast<unsigned long long> (Ns / 1000),
                 static_cast<unsigned long long> (Ns % 1000));
  return Text;
}
