// Driver start-up on the simulated firmware: the start-up context it builds
// from the system table, the configuration tables and the HOB list, the PMIC
// variant it takes from the platform-information record, and the status the
// entry point hands back.
#include "Lines.h"
#include "uefi/Guids.h"
#include "driver/DriverEntry.h"
#include "pmic/PmicLayer.h"
#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::vector<uint8_t> StartupBlob = {0x4E, 0x56, 0x52, 0x4D, 0x01, 0x00, 0x10, 0x00};

constexpr EFI_GUID OtherGuid = {
    0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};

std::vector<uint8_t> PlatformRecord (uint8_t Variant, uint8_t BoardCode) {
  return SimPlatformInfo{Variant, BoardCode}.Bytes ();
}

// The HOB the platform-information pointer was taken from.
const EFI_HOB_GUID_TYPE *RecordHob () {
  return reinterpret_cast<const EFI_HOB_GUID_TYPE *> (Startup.Platform) - 1;
}

// A second HOB list for configuration tables that name two; it lives for the
// whole run, as the firmware's own HOB list lives for the boot.
SimHobList &SecondHobList () {
  static SimHobList List;
  return List;
}

struct ContextCase {
  const char *Name;
  void (*Setup) (SimFirmware &Firmware);
  bool HobList;
  bool DxeServices;
  bool Platform;
  uint8_t BoardCode;
  uint8_t Variant;
  const PmicOpsTable *Ops;
};

const ContextCase ContextCases[] = {
    {"record of variant 2",
     [] (SimFirmware &Firmware) {
       Firmware.InstallDxeServicesTable ();
       Firmware.AddPlatformInfo (2, 0x35);
     },
     true, true, true, 0x35, 2, &Variant2OpsTable},
    {"record of variant 0", [] (SimFirmware &Firmware) { Firmware.AddPlatformInfo (0, 0x01); },
     true, false, true, 0x01, 0, &Variant0OpsTable},
    {"record of variant 4", [] (SimFirmware &Firmware) { Firmware.AddPlatformInfo (4, 0x44); },
     true, false, true, 0x44, 4, &Variant4OpsTable},
    {"variant 5: no table", [] (SimFirmware &Firmware) { Firmware.AddPlatformInfo (5, 0x05); },
     true, false, true, 0x05, 5, nullptr},
    {"variant 0xFF in the record: no table",
     [] (SimFirmware &Firmware) { Firmware.AddPlatformInfo (0xFF, 0x06); }, true, false, true, 0x06,
     0xFF, nullptr},
    {"no configuration table at all", [] (SimFirmware &) {}, false, false, false, 0, 0xFF, nullptr},
    {"DXE services table but no HOB list",
     [] (SimFirmware &Firmware) { Firmware.InstallDxeServicesTable (); }, false, true, false, 0,
     0xFF, nullptr},
    {"HOB list that is only the end-of-list HOB",
     [] (SimFirmware &Firmware) { Firmware.InstallHobList (); }, true, false, false, 0, 0xFF,
     nullptr},
    {"HOB list without the record",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHobList ().AddHob (2, 48).AddGuidHob (OtherGuid, PlatformRecord (1, 1));
     },
     true, false, false, 0, 0xFF, nullptr},
    {"record behind HOBs of other types and another GUID",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHobList ()
           .AddHob (1, 56)
           .AddGuidHob (OtherGuid, PlatformRecord (2, 2))
           .AddHob (3, 48);
       Firmware.AddPlatformInfo (1, 0x77);
     },
     true, false, true, 0x77, 1, &Variant1OpsTable},
    {"two records: the first one",
     [] (SimFirmware &Firmware) {
       Firmware.AddPlatformInfo (3, 0x33);
       Firmware.AddPlatformInfo (0, 0x10);
     },
     true, false, true, 0x33, 3, &Variant3OpsTable},
    // The walk must neither loop on a HOB of length 0 nor step into it.
    {"zero-length HOB before the record ends the walk",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHobList ().AddMalformedHob (2, 0);
       Firmware.AddPlatformInfo (3, 0x33);
     },
     true, false, false, 0, 0xFF, nullptr},
    {"HOB shorter than its header before the record ends the walk",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHobList ().AddMalformedHob (4, 4);
       Firmware.AddPlatformInfo (3, 0x33);
     },
     true, false, false, 0, 0xFF, nullptr},
    {"two HOB-list entries: the first one's record",
     [] (SimFirmware &Firmware) {
       SecondHobList ().Clear ().AddGuidHob (PlatformInfoHobGuid, PlatformRecord (1, 0x11));
       Firmware.AddConfigurationTable (EFI_HOB_LIST_GUID, SecondHobList ().Start ());
       Firmware.AddPlatformInfo (3, 0x33);
     },
     true, false, true, 0x11, 1, &Variant1OpsTable},
    {"two HOB-list entries: the first one has no record",
     [] (SimFirmware &Firmware) {
       SecondHobList ().Clear ();
       Firmware.AddConfigurationTable (EFI_HOB_LIST_GUID, SecondHobList ().Start ());
       Firmware.AddPlatformInfo (3, 0x33);
     },
     true, false, false, 0, 0xFF, nullptr},
};

