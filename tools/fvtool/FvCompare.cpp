// fvcompare: finds the EDK II module's files in a flash device image an EDK
// II platform build made, and compares them byte for byte with the module's.
//
//   fvcompare <image.fd> <module-dir> <IA32|X64>
//
// The driver file's DXE_DEPEX section against the module's depex, its PE32
// section against the architecture's image (a rebase GenFv applied undone
// first, from the image's base relocations and ImageBase) and the RAW
// section of the blob's file against the blob. One line per module file;
// exit code 0 only when all three are there and equal, 1 otherwise, 2 on a
// wrong command line.
#include "Edk2ModuleText.h"
#include "PeRebase.h"
#include "VolumeReader.h"

#include "driver/DriverFile.h"
#include "uefi/Guids.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

using FirmwareVolume::Bytes;
using FirmwareVolume::FoundFile;
using FirmwareVolume::FoundVolumes;

bool ReadFile (const std::string &Path, Bytes &Data) {
  std::ifstream In (Path, std::ios::binary);
  Data.assign (std::istreambuf_iterator<char> (In), std::istreambuf_iterator<char> ());
  if (!In.good () && !In.eof ()) {
    std::cout << "fvcompare: cannot read " << Path << "\n";
    return false;
  }
  if (!In.is_open ()) {
    std::cout << "fvcompare: cannot open " << Path << "\n";
    return false;
  }
  return true;
}

std::string Hex (std::uint64_t Value) {
  char Text[24];
  std::snprintf (Text, sizeof Text, "0x%llX", static_cast<unsigned long long> (Value));
  return Text;
}

// Where two byte strings first differ, as a phrase, or empty when equal.
std::string Difference (const Bytes &Module, const Bytes &Found) {
  if (Module == Found) {
    return {};
  }
  std::size_t First = 0;
  while (First < Module.size () && First < Found.size () && Module[First] == Found[First]) {
    ++First;
  }
  std::size_t Differing = 0;
  for (std::size_t Index = 0; Index < Module.size () && Index < Found.size (); ++Index) {
    Differing += Module[Index] != Found[Index];
  }
  return "differs: " + std::to_string (Module.size ()) + " bytes in the module, " +
         std::to_string (Found.size ()) + " in the volume, " + std::to_string (Differing) +
         " of the common bytes differ, the first at " + Hex (First);
}

// The one file of that name and type, or nullptr with the reason printed.
const FoundFile *OneFile (const FoundVolumes &Found, const EFI_GUID &Name, std::uint8_t Type,
                          const std::string &What) {
  const FoundFile *Match = nullptr;
  std::size_t Count = 0;
  for (const FoundFile &File : Found.Files) {
    if (std::memcmp (&File.Name, &Name, sizeof Name) == 0 && File.Type == Type) {
      Match = &File;
      ++Count;
    }
  }
  if (Count != 1) {
    std::cout << What << ": " << Count << " such files in the " << Found.Volumes
              << " volumes read, not one\n";
    for (const std::string &Problem : Found.Problems) {
      std::cout << "  " << Problem << "\n";
    }
    return nullptr;
  }
  return Match;
}

// The content of the file's one section of that type, or nullptr with the
// reason printed.
const Bytes *OneSection (const FoundFile &File, std::uint8_t Type, const std::string &What) {
  const Bytes *Match = nullptr;
  std::size_t Count = 0;
  for (const FirmwareVolume::FoundSection &Section : File.Sections) {
    if (Section.Type == Type) {
      Match = &Section.Content;
      ++Count;
    }
  }
  if (Count != 1) {
    std::cout << What << ": " << Count << " such sections in the file, not one\n";
    return nullptr;
  }
  return Match;
}

