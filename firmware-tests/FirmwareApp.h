// What the firmware-side applications share: a console on the first serial
// port, files of the drive they were started from, and handing the driver's
// volume to the DXE dispatcher.
#pragma once

#include "uefi/UefiDxeServices.h"
#include "uefi/UefiLoadedImage.h"

// Formats into a line: %s text, %u decimal, %x hexadecimal, %02x one byte,
// %g a GUID (pointer). Text past the capacity is cut off; a conversion
// without an argument of its kind shows '?'.
struct TextLine {
  CHAR8 Text[200];
  UINTN Length;
};

// One argument of a line: any integer (shown as an unsigned word), a text or
// a GUID. The arguments are taken typed rather than through C varargs, where
// X64 would read a 32-bit number as a 64-bit word with undefined upper half.
struct FormatArgument {
  enum ArgumentKind : UINT8 { Number, Text, Guid };
  ArgumentKind Kind;
  UINTN Value;
  const VOID *Pointer;

  template <typename T>
  requires (__is_integral(T) || __is_enum(T)) constexpr FormatArgument (T Number)
      : Kind (FormatArgument::Number), Value (static_cast<UINTN> (Number)), Pointer (NULL) {}
  constexpr FormatArgument (const CHAR8 *String) : Kind (Text), Value (0), Pointer (String) {}
  constexpr FormatArgument (const EFI_GUID *Id) : Kind (Guid), Value (0), Pointer (Id) {}
};

VOID FormatList (TextLine *Line, const CHAR8 *Pattern, const FormatArgument *List, UINTN Count);
VOID PrintList (const CHAR8 *Pattern, const FormatArgument *List, UINTN Count);

// The list of arguments ends with one that no conversion reads, so that an
// empty list is still an array.
template <typename... Arguments>
VOID Format (TextLine *Line, const CHAR8 *Pattern, const Arguments &...Values) {
  const FormatArgument List[] = {FormatArgument (Values)..., FormatArgument (0)};
  FormatList (Line, Pattern, List, sizeof...(Values));
}

// Writes one line to COM1, ended by CR LF.
template <typename... Arguments> VOID Print (const CHAR8 *Pattern, const Arguments &...Values) {
  const FormatArgument List[] = {FormatArgument (Values)..., FormatArgument (0)};
  PrintList (Pattern, List, sizeof...(Values));
}

BOOLEAN SameBytes (const VOID *Left, const VOID *Right, UINTN Size);
VOID CopyBytes (VOID *Destination, const VOID *Source, UINTN Size);

// Reads a whole file of the drive the application was loaded from into a pool
// buffer that stays allocated.
EFI_STATUS ReadBootDriveFile (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *System, const CHAR16 *Path,
                              VOID **Data, UINTN *Size);

EFI_DXE_SERVICES *FindDxeServices (EFI_SYSTEM_TABLE *System);

// Records the calls that reach SetVariable for "nvram" while installed in
// place of the runtime service, and passes every call on.
struct NvramWriteLog {
  UINTN Calls;
  UINT32 Attributes;
  UINTN Size;
  UINTN Caller; // return address of the last call
};
VOID BeginNvramWriteLog (EFI_SYSTEM_TABLE *System, NvramWriteLog *Log);
VOID EndNvramWriteLog (EFI_SYSTEM_TABLE *System);

// The loaded image of the driver's file dispatched from the volume on
// FvHandle, or NULL.
EFI_LOADED_IMAGE_PROTOCOL *FindImageFromVolume (EFI_SYSTEM_TABLE *System, EFI_HANDLE FvHandle,
                                                const EFI_GUID *FileName);

BOOLEAN ImageHolds (const EFI_LOADED_IMAGE_PROTOCOL *Image, UINTN Address);

// The variable the driver publishes, read whole into Buffer.
EFI_STATUS ReadNvramVariable (EFI_SYSTEM_TABLE *System, VOID *Buffer, UINTN *Size,
                              UINT32 *Attributes);
EFI_STATUS WriteNvramVariable (EFI_SYSTEM_TABLE *System, const VOID *Data, UINTN Size);
EFI_STATUS DeleteNvramVariable (EFI_SYSTEM_TABLE *System);

// Reads the volume from the boot drive, hands it to the DXE core and lets
// the dispatcher run. Log sees the driver's writes of "nvram" meanwhile.
struct VolumeDispatch {
  EFI_STATUS ReadStatus;
  EFI_STATUS ProcessStatus;
  EFI_STATUS DispatchStatus;
  EFI_HANDLE FvHandle;
  EFI_LOADED_IMAGE_PROTOCOL *Driver; // the driver's image from the volume, or NULL
};
VOID DispatchVolume (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *System, const CHAR16 *Path,
                     NvramWriteLog *Log, VolumeDispatch *Result);

VOID PowerOff (EFI_SYSTEM_TABLE *System);