TEST (Startup, BuildsTheContextFromTheFirmware) {
  for (const ContextCase &Case : ContextCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    Firmware.AddVolume ().AddFile (NvramFileGuid, StartupBlob);
    Case.Setup (Firmware);

    EXPECT_EQ (Firmware.Boot (), EFI_SUCCESS);
    EXPECT_EQ (Startup.ImageHandle, Firmware.ImageHandle ());
    EXPECT_EQ (Startup.SystemTable, Firmware.SystemTable ());
    EXPECT_EQ (Startup.BootServices, Firmware.SystemTable ()->BootServices);
    EXPECT_EQ (Startup.RuntimeServices, Firmware.SystemTable ()->RuntimeServices);
    EXPECT_EQ (Startup.HobList != nullptr, Case.HobList);
    EXPECT_EQ (Startup.DxeServices != nullptr, Case.DxeServices);
    ASSERT_EQ (Startup.Platform != nullptr, Case.Platform);
    if (Case.Platform) {
      EXPECT_EQ (RecordHob ()->Header.HobType, EFI_HOB_TYPE_GUID_EXTENSION);
      EXPECT_EQ (std::memcmp (&RecordHob ()->Name, &PlatformInfoHobGuid, sizeof (EFI_GUID)), 0);
      EXPECT_EQ (Startup.Platform->BoardCode, Case.BoardCode);
    }
    EXPECT_EQ (Startup.PmicVariant, Case.Variant);
    EXPECT_EQ (PmicSelectedOps (), Case.Ops);
    EXPECT_TRUE (Firmware.PoolBalanced ());
  }
}

// The five HII lookups, in their order; none of them decides anything.
struct HiiCase {
  const char *Name;
  void (*Setup) (SimFirmware &Firmware);
  bool Found[5]; // string, database, config routing, font, image
  Lines Trace;
};

