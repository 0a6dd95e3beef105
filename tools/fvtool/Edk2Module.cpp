#include "Edk2Module.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <cstdio>

namespace Edk2Module {
namespace {

constexpr char BaseName[] = "PmicNvramDxe";

// Architectures as EDK II names them in section modifiers and directories.
std::string ImagePath (const std::string &Arch) {
  return Arch + "/" + BaseName + ".efi";
}

const std::string DepexPath = std::string (BaseName) + ".depex";
const std::string BlobPath = "NvramBlob.bin";
const std::string BlobFdfPath = "NvramBlob.fdf.inc";

// The texts, with @NAME@ for what the build fills in.
constexpr char InfHead[] = R"(## @file
#  PmicNvramDxe, prebuilt: keeps the UEFI variable "nvram" equal to the RAW
#  section of the firmware file @NVRAM_FILE@ (see
#  @BLOB_FDF@) and carries the board's PMIC layer.
#
#  The dependency expression, the same for every architecture, waits for the
#  variable and the variable-write architectural protocols: the entry point
#  reads and writes the variable at once.
##

[Defines]
  INF_VERSION                    = 0x00010005
  BASE_NAME                      = @BASE_NAME@
  FILE_GUID                      = @FILE_GUID@
  MODULE_TYPE                    = DXE_DRIVER
  VERSION_STRING                 = 1.0

#
#  VALID_ARCHITECTURES           = @ARCHS@
#

[Packages]
  MdePkg/MdePkg.dec
)";

constexpr char InfBinaries[] = R"(
[Binaries.@ARCH@]
  PE32|@IMAGE@
  DXE_DEPEX|@DEPEX@
)";

constexpr char BlobFdf[] = R"(## @file
#  The board's configuration blob, which PmicNvramDxe keeps in the variable
#  "nvram": a FREEFORM file with one RAW section. Included by the FDF in the
#  volume that holds the driver.
##
FILE FREEFORM = @NVRAM_FILE@ {
  SECTION RAW = @DIR@/@BLOB@
}
)";

constexpr char Readme[] = R"(# PmicNvramDxe for an EDK II platform

A binary module: the platform builds nothing of it. Copy this directory,
named `@DIR@`, to the top of the workspace or of a directory on
`PACKAGES_PATH`, and put the board's configuration blob in the place of
`@BLOB@` (the one here is the sample blob).

In the FDF, in a volume the DXE dispatcher loads drivers from (OvmfPkg:
`[FV.DXEFV]`), anywhere in it:

```
INF RuleOverride = BINARY @DIR@/@BASE_NAME@.inf
!include @DIR@/@BLOB_FDF@
```

The first line places the driver file, its `PE32` and `DXE_DEPEX` sections
taken from the `[Binaries]` of the volume's architecture in
`@BASE_NAME@.inf`; its dependency holds the driver back until the
variable services are there. The second places the blob as the FREEFORM
file the driver reads, with one RAW section. A binary module is named in the
FDF only, not in the DSC. An FDF without a rule for binary DXE drivers adds
it:

```
[Rule.Common.DXE_DRIVER.BINARY]
  FILE DRIVER = $(NAMED_GUID) {
    DXE_DEPEX DXE_DEPEX |.depex
    PE32      PE32      |.efi
  }
```
)";

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Fill (const char *Template, const Fields &Values) {
  std::string Text = Template;
  for (const auto &[Name, Value] : Values) {
    const std::string Mark = "@" + Name + "@";
    for (std::size_t At = Text.find (Mark); At != std::string::npos;
         At = Text.find (Mark, At + Value.size ())) {
      Text.replace (At, Mark.size (), Value);
    }
  }
  return Text;
}

Fields CommonFields () {
  return {{"BASE_NAME", BaseName},
          {"FILE_GUID", GuidText (PmicNvramDxeFileGuid)},
          {"NVRAM_FILE", GuidText (NvramFileGuid)},
          {"DIR", ModuleDirectory},
          {"BLOB", BlobPath},
          {"BLOB_FDF", BlobFdfPath},
          {"DEPEX", DepexPath}};
}

std::string InfText (const std::vector<std::string> &Archs) {
  std::string Names;
  for (const std::string &Arch : Archs) {
    Names += (Names.empty () ? "" : " ") + Arch;
  }
  Fields Values = CommonFields ();
  Values.push_back ({"ARCHS", Names});
  std::string Text = Fill (InfHead, Values);
  for (const std::string &Arch : Archs) {
    Fields ArchValues = CommonFields ();
    ArchValues.push_back ({"ARCH", Arch});
    ArchValues.push_back ({"IMAGE", ImagePath (Arch)});
    Text += Fill (InfBinaries, ArchValues);
  }
  return Text;
}

Bytes TextBytes (const std::string &Text) {
  return Bytes (Text.begin (), Text.end ());
}

} // namespace

std::string GuidText (const EFI_GUID &Guid) {
  char Text[37];
  std::snprintf (Text, sizeof Text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1,
                 Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3],
                 Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

Module Build (const Bytes &Blob, const std::vector<Bytes> &Images) {
  // A refused module has no files at all.
  auto Refuse = [] (std::string Why) { return Module{{}, std::move (Why)}; };
  if (Images.empty ()) {
    return Refuse ("no driver image");
  }
  Module Result;
  std::vector<std::string> Archs;
  for (std::size_t Index = 0; Index < Images.size (); ++Index) {
    // Each image is checked as driver-file checks it: the module is the
    // same driver file once the platform's build has packed it.
    const std::string Image = "image " + std::to_string (Index + 1);
    const FirmwareVolume::DriverImage Checked =
        FirmwareVolume::CheckDriverImage (Images[Index], Image);
    if (!Checked.Ok ()) {
      return Refuse (Checked.Problem);
    }
    const std::string Arch = Checked.Architecture;
    for (const std::string &Seen : Archs) {
      if (Seen == Arch) {
        return Refuse (Image + " is a second " + Arch + " image");
      }
    }
    Archs.push_back (Arch);
    Result.Files.push_back ({ImagePath (Arch), Images[Index]});
  }
  // The blob goes into the firmware as fvtool's blob-file puts it: what a
  // RAW section cannot hold is refused here, not by the platform's build.
  const FirmwareVolume::Built BlobFile = FirmwareVolume::BuildBlobFile (Blob);
  if (!BlobFile.Ok ()) {
    return Refuse (BlobFile.Error);
  }
  Result.Files.push_back ({DepexPath, FirmwareVolume::DriverDependency ()});
  Result.Files.push_back ({BlobPath, Blob});
  Result.Files.push_back ({BlobFdfPath, TextBytes (Fill (BlobFdf, CommonFields ()))});
  Result.Files.push_back ({std::string (BaseName) + ".inf", TextBytes (InfText (Archs))});
  Result.Files.push_back ({"README.md", TextBytes (Fill (Readme, CommonFields ()))});
  return Result;
}

} // namespace Edk2Module
