#include "Edk2Module.h"

#include "Edk2ModuleText.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <cstdio>

namespace Edk2Module {
namespace {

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

Module Build (const Bytes &Blob, const std::vector<Bytes> &Images,
              const std::vector<Bytes> &Symbols) {
  // A refused module has no files at all.
  auto Refuse = [] (std::string Why) { return Module{{}, std::move (Why)}; };
  if (Images.empty ()) {
    return Refuse ("no driver image");
  }
  Module Result;
  std::vector<std::string> Archs;
  for (std::size_t Index = 0; Index < Images.size (); ++Index) {
    const std::string Image = "image " + std::to_string (Index + 1);
    // Each image is checked as driver-file checks it: the module is the
    // same driver file once the platform's build has packed it.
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
    Result.Files.push_back ({ImageFile (Arch), Images[Index]});
  }
  // The blob goes into the firmware as fvtool's blob-file puts it: what a
  // RAW section cannot hold is refused here, not by the platform's build.
  const FirmwareVolume::Built BlobFile = FirmwareVolume::BuildBlobFile (Blob);
  if (!BlobFile.Ok ()) {
    return Refuse (BlobFile.Error);
  }
  Result.Files.push_back ({DepexPath, FirmwareVolume::DriverDependency ()});
  Result.Files.push_back ({BlobPath, Blob});
  Result.Files.push_back ({BlobFdfPath, TextBytes (BlobFdfText ())});
  Result.Files.push_back ({std::string (BaseName) + ".inf", TextBytes (InfText (Archs))});
  Result.Files.push_back ({"README.md", TextBytes (ReadmeText ())});
  for (std::size_t Index = 0; Index < Symbols.size () && Index < Archs.size (); ++Index) {
    if (!Symbols[Index].empty ()) {
      Result.Files.push_back ({SymbolFile (Archs[Index]), Symbols[Index]});
    }
  }
  return Result;
}

} // namespace Edk2Module