const HiiCase HiiCases[] = {
    {"all present",
     [] (SimFirmware &Firmware) { Firmware.InstallHiiProtocols (); },
     {true, true, true, true, true},
     {"fw LocateProtocol HiiString -> EFI_SUCCESS", "fw LocateProtocol HiiDatabase -> EFI_SUCCESS",
      "fw LocateProtocol HiiConfigRouting -> EFI_SUCCESS",
      "fw LocateProtocol HiiFont -> EFI_SUCCESS", "fw LocateProtocol HiiImage -> EFI_SUCCESS"}},
    {"none present",
     [] (SimFirmware &) {},
     {false, false, false, false, false},
     {"fw LocateProtocol HiiString -> EFI_NOT_FOUND",
      "fw LocateProtocol HiiDatabase -> EFI_NOT_FOUND",
      "fw LocateProtocol HiiConfigRouting -> EFI_NOT_FOUND",
      "fw LocateProtocol HiiFont -> EFI_NOT_FOUND", "fw LocateProtocol HiiImage -> EFI_NOT_FOUND"}},
    {"font lookup fails",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHiiProtocols ();
       Firmware.FailLocateProtocol (EFI_HII_FONT_PROTOCOL_GUID, EFI_DEVICE_ERROR);
     },
     {true, true, true, false, true},
     {"fw LocateProtocol HiiString -> EFI_SUCCESS", "fw LocateProtocol HiiDatabase -> EFI_SUCCESS",
      "fw LocateProtocol HiiConfigRouting -> EFI_SUCCESS",
      "fw LocateProtocol HiiFont -> EFI_DEVICE_ERROR",
      "fw LocateProtocol HiiImage -> EFI_SUCCESS"}},
};

TEST (Startup, LooksUpTheHiiProtocolsAndGoesOn) {
  for (const HiiCase &Case : HiiCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    Firmware.AddPlatformInfo (0, 0);
    Case.Setup (Firmware);

    EXPECT_EQ (InitializeLibraries (Firmware.ImageHandle (), Firmware.SystemTable ()), EFI_SUCCESS);
    VOID *const Pointers[] = {Startup.HiiString, Startup.HiiDatabase, Startup.HiiConfigRouting,
                              Startup.HiiFont, Startup.HiiImage};
    for (unsigned Index = 0; Index < 5; ++Index) {
      EXPECT_EQ (Pointers[Index] != nullptr, Case.Found[Index]) << "protocol " << Index;
    }
    // Start-up asks the firmware for nothing else.
    EXPECT_EQ (Board.Trace ().FirmwareLines (), Case.Trace);
    EXPECT_EQ (PmicSelectedOps (), &Variant0OpsTable);
  }
}

// Configuration-table lookups: the first entry with the GUID, or none.
struct TableCase {
  const char *Name;
  std::vector<EFI_GUID> Entries; // entry N points at Targets[N]
  EFI_GUID Wanted;
  EFI_STATUS Status;
  int Entry; // the entry found, -1 for none
};

const TableCase TableCases[] = {
    {"zero entries", {}, EFI_HOB_LIST_GUID, EFI_NOT_FOUND, -1},
    {"the only entry", {EFI_HOB_LIST_GUID}, EFI_HOB_LIST_GUID, EFI_SUCCESS, 0},
    {"the third entry",
     {OtherGuid, EFI_DXE_SERVICES_TABLE_GUID, EFI_HOB_LIST_GUID},
     EFI_HOB_LIST_GUID,
     EFI_SUCCESS,
     2},
    {"duplicates: the first wins",
     {OtherGuid, EFI_DXE_SERVICES_TABLE_GUID, OtherGuid, EFI_DXE_SERVICES_TABLE_GUID},
     EFI_DXE_SERVICES_TABLE_GUID,
     EFI_SUCCESS,
     1},
    {"no entry with the GUID",
     {OtherGuid, EFI_HOB_LIST_GUID},
     EFI_DXE_SERVICES_TABLE_GUID,
     EFI_NOT_FOUND,
     -1},
    // The four words of a GUID all count: only the last byte differs here.
    {"a GUID differing in its last byte",
     {EFI_GUID{0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4E}}},
     EFI_HOB_LIST_GUID,
     EFI_NOT_FOUND,
     -1},
};

