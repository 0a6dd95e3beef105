// The nvram publisher on the simulated firmware: where the blob comes from,
// when the variable is written, what every failing service leads to, and that
// every buffer the driver receives or allocates is given back.
#include "Lines.h"
#include "uefi/Guids.h"
#include "driver/DriverEntry.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes Blob = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17,
                    0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
const Bytes OtherBlob = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                         0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};

Bytes WithByte (Bytes Data, size_t Index, uint8_t Value) {
  Data[Index] = Value;
  return Data;
}
Bytes Resized (Bytes Data, size_t Size) {
  Data.resize (Size, 0x20);
  return Data;
}

const Bytes LastByteDiffers = WithByte (Blob, 15, 0x00);
const Bytes FirstByteDiffers = WithByte (Blob, 0, 0x00);
const Bytes Larger = Resized (Blob, 17);
const Bytes Smaller = Resized (Blob, 15);

constexpr UINT32 Attributes7 =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr EFI_GUID OtherFile = {
    0x0BADF11E, 0x0001, 0x0002, {0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A}};
constexpr EFI_GUID OtherVendor = {
    0x74B00BD9, 0x805A, 0x4D61, {0xB5, 0x1F, 0x43, 0x26, 0x81, 0x23, 0xD1, 0x14}};

void Store (SimFirmware &Firmware, const Bytes &Data, UINT32 Attributes = Attributes7) {
  Firmware.PutVariable (u"nvram", NvramVariableGuid, Attributes, Data);
}

// The handle buffer LocateHandleBuffer handed out, as FreePool reports it.
std::string FreeHandles (size_t Count) {
  return "fw FreePool " + std::to_string (Count * sizeof (EFI_HANDLE)) + " -> EFI_SUCCESS";
}

const std::string Locate1 =
    "fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_SUCCESS count 1";
const std::string Locate2 =
    "fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_SUCCESS count 2";
const std::string Open1 = "fw HandleProtocol fv1 FirmwareVolume2 -> EFI_SUCCESS";
const std::string Open2 = "fw HandleProtocol fv2 FirmwareVolume2 -> EFI_SUCCESS";
const std::string Read1 = "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_SUCCESS size 16";
const std::string Read2 = "fw ReadSection fv2 NvramFile type 19 inst 0 -> EFI_SUCCESS size 16";
const std::string ProbeAbsent = "fw GetVariable nvram NvramVariable size 0 -> EFI_NOT_FOUND";
const std::string Probe16 =
    "fw GetVariable nvram NvramVariable size 0 -> EFI_BUFFER_TOO_SMALL size 16";
const std::string Allocate16 = "fw AllocatePool 16 -> EFI_SUCCESS";
const std::string Get16 = "fw GetVariable nvram NvramVariable size 16 -> EFI_SUCCESS size 16";
const std::string Write16 = "fw SetVariable nvram NvramVariable attr 7 size 16 -> EFI_SUCCESS";
const std::string Free16 = "fw FreePool 16 -> EFI_SUCCESS";

// The lines of a run that found the blob in fv1, the only volume.
Lines FromFv1 (Lines Rest) {
  Lines All = {Locate1, Open1, Read1, FreeHandles (1)};
  All.insert (All.end (), Rest.begin (), Rest.end ());
  return All;
}

// The blob in fv1, the only volume.
void OneVolume (SimFirmware &Firmware) {
  Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
}

// The blob in fv1; between the driver's probe and its read of the variable,
// the variable changes to the blob's size with one byte different.
void ChangedBeforeTheRead (SimFirmware &Firmware) {
  OneVolume (Firmware);
  Firmware.BeforeGetVariable ([&Firmware] (unsigned Call) {
    if (Call == 2) {
      Store (Firmware, LastByteDiffers);
    }
  });
}

// The blob in fv1; between the driver's probe and its read, the variable,
// of the blob's size at the probe, shrinks by a byte and changes its first.
const Bytes ShrunkAndChanged = WithByte (Smaller, 0, 0x00);
void ShrunkBeforeTheRead (SimFirmware &Firmware) {
  OneVolume (Firmware);
  Firmware.BeforeGetVariable ([&Firmware] (unsigned Call) {
    if (Call == 2) {
      Store (Firmware, ShrunkAndChanged);
    }
  });
}

struct PublishCase {
  const char *Name;
  std::optional<Bytes> Before; // the variable before the run; nullopt: absent
  void (*Setup) (SimFirmware &Firmware);
  EFI_STATUS Status;
  std::optional<Bytes> After;
  Lines Trace;
  UINT32 Attributes = Attributes7; // of the variable before and after
};

