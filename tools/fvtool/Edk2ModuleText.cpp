#include "Edk2ModuleText.h"

#include "Edk2Module.h"
#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <utility>

namespace Edk2Module {
namespace {

// The texts, with @NAME@ for what the build fills in.
constexpr char InfHead[] = R"(## @file
#  PmicNvramDxe, prebuilt: publishes the RAW section of the firmware file
#  @NVRAM_FILE@ (see @BLOB_FDF@) as the UEFI
#  variable "nvram" and carries the board's PMIC layer. At every boot the
#  variable is created when it is missing and rewritten when its content
#  differs at equal size; a variable of another size is left as it is.
#
#  The dependency expression, the same for every architecture, waits for the
#  variable and the variable-write architectural protocols: the entry point
#  reads and writes the variable at once.
#
#  A binary module, named in the FDF only (see README.md). Nothing of it is
#  built, so it needs no package and declares none.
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
)";

constexpr char InfBinaries[] = R"(
[Binaries.@ARCH@]
  PE32|@IMAGE@
  DXE_DEPEX|@DEPEX@
  DISPOSABLE|@SYMBOLS@
)";

constexpr char BlobFdf[] = R"(## @file
#  The board's configuration blob, which PmicNvramDxe publishes as the
#  variable "nvram": a FREEFORM file with one RAW section. Taken in inside
#  the [FV] section of the volume that holds the driver, after the driver's
#  INF line, by the lines README.md shows. This comment names no directive:
#  EDK II's FDF parser acts on those in an included file before it strips
#  the file's comments.
##
FILE FREEFORM = @NVRAM_FILE@ {
  SECTION RAW = @DIR@/@BLOB@
}
)";

// As in the other templates, a closing parenthesis directly followed by a double quote would end
// the literal early, so the text must not contain that pair.
constexpr char Readme[] = R"(# PmicNvramDxe for an EDK II platform

A binary module: the platform builds nothing of it. Copy this directory,
named `@DIR@`, to the top of the workspace or of a directory on
`PACKAGES_PATH`, and put the board's configuration blob in the place of
`@BLOB@` (the one here is the sample blob).

## The FDF lines

Inside the `[FV]` section of a volume the DXE dispatcher loads drivers from
(OvmfPkg: `[FV.DXEFV]`), anywhere in it. A platform built for one
architecture (`-a IA32` or `-a X64`):

```
@INF_LINE@
@INCLUDE_LINE@
```

A platform built for IA32 and X64 together (`-a IA32 -a X64`: IA32 PEI, X64
DXE) builds the module for both and names the image of the DXE phase with
`USE = X64`, after `RuleOverride`:

```
@INF_LINE_USE@
@INCLUDE_LINE@
```

The `INF` line places the driver file, its `PE32` and `DXE_DEPEX` sections
taken from the `[Binaries]` of the volume's architecture in
`@BASE_NAME@.inf`; its dependency holds the driver back until the
variable services are there. `RuleOverride = BINARY` names the rule for
binary DXE drivers; without it EDK II takes the FDF's rule for DXE drivers
built from source. The include line places the blob as the FREEFORM file
the driver reads, with one RAW section. The module is named in the FDF
only, and `@BASE_NAME@.inf` has no `[Packages]`: nothing of it is built
(listed in the DSC's `[Components]` as well, it goes into the volume the
same). An FDF without a rule for binary DXE drivers needs this one:

```
[Rule.Common.DXE_DRIVER.BINARY]
  FILE DRIVER = $(NAMED_GUID) {
    DXE_DEPEX DXE_DEPEX |.depex
    PE32      PE32      |.efi
  }
```

Where the lines are not right, EDK II's `build` stops while it reads the
FDF, with:

| What is wrong | EDK II stops with |
|---|---|
| `-a IA32 -a X64` without `USE` | "error F003: GenFds command line option has multiple ARCHs ('X64', 'IA32'). Not able to determine which ARCH is valid for Module @DIR@/@BASE_NAME@.inf !" |
| the same, the module also listed in the DSC | "error F003: Module built under multiple ARCHs ['X64', 'IA32']. Not able to determine which output to put into flash for Module @DIR@/@BASE_NAME@.inf !" |
| `USE` before `RuleOverride` | "error C0DE: Unknown fatal error when processing" and "expected .inf file path" |
| no `RuleOverride = BINARY` and no rule for DXE drivers | "error F003: Don't Find common rule RULE.COMMON.DXE_DRIVER for INF @DIR@/@BASE_NAME@.inf" |
| no `[Rule.Common.DXE_DRIVER.BINARY]` | "error F003: Don't Find common rule RULE.COMMON.DXE_DRIVER.BINARY for INF @DIR@/@BASE_NAME@.inf" |

## What the driver does with the variable

