/*
 * Formats typed arguments into bounded lines and sends them to the serial port, and runs a
 * firmware volume through the DXE dispatcher while watching writes of one variable. Output goes
 * from PrintList through FormatList into a TextLine and then byte by byte to the port.
 * DispatchVolume ties the rest together: it reads the volume file, finds the DXE services, hooks
 * SetVariable around the dispatch and then looks up the resulting image. The hook keeps its state
 * in two file-level pointers, so one log can be active at a time, and BeginNvramWriteLog must be
 * paired with EndNvramWriteLog.
 */
#include "FirmwareApp.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"
#include "uefi/UefiFileSystem.h"
#include "soc/HardwareAccess.h"

namespace {

constexpr CHAR16 NvramVariableName[] = u"nvram";
// The same three flags the driver uses; together they are 1 + 2 + 4 = 7, the value the suite
// checks for.
constexpr UINT32 NvramAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

// COM1, left set up by the firmware for its own console.
constexpr UINT16 Com1Data = 0x3F8;
constexpr UINT16 Com1LineStatus = 0x3FD;
constexpr UINT8 TransmitterEmpty = 0x20;
// A port that never drains must not stop the suite: after this many polls
// the byte is written anyway.
constexpr UINT32 TransmitPollLimit = 100000;

// Polls before writing, not after, so the byte goes out as soon as the transmitter can take it and
// the last byte of a line is not waited for.
VOID SerialWrite (CHAR8 Byte) {
  for (UINT32 Poll = 0; Poll < TransmitPollLimit; ++Poll) {
    if ((IoRead8 (Com1LineStatus) & TransmitterEmpty) != 0) {
      break;
    }
  }
  IoWrite8 (Com1Data, static_cast<UINT8> (Byte));
}

// Keeps one place for the terminator, so Text stays a valid string after each call and holds at
// most 199 characters. Further characters are dropped silently. Line must start zeroed.
VOID Put (TextLine *Line, CHAR8 Character) {
  if (Line->Length + 1 < sizeof (Line->Text)) {
    Line->Text[Line->Length++] = Character;
    Line->Text[Line->Length] = 0;
  }
}

// Digits fixes the width, and higher digits are dropped: 0x1FF with 2 digits shows FF. With 0 the
// width is as small as the value allows.
VOID PutHex (TextLine *Line, UINTN Value, UINTN Digits) {
  constexpr CHAR8 HexDigits[] = "0123456789ABCDEF";
  UINTN Shown = Digits;
  if (Shown == 0) {
    // Counts up until nothing is left above the shown digits: for 0x1A3 the shifts leave 0x1A, 1
    // and 0, so Shown stops at 3. Zero still shows one digit. The bound keeps the shift below the
    // width of UINTN, where it would be undefined.
    for (Shown = 1; Shown < sizeof (UINTN) * 2 && (Value >> (Shown * 4)) != 0; ++Shown) {
    }
  }
  while (Shown-- > 0) {
    Put (Line, HexDigits[(Value >> (Shown * 4)) & 0xF]);
  }
}

VOID PutDecimal (TextLine *Line, UINTN Value) {
  // The largest 64-bit value has 20 decimal digits, so the buffer cannot overflow.
  CHAR8 Digits[24];
  UINTN Count = 0;
  // Digits come out lowest first, 305 as 5, 0, 3, and the loop below emits them in reverse.
  // Testing at the end gives zero its one digit.
  do {
    Digits[Count++] = static_cast<CHAR8> ('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  while (Count-- > 0) {
    Put (Line, Digits[Count]);
  }
}

VOID PutGuid (TextLine *Line, const EFI_GUID *Guid) {
  PutHex (Line, Guid->Data1, 8);
  Put (Line, '-');
  PutHex (Line, Guid->Data2, 4);
  Put (Line, '-');
  PutHex (Line, Guid->Data3, 4);
  Put (Line, '-');
  for (UINTN Index = 0; Index < 8; ++Index) {
    // The first two bytes of Data4 form the fourth group, the other six the last one.
    if (Index == 2) {
      Put (Line, '-');
    }
    PutHex (Line, Guid->Data4[Index], 2);
  }
}

BOOLEAN IsNvram (const CHAR16 *Name, const EFI_GUID *Guid) {
  if (Name == NULL || Guid == NULL || !CompareGuid (Guid, &NvramVariableGuid)) {
    return FALSE;
  }
  // The first difference ends the loop, and a terminator in one name only is a difference too:
  // "nvr" fails at index 3 and "nvram2" at index 5. Neither string is read past its end.
  for (UINTN Index = 0;; ++Index) {
    if (Name[Index] != NvramVariableName[Index]) {
      return FALSE;
    }
    if (Name[Index] == 0) {
      return TRUE;
    }
  }
}

// SetVariable has no context parameter, so the hook finds its log and the service it replaced
// through these two.
constinit NvramWriteLog *ActiveLog = NULL;
constinit EFI_SET_VARIABLE OriginalSetVariable = NULL;

EFI_STATUS EFIAPI LoggingSetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                      UINTN Size, const VOID *Data) {
  if (ActiveLog != NULL && IsNvram (Name, Guid)) {
    // Counted before the call is passed on, so a write the firmware rejects is logged as well. The
    // other fields keep only the latest call.
    ++ActiveLog->Calls;
    ActiveLog->Attributes = Attributes;
    ActiveLog->Size = Size;
    // Must be taken in the hook itself: level 0 is the address this function returns to, which
    // lies in the code that called SetVariable. ImageHolds can then tell whose code that was.
    ActiveLog->Caller = reinterpret_cast<UINTN> (__builtin_return_address (0));
  }
  return OriginalSetVariable (Name, Guid, Attributes, Size, Data);
}

} // namespace

