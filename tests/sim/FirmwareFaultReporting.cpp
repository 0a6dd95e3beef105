// Misuse of the simulated firmware (a pool block never freed, a double free,
// a task priority left raised) fails the test that caused it.
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Turns misuse of the simulated firmware into failures of the running test, and checks that the
// reporting itself works. The environment installs a reporter that calls ADD_FAILURE before the
// first test and clears it after the last. The table-driven tests replace that reporter for a
// while with one that collects faults in a vector, make calls on a fresh SimBoard, let the board
// go, put the earlier reporter back and compare the collected texts with the expected ones. The
// last test checks that a HOB of unencodable length ends the process.
class FirmwareFaultsFailTests : public testing::Environment {
public:
  void SetUp () override {
    SimFirmware::SetFaultReporter (
        [] (const std::string &Fault) { ADD_FAILURE () << "simulated firmware: " << Fault; });
  }
  void TearDown () override { SimFirmware::SetFaultReporter (nullptr); }
};

// The variable exists for its initialiser, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so nothing here may delete it.
testing::Environment *const Installed =
    testing::AddGlobalTestEnvironment (new FirmwareFaultsFailTests);
} // namespace

namespace {
// Each kind of misuse, made through the tables the driver uses, reaches the
// reporter: none of them can pass unnoticed.
struct MisuseCase {
  const char *Name;
  void (*Misuse) (EFI_SYSTEM_TABLE *System);
  // A std::string, not a const char *, because one case builds its text from sizeof (EFI_HANDLE).
  std::string Fault;
};

// Serves both as a protocol GUID and as a variable's vendor GUID. The calls' results are ignored,
// so no lookup has to find anything.
constexpr EFI_GUID OtherProtocol = {
    0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};

const MisuseCase MisuseCases[] = {
    {"block never freed",
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Buffer = nullptr;
       System->BootServices->AllocatePool (EfiBootServicesData, 16, &Buffer);
     },
     "pool block of 16 bytes never freed"},
    {"block freed twice",
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Buffer = nullptr;
       System->BootServices->AllocatePool (EfiBootServicesData, 8, &Buffer);
       System->BootServices->FreePool (Buffer);
       System->BootServices->FreePool (Buffer);
     },
     "FreePool of a block of 8 bytes already freed"},
    {"pointer never handed out",
     [] (EFI_SYSTEM_TABLE *System) {
       static UINT8 NotPool[4];
       System->BootServices->FreePool (NotPool);
     },
     "FreePool of a pointer the pool never handed out"},
    {"write past a block",
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Buffer = nullptr;
       System->BootServices->AllocatePool (EfiBootServicesData, 4, &Buffer);
       // Valid offsets are 0 to 3, so index 4 is the first byte past the block. The FreePool that
       // follows keeps a never-freed fault from joining the one expected.
       static_cast<UINT8 *> (Buffer)[4] = 0;
       System->BootServices->FreePool (Buffer);
     },
     "write past the end of a pool block of 4 bytes"},
    {"handle buffer never freed",
     [] (EFI_SYSTEM_TABLE *System) {
       UINTN Count = 0;
       EFI_HANDLE *Handles = nullptr;
       // The caller owns the returned buffer and would have to release it with FreePool. With
       // 8-byte handles the expected text names a block of 8 bytes.
       System->BootServices->LocateHandleBuffer (AllHandles, nullptr, nullptr, &Count, &Handles);
     },
     // the buffer holds the one handle there is
     "pool block of " + std::to_string (sizeof (EFI_HANDLE)) + " bytes never freed"},
    // The simulated firmware hands out no notification registrations, so
    // any key the caller passes is one real firmware would look up and miss.
    {"registration key nobody handed out",
     [] (EFI_SYSTEM_TABLE *System) {
       static UINT8 NotAKey[8];
       VOID *Interface = nullptr;
       System->BootServices->LocateProtocol (&OtherProtocol, NotAKey, &Interface);
     },
     "LocateProtocol with a registration key the firmware never handed out"},
    {"task priority left raised",
     [] (EFI_SYSTEM_TABLE *System) { System->BootServices->RaiseTPL (TPL_HIGH_LEVEL); },
     "task priority left at 31"},
    {"task priority lowered by RaiseTPL",
     [] (EFI_SYSTEM_TABLE *System) {
       // TPL_NOTIFY is 16 and TPL_CALLBACK is 8, hence "to 8 from 16". Restoring Old at the end
       // keeps a priority left raised from adding a second fault.
       EFI_TPL Old = System->BootServices->RaiseTPL (TPL_NOTIFY);
       System->BootServices->RaiseTPL (TPL_CALLBACK);
       System->BootServices->RestoreTPL (Old);
     },
     "RaiseTPL to 8 from 16"},
    {"task priority raised by RestoreTPL",
     [] (EFI_SYSTEM_TABLE *System) {
       EFI_TPL Old = System->BootServices->RaiseTPL (TPL_CALLBACK);
       System->BootServices->RestoreTPL (TPL_NOTIFY);
       System->BootServices->RestoreTPL (Old);
     },
     "RestoreTPL to 16 from 8"},
};

// Each service the driver uses, called at the highest task priority UEFI
// allows it (no misuse) and one level above. Only the priority faults are
// looked at: a block left allocated or a bad free is another misuse.
struct PriorityCase {
  // Starts the expected fault text, so it must match the name the firmware reports exactly.
  const char *Service;
  EFI_TPL Limit;
  void (*Call) (EFI_SYSTEM_TABLE *System);
};