const PublishCase PublishCases[] = {
    // --- where the variable stands
    {"absent: created with attributes 7 and the section's bytes", std::nullopt, OneVolume,
     EFI_SUCCESS, Blob, FromFv1 ({ProbeAbsent, Write16, Free16})},
    {"present with the same bytes: not written", Blob, OneVolume, EFI_SUCCESS, Blob,
     FromFv1 ({Probe16, Allocate16, Get16, Free16, Free16})},
    {"present, last byte differs: rewritten", LastByteDiffers, OneVolume, EFI_SUCCESS, Blob,
     FromFv1 ({Probe16, Allocate16, Get16, Write16, Free16, Free16})},
    {"present, first byte differs: rewritten", FirstByteDiffers, OneVolume, EFI_SUCCESS, Blob,
     FromFv1 ({Probe16, Allocate16, Get16, Write16, Free16, Free16})},
    {"present and larger: not rewritten", Larger, OneVolume, EFI_SUCCESS, Larger,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_BUFFER_TOO_SMALL size 17",
               "fw AllocatePool 17 -> EFI_SUCCESS",
               "fw GetVariable nvram NvramVariable size 17 -> EFI_SUCCESS size 17",
               "fw FreePool 17 -> EFI_SUCCESS", Free16})},
    {"present and smaller: not rewritten", Smaller, OneVolume, EFI_SUCCESS, Smaller,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_BUFFER_TOO_SMALL size 15",
               "fw AllocatePool 15 -> EFI_SUCCESS",
               "fw GetVariable nvram NvramVariable size 15 -> EFI_SUCCESS size 15",
               "fw FreePool 15 -> EFI_SUCCESS", Free16})},
    // Name and vendor GUID together name the variable.
    {"same bytes under another vendor GUID and another name: created", std::nullopt,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.PutVariable (u"nvram", OtherVendor, Attributes7, Blob);
       Firmware.PutVariable (u"NVRAM", NvramVariableGuid, Attributes7, Blob);
     },
     EFI_SUCCESS, Blob, FromFv1 ({ProbeAbsent, Write16, Free16})},

    // --- where the blob comes from
    {"two volumes, the file only in the second",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       Firmware.AddVolume ().AddFile (OtherFile, OtherBlob);
       Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
     },
     EFI_SUCCESS,
     Blob,
     {Locate2, Open1, "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_NOT_FOUND", Open2, Read2,
      FreeHandles (2), ProbeAbsent, Write16, Free16}},
    {"ReadSection fails on the first volume holding the file: the second supplies it",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       Firmware.AddVolume ().AddFile (NvramFileGuid, OtherBlob).FailReadSection (EFI_DEVICE_ERROR);
       Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
     },
     EFI_SUCCESS,
     Blob,
     {Locate2, Open1, "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_DEVICE_ERROR", Open2,
      Read2, FreeHandles (2), ProbeAbsent, Write16, Free16}},
    {"both volumes hold the file: the first one's section",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.AddVolume ().AddFile (NvramFileGuid, OtherBlob);
     },
     EFI_SUCCESS,
     Blob,
     {Locate2, Open1, Read1, FreeHandles (2), ProbeAbsent, Write16, Free16}},
    {"only another section type in the file: not found",
     OtherBlob,
     [] (SimFirmware &Firmware) {
       Firmware.AddVolume ().AddFile (NvramFileGuid, Blob, EFI_SECTION_PE32);
     },
     EFI_NOT_FOUND,
     OtherBlob,
     {Locate1, Open1, "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_NOT_FOUND",
      FreeHandles (1)}},
    {"HandleProtocol fails on the first volume: skipped",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       SimVolume &First = Firmware.AddVolume ().AddFile (NvramFileGuid, OtherBlob);
       Firmware.FailHandleProtocol (First.Handle (), EFI_UNSUPPORTED);
       Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
     },
     EFI_SUCCESS,
     Blob,
     {Locate2, "fw HandleProtocol fv1 FirmwareVolume2 -> EFI_UNSUPPORTED", Open2, Read2,
      FreeHandles (2), ProbeAbsent, Write16, Free16}},
    // A protocol may be installed without an interface; there is no volume
    // behind it to read.
    {"volume protocol with a NULL interface: skipped",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       Firmware.InstallProtocol (Firmware.NewHandle ("bare"), EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID,
                                 nullptr);
       OneVolume (Firmware);
     },
     EFI_SUCCESS,
     Blob,
     {Locate2, "fw HandleProtocol bare FirmwareVolume2 -> EFI_SUCCESS", Open1, Read1,
      FreeHandles (2), ProbeAbsent, Write16, Free16}},

    // --- the blob cannot be read: the variable is not touched
    {"no volume at all",
     LastByteDiffers,
     [] (SimFirmware &) {},
     EFI_NOT_FOUND,
     LastByteDiffers,
     {"fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_NOT_FOUND count 0"}},
    {"no volume holds the file",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       Firmware.AddVolume ().AddFile (OtherFile, Blob);
       Firmware.AddVolume ();
     },
     EFI_NOT_FOUND,
     std::nullopt,
     {Locate2, Open1, "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_NOT_FOUND", Open2,
      "fw ReadSection fv2 NvramFile type 19 inst 0 -> EFI_NOT_FOUND", FreeHandles (2)}},
    {"LocateHandleBuffer fails",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailLocateHandleBuffer (EFI_OUT_OF_RESOURCES);
     },
     EFI_NOT_FOUND,
     std::nullopt,
     {"fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_OUT_OF_RESOURCES count 0"}},
    {"every volume's interface unobtainable",
     std::nullopt,
     [] (SimFirmware &Firmware) {
       SimVolume &Only = Firmware.AddVolume ().AddFile (NvramFileGuid, Blob);
       Firmware.FailHandleProtocol (Only.Handle (), EFI_UNSUPPORTED);
     },
     EFI_NOT_FOUND,
     std::nullopt,
     {Locate1, "fw HandleProtocol fv1 FirmwareVolume2 -> EFI_UNSUPPORTED", FreeHandles (1)}},

    // --- an empty handle list counts as found, with no blob: nothing is stored
    {"empty handle list, variable absent",
     std::nullopt,
     [] (SimFirmware &Firmware) { Firmware.AnswerEmptyHandleBuffer (true); },
     EFI_SUCCESS,
     std::nullopt,
     {"fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_SUCCESS count 0", ProbeAbsent,
      "fw SetVariable nvram NvramVariable attr 7 size 0 -> EFI_NOT_FOUND"}},
    {"empty handle list, variable present",
     Blob,
     [] (SimFirmware &Firmware) { Firmware.AnswerEmptyHandleBuffer (true); },
     EFI_SUCCESS,
     Blob,
     {"fw LocateHandleBuffer ByProtocol FirmwareVolume2 -> EFI_SUCCESS count 0", Probe16,
      Allocate16, Get16, Free16}},
    {"empty raw section, variable absent",
     std::nullopt,
     [] (SimFirmware &Firmware) { Firmware.AddVolume ().AddFile (NvramFileGuid, {}); },
     EFI_SUCCESS,
     std::nullopt,
     {Locate1, Open1, "fw ReadSection fv1 NvramFile type 19 inst 0 -> EFI_SUCCESS size 0",
      FreeHandles (1), ProbeAbsent,
      "fw SetVariable nvram NvramVariable attr 7 size 0 -> EFI_NOT_FOUND",
      "fw FreePool 0 -> EFI_SUCCESS"}},

    // --- failing variable services: never reported
    {"probe fails: not written", LastByteDiffers,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailGetVariable (EFI_DEVICE_ERROR);
     },
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_DEVICE_ERROR", Free16})},
    // Only "absent" and "too small" lead anywhere; any other answer, an
    // error or a warning, leaves the variable alone.
    {"probe answers another error, variable absent: not created", std::nullopt,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailGetVariable (EFI_SECURITY_VIOLATION);
     },
     EFI_SUCCESS, std::nullopt,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_SECURITY_VIOLATION", Free16})},
    {"probe answers a warning: not written", LastByteDiffers,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailGetVariable (SIM_EFI_WARN_BUFFER_TOO_SMALL);
     },
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_WARN_BUFFER_TOO_SMALL", Free16})},
    {"create fails", std::nullopt,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailSetVariable (EFI_DEVICE_ERROR);
     },
     EFI_SUCCESS, std::nullopt,
     FromFv1 ({ProbeAbsent, "fw SetVariable nvram NvramVariable attr 7 size 16 -> EFI_DEVICE_ERROR",
               Free16})},
    {"rewrite fails", LastByteDiffers,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailSetVariable (EFI_WRITE_PROTECTED);
     },
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({Probe16, Allocate16, Get16,
               "fw SetVariable nvram NvramVariable attr 7 size 16 -> EFI_WRITE_PROTECTED", Free16,
               Free16})},
    // The store refuses to change a variable's attributes.
    {"stored with other attributes: the rewrite is refused", LastByteDiffers, OneVolume,
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({Probe16, Allocate16, Get16,
               "fw SetVariable nvram NvramVariable attr 7 size 16 -> EFI_INVALID_PARAMETER", Free16,
               Free16}),
     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS},

    // --- the comparison buffer
    {"comparison buffer not allocated: not written", LastByteDiffers,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailAllocatePool ();
     },
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({Probe16, "fw AllocatePool 16 -> EFI_OUT_OF_RESOURCES", Free16})},
    // The buffer holds nothing the variable put there: comparing it would
    // decide on stale pool contents.
    {"second read fails: not compared, not written", LastByteDiffers,
     [] (SimFirmware &Firmware) {
       OneVolume (Firmware);
       Firmware.FailGetVariable (EFI_DEVICE_ERROR, 2);
     },
     EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({Probe16, Allocate16,
               "fw GetVariable nvram NvramVariable size 16 -> EFI_DEVICE_ERROR", Free16, Free16})},
    // Between the probe and the read the variable grows to the blob's size:
    // the read reports 16 bytes for a 15-byte buffer, and comparing 16 bytes
    // would read past it.
    {"variable grows to the blob's size between probe and read: not compared", Smaller,
     ChangedBeforeTheRead, EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_BUFFER_TOO_SMALL size 15",
               "fw AllocatePool 15 -> EFI_SUCCESS",
               "fw GetVariable nvram NvramVariable size 15 -> EFI_BUFFER_TOO_SMALL size 16",
               "fw FreePool 15 -> EFI_SUCCESS", Free16})},
    {"variable shrinks to the blob's size between probe and read: not compared", Larger,
     ChangedBeforeTheRead, EFI_SUCCESS, LastByteDiffers,
     FromFv1 ({"fw GetVariable nvram NvramVariable size 0 -> EFI_BUFFER_TOO_SMALL size 17",
               "fw AllocatePool 17 -> EFI_SUCCESS",
               "fw GetVariable nvram NvramVariable size 17 -> EFI_SUCCESS size 16",
               "fw FreePool 17 -> EFI_SUCCESS", Free16})},
    // The probe saw the blob's size, the read fills one byte less: the last
    // byte of the buffer was never read, and the two cannot be compared.
    {"variable shrinks from the blob's size between probe and read: not compared", Blob,
     ShrunkBeforeTheRead, EFI_SUCCESS, ShrunkAndChanged,
     FromFv1 ({Probe16, Allocate16,
               "fw GetVariable nvram NvramVariable size 16 -> EFI_SUCCESS size 15", Free16,
               Free16})},
};

