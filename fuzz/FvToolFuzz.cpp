// fvtool's inputs: a driver image and FFS files of arbitrary bytes. Whatever
// they hold, a refusal is one line and an accepted input is packed into a
// file whose sizes, checksums and state are right; a driver image accepted
// is one whose headers and sections lie inside it.
#include "FuzzInput.h"

#include "tools/fvtool/FirmwareVolume.h"

#include <cstring>
#include <string>

namespace {

using FirmwareVolume::Built;
using FirmwareVolume::Bytes;

std::uint32_t Le (const Bytes &Data, std::size_t Offset, std::size_t Width) {
  FUZZ_CHECK (Offset + Width <= Data.size ());
  std::uint32_t Value = 0;
  for (std::size_t Index = Width; Index-- > 0;) {
    Value = Value << 8 | Data[Offset + Index];
  }
  return Value;
}

std::uint8_t Sum8 (const std::uint8_t *Data, std::size_t Size) {
  std::uint8_t Sum = 0;
  for (std::size_t Index = 0; Index < Size; ++Index) {
    Sum = static_cast<std::uint8_t> (Sum + Data[Index]);
  }
  return Sum;
}

void CheckRefusal (const Built &Result) {
  if (!Result.Ok ()) {
    FUZZ_CHECK (Result.Data.empty ());
    FUZZ_CHECK (Result.Error.find ('\n') == std::string::npos);
  }
}

// A file the tool built: its size, both checksums and its state as the
// volume driver reads them.
void CheckFile (const Bytes &File) {
  FUZZ_CHECK (File.size () >= 24);
  FUZZ_CHECK (Le (File, 20, 3) == File.size ());
  Bytes Header (File.begin (), File.begin () + 24);
  Header[17] = 0;
  Header[23] = 0;
  FUZZ_CHECK (Sum8 (Header.data (), Header.size ()) == 0);
  const std::uint8_t DataSum = Sum8 (File.data () + 24, File.size () - 24);
  FUZZ_CHECK ((File[19] & 0x40) ? static_cast<std::uint8_t> (DataSum + File[17]) == 0
                                : File[17] == 0xAA);
  FUZZ_CHECK (File[23] == 0xF8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  FuzzInput Input (Data, Size);
  uint8_t Choice = Input.Byte ();
  if ((Choice & 1) == 0) {
    Bytes Image = Input.Rest ();
    Built File = FirmwareVolume::BuildDriverFile (Image);
    CheckRefusal (File);
    if (File.Ok ()) {
      CheckFile (File.Data);
      // What was accepted has its signature, its headers and its last
      // section inside the image.
      const std::uint32_t Pe = Le (Image, 0x3C, 4);
      FUZZ_CHECK (std::memcmp (Image.data () + Pe, "PE\0\0", 4) == 0);
      FUZZ_CHECK (Le (Image, Pe + 4, 2) == 0x014C || Le (Image, Pe + 4, 2) == 0x8664);
      const std::uint32_t Sections = Le (Image, Pe + 6, 2);
      const std::uint32_t OptionalSize = Le (Image, Pe + 20, 2);
      for (std::uint32_t Index = 0; Index < Sections; ++Index) {
        const std::size_t Header = Pe + 24 + OptionalSize + 40 * Index;
        const std::uint64_t End =
            std::uint64_t{Le (Image, Header + 20, 4)} + Le (Image, Header + 16, 4);
        FUZZ_CHECK (Le (Image, Header + 16, 4) == 0 || End <= Image.size ());
      }
    }
    return 0;
  }
  // A volume of some files, each taken as given or first built from a blob.
  std::vector<Bytes> Files;
  unsigned Count = Input.Below (3);
  for (unsigned Index = 0; Index < Count; ++Index) {
    Bytes Piece = Input.Bytes (2048);
    if (Input.Flag ()) {
      Built Blob = FirmwareVolume::BuildBlobFile (Piece);
      FUZZ_CHECK (Blob.Ok () == !Piece.empty ());
      if (!Blob.Ok ()) {
        continue;
      }
      CheckFile (Blob.Data);
      Piece = Blob.Data;
    }
    Files.push_back (Piece);
  }
  Built Volume = FirmwareVolume::BuildVolume (Files);
  CheckRefusal (Volume);
  if (Volume.Ok ()) {
    FUZZ_CHECK (Volume.Data.size () % FirmwareVolume::VolumeBlockSize == 0);
    size_t Offset = 0x48;
    for (const Bytes &File : Files) {
      Offset = (Offset + 7) / 8 * 8;
      CheckFile (
          Bytes (Volume.Data.begin () + static_cast<std::ptrdiff_t> (Offset),
                 Volume.Data.begin () + static_cast<std::ptrdiff_t> (Offset + File.size ())));
      Offset += File.size ();
    }
  }
  return 0;
}