const PriorityCase PriorityCases[] = {
    {"LocateProtocol", TPL_NOTIFY,
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Interface = nullptr;
       System->BootServices->LocateProtocol (&OtherProtocol, nullptr, &Interface);
     }},
    {"LocateHandleBuffer", TPL_NOTIFY,
     [] (EFI_SYSTEM_TABLE *System) {
       UINTN Count = 0;
       EFI_HANDLE *Handles = nullptr;
       System->BootServices->LocateHandleBuffer (ByProtocol, &OtherProtocol, nullptr, &Count,
                                                 &Handles);
     }},
    {"HandleProtocol", TPL_NOTIFY,
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Interface = nullptr;
       System->BootServices->HandleProtocol (nullptr, &OtherProtocol, &Interface);
     }},
    {"AllocatePool", TPL_NOTIFY,
     [] (EFI_SYSTEM_TABLE *System) {
       VOID *Buffer = nullptr;
       System->BootServices->AllocatePool (EfiBootServicesData, 8, &Buffer);
     }},
    {"FreePool", TPL_NOTIFY,
     [] (EFI_SYSTEM_TABLE *System) {
       // This pointer is a misuse of its own at either level; the test filters that fault out by
       // its text.
       static UINT8 NotPool[4];
       System->BootServices->FreePool (NotPool);
     }},
    {"GetVariable", TPL_CALLBACK,
     [] (EFI_SYSTEM_TABLE *System) {
       UINTN Size = 0;
       System->RuntimeServices->GetVariable (const_cast<CHAR16 *> (u"nvram"), &OtherProtocol,
                                             nullptr, &Size, nullptr);
     }},
    {"SetVariable", TPL_CALLBACK,
     [] (EFI_SYSTEM_TABLE *System) {
       System->RuntimeServices->SetVariable (const_cast<CHAR16 *> (u"nvram"), &OtherProtocol, 0, 0,
                                             nullptr);
     }},
};

TEST (SimulatedFirmware, HoldsEveryServiceToItsTaskPriority) {
  for (const PriorityCase &Case : PriorityCases) {
    // A limit of 16 is tried at 16 and 17, a limit of 8 at 8 and 9.
    for (EFI_TPL Level : {Case.Limit, static_cast<EFI_TPL> (Case.Limit + 1)}) {
      SCOPED_TRACE (std::string (Case.Service) + " at " + std::to_string (Level));
      std::vector<std::string> Reported;
      // The lambda holds a reference to Reported, so it must be replaced before that vector goes
      // out of scope.
      SimFaultReporter Previous = SimFirmware::SetFaultReporter (
          [&Reported] (const std::string &Fault) { Reported.push_back (Fault); });
      {
        // The inner scope destroys the board while the collecting reporter is still installed, so
        // faults found at teardown land in Reported and not in the test's own failures.
        SimBoard Board;
        EFI_SYSTEM_TABLE *System = Board.Firmware ().SystemTable ();
        EFI_TPL Old = System->BootServices->RaiseTPL (Level);
        Case.Call (System);
        System->BootServices->RestoreTPL (Old);
      }
      SimFirmware::SetFaultReporter (std::move (Previous));
      std::vector<std::string> Misuse;
      for (const std::string &Fault : Reported) {
        // Keeps "AllocatePool at task priority 17, above 16" but drops "pool block of 8 bytes
        // never freed".
        if (Fault.find (" at task priority ") != std::string::npos) {
          Misuse.push_back (Fault);
        }
      }
      std::vector<std::string> Expected;
      // At the limit itself Expected stays empty, so a service held to too low a priority fails
      // the test as well.
      if (Level > Case.Limit) {
        Expected.push_back (std::string (Case.Service) + " at task priority " +
                            std::to_string (Level) + ", above " + std::to_string (Case.Limit));
      }
      EXPECT_EQ (Misuse, Expected);
    }
  }
}

TEST (SimulatedFirmware, ReportsEveryMisuse) {
  for (const MisuseCase &Case : MisuseCases) {
    SCOPED_TRACE (Case.Name);
    std::vector<std::string> Reported;
    SimFaultReporter Previous = SimFirmware::SetFaultReporter (
        [&Reported] (const std::string &Fault) { Reported.push_back (Fault); });
    {
      SimBoard Board;
      Case.Misuse (Board.Firmware ().SystemTable ());
    }
    SimFirmware::SetFaultReporter (std::move (Previous));
    // Compares the whole list: a missing fault, a second one or a different wording fails the
    // case.
    EXPECT_EQ (Reported, std::vector<std::string> ({Case.Fault}));
  }
}
// A HOB the 16-bit length field cannot describe stops the test that asks for
// it, instead of going into the list with another length.
TEST (SimulatedFirmwareDeathTest, RefusesHobsTooLongForTheirLengthField) {
  // Both values fit in 16 bits, but HOB lengths are multiples of 8: rounded up, each becomes
  // 0x10000, which does not fit. The largest length that does is 0xFFF8.
  const uint16_t Lengths[] = {0xFFF9, 0xFFFF};
  for (uint16_t Length : Lengths) {
    SCOPED_TRACE (Length);
    EXPECT_DEATH (SimHobList ().AddHob (2, Length), "simulated HOB too long");
  }
  // A GUID HOB has 24 bytes before its data, the 8-byte generic header and the 16-byte GUID, so
  // this data makes the total 0xFFF9 again.
  EXPECT_DEATH (SimHobList ().AddGuidHob (EFI_GUID{}, std::vector<uint8_t> (0xFFF9 - 24)),
                "simulated GUID HOB too long");
}
} // namespace