At every boot it reads the blob from the first volume that holds the file
and compares it with the variable "nvram": the variable is created when it
is missing (non-volatile, boot-service and runtime access) and rewritten
when its content differs at equal size. A variable of another size is left
as it is: one that the operating system wrote with 4 bytes stays 4 bytes.
Without a volume holding the file the driver returns `EFI_NOT_FOUND` and
the variable is not touched.

The images' sections lie on 4 KiB pages, none both writable and
executable, and the images are NX-compatible, so a DXE core that protects
images maps the driver's code read-only and its data not executable. The
sections lie on pages in the file too, so GenFv rebases the images in a
volume placed at a base address.

## Symbols

Beside each image, `PmicNvramDxe.debug` is the same image with its DWARF
sections (line tables and every function's name and range) before they were
stripped: the same sections at the same addresses. The INF lists it as
`DISPOSABLE`, as EDK II's own as-built INFs list a driver's symbol file: a
file of the module that goes into no firmware file. In the DXE core's log the driver is `PmicNvramDxe.efi`
(`Loading driver at 0x... EntryPoint=0x... PmicNvramDxe.efi`); give gdb
the address after `at` as the offset: `add-symbol-file
X64/PmicNvramDxe.debug -o 0x...`.

## Confirmed with EDK II

With edk2-stable202605 (BaseTools built with gcc), on minimal platforms
built around this directory as above: IA32 and X64, DEBUG and RELEASE; a
volume placed in the flash image at its address, whose images GenFv
rebases there, and one with `FvForceRebase = FALSE`; `-a IA32 -a X64` with
the `USE = X64` line; the module also listed in the DSC. In every flash
image the driver file's `DXE_DEPEX` section, its `PE32` section (once the
rebase is undone from the image's relocations) and the blob's RAW section
are byte for byte the files of this directory; each form in the table
stops with the message shown. In OvmfPkgX64 the X64 image is dispatched
and publishes "nvram" equal to the blob.
)";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Replaces every occurrence of each mark, one field after the other in list order. A mark without
// a field stays in the text as it is, and a field without a mark is ignored. The closing @ belongs
// to the mark, so BLOB does not match inside @BLOB_FDF@. A value that itself held a mark would be
// expanded only by a field later in the list, so the values are passed in complete.
std::string Fill (const char *Template, const Fields &Values) {
  std::string Text = Template;
  for (const auto &[Name, Value] : Values) {
    const std::string Mark = "@" + Name + "@";
    // The search resumes behind the inserted value, so a value containing its own mark cannot loop
    // forever. With @DIR@ found at position 2, the 12 characters of PmicNvramDxe go in and the
    // search continues at 14.
    for (std::size_t At = Text.find (Mark); At != std::string::npos;
         At = Text.find (Mark, At + Value.size ())) {
      Text.replace (At, Mark.size (), Value);
    }
  }
  return Text;
}

// The FDF's line for the driver's INF; Use names the image of a platform
// built for two architectures.
std::string InfLine (const char *Use) {
  // Use goes directly in front of the path, so it must be empty or end in a space. An empty one
  // gives "INF RuleOverride = BINARY PmicNvramDxe/PmicNvramDxe.inf".
  return std::string ("INF RuleOverride = BINARY ") + Use + ModuleDirectory + "/" + BaseName +
         ".inf";
}

Fields CommonFields () {
  // The two GUIDs are the constants that the volume builder also names its driver and blob files
  // with, so both ways into the firmware give the files the same names.
  return {{"BASE_NAME", BaseName},
          {"FILE_GUID", GuidText (PmicNvramDxeFileGuid)},
          {"NVRAM_FILE", GuidText (NvramFileGuid)},
          {"DIR", ModuleDirectory},
          {"BLOB", BlobPath},
          {"BLOB_FDF", BlobFdfPath},
          {"DEPEX", DepexPath},
          {"INF_LINE", InfLine ("")},
          {"INF_LINE_USE", InfLine ("USE = X64 ")},
          {"INCLUDE_LINE", std::string ("!include ") + ModuleDirectory + "/" + BlobFdfPath}};
}

} // namespace

// Used both for the path the image is stored under and for the INF entry that refers to it; a
// change here moves both together.
std::string ImageFile (const std::string &Arch) {
  return Arch + "/" + BaseName + ".efi";
}

std::string SymbolFile (const std::string &Arch) {
  return Arch + "/" + BaseName + ".debug";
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
    ArchValues.push_back ({"SYMBOLS", SymbolFile (Arch)});
    Text += Fill (InfBinaries, ArchValues);
  }
  return Text;
}

std::string BlobFdfText () {
  return Fill (BlobFdf, CommonFields ());
}

// Takes no architectures: the text shows the lines for a single and for a combined build,
// whichever images the module holds.
std::string ReadmeText () {
  return Fill (Readme, CommonFields ());
}

} // namespace Edk2Module
