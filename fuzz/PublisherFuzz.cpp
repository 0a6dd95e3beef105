// The nvram publisher over arbitrary volumes (any number, files present or
// not, sections of any size, failing ReadSection and HandleProtocol),
// arbitrary stored variables (any size and attributes) and failing variable
// and pool services. Whatever happens: the status is one of the two the
// driver gives, the firmware sees no misuse (leak, double free, write past a
// block), and the variable is either as it was or the whole blob.
#include "FuzzInput.h"

#include "driver/DriverEntry.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "uefi/Guids.h"

#include <optional>
#include <string>

namespace {

bool FirmwareFault = false;

const EFI_STATUS Failures[] = {EFI_DEVICE_ERROR,      EFI_NOT_FOUND,         EFI_BUFFER_TOO_SMALL,
                               EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES,  EFI_UNSUPPORTED,
                               EFI_WRITE_PROTECTED,   EFI_SECURITY_VIOLATION};

EFI_STATUS Failure (FuzzInput &Input) {
  uint8_t Choice = Input.Byte ();
  // Now and then an error no service is documented to give.
  return Choice < 0xF0 ? Failures[Choice % (sizeof Failures / sizeof Failures[0])]
                       : EFI_ERROR_CODE (Input.Word32 ());
}

constexpr EFI_GUID OtherFile = {
    0x8A1F8D5B, 0x63C1, 0x4E52, {0x9B, 0x11, 0x5C, 0x0D, 0x3E, 0x62, 0x71, 0x04}};

struct VolumePlan {
  bool Readable; // HandleProtocol and ReadSection succeed and the file is there
  std::vector<uint8_t> Blob;
};

} // namespace

extern "C" int LLVMFuzzerInitialize (int *, char ***) {
  SimFirmware::SetFaultReporter ([] (const std::string &) { FirmwareFault = true; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  FuzzInput Input (Data, Size);
  FirmwareFault = false;
  std::optional<SimVariable> Before;
  std::optional<SimVariable> After;
  bool Injected = false;
  EFI_STATUS Status;
  unsigned Volumes = 0;
  uint8_t Services = 0;
  std::optional<std::vector<uint8_t>> Expected; // the first readable volume's blob
  {
    SimBoard Board;
    Board.Trace ().StreamTo (TraceLevel::Results, nullptr); // nothing to show: record nothing
    SimFirmware &Firmware = Board.Firmware ();
    Firmware.AddPlatformInfo (static_cast<uint8_t> (Input.Below (5)));

    Services = Input.Byte ();
    if (Services & 1) {
      Firmware.FailLocateHandleBuffer (Failure (Input));
      Injected = true;
    }
    Firmware.AnswerEmptyHandleBuffer ((Services & 2) != 0);

    Volumes = Input.Below (4);
    bool AnyReadable = false;
    for (unsigned Index = 0; Index < Volumes; ++Index) {
      SimVolume &Volume = Firmware.AddVolume ();
      uint8_t Choice = Input.Byte ();
      std::vector<uint8_t> Blob = Input.Bytes (4096);
      bool HasFile = (Choice & 3) != 0;
      if (HasFile) {
        Volume.AddFile ((Choice & 3) == 3 ? OtherFile : NvramFileGuid, Blob,
                        (Choice & 4) ? EFI_SECTION_PE32 : EFI_SECTION_RAW);
      }
      if (Choice & 8) {
        Volume.FailReadSection (Failure (Input));
      }
      if (Choice & 16) {
        Firmware.FailHandleProtocol (Volume.Handle (), Failure (Input));
      }
      bool Readable = (Choice & 3) != 3 && HasFile && !(Choice & (4 | 8 | 16));
      if (Readable && !AnyReadable) {
        Expected = Blob;
        AnyReadable = true;
      }
      Injected = Injected || (Choice & (8 | 16));
    }

    uint8_t Stored = Input.Byte ();
    if (Stored & 1) {
      UINT32 Attributes = (Stored & 2) ? (Input.Byte () & 7) : 7;
      std::vector<uint8_t> Bytes = Input.Bytes (4096);
      if (!Bytes.empty () && (Attributes & 6) != 0 && (Attributes & 6) != 4) {
        Firmware.PutVariable (u"nvram", NvramVariableGuid, Attributes, Bytes);
      }
    }
    uint8_t Faults = Input.Byte ();
    if (Faults & 1) {
      Firmware.FailGetVariable (Failure (Input), Input.Below (3));
      Injected = true;
    }
    if (Faults & 2) {
      Firmware.FailSetVariable (Failure (Input), Input.Below (3));
      Injected = true;
    }
    if (Faults & 4) {
      Firmware.FailAllocatePool (Input.Below (3));
      Injected = true;
    }
    if (const SimVariable *Variable = Firmware.FindVariable (u"nvram", NvramVariableGuid)) {
      Before = *Variable;
    }

    Status = Firmware.Boot ();
    if (const SimVariable *Variable = Firmware.FindVariable (u"nvram", NvramVariableGuid)) {
      After = *Variable;
    }
    FUZZ_CHECK (Firmware.Faults ().empty ());
    FUZZ_CHECK (Firmware.OutstandingBlocks () == 0);
  }
  // Leaks and an unbalanced priority are reported when the firmware goes.
  FUZZ_CHECK (!FirmwareFault);
  FUZZ_CHECK (Status == EFI_SUCCESS || Status == EFI_NOT_FOUND);

  bool Unchanged =
      Before.has_value () == After.has_value () &&
      (!Before || (Before->Data == After->Data && Before->Attributes == After->Attributes));
  if (Status == EFI_NOT_FOUND) {
    FUZZ_CHECK (Unchanged);
  }
  if (!Unchanged) {
    // Only ever the whole blob of the volume that supplied it. An empty blob
    // is written as it is, which deletes a variable that a failing probe
    // said was not there.
    bool EmptyBlob = Expected ? Expected->empty () : (Volumes == 0 && (Services & 2));
    FUZZ_CHECK ((After.has_value () && Expected.has_value () && After->Data == *Expected) ||
                (!After.has_value () && EmptyBlob));
  }
  if (!Injected) {
    // Without failing services the outcome is fixed: created when absent,
    // rewritten when other bytes of the same size are stored under the same
    // attributes, otherwise left alone.
    std::vector<uint8_t> Blob = Expected.value_or (std::vector<uint8_t> ());
    bool Found = Expected.has_value () || (Volumes == 0 && (Services & 2));
    std::optional<std::vector<uint8_t>> Want;
    if (Before) {
      Want = Before->Data;
    }
    if (Found && !Before && !Blob.empty ()) {
      Want = Blob;
    } else if (Found && Before && Before->Data.size () == Blob.size () && Before->Attributes == 7) {
      Want = Blob;
    }
    FUZZ_CHECK (Status == (Found ? EFI_SUCCESS : EFI_NOT_FOUND));
    FUZZ_CHECK (After.has_value () == Want.has_value ());
    FUZZ_CHECK (!After || After->Data == *Want);
  }
  return 0;
}