TEST (Startup, GetConfigurationTableFindsTheFirstMatchingEntry) {
  static uint8_t Targets[8][16];
  for (const TableCase &Case : TableCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    for (size_t Index = 0; Index < Case.Entries.size (); ++Index) {
      Firmware.AddConfigurationTable (Case.Entries[Index], Targets[Index]);
    }
    InitializeLibraries (Firmware.ImageHandle (), Firmware.SystemTable ());

    VOID *Table = Targets[7]; // a stale value the lookup must clear
    EXPECT_EQ (GetConfigurationTable (&Case.Wanted, &Table), Case.Status);
    EXPECT_EQ (Table, Case.Entry < 0 ? nullptr : static_cast<VOID *> (Targets[Case.Entry]));
  }
}

// The HOB walk on lists laid out byte for byte. Build returns the offset of
// the HOB the walk must find, or NotFound.
constexpr size_t NotFound = ~static_cast<size_t> (0);

struct HobCase {
  const char *Name;
  size_t (*Build) (SimHobList &List);
};

const HobCase HobCases[] = {
    {"first HOB is the end of the list", [] (SimHobList &) { return NotFound; }},
    {"record first",
     [] (SimHobList &List) {
       List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
       return size_t{0};
     }},
    {"another GUID first, skipped by its length",
     [] (SimHobList &List) {
       List.AddGuidHob (OtherGuid, std::vector<uint8_t> (40, 0xEE)); // 64 bytes
       List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
       return size_t{64};
     }},
    {"other HOB types first",
     [] (SimHobList &List) {
       List.AddHob (1, 48).AddHob (2, 48).AddHob (3, 8);
       List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
       return size_t{104};
     }},
    {"the record's GUID in a HOB of another type does not count",
     [] (SimHobList &List) {
       List.AddHob (3, 32);
       std::memcpy (static_cast<uint8_t *> (List.Start ()) + 8, &PlatformInfoHobGuid,
                    sizeof (EFI_GUID));
       List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
       return size_t{32};
     }},
    {"a GUID HOB too short for its name is stepped over",
     [] (SimHobList &List) {
       List.AddMalformedHob (EFI_HOB_TYPE_GUID_EXTENSION, 8);
       List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
       return size_t{8};
     }},
    {"another GUID only",
     [] (SimHobList &List) {
       List.AddGuidHob (OtherGuid, PlatformRecord (0, 0));
       return NotFound;
     }},
};

TEST (Startup, FindGuidHobWalksTheList) {
  for (const HobCase &Case : HobCases) {
    SCOPED_TRACE (Case.Name);
    SimHobList List;
    size_t Expected = Case.Build (List);
    const EFI_HOB_GUID_TYPE *Found = FindGuidHob (List.Start ());
    if (Expected == NotFound) {
      EXPECT_EQ (Found, nullptr);
    } else {
      EXPECT_EQ (reinterpret_cast<const uint8_t *> (Found),
                 static_cast<const uint8_t *> (List.Start ()) + Expected);
    }
  }
}

// A length under the header's 8 bytes would hold the walk in place or send
// it into the middle of a HOB: the walk ends there, before the record.
TEST (Startup, FindGuidHobStopsAtAHobShorterThanItsHeader) {
  const struct {
    uint16_t Type;
    uint16_t Length;
  } Cases[] = {{2, 0}, {EFI_HOB_TYPE_GUID_EXTENSION, 0}, {2, 7}, {EFI_HOB_TYPE_GUID_EXTENSION, 4}};
  for (const auto &Case : Cases) {
    SCOPED_TRACE (testing::Message () << "type " << Case.Type << " length " << Case.Length);
    SimHobList List;
    List.AddMalformedHob (Case.Type, Case.Length);
    List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (0, 0));
    EXPECT_EQ (FindGuidHob (List.Start ()), nullptr);
  }
}