// Appends at the current end of Line, so several calls can build one line. Arguments are consumed
// in order, and one of the wrong kind is not consumed: the conversion shows '?' and the next
// conversion is offered the same argument.
VOID FormatList (TextLine *Line, const CHAR8 *Pattern, const FormatArgument *List, UINTN Count) {
  UINTN Next = 0;
  // The next argument if it is of the kind the conversion needs, else NULL.
  auto Take = [&] (FormatArgument::ArgumentKind Kind) -> const FormatArgument * {
    return Next < Count && List[Next].Kind == Kind ? &List[Next++] : NULL;
  };
  for (const CHAR8 *Cursor = Pattern; *Cursor != 0; ++Cursor) {
    // A lone '%' at the end of the pattern is shown as it is; stepping over it would take the
    // cursor past the terminator.
    if (*Cursor != '%' || Cursor[1] == 0) {
      Put (Line, *Cursor);
      continue;
    }
    ++Cursor;
    const FormatArgument *Argument = NULL;
    if (Cursor[0] == '0' && Cursor[1] == '2' && Cursor[2] == 'x') {
      Cursor += 2;
      if ((Argument = Take (FormatArgument::Number)) != NULL) {
        PutHex (Line, Argument->Value, 2);
      }
    } else if (*Cursor == 'x') {
      if ((Argument = Take (FormatArgument::Number)) != NULL) {
        PutHex (Line, Argument->Value, 0);
      }
    } else if (*Cursor == 'u') {
      if ((Argument = Take (FormatArgument::Number)) != NULL) {
        PutDecimal (Line, Argument->Value);
      }
    } else if (*Cursor == 's') {
      if ((Argument = Take (FormatArgument::Text)) != NULL) {
        for (const CHAR8 *Text = static_cast<const CHAR8 *> (Argument->Pointer); *Text != 0;
             ++Text) {
          Put (Line, *Text);
        }
      }
    } else if (*Cursor == 'g') {
      if ((Argument = Take (FormatArgument::Guid)) != NULL) {
        PutGuid (Line, static_cast<const EFI_GUID *> (Argument->Pointer));
      }
    } else {
      // An unknown conversion shows its own character and takes no argument, which is also how
      // "%%" gives one '%'.
      Put (Line, *Cursor);
      continue;
    }
    if (Argument == NULL) {
      Put (Line, '?');
    }
  }
}

VOID PrintList (const CHAR8 *Pattern, const FormatArgument *List, UINTN Count) {
  TextLine Line = {};
  FormatList (&Line, Pattern, List, Count);
  for (UINTN Index = 0; Index < Line.Length; ++Index) {
    SerialWrite (Line.Text[Index]);
  }
  SerialWrite ('\r');
  SerialWrite ('\n');
}

