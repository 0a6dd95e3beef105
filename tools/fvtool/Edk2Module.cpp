#include "Edk2Module.h"

#include "Edk2ModuleText.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <cstdio>

namespace Edk2Module {
namespace {

constexpr std::uint32_t SubsystemBootServiceDriver = 11;

struct Architecture {
  const char *Name; // as EDK II names it in section modifiers and directories
  std::uint16_t Machine;
};
constexpr Architecture Architectures[] = {{"IA32", 0x014C}, {"X64", 0x8664}};

std::uint32_t Le (const Bytes &Data, std::size_t Offset, std::size_t Width) {
  std::uint32_t Value = 0;
  for (std::size_t Index = Width; Index-- > 0;) {
    Value = Value << 8 | Data[Offset + Index];
  }
  return Value;
}

// The architecture of a boot-service driver image, or NULL with the reason.
const Architecture *ImageArchitecture (const Bytes &Image, std::string &Error) {
  const std::size_t Pe = FirmwareVolume::PeSignatureOffset (Image);
  // Signature and COFF header (24 bytes), then the optional header's fields
  // up to the subsystem at 68, where PE32 and PE32+ agree.
  constexpr std::size_t SubsystemOffset = 24 + 68;
  if (Pe == 0 || Image.size () - Pe < SubsystemOffset + 2) {
    Error = "is not a PE image";
    return nullptr;
  }
  if (Le (Image, Pe + SubsystemOffset, 2) != SubsystemBootServiceDriver) {
    Error = "is not an EFI boot-service driver";
    return nullptr;
  }
  const std::uint32_t Machine = Le (Image, Pe + 4, 2);
  for (const Architecture &Arch : Architectures) {
    if (Arch.Machine == Machine) {
      return &Arch;
    }
  }
  char Text[64];
  std::snprintf (Text, sizeof Text, "is for machine 0x%04X, neither IA32 nor X64", Machine);
  Error = Text;
  return nullptr;
}

std::string ImagePath (const Architecture &Arch) {
  return ImageFile (Arch.Name);
}

// The INF lists the architectures of the images given, in their order.
std::string InfText (const std::vector<const Architecture *> &Archs) {
  std::vector<std::string> Names;
  for (const Architecture *Arch : Archs) {
    Names.push_back (Arch->Name);
  }
  return Edk2Module::InfText (Names);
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
  std::vector<const Architecture *> Archs;
  for (std::size_t Index = 0; Index < Images.size (); ++Index) {
    const std::string Image = "image " + std::to_string (Index + 1);
    std::string Why;
    const Architecture *Arch = ImageArchitecture (Images[Index], Why);
    if (Arch == nullptr) {
      return Refuse (Image + " " + Why);
    }
    for (const Architecture *Seen : Archs) {
      if (Seen == Arch) {
        return Refuse (Image + " is a second " + Arch->Name + " image");
      }
    }
    Archs.push_back (Arch);
    Result.Files.push_back ({ImagePath (*Arch), Images[Index]});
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
  return Result;
}

} // namespace Edk2Module
