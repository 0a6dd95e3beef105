// The main job in the real firmware: hands the volume on the boot drive
// (\nvram\PmicNvramDxe.fv) to the DXE core, lets the dispatcher start the
// driver from it, and shows the "nvram" variable the driver published, every
// byte of it, so that the host can hold it against the blob.
#include "FirmwareApp.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

namespace {

constexpr CHAR16 VolumePath[] = u"\\nvram\\PmicNvramDxe.fv";
constexpr UINTN BytesPerLine = 16;

VOID ShowVariable (EFI_SYSTEM_TABLE *System) {
  UINTN Size = 0;
  EFI_STATUS Status = ReadNvramVariable (System, NULL, &Size, NULL);
  if (Status == EFI_NOT_FOUND) {
    Print ("nvram: not published");
    return;
  }
  VOID *Data = NULL;
  UINT32 Attributes = 0;
  if (Status == EFI_BUFFER_TOO_SMALL) {
    Status = System->BootServices->AllocatePool (EfiBootServicesData, Size, &Data);
  }
  if (!EFI_ERROR (Status)) {
    Status = ReadNvramVariable (System, Data, &Size, &Attributes);
  }
  if (EFI_ERROR (Status)) {
    Print ("nvram: cannot be read, status %x", Status);
    return;
  }
  Print ("nvram {%g}: %u bytes, attributes %x (%s%s%s)", &NvramVariableGuid, Size, Attributes,
         (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0 ? "NV" : "",
         (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0 ? "+BS" : "",
         (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 ? "+RT" : "");
  const UINT8 *Bytes = static_cast<const UINT8 *> (Data);
  for (UINTN Offset = 0; Offset < Size; Offset += BytesPerLine) {
    TextLine Line = {};
    Format (&Line, "  %02x%02x%02x:", (Offset >> 16) & 0xFF, (Offset >> 8) & 0xFF, Offset & 0xFF);
    for (UINTN Index = Offset; Index < Offset + BytesPerLine && Index < Size; ++Index) {
      Format (&Line, " %02x", Bytes[Index]);
    }
    Print ("%s", Line.Text);
  }
}

} // namespace

extern "C" EFI_STATUS EFIAPI EfiMain (EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  Print ("");
  Print ("PmicNvramDxe in the firmware");
  NvramWriteLog Log = {};
  VolumeDispatch Dispatch = {};
  DispatchVolume (ImageHandle, SystemTable, VolumePath, &Log, &Dispatch);
  if (EFI_ERROR (Dispatch.ReadStatus) || EFI_ERROR (Dispatch.ProcessStatus)) {
    Print ("volume not handed to the DXE core: read status %x, process status %x",
           Dispatch.ReadStatus, Dispatch.ProcessStatus);
  } else if (Dispatch.Driver == NULL) {
    Print ("dispatcher status %x: the driver did not stay resident", Dispatch.DispatchStatus);
  } else {
    Print ("driver file {%g} dispatched from the volume, image at %x (%u bytes), %u write(s) of "
           "nvram",
           &PmicNvramDxeFileGuid, reinterpret_cast<UINTN> (Dispatch.Driver->ImageBase),
           static_cast<UINTN> (Dispatch.Driver->ImageSize), Log.Calls);
  }
  // Runs whatever the dispatch gave: the variable is non-volatile, so one from an earlier boot may
  // be shown even when the driver did not start.
  ShowVariable (SystemTable);
  PowerOff (SystemTable);
  return EFI_SUCCESS;
}