BOOLEAN SameBytes (const VOID *Left, const VOID *Right, UINTN Size) {
  const UINT8 *A = static_cast<const UINT8 *> (Left);
  const UINT8 *B = static_cast<const UINT8 *> (Right);
  for (UINTN Index = 0; Index < Size; ++Index) {
    if (A[Index] != B[Index]) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID CopyBytes (VOID *Destination, const VOID *Source, UINTN Size) {
  UINT8 *To = static_cast<UINT8 *> (Destination);
  const UINT8 *From = static_cast<const UINT8 *> (Source);
  for (UINTN Index = 0; Index < Size; ++Index) {
    To[Index] = From[Index];
  }
}

// On failure Data is NULL and Size 0; on success the caller owns the pool buffer. The drive is
// found through the loaded-image protocol of ImageHandle, whose DeviceHandle is the device the
// application came from.
EFI_STATUS ReadBootDriveFile (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *System, const CHAR16 *Path,
                              VOID **Data, UINTN *Size) {
  EFI_BOOT_SERVICES *Boot = System->BootServices;
  *Data = NULL;
  *Size = 0;
  EFI_LOADED_IMAGE_PROTOCOL *Self = NULL;
  EFI_STATUS Status = Boot->HandleProtocol (ImageHandle, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                            reinterpret_cast<VOID **> (&Self));
  if (EFI_ERROR (Status)) {
    return Status;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Drive = NULL;
  Status = Boot->HandleProtocol (Self->DeviceHandle, &EFI_SIMPLE_FILE_SYSTEM_PROTOCOL_GUID,
                                 reinterpret_cast<VOID **> (&Drive));
  if (EFI_ERROR (Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *Root = NULL;
  Status = Drive->OpenVolume (Drive, &Root);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  EFI_FILE_PROTOCOL *File = NULL;
  Status = Root->Open (Root, &File, Path, EFI_FILE_MODE_READ, 0);
  // The opened file has its own handle and stays usable once the directory is closed.
  Root->Close (Root);
  if (EFI_ERROR (Status)) {
    return Status;
  }
  // The name follows the head of the information record; room for a short
  // one is enough, the size is all that is read.
  union {
    EFI_FILE_INFO_HEAD Head;
    UINT8 Bytes[sizeof (EFI_FILE_INFO_HEAD) + 64 + 2 * 64];
  } Info;
  UINTN InfoSize = sizeof (Info);
  Status = File->GetInfo (File, &EFI_FILE_INFO_ID, &InfoSize, &Info);
  // Sizes of 4 GiB and more are refused before a buffer is requested.
  if (!EFI_ERROR (Status) && (Info.Head.FileSize >> 32) != 0) {
    Status = EFI_BAD_BUFFER_SIZE;
  }
  VOID *Buffer = NULL;
  UINTN Length = static_cast<UINTN> (Info.Head.FileSize);
  if (!EFI_ERROR (Status)) {
    // The extra byte keeps the request above zero for an empty file.
    Status = Boot->AllocatePool (EfiBootServicesData, Length + 1, &Buffer);
  }
  if (!EFI_ERROR (Status)) {
    UINTN ReadSize = Length;
    Status = File->Read (File, &ReadSize, Buffer);
    // Read reports success even when it delivers fewer bytes, so a short read is turned into an
    // error here.
    if (!EFI_ERROR (Status) && ReadSize != Length) {
      Status = EFI_DEVICE_ERROR;
    }
    if (EFI_ERROR (Status)) {
      Boot->FreePool (Buffer);
      Buffer = NULL;
    }
  }
  File->Close (File);
  if (!EFI_ERROR (Status)) {
    *Data = Buffer;
    *Size = Length;
  }
  return Status;
}

// The first entry with the GUID decides: if its table lacks the expected signature the result is
// NULL, and the search does not go on.
EFI_DXE_SERVICES *FindDxeServices (EFI_SYSTEM_TABLE *System) {
  for (UINTN Index = 0; Index < System->NumberOfTableEntries; ++Index) {
    const EFI_CONFIGURATION_TABLE *Entry = &System->ConfigurationTable[Index];
    if (CompareGuid (&Entry->VendorGuid, &EFI_DXE_SERVICES_TABLE_GUID)) {
      EFI_DXE_SERVICES *Services = static_cast<EFI_DXE_SERVICES *> (Entry->VendorTable);
      return Services->Hdr.Signature == DXE_SERVICES_SIGNATURE ? Services : NULL;
    }
  }
  return NULL;
}

// Log must stay valid until EndNvramWriteLog. Calls must not nest: a second one would save the
// hook as the original service, and the hook would then call itself without end.
VOID BeginNvramWriteLog (EFI_SYSTEM_TABLE *System, NvramWriteLog *Log) {
  *Log = {};
  ActiveLog = Log;
  // Saved before the hook goes in, because the hook passes its calls on through this pointer.
  OriginalSetVariable = System->RuntimeServices->SetVariable;
  System->RuntimeServices->SetVariable = LoggingSetVariable;
}

VOID EndNvramWriteLog (EFI_SYSTEM_TABLE *System) {
  System->RuntimeServices->SetVariable = OriginalSetVariable;
  ActiveLog = NULL;
}

// An image matches when it was loaded from FvHandle and its file path starts with a firmware-file
// node naming FileName. The handle check keeps out a file of the same name in another volume.
EFI_LOADED_IMAGE_PROTOCOL *FindImageFromVolume (EFI_SYSTEM_TABLE *System, EFI_HANDLE FvHandle,
                                                const EFI_GUID *FileName) {
  EFI_BOOT_SERVICES *Boot = System->BootServices;
  UINTN Count = 0;
  EFI_HANDLE *Handles = NULL;
  if (EFI_ERROR (Boot->LocateHandleBuffer (ByProtocol, &EFI_LOADED_IMAGE_PROTOCOL_GUID, NULL,
                                           &Count, &Handles))) {
    return NULL;
  }
  EFI_LOADED_IMAGE_PROTOCOL *Found = NULL;
  for (UINTN Index = 0; Index < Count && Found == NULL; ++Index) {
    EFI_LOADED_IMAGE_PROTOCOL *Image = NULL;
    if (EFI_ERROR (Boot->HandleProtocol (Handles[Index], &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                         reinterpret_cast<VOID **> (&Image))) ||
        Image->DeviceHandle != FvHandle || Image->FilePath == NULL) {
      continue;
    }
    const auto *Node =
        reinterpret_cast<const MEDIA_FW_VOL_FILEPATH_DEVICE_PATH *> (Image->FilePath);
    if (Node->Header.Type == MEDIA_DEVICE_PATH && Node->Header.SubType == MEDIA_PIWG_FW_FILE_DP &&
        CompareGuid (&Node->FvFileName, FileName)) {
      Found = Image;
    }
  }
  Boot->FreePool (Handles);
  return Found;
}

BOOLEAN ImageHolds (const EFI_LOADED_IMAGE_PROTOCOL *Image, UINTN Address) {
  const UINTN Base = reinterpret_cast<UINTN> (Image->ImageBase);
  // Subtracting instead of adding the size to Base avoids overflow at the top of the address
  // space. With base 0x1000 and size 0x200, 0x11FF is inside and 0x1200 is not.
  return Address >= Base && Address - Base < Image->ImageSize;
}

// Size is the buffer's capacity on entry and the variable's size on return. A size of 0 with a
// NULL buffer asks for the size alone, answered by EFI_BUFFER_TOO_SMALL. Attributes may be NULL.
EFI_STATUS ReadNvramVariable (EFI_SYSTEM_TABLE *System, VOID *Buffer, UINTN *Size,
                              UINT32 *Attributes) {
  return System->RuntimeServices->GetVariable (NvramVariableName, &NvramVariableGuid, Attributes,
                                               Size, Buffer);
}

// Size must not be 0, which would delete the variable. The attributes match the driver's, since
// UEFI refuses to rewrite an existing variable with different ones.
EFI_STATUS WriteNvramVariable (EFI_SYSTEM_TABLE *System, const VOID *Data, UINTN Size) {
  return System->RuntimeServices->SetVariable (NvramVariableName, &NvramVariableGuid,
                                               NvramAttributes, Size, Data);
}

EFI_STATUS DeleteNvramVariable (EFI_SYSTEM_TABLE *System) {
  EFI_STATUS Status = System->RuntimeServices->SetVariable (NvramVariableName, &NvramVariableGuid,
                                                            NvramAttributes, 0, NULL);
  // A variable that was already missing is the state the caller wants.
  return Status == EFI_NOT_FOUND ? EFI_SUCCESS : Status;
}

VOID DispatchVolume (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *System, const CHAR16 *Path,
                     NvramWriteLog *Log, VolumeDispatch *Result) {
  *Result = {};
  // Steps that are not reached keep EFI_NOT_READY. Without DXE services, ReadStatus can therefore
  // be a success while ProcessStatus is not.
  Result->ProcessStatus = Result->DispatchStatus = EFI_NOT_READY;
  EFI_DXE_SERVICES *Dxe = FindDxeServices (System);
  VOID *Volume = NULL;
  UINTN VolumeSize = 0;
  Result->ReadStatus = ReadBootDriveFile (ImageHandle, System, Path, &Volume, &VolumeSize);
  if (Dxe == NULL || EFI_ERROR (Result->ReadStatus)) {
    return;
  }
  // The DXE core keeps using the volume where it lies: its buffer stays
  // allocated for the rest of the boot.
  Result->ProcessStatus = Dxe->ProcessFirmwareVolume (Volume, VolumeSize, &Result->FvHandle);
  if (EFI_ERROR (Result->ProcessStatus)) {
    return;
  }
  // The hook covers only the dispatch, so Log holds nothing from handing over the volume. On the
  // early returns above Log is left as the caller passed it.
  BeginNvramWriteLog (System, Log);
  Result->DispatchStatus = Dxe->Dispatch ();
  EndNvramWriteLog (System);
  Result->Driver = FindImageFromVolume (System, Result->FvHandle, &PmicNvramDxeFileGuid);
}

// A successful shutdown does not return to the caller.
VOID PowerOff (EFI_SYSTEM_TABLE *System) {
  System->RuntimeServices->ResetSystem (EfiResetShutdown, EFI_SUCCESS, 0, NULL);
}
