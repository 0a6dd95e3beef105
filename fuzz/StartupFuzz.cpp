// Start-up over arbitrary configuration tables and HOB lists: any number of
// entries with any GUIDs, HOB lists of HOBs of any type and length (short,
// unaligned, with the platform GUID or another), records short and long.
// The list lies in a buffer of exactly its size, so a walk or a read past
// its end is caught.
#include "FuzzInput.h"

#include "driver/DriverEntry.h"
#include "pmic/PmicLayer.h"
#include "pmic/PmicTables.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "uefi/Guids.h"

#include <cstring>
#include <memory>

namespace {

constexpr size_t MostHobs = 24;
constexpr size_t MostListBytes = 8192;

void Append (std::vector<uint8_t> &List, const void *Bytes, size_t Size) {
  const uint8_t *From = static_cast<const uint8_t *> (Bytes);
  List.insert (List.end (), From, From + Size);
}

void AppendHeader (std::vector<uint8_t> &List, uint16_t Type, uint16_t Length) {
  EFI_HOB_GENERIC_HEADER Header{};
  Header.HobType = Type;
  Header.HobLength = Length;
  Append (List, &Header, sizeof Header);
}

// The bytes of a HOB list as the fuzzer lays it out: each HOB's next one
// starts where its length says, and an end-of-list HOB follows the last.
std::vector<uint8_t> HobListBytes (FuzzInput &Input) {
  std::vector<uint8_t> List;
  for (size_t Count = 0; Count < MostHobs && !Input.Empty (); ++Count) {
    uint8_t Choice = Input.Byte ();
    uint16_t Type = (Choice & 3) == 0   ? EFI_HOB_TYPE_GUID_EXTENSION
                    : (Choice & 3) == 1 ? EFI_HOB_TYPE_END_OF_HOB_LIST
                                        : Input.Word16 ();
    // Mostly whole 8-byte units; sometimes any length at all.
    uint16_t Length = (Choice & 4) ? Input.Word16 () % 1024 : 8 * Input.Below (48);
    if (List.size () + Length + sizeof (EFI_HOB_GENERIC_HEADER) > MostListBytes) {
      break;
    }
    size_t Start = List.size ();
    AppendHeader (List, Type, Length);
    if (Length < sizeof (EFI_HOB_GENERIC_HEADER)) {
      // Where the next HOB would start is inside this header: nothing
      // meaningful can follow, the walk has to stop here.
      break;
    }
    if (Type == EFI_HOB_TYPE_GUID_EXTENSION && (Choice & 8)) {
      Append (List, &PlatformInfoHobGuid, sizeof PlatformInfoHobGuid);
    }
    std::vector<uint8_t> Data = Input.Take (Input.Word16 () % 512);
    Append (List, Data.data (), Data.size ());
    List.resize (Start + Length, 0);
  }
  AppendHeader (List, EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof (EFI_HOB_GENERIC_HEADER));
  return List;
}

const PmicOpsTable *const TableOf[] = {&Variant0OpsTable, &Variant1OpsTable, &Variant2OpsTable,
                                       &Variant3OpsTable, &Variant4OpsTable};

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *Data, size_t Size) {
  FuzzInput Input (Data, Size);
  SimBoard Board;
  Board.Trace ().StreamTo (TraceLevel::Results, nullptr); // nothing to show: record nothing
  SimFirmware &Firmware = Board.Firmware ();
  if (Input.Flag ()) {
    Firmware.InstallHiiProtocols ();
  }

  // The configuration table's entries first, then the HOB list they point at.
  struct Entry {
    EFI_GUID Guid;
    bool Null;
  };
  std::vector<Entry> Tables;
  unsigned Entries = Input.Below (6);
  for (unsigned Index = 0; Index < Entries; ++Index) {
    uint8_t Choice = Input.Byte ();
    EFI_GUID Guid = EFI_HOB_LIST_GUID;
    if ((Choice & 3) == 1) {
      Guid = EFI_DXE_SERVICES_TABLE_GUID;
    } else if ((Choice & 3) == 2) {
      std::vector<uint8_t> Raw = Input.Take (sizeof Guid);
      Raw.resize (sizeof Guid, 0);
      std::memcpy (&Guid, Raw.data (), sizeof Guid);
    }
    Tables.push_back ({Guid, (Choice & 4) != 0});
  }

  std::vector<uint8_t> Bytes = HobListBytes (Input);
  std::unique_ptr<uint8_t[]> List (new uint8_t[Bytes.size ()]);
  std::memcpy (List.get (), Bytes.data (), Bytes.size ());
  uint8_t *ListEnd = List.get () + Bytes.size ();

  for (const Entry &Table : Tables) {
    Firmware.AddConfigurationTable (Table.Guid, Table.Null ? nullptr : List.get ());
  }

  EFI_STATUS Status = Firmware.Boot ();
  FUZZ_CHECK (Status == EFI_SUCCESS || Status == EFI_NOT_FOUND);

  // A record found is a whole one inside the list, behind a GUID HOB of
  // the platform GUID long enough to hold it.
  if (Startup.Platform != nullptr) {
    const uint8_t *Record = reinterpret_cast<const uint8_t *> (Startup.Platform);
    const uint8_t *At = Record - sizeof (EFI_HOB_GUID_TYPE);
    FUZZ_CHECK (At >= List.get () && Record + sizeof (PlatformInfo) <= ListEnd);
    EFI_HOB_GUID_TYPE Hob;
    std::memcpy (&Hob, At, sizeof Hob); // HOBs of odd lengths leave it anywhere
    FUZZ_CHECK (Hob.Header.HobType == EFI_HOB_TYPE_GUID_EXTENSION);
    FUZZ_CHECK (Hob.Header.HobLength >= sizeof (EFI_HOB_GUID_TYPE) + sizeof (PlatformInfo));
    FUZZ_CHECK (CompareGuid (&Hob.Name, &PlatformInfoHobGuid));
  }
  const PmicOpsTable *Expected = Startup.PmicVariant < 5 ? TableOf[Startup.PmicVariant] : nullptr;
  FUZZ_CHECK (PmicSelectedOps () == Expected);
  return 0;
}
