// The driver in the real firmware. First the DXE dispatcher starts it from
// the volume on the boot drive; then the suite loads the image itself, once
// per case, to see the entry status and the driver's writes of "nvram".
//
// Boot drive: \nvram\PmicNvramDxe.fv (blob file and driver file),
// \nvram\PmicNvramDxe.efi (the same driver image) and \nvram\blob.bin (the
// blob in the volume).
#include "FirmwareApp.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

namespace {

constexpr CHAR16 VolumePath[] = u"\\nvram\\PmicNvramDxe.fv";
constexpr CHAR16 DriverPath[] = u"\\nvram\\PmicNvramDxe.efi";
constexpr CHAR16 BlobPath[] = u"\\nvram\\blob.bin";

struct Suite {
  EFI_HANDLE ImageHandle;
  EFI_SYSTEM_TABLE *System;
  const UINT8 *Blob;
  UINTN BlobSize;
  const VOID *Driver;
  UINTN DriverSize;
  EFI_HANDLE FvHandle; // the volume the dispatcher case gave the DXE core
  UINT8 *Scratch;      // room for the blob and one byte more
  UINTN Passed;
  UINTN Failed;
};

// The first failed check of a case, reported on its line.
struct CaseResult {
  BOOLEAN Failed;
  TextLine Reason;
};

template <typename... Arguments>
VOID Check (CaseResult *Result, BOOLEAN Holds, const CHAR8 *Pattern, const Arguments &...Values) {
  if (Holds || Result->Failed) {
    return;
  }
  Result->Failed = TRUE;
  Format (&Result->Reason, Pattern, Values...);
}

VOID Report (Suite *Run, const CHAR8 *Name, const CaseResult *Result) {
  if (Result->Failed) {
    ++Run->Failed;
    Print ("FAIL %s: %s", Name, Result->Reason.Text);
  } else {
    ++Run->Passed;
    Print ("PASS %s", Name);
  }
}

// Checks that "nvram" holds exactly Expected with the driver's attributes.
VOID CheckVariableHolds (Suite *Run, CaseResult *Result, const UINT8 *Expected, UINTN Size) {
  UINTN StoredSize = Run->BlobSize + 1;
  UINT32 Attributes = 0;
  EFI_STATUS Status = ReadNvramVariable (Run->System, Run->Scratch, &StoredSize, &Attributes);
  Check (Result, Status == EFI_SUCCESS, "reading nvram gave status %x", Status);
  Check (Result, Attributes == 7, "nvram has attributes %x, not 7", Attributes);
  Check (Result, StoredSize == Size, "nvram holds %u bytes, not %u", StoredSize, Size);
  Check (Result, SameBytes (Run->Scratch, Expected, Size), "nvram holds other bytes");
}

VOID CheckVariableAbsent (Suite *Run, CaseResult *Result) {
  UINTN StoredSize = 0;
  EFI_STATUS Status = ReadNvramVariable (Run->System, NULL, &StoredSize, NULL);
  Check (Result, Status == EFI_NOT_FOUND, "nvram exists (status %x, %u bytes)", Status, StoredSize);
}

VOID DispatcherCase (Suite *Run) {
  CaseResult Result = {};
  Check (&Result, DeleteNvramVariable (Run->System) == EFI_SUCCESS, "cannot delete nvram first");
  NvramWriteLog Log = {};
  VolumeDispatch Dispatch = {};
  DispatchVolume (Run->ImageHandle, Run->System, VolumePath, &Log, &Dispatch);
  Run->FvHandle = Dispatch.FvHandle;
  Check (&Result, Dispatch.ReadStatus == EFI_SUCCESS, "reading the volume gave status %x",
         Dispatch.ReadStatus);
  Check (&Result, Dispatch.ProcessStatus == EFI_SUCCESS, "ProcessFirmwareVolume gave status %x",
         Dispatch.ProcessStatus);
  Check (&Result, Dispatch.DispatchStatus == EFI_SUCCESS,
         "Dispatch gave status %x: it started no driver", Dispatch.DispatchStatus);
  // The DXE core keeps a started boot-service driver only after a success
  // status of its entry point.
  Check (&Result, Dispatch.Driver != NULL, "no resident image loaded from file %g of the volume",
         &PmicNvramDxeFileGuid);
  Check (&Result, Log.Calls == 1, "%u writes of nvram during dispatch, not 1", Log.Calls);
  Check (&Result, Dispatch.Driver != NULL && ImageHolds (Dispatch.Driver, Log.Caller),
         "nvram was written from %x, outside the dispatched image", Log.Caller);
  Check (&Result, Log.Attributes == 7 && Log.Size == Run->BlobSize,
         "written with attributes %x and %u bytes", Log.Attributes, Log.Size);
  CheckVariableHolds (Run, &Result, Run->Blob, Run->BlobSize);
  Report (Run, "dispatcher: driver file started from our volume, nvram created", &Result);
}

// The volume the dispatcher case handed over is the only one holding the
// blob's file; hiding its handle from LocateHandleBuffer leaves the driver
// the firmware's own volumes, none of which has it.
constinit EFI_HANDLE HiddenVolume = NULL;
constinit EFI_LOCATE_HANDLE_BUFFER OriginalLocateHandleBuffer = NULL;

EFI_STATUS EFIAPI LocateHandleBufferHidingVolume (EFI_LOCATE_SEARCH_TYPE SearchType,
                                                  const EFI_GUID *Protocol, VOID *SearchKey,
                                                  UINTN *NoHandles, EFI_HANDLE **Buffer) {
  EFI_STATUS Status =
      OriginalLocateHandleBuffer (SearchType, Protocol, SearchKey, NoHandles, Buffer);
  if (EFI_ERROR (Status) || SearchType != ByProtocol || Protocol == NULL ||
      !CompareGuid (Protocol, &EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID)) {
    return Status;
  }
  UINTN Kept = 0;
  for (UINTN Index = 0; Index < *NoHandles; ++Index) {
    if ((*Buffer)[Index] != HiddenVolume) {
      (*Buffer)[Kept++] = (*Buffer)[Index];
    }
  }
  *NoHandles = Kept;
  return Status;
}

enum class Stored { Absent, Blob, OneByteChanged, OneByteLonger, OneByteShorter };
enum class Expect { Absent, Blob, AsStored };

struct PublisherCase {
  const CHAR8 *Name;
  Stored Before;
  BOOLEAN HideVolume;
  EFI_STATUS Status;
  UINTN Writes;
  Expect After;
};

constexpr PublisherCase PublisherCases[] = {
    {"absent: created", Stored::Absent, FALSE, EFI_SUCCESS, 1, Expect::Blob},
    {"equal: no write", Stored::Blob, FALSE, EFI_SUCCESS, 0, Expect::Blob},
    {"one byte changed: rewritten", Stored::OneByteChanged, FALSE, EFI_SUCCESS, 1, Expect::Blob},
    {"one byte longer, differing: not rewritten", Stored::OneByteLonger, FALSE, EFI_SUCCESS, 0,
     Expect::AsStored},
    {"one byte shorter, differing: not rewritten", Stored::OneByteShorter, FALSE, EFI_SUCCESS, 0,
     Expect::AsStored},
    {"no volume with the file, absent: not found, untouched", Stored::Absent, TRUE, EFI_NOT_FOUND,
     0, Expect::Absent},
    {"no volume with the file, changed: not found, untouched", Stored::OneByteChanged, TRUE,
     EFI_NOT_FOUND, 0, Expect::AsStored},
};

// Fills Content with what the case stores before the driver runs; returns its size.
UINTN StoredContent (const Suite *Run, Stored Before, UINT8 *Content) {
  CopyBytes (Content, Run->Blob, Run->BlobSize);
  switch (Before) {
  case Stored::Absent:
    return 0;
  case Stored::Blob:
    return Run->BlobSize;
  case Stored::OneByteChanged:
    Content[Run->BlobSize / 2] ^= 0x5A;
    return Run->BlobSize;
  // The sizes differ and so do the bytes both have: only the size keeps the
  // driver from writing.
  case Stored::OneByteLonger:
    Content[Run->BlobSize / 2] ^= 0x5A;
    Content[Run->BlobSize] = 0xA5;
    return Run->BlobSize + 1;
  case Stored::OneByteShorter:
    Content[Run->BlobSize / 2] ^= 0x5A;
    return Run->BlobSize - 1;
  }
  return 0;
}

VOID PublisherCaseRun (Suite *Run, const PublisherCase &Case, UINT8 *Before) {
  EFI_SYSTEM_TABLE *System = Run->System;
  EFI_BOOT_SERVICES *Boot = System->BootServices;
  CaseResult Result = {};

  const UINTN BeforeSize = StoredContent (Run, Case.Before, Before);
  EFI_STATUS Status = BeforeSize == 0 ? DeleteNvramVariable (System)
                                      : WriteNvramVariable (System, Before, BeforeSize);
  Check (&Result, Status == EFI_SUCCESS, "preparing nvram gave status %x", Status);

  EFI_HANDLE Driver = NULL;
  Status = Boot->LoadImage (FALSE, Run->ImageHandle, NULL, const_cast<VOID *> (Run->Driver),
                            Run->DriverSize, &Driver);
  Check (&Result, Status == EFI_SUCCESS, "LoadImage gave status %x", Status);
  if (Status == EFI_SUCCESS) {
    if (Case.HideVolume) {
      HiddenVolume = Run->FvHandle;
      OriginalLocateHandleBuffer = Boot->LocateHandleBuffer;
      Boot->LocateHandleBuffer = LocateHandleBufferHidingVolume;
    }
    NvramWriteLog Log = {};
    BeginNvramWriteLog (System, &Log);
    Status = Boot->StartImage (Driver, NULL, NULL);
    EndNvramWriteLog (System);
    if (Case.HideVolume) {
      Boot->LocateHandleBuffer = OriginalLocateHandleBuffer;
    }
    Check (&Result, Status == Case.Status, "entry status %x, not %x", Status, Case.Status);
    Check (&Result, Log.Calls == Case.Writes, "%u writes of nvram, not %u", Log.Calls, Case.Writes);
    Check (&Result, Log.Calls == 0 || (Log.Attributes == 7 && Log.Size == Run->BlobSize),
           "written with attributes %x and %u bytes", Log.Attributes, Log.Size);
  }

  switch (Case.After) {
  case Expect::Absent:
    CheckVariableAbsent (Run, &Result);
    break;
  case Expect::Blob:
    CheckVariableHolds (Run, &Result, Run->Blob, Run->BlobSize);
    break;
  case Expect::AsStored:
    CheckVariableHolds (Run, &Result, Before, BeforeSize);
    break;
  }
  Report (Run, Case.Name, &Result);
}

BOOLEAN LoadInputs (Suite *Run) {
  VOID *Blob = NULL;
  EFI_STATUS BlobStatus =
      ReadBootDriveFile (Run->ImageHandle, Run->System, BlobPath, &Blob, &Run->BlobSize);
  Run->Blob = static_cast<const UINT8 *> (Blob);
  EFI_STATUS DriverStatus =
      ReadBootDriveFile (Run->ImageHandle, Run->System, DriverPath,
                         const_cast<VOID **> (&Run->Driver), &Run->DriverSize);
  EFI_STATUS ScratchStatus = Run->System->BootServices->AllocatePool (
      EfiBootServicesData, Run->BlobSize + 1, reinterpret_cast<VOID **> (&Run->Scratch));
  // One byte shorter must still be a variable.
  if (EFI_ERROR (BlobStatus) || EFI_ERROR (DriverStatus) || EFI_ERROR (ScratchStatus) ||
      Run->BlobSize < 2) {
    Print ("FAIL inputs: blob status %x (%u bytes), driver status %x", BlobStatus, Run->BlobSize,
           DriverStatus);
    ++Run->Failed;
    return FALSE;
  }
  return TRUE;
}

} // namespace

extern "C" EFI_STATUS EFIAPI EfiMain (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Suite Run = {};
  Run.ImageHandle = ImageHandle;
  Run.System = SystemTable;
  Print ("");
  Print ("PmicNvramDxe firmware suite");
  if (LoadInputs (&Run)) {
    DispatcherCase (&Run);
    UINT8 *Before = NULL;
    if (EFI_ERROR (SystemTable->BootServices->AllocatePool (EfiBootServicesData, Run.BlobSize + 1,
                                                            reinterpret_cast<VOID **> (&Before)))) {
      Print ("FAIL publisher cases: no memory");
      ++Run.Failed;
    } else {
      for (const PublisherCase &Case : PublisherCases) {
        PublisherCaseRun (&Run, Case, Before);
      }
    }
  }
  Print ("%u passed, %u failed", Run.Passed, Run.Failed);
  PowerOff (SystemTable);
  return EFI_SUCCESS;
}