// Compares one module file with the section found for it; prints the line.
bool Compare (const std::string &Directory, const std::string &Path, const Bytes *Found,
              const std::string &What) {
  Bytes Module;
  if (Found == nullptr || !ReadFile (Directory + "/" + Path, Module)) {
    return false;
  }
  const std::string Why = Difference (Module, *Found);
  std::cout << Path << ": " << (Why.empty () ? "equal to " : "") << What << " (" << Module.size ()
            << " bytes)" << (Why.empty () ? "" : " " + Why) << "\n";
  return Why.empty ();
}

} // namespace

int main (int Argc, char **Argv) {
  if (Argc != 4 || (std::string (Argv[3]) != "IA32" && std::string (Argv[3]) != "X64")) {
    std::cerr << "usage: fvcompare <image.fd> <module-dir> <IA32|X64>\n";
    return 2;
  }
  const std::string Directory = Argv[2];
  const std::string Arch = Argv[3];
  Bytes Image;
  if (!ReadFile (Argv[1], Image)) {
    return 1;
  }
  const FoundVolumes Found = FirmwareVolume::ReadVolumes (Image);
  const FoundFile *Driver =
      OneFile (Found, PmicNvramDxeFileGuid, EFI_FV_FILETYPE_DRIVER, "the driver's file");
  const FoundFile *Blob =
      OneFile (Found, NvramFileGuid, EFI_FV_FILETYPE_FREEFORM, "the blob's FREEFORM file");
  bool Equal = Driver != nullptr && Blob != nullptr;

  if (Driver != nullptr) {
    Equal = Compare (Directory, Edk2Module::DepexPath,
                     OneSection (*Driver, EFI_SECTION_DXE_DEPEX, "DXE_DEPEX"),
                     "the driver file's DXE_DEPEX section") &&
            Equal;
    const std::string ImagePath = Edk2Module::ImageFile (Arch);
    const Bytes *Pe32 = OneSection (*Driver, EFI_SECTION_PE32, "PE32");
    Bytes Module;
    if (Pe32 != nullptr && ReadFile (Directory + "/" + ImagePath, Module)) {
      const FirmwareVolume::DriverImage Checked = FirmwareVolume::CheckDriverImage (*Pe32);
      const FirmwareVolume::Unrebased Back =
          FirmwareVolume::UndoRebase (*Pe32, FirmwareVolume::ImageBaseOf (Module));
      if (!Checked.Ok () || Checked.Architecture != Arch || !Back.Ok ()) {
        std::cout << ImagePath << ": the PE32 section holds no " << Arch << " image to compare ("
                  << (Checked.Ok () ? Checked.Architecture + std::string (" image")
                                    : Checked.Problem)
                  << (Back.Ok () ? "" : "; " + Back.Problem) << ")\n";
        Equal = false;
      } else {
        const bool Rebased =
            Back.Relocations != 0 || Back.FoundBase != FirmwareVolume::ImageBaseOf (Module);
        // A rebased image is compared with the module's as GenFv leaves it:
        // the padding past each section's loaded size cleared.
        Bytes Expected = Module;
        const std::size_t Cleared = Rebased ? FirmwareVolume::ClearSectionTails (Expected) : 0;
        const std::string How =
            !Rebased ? "the driver file's PE32 section, not rebased"
                     : "the driver file's PE32 section after undoing its rebase to " +
                           Hex (Back.FoundBase) + " (" + std::to_string (Back.Relocations) +
                           " relocations; " + std::to_string (Cleared) +
                           " padding bytes past the sections' loaded sizes cleared as GenFv does)";
        const std::string Why = Difference (Expected, Back.Image);
        std::cout << ImagePath << ": " << (Why.empty () ? "equal to " : "") << How << " ("
                  << Module.size () << " bytes)" << (Why.empty () ? "" : " " + Why) << "\n";
        Equal = Why.empty () && Equal;
      }
    } else {
      Equal = false;
    }
  }
  if (Blob != nullptr) {
    Equal = Compare (Directory, Edk2Module::BlobPath, OneSection (*Blob, EFI_SECTION_RAW, "RAW"),
                     "the RAW section of the blob's file") &&
            Equal;
  }
  return Equal ? 0 : 1;
}
