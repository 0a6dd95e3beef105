// The shipped images against the host build: every example and every cell
// of the fault matrix, run by the IA32 and the X64 image on the emulated
// processor, must give what the host build gives on the same simulated
// board: the same results, the same trace at every level, the same virtual
// time. A difference is a defect in the image's code generation, its data
// model or calling convention, or in the emulator's glue; either way the
// first differing line says where.
#include "FaultMatrix.h"
#include "PmicSimRun.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimTrace.h"
#include "sim/SimVariant0Pmic.h"
#include "sim/image/ImageMachine.h"
#include "sim/image/PeImage.h"
#include "soc/HardwareAccess.h"
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <algorithm>
#include <tuple>

#include <sys/mman.h>

namespace {

const char *const ImagePaths[] = {PMIC_IMAGE_IA32, PMIC_IMAGE_X64};
const char *const ImageNames[] = {"Ia32", "X64"};

// Each image loaded once: every boot powers a fresh copy of it.
DriverUnderTest &Image (size_t Arch) {
  static std::unique_ptr<DriverUnderTest> Loaded[2];
  if (Loaded[Arch] == nullptr) {
    std::string Why;
    Loaded[Arch] = LoadImageDriver (ImagePaths[Arch], Why);
    if (Loaded[Arch] == nullptr) {
      ADD_FAILURE () << Why;
      std::abort ();
    }
  }
  return *Loaded[Arch];
}

// The first line where two reports part, with its neighbours.
std::string FirstDifference (const std::string &Host, const std::string &Image) {
  std::istringstream Left (Host), Right (Image);
  std::string A, B;
  for (unsigned Line = 1;; ++Line) {
    bool MoreA = static_cast<bool> (std::getline (Left, A));
    bool MoreB = static_cast<bool> (std::getline (Right, B));
    if (!MoreA && !MoreB) {
      return "";
    }
    if (A != B || MoreA != MoreB) {
      return "line " + std::to_string (Line) + ":\n  host:  " + (MoreA ? A : "(end)") +
             "\n  image: " + (MoreB ? B : "(end)");
    }
  }
}

std::vector<std::string> ExampleNames () {
  std::vector<std::string> Names;
  for (const auto &Entry : std::filesystem::directory_iterator (PMIC_SOURCE_DIR "/examples")) {
    if (Entry.path ().extension () == ".json") {
      Names.push_back (Entry.path ().filename ().string ());
    }
  }
  std::sort (Names.begin (), Names.end ());
  return Names;
}

std::string Identifier (std::string Text) {
  for (char &Letter : Text) {
    Letter = std::isalnum (static_cast<unsigned char> (Letter)) ? Letter : '_';
  }
  return Text;
}

// --- the examples, each at every report level and as JSON

// Each example's host run is made once and both images are held to it.
class ImageExamples : public testing::TestWithParam<std::string> {};

TEST_P (ImageExamples, ReportAsTheHostBuild) {
  std::string Text = Example (GetParam ());
  struct Form {
    bool Json;
    ReportLevel Level;
  };
  for (Form Shown : {Form{false, ReportLevel::Results}, Form{false, ReportLevel::Wire},
                     Form{false, ReportLevel::Compact}, Form{false, ReportLevel::All},
                     Form{true, ReportLevel::Compact}}) {
    SCOPED_TRACE (std::string (Shown.Json ? "json, " : "") + "level " +
                  std::to_string (static_cast<int> (Shown.Level)));
    RunOptions Options{Shown.Json, Shown.Level};
    RunOutput Host = RunScenario (Text, Options);
    for (size_t Arch = 0; Arch < std::size (ImagePaths); ++Arch) {
      SCOPED_TRACE (ImageNames[Arch]);
      Options.Driver = &Image (Arch);
      RunOutput Emulated = RunScenario (Text, Options);
      EXPECT_EQ (Emulated.ExitCode, Host.ExitCode) << Emulated.Error;
      EXPECT_EQ (FirstDifference (Host.Out, Emulated.Out), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P (, ImageExamples, testing::ValuesIn (ExampleNames ()),
                          [] (const auto &Info) {
                            return Identifier (
                                std::filesystem::path (Info.param).stem ().string ());
                          });

// --- the fault matrix, cell by cell, with each cell's trace

// The trace lines a level shows, each with its time.
std::string Shown (const FaultMatrix::Cell &Result, TraceLevel Level) {
  std::string Text;
  for (const TraceEvent &Event : Result.Trace) {
    if (Event.Level <= Level) {
      Text += TimeStamp (Event.TimeNs) + Event.LineText () + "\n";
    }
  }
  return Text;
}

// Two events alike in every number and text they hold, so in every line
// and level they make.
bool SameEvent (const TraceEvent &A, const TraceEvent &B) {
  auto Numbers = [] (const TraceEvent &Event) {
    return std::tie (Event.TimeNs, Event.Kind, Event.Text, Event.Covered, Event.Level, Event.Inside,
                     Event.Unit, Event.Where, Event.Value, Event.Width, Event.Write,
                     Event.Unclaimed, Event.Open, Event.EndNs);
  };
  auto Token = [] (const TraceToken &Piece) {
    return std::tie (Piece.What, Piece.Value, Piece.TimeNs);
  };
  auto Call = [] (const TraceCall &Made) {
    return std::tie (Made.Service, Made.Detail, Made.Status, Made.After, Made.Level);
  };
  return Numbers (A) == Numbers (B) &&
         std::equal (A.Tokens.begin (), A.Tokens.end (), B.Tokens.begin (), B.Tokens.end (),
                     [&] (const TraceToken &Left, const TraceToken &Right) {
                       return Token (Left) == Token (Right);
                     }) &&
         (A.Call == nullptr ? B.Call == nullptr
                            : B.Call != nullptr && Call (*A.Call) == Call (*B.Call));
}

// The trace of one cell as the other's, at the wire and the compact
// level. Events alike one by one make the same lines at every level; only
// when they part are the lines made, to judge and to show where.
void ExpectSameTrace (const FaultMatrix::Cell &Host, const FaultMatrix::Cell &Image) {
  if (std::equal (Host.Trace.begin (), Host.Trace.end (), Image.Trace.begin (), Image.Trace.end (),
                  SameEvent)) {
    return;
  }
  for (TraceLevel Level : {TraceLevel::Wire, TraceLevel::Compact}) {
    EXPECT_EQ (FirstDifference (Shown (Host, Level), Shown (Image, Level)), "")
        << "trace level " << static_cast<int> (Level);
  }
}

// Each row's host run is made once and both images are held to it.
class ImageFaultMatrix : public testing::TestWithParam<std::tuple<unsigned, size_t>> {};

TEST_P (ImageFaultMatrix, EveryCellAsTheHostBuild) {
  auto [Variant, FaultIndex] = GetParam ();
  const FaultMatrix::Fault &Injected = FaultMatrix::Faults ()[FaultIndex];
  std::vector<std::string> Rows = FaultMatrix::Rows (Variant);
  for (size_t Arch = 0; Arch < std::size (ImagePaths); ++Arch) {
    EXPECT_EQ (FaultMatrix::Rows (Variant, Image (Arch)), Rows) << ImageNames[Arch];
  }
  bool StartupOnly = Injected.Class == FaultMatrix::Outcome::Firmware;
  for (const std::string &Row : Rows) {
    if (StartupOnly && Row != FaultMatrix::StartupRow) {
      continue;
    }
    SCOPED_TRACE ("variant " + std::to_string (Variant) + ", " + Row + ", " + Injected.Name);
    FaultMatrix::Cell Host = FaultMatrix::Run (Variant, Row, Injected, HostDriver (), true);
    for (size_t Arch = 0; Arch < std::size (ImagePaths); ++Arch) {
      SCOPED_TRACE (ImageNames[Arch]);
      FaultMatrix::Cell Emulated = FaultMatrix::Run (Variant, Row, Injected, Image (Arch), true);
      EXPECT_EQ (Emulated.Stopped, "");
      if (!Emulated.Stopped.empty ()) {
        continue;
      }
      EXPECT_EQ (Emulated.Result, Host.Result);
      EXPECT_EQ (Emulated.Stub, Host.Stub);
      EXPECT_EQ (Emulated.ElapsedNs, Host.ElapsedNs);
      EXPECT_EQ (Emulated.Accesses, Host.Accesses);
      EXPECT_EQ (Emulated.SemaphoreHeld, Host.SemaphoreHeld);
      EXPECT_EQ (Emulated.SemaphoreRequested, Host.SemaphoreRequested);
      EXPECT_EQ (Emulated.PoolBlocks, Host.PoolBlocks);
      EXPECT_EQ (Emulated.FirmwareFaults, Host.FirmwareFaults);
      EXPECT_EQ (Emulated.TplRaised, Host.TplRaised);
      EXPECT_EQ (Emulated.ResetWrites, Host.ResetWrites);
      EXPECT_EQ (Emulated.Nvram, Host.Nvram);
      ExpectSameTrace (Host, Emulated);
    }
  }
}

// The faults under which the driver waits out its time bounds on every
// transaction (a controller that never finishes, a semaphore never
// granted): on the emulated processor each such cell polls the timer for
// tens of milliseconds of virtual time, a second or more of real time.
// Their cells are the "Waits/" instances (--gtest_filter='-Waits/*' leaves
// them out of a quick run); the test command runs them all.
bool WaitsOutBounds (const FaultMatrix::Fault &Injected) {
  for (const char *Family : {"controller stuck active", "controller no room", "bus stalled",
                             "enable status stuck", "semaphore never granted"}) {
    if (std::string (Injected.Name).starts_with (Family)) {
      return true;
    }
  }
  return false;
}

std::vector<size_t> FaultIndexes (bool Waits) {
  std::vector<size_t> Indexes;
  for (size_t Index = 0; Index < FaultMatrix::Faults ().size (); ++Index) {
    if (WaitsOutBounds (FaultMatrix::Faults ()[Index]) == Waits) {
      Indexes.push_back (Index);
    }
  }
  return Indexes;
}

std::string CellCaseName (const testing::TestParamInfo<std::tuple<unsigned, size_t>> &Info) {
  return "Variant" + std::to_string (std::get<0> (Info.param)) + "_" +
         Identifier (FaultMatrix::Faults ()[std::get<1> (Info.param)].Name);
}

INSTANTIATE_TEST_SUITE_P (, ImageFaultMatrix,
                          testing::Combine (testing::Range (0u, FaultMatrix::Variants),
                                            testing::ValuesIn (FaultIndexes (false))),
                          CellCaseName);
INSTANTIATE_TEST_SUITE_P (Waits, ImageFaultMatrix,
                          testing::Combine (testing::Range (0u, FaultMatrix::Variants),
                                            testing::ValuesIn (FaultIndexes (true))),
                          CellCaseName);

// --- interfaces the image reads into

// The image reaches a protocol's interface through a window onto the host
// pages it lies on. The platform option's record here starts on the second
// of three pages, its flag 16 bytes in on the third, and an HII interface
// on the first page makes the first window (the first two pages) before
// the record is looked up: the record's window must still reach its flag.
// Variant 0's initialisation reads the flag (1: the power unit's 0x104
// keeps its value) and so must give the host build's trace.
TEST (ImageInterfaces, ARecordAcrossAHostPageIsReadWhole) {
  constexpr size_t Page = 4096;
  auto *Pages = static_cast<uint8_t *> (
      mmap (nullptr, 3 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE (Pages, MAP_FAILED);
  auto *Option = reinterpret_cast<PLATFORM_OPTION_PROTOCOL *> (Pages + 2 * Page - 8);
  Option->OptionFlag = 1;
  const SlotInfo *Initialize = FindSlot ("InitializeDevice");
  ASSERT_NE (Initialize, nullptr);
  auto Run = [&] (DriverUnderTest &Driver) {
    SimBoard Board;
    SimVariant0Pmic Pmic{Board};
    Board.Firmware ().AddPlatformInfo (0);
    Board.Firmware ().InstallProtocol (EFI_HII_STRING_PROTOCOL_GUID, Pages + 8);
    Board.Firmware ().InstallProtocol (PlatformOptionProtocolGuid, Option);
    // No volume holds the blob: start-up ends EFI_NOT_FOUND, the table
    // selected all the same.
    EFI_STATUS Booted = Driver.Boot (Board);
    EXPECT_EQ (Driver.Failure (), "");
    SlotResult Result = Driver.Call (*Initialize, {}, {}, {}, {});
    EXPECT_EQ (Driver.Failure (), "");
    std::vector<std::string> Lines = Board.Trace ().Lines ();
    Lines.push_back ("boot " + std::to_string (Booted) + ", InitializeDevice " +
                     std::to_string (Result.Status));
    return Lines;
  };
  std::vector<std::string> Host = Run (HostDriver ());
  for (size_t Arch = 0; Arch < std::size (ImagePaths); ++Arch) {
    SCOPED_TRACE (ImageNames[Arch]);
    EXPECT_EQ (Run (Image (Arch)), Host);
  }
  munmap (Pages, 3 * Page);
}

// --- the processor powered on again

// A fresh processor with the image at Path loaded; null, the test failed,
// when it cannot be.
std::unique_ptr<ImageMachine> FreshMachine (const char *Path, PeImage &Loaded) {
  std::string Why;
  if (!ReadPeImage (Path, Loaded, Why)) {
    ADD_FAILURE () << Why;
    return nullptr;
  }
  std::unique_ptr<ImageMachine> Machine = ImageMachine::Create (Loaded, Why);
  if (Machine == nullptr) {
    ADD_FAILURE () << Why;
  }
  return Machine;
}

// The processor powered on again for the next boot keeps the emulator's
// translations of the image's code: only while that code is the code as
// loaded. An image that wrote into its own code (none of ours does) must
// get a fresh processor, or it would run what it overwrote.
TEST (ImageMachinePowerOn, NotReusedOnceTheImageOverwroteItsCode) {
  for (const char *Path : ImagePaths) {
    SCOPED_TRACE (Path);
    PeImage Loaded;
    std::unique_ptr<ImageMachine> Machine = FreshMachine (Path, Loaded);
    ASSERT_NE (Machine, nullptr);
    EXPECT_TRUE (Machine->PowerOn ());
    uint8_t Breakpoint = 0xCC;
    ASSERT_TRUE (Machine->Write (ImageMachine::ImageBase + Loaded.EntryRva, &Breakpoint, 1));
    EXPECT_FALSE (Machine->PowerOn ());
  }
}

// The board answers below the RAM too (its span there mapped only once the
// image reaches it): a load and a store there come out as the host build's
// do, unclaimed, the load all ones.
TEST (ImageMachineBoard, AnswersBelowTheRamAsTheHostBuildDoes) {
  constexpr UINT32 Address = 0x500;
  std::vector<std::string> Host;
  UINT32 HostValue;
  {
    SimBoard Board;
    HostValue = MmioRead32 (Address);
    MmioWrite32 (Address + 4, HostValue);
    Host = Board.Unclaimed ();
  }
  ASSERT_EQ (Host.size (), 2u);
  // mov eax, [0x500]; mov [0x504], eax; ret: the same bytes in 32- and
  // 64-bit code.
  const uint8_t Code[] = {0x8B, 0x04, 0x25, 0x00, 0x05, 0x00, 0x00, 0x89,
                          0x04, 0x25, 0x04, 0x05, 0x00, 0x00, 0xC3};
  for (const char *Path : ImagePaths) {
    SCOPED_TRACE (Path);
    PeImage Loaded;
    std::unique_ptr<ImageMachine> Machine = FreshMachine (Path, Loaded);
    ASSERT_NE (Machine, nullptr);
    ASSERT_TRUE (Machine->Write (ImageMachine::ImageBase + Loaded.EntryRva, Code, sizeof Code));
    for (int Boot = 0; Boot < 2; ++Boot) {
      SimBoard Board;
      uint64_t Result = 0;
      ASSERT_TRUE (Machine->Call (ImageMachine::ImageBase + Loaded.EntryRva, {}, Result))
          << Machine->Error ();
      EXPECT_EQ (Result & 0xFFFFFFFF, HostValue);
      EXPECT_EQ (Board.Unclaimed (), Host);
    }
  }
}

} // namespace