TEST (NvramPublisher, KeepsTheVariableEqualToTheBlob) {
  for (const PublishCase &Case : PublishCases) {
    SCOPED_TRACE (Case.Name);
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    if (Case.Before) {
      Store (Firmware, *Case.Before, Case.Attributes);
    }
    Case.Setup (Firmware);
    InitializeLibraries (Firmware.ImageHandle (), Firmware.SystemTable ());
    Board.Trace ().Clear ();

    EXPECT_EQ (PublishNvramVariable (), Case.Status);
    const SimVariable *Variable = Firmware.FindVariable (u"nvram", NvramVariableGuid);
    ASSERT_EQ (Variable != nullptr, Case.After.has_value ());
    if (Variable != nullptr) {
      EXPECT_EQ (Variable->Data, *Case.After);
      EXPECT_EQ (Variable->Attributes, Case.Attributes);
    }
    EXPECT_EQ (Board.Trace ().FirmwareLines (), Case.Trace);
    EXPECT_EQ (Firmware.OutstandingBlocks (), 0u);
    EXPECT_TRUE (Firmware.PoolBalanced ());
  }
}

// Nothing but the variable outlives a boot: the next power-on finds it equal
// and writes nothing, unless the blob in the image changed.
TEST (NvramPublisher, SecondBootWritesOnlyWhatChanged) {
  const struct {
    const char *Name;
    Bytes SecondBlob;
    unsigned Writes;
  } Cases[] = {
      {"same blob", Blob, 0},
      {"blob changed at equal size", OtherBlob, 1},
      {"blob changed size", Larger, 0},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE (Case.Name);
    SimVariableStore Kept;
    {
      SimBoard Board;
      Board.Firmware ().AddVolume ().AddFile (NvramFileGuid, Blob);
      EXPECT_EQ (Board.Firmware ().Boot (), EFI_SUCCESS);
      Kept = Board.Firmware ().Variables ();
    }
    SimBoard Board;
    SimFirmware &Firmware = Board.Firmware ();
    Firmware.LoadVariables (Kept);
    Firmware.AddVolume ().AddFile (NvramFileGuid, Case.SecondBlob);
    EXPECT_EQ (Firmware.Boot (), EFI_SUCCESS);
    EXPECT_EQ (Firmware.SetVariableCalls (), Case.Writes);
    const SimVariable *Variable = Firmware.FindVariable (u"nvram", NvramVariableGuid);
    ASSERT_NE (Variable, nullptr);
    EXPECT_EQ (Variable->Data, Case.Writes != 0 ? Case.SecondBlob : Blob);
    EXPECT_TRUE (Firmware.PoolBalanced ());
  }
}

} // namespace
