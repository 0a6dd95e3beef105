#include "Edk2ModuleText.h"

#include "Edk2Module.h"
#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <utility>

namespace Edk2Module {
namespace {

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

} // namespace

std::string ImageFile (const std::string &Arch) {
  return Arch + "/" + BaseName + ".efi";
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
    ArchValues.push_back ({"IMAGE", ImageFile (Arch)});
    Text += Fill (InfBinaries, ArchValues);
  }
  return Text;
}

std::string BlobFdfText () {
  return Fill (BlobFdf, CommonFields ());
}

std::string ReadmeText () {
  return Fill (Readme, CommonFields ());
}

} // namespace Edk2Module