// A GUID HOB is the record only when it holds the whole of it. One whose
// length ends inside its own name (the name's last bytes are the next
// HOB's header) and one too short for the record's bytes are stepped over
// by their lengths, to the record behind them.
TEST (Startup, FindGuidHobStepsOverGuidHobsTooShortForTheRecord) {
  // 16 bytes: the header and the name's first half. The name's second half
  // is read as the next HOB's header: type 0xC7AF, length 0x56A0.
  alignas (8) static uint8_t Truncated[0x56B0 + 24 + SimPlatformInfo::Size + 8];
  std::memset (Truncated, 0, sizeof Truncated);
  EFI_HOB_GUID_TYPE Short{};
  Short.Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  Short.Header.HobLength = 16;
  Short.Name = PlatformInfoHobGuid;
  std::memcpy (Truncated, &Short, sizeof Short);
  const size_t Record = 16 + 0x56A0;
  EFI_HOB_GUID_TYPE Full{};
  Full.Header.HobType = EFI_HOB_TYPE_GUID_EXTENSION;
  Full.Header.HobLength = 24 + SimPlatformInfo::Size;
  Full.Name = PlatformInfoHobGuid;
  std::memcpy (Truncated + Record, &Full, sizeof Full);
  const EFI_HOB_GENERIC_HEADER End{EFI_HOB_TYPE_END_OF_HOB_LIST, 8, 0};
  std::memcpy (Truncated + Record + Full.Header.HobLength, &End, sizeof End);
  EXPECT_EQ (reinterpret_cast<const uint8_t *> (FindGuidHob (Truncated)), Truncated + Record);

  // A GUID HOB with the name and 8 bytes of data, far short of the record.
  SimHobList List;
  List.AddGuidHob (PlatformInfoHobGuid, std::vector<uint8_t> (8, 0x04));
  List.AddGuidHob (PlatformInfoHobGuid, PlatformRecord (2, 0));
  EXPECT_EQ (reinterpret_cast<const uint8_t *> (FindGuidHob (List.Start ())),
             static_cast<const uint8_t *> (List.Start ()) + 32);
}

// Another caller than start-up may hand over the context's HOB list while
// the firmware published none.
TEST (Startup, FindGuidHobWithoutAListFindsNothing) {
  EXPECT_EQ (FindGuidHob (nullptr), nullptr);
}

// The entry point's status is the publisher's, whatever start-up found.
struct EntryCase {
  const char *Name;
  void (*Setup) (SimFirmware &Firmware);
  EFI_STATUS Status;
  bool Published;
};

const EntryCase EntryCases[] = {
    {"record and blob",
     [] (SimFirmware &Firmware) {
       Firmware.AddPlatformInfo (1, 0);
       Firmware.AddVolume ().AddFile (NvramFileGuid, StartupBlob);
     },
     EFI_SUCCESS, true},
    {"blob but no record",
     [] (SimFirmware &Firmware) { Firmware.AddVolume ().AddFile (NvramFileGuid, StartupBlob); },
     EFI_SUCCESS, true},
    {"blob behind a zero-length HOB",
     [] (SimFirmware &Firmware) {
       Firmware.InstallHobList ().AddMalformedHob (2, 0);
       Firmware.AddVolume ().AddFile (NvramFileGuid, StartupBlob);
     },
     EFI_SUCCESS, true},
    {"record but no volume", [] (SimFirmware &Firmware) { Firmware.AddPlatformInfo (1, 0); },
     EFI_NOT_FOUND, false},
    {"record but no blob in the volume",
     [] (SimFirmware &Firmware) {
       Firmware.AddPlatformInfo (1, 0);
       Firmware.AddVolume ().AddFile (OtherGuid, StartupBlob);
     },
     EFI_NOT_FOUND, false},
};

TEST (Startup, EntryPointReturnsThePublishersStatus) {
  for (const EntryCase &Case : EntryCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    Case.Setup (Firmware);
    EXPECT_EQ (Firmware.Boot (), Case.Status);
    EXPECT_EQ (Firmware.FindVariable (u"nvram", NvramVariableGuid) != nullptr, Case.Published);
    EXPECT_TRUE (Firmware.PoolBalanced ());
  }
}

} // namespace
