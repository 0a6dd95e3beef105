/*
 * Each service registered here runs in the same steps: it reads its arguments from the machine,
 * turns the image's addresses into host pointers, calls the host's service, and puts results and
 * status back at the image's width. The constructor registers the services and keeps their
 * addresses in Boot, Runtime and ReadSection; SystemTable later copies those addresses into tables
 * in the image's memory, so registration has to come first. An address the image may not use fails
 * the whole run through the machine, while a host service's error goes back to the image as a
 * status. Protocols laid out anew are remembered in both directions, so repeated lookups agree and
 * ReadSection finds the host's volume again.
 */
#include "ImageFirmware.h"

#include "../../uefi/Guids.h"
#include "../../uefi/PlatformProtocols.h"
#include "../SimFirmware.h"
#include "../SimI2c.h"
#include "ImageMachine.h"

#include <cstddef>
#include <cstring>

// SlotOf divides by the host's pointer size and Table reads the host's entries as 8-byte pointers;
// both depend on this.
static_assert (sizeof (void *) == 8, "the host's tables are read in their 64-bit layout");

namespace {

// A table entry's place among the pointer-sized slots after the header:
// the same in every firmware's layout, only the slot's width differs.
constexpr unsigned SlotOf (size_t Offset) {
  // The header takes 24 bytes, so AllocatePool at host offset 64 is slot (64 - 24) / 8 = 5. An
  // image with 4-byte words finds it at 24 + 5 * 4 = 44.
  return static_cast<unsigned> ((Offset - sizeof (EFI_TABLE_HEADER)) / sizeof (void *));
}
constexpr unsigned SlotsOf (size_t Size) {
  // A table's size is the offset just past its last slot, so the same division gives the slot
  // count: the system table's 120 bytes make 12 slots.
  return SlotOf (Size);
}

// What a service leaves in an out-parameter it did not write: any value the
// service never hands out.
char Untouched;
// Null cannot mark an unwritten out-parameter, because a service may store null on purpose and the
// image must then see that null.
void *const UntouchedPointer = &Untouched;

bool SameGuid (const void *Left, const EFI_GUID &Right) {
  return Left != nullptr && std::memcmp (Left, &Right, sizeof Right) == 0;
}

// The firmware-volume protocol: ten slots, ReadSection the fourth, the key
// size the seventh and the parent handle the eighth.
constexpr unsigned VolumeSlots = 10;
constexpr unsigned VolumeReadSectionSlot = 3;
// A UINT32 in the protocol, but the pointer-sized field behind it gives it a whole slot at either
// width.
constexpr unsigned VolumeKeySizeSlot = 6;
constexpr unsigned VolumeParentSlot = 7;
// These checks tie the slot numbers to the host's declaration, so a changed layout stops the build
// instead of shifting fields in the image's copy.
static_assert (sizeof (EFI_FIRMWARE_VOLUME2_PROTOCOL) == VolumeSlots * sizeof (void *), "");
static_assert (offsetof (EFI_FIRMWARE_VOLUME2_PROTOCOL, ReadSection) ==
                   VolumeReadSectionSlot * sizeof (void *),
               "");
static_assert (offsetof (EFI_FIRMWARE_VOLUME2_PROTOCOL, ParentHandle) ==
                   VolumeParentSlot * sizeof (void *),
               "");

} // namespace

// The registered services capture this object, so it must stay in place for as long as the image
// can call them. The machine's PowerOn drops its services, and the addresses kept here end with
// them.
ImageFirmware::ImageFirmware (ImageMachine &Machine, SimFirmware &Firmware)
    : Machine (Machine), Firmware (Firmware), Width (Machine.PointerSize ()) {
  AddBootServices ();
  AddRuntimeServices ();
  ReadSection = ReadSectionService ();
}

uint64_t ImageFirmware::GuestStatus (uint64_t Status) const {
  if (Width == 8) {
    return Status;
  }
  // The error flag moves from bit 63 to bit 31 and the code stays below it: 0x8000000000000002
  // becomes 0x80000002. A status without the flag keeps its low 31 bits.
  return (Status & 0x7FFFFFFF) | ((Status >> 63) != 0 ? 0x80000000u : 0);
}

uint64_t ImageFirmware::HostStatus (uint64_t Status) const {
  if (Width == 8) {
    return Status;
  }
  // The way back: 0x8000000E becomes 0x800000000000000E. Bits above the image's 32 are ignored.
  return (Status & 0x7FFFFFFF) | ((Status & 0x80000000u) != 0 ? 1ull << 63 : 0);
}

// Null comes back in two cases: for a null the image passed, which is no failure, and for a range
// outside its memory, which is. Callers that must tell them apart look at the machine's error.
void *ImageFirmware::HostPointer (uint64_t Guest, uint64_t Size) {
  if (Guest == 0) {
    return nullptr;
  }
  void *Host = Machine.ToHost (Guest, Size);
  if (Host == nullptr) {
    char Text[96];
    std::snprintf (Text, sizeof Text,
                   "the image handed the firmware %llu bytes at %08llX, outside its memory",
                   static_cast<unsigned long long> (Size), static_cast<unsigned long long> (Guest));
    // Fail stops the emulator but does not leave the running service, so the service must still
    // return by itself before it touches the host.
    Machine.Fail (Text);
  }
  return Host;
}

// A null address reads as 0 without a failure; a word outside the image's memory also reads as 0,
// but fails the run.
uint64_t ImageFirmware::FromWord (uint64_t Guest) {
  return HostPointer (Guest, Width) != nullptr ? Machine.ReadWord (Guest) : 0;
}

// A null address is skipped, as for an optional out-parameter. Other addresses must have passed
// HostPointer or FromWord before, since a failed write is not reported here.
void ImageFirmware::ToWord (uint64_t Guest, uint64_t Value) {
  if (Guest != 0) {
    Machine.WriteWord (Guest, Value);
  }
}

// A handle or key the image passes back: the host's own, or (for a value
// the firmware never gave) an address the firmware will not know either.
static void *Opaque (ImageMachine &Machine, uint64_t Guest) {
  // Size 0 asks only where the address lies, as nothing is known about how many bytes stand behind
  // a handle.
  void *Host = Machine.ToHost (Guest, 0);
  return Host != nullptr ? Host : reinterpret_cast<void *> (static_cast<uintptr_t> (Guest));
}

// A name as the image passes it: every character up to its end inside the
// image's memory.
static const CHAR16 *Name (ImageMachine &Machine, uint64_t Guest) {
  if (Guest == 0) {
    return nullptr;
  }
  // The length is unknown until the terminator is found, so each character is checked before it is
  // read.
  for (uint64_t At = Guest;; At += 2) {
    const void *Character = Machine.ToHost (At, 2);
    if (Character == nullptr) {
      Machine.Fail ("the image named a variable with a name that runs out of its memory");
      return nullptr;
    }
    if (*static_cast<const CHAR16 *> (Character) == 0) {
      // The whole name is translated once more as one range, terminator included: two characters
      // at Guest make 6 bytes. Regions that touch in the image's memory may lie apart on the host,
      // where the name could not be read through one pointer.
      return static_cast<const CHAR16 *> (Machine.ToHost (Guest, At + 2 - Guest));
    }
  }
}

void ImageFirmware::AddBootServices () {
  // The table is fetched on every call, so a service the host replaces after construction is the
  // one that runs.
  auto Services = [this] { return Firmware.SystemTable ()->BootServices; };
  auto Bad = [this] { return !Machine.Error ().empty (); };
  // The result is the previous task priority level and not a status, so it skips GuestStatus.
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, RaiseTPL))] = Machine.AddService (
      [=, this] { return uint64_t{Services ()->RaiseTPL (Machine.Argument (0))}; });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, RestoreTPL))] = Machine.AddService ([=, this] {
    Services ()->RestoreTPL (Machine.Argument (0));
    return uint64_t{0};
  });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, AllocatePool))] = Machine.AddService ([=, this] {
    auto Type = static_cast<EFI_MEMORY_TYPE> (Machine.Argument (0));
    UINTN Size = Machine.Argument (1);
    uint64_t Out = Machine.Argument (2);
    VOID *Block = UntouchedPointer;
    // Checked before the host allocates: otherwise a block would exist whose address could not be
    // handed over. The 0 returned does not matter, since the failed run ends here.
    if (Out != 0 && HostPointer (Out, Width) == nullptr) {
      return uint64_t{0};
    }
    EFI_STATUS Status = Services ()->AllocatePool (Type, Size, Out != 0 ? &Block : nullptr);
    if (Block != UntouchedPointer) {
      // The size goes along so that the image can reach the whole block, not just its first page.
      ToWord (Out, Machine.ToGuest (Block, Size));
    }
    return GuestStatus (Status);
  });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, FreePool))] = Machine.AddService ([=, this] {
    uint64_t Block = Machine.Argument (0);
    // An address outside the image's memory is no failure here: it reaches the host's FreePool as
    // a bare value, and the status of that call goes back.
    return GuestStatus (Services ()->FreePool (Block != 0 ? Opaque (Machine, Block) : nullptr));
  });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, HandleProtocol))] = Machine.AddService ([=, this] {
    uint64_t Handle = Machine.Argument (0);
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (1), 16));
    uint64_t Out = Machine.Argument (2);
    if (Bad () || (Out != 0 && HostPointer (Out, Width) == nullptr)) {
      return uint64_t{0};
    }
    VOID *Found = UntouchedPointer;
    EFI_STATUS Status = Services ()->HandleProtocol (
        Handle != 0 ? Opaque (Machine, Handle) : nullptr, Guid, Out != 0 ? &Found : nullptr);
    if (Found != UntouchedPointer) {
      // The GUID decides whether the image gets the interface's own bytes or a copy laid out for
      // its word size.
      ToWord (Out, Interface (Guid, Found));
    }
    return GuestStatus (Status);
  });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, LocateHandleBuffer))] = Machine.AddService ([=, this] {
    auto Search = static_cast<EFI_LOCATE_SEARCH_TYPE> (Machine.Argument (0));
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (1), 16));
    uint64_t Key = Machine.Argument (2);
    uint64_t CountOut = Machine.Argument (3);
    uint64_t BufferOut = Machine.Argument (4);
    UINTN Count = FromWord (CountOut);
    if (Bad () || (BufferOut != 0 && HostPointer (BufferOut, Width) == nullptr)) {
      return uint64_t{0};
    }
    EFI_HANDLE *Buffer = static_cast<EFI_HANDLE *> (UntouchedPointer);
    EFI_STATUS Status = Services ()->LocateHandleBuffer (
        Search, Guid, Key != 0 ? Opaque (Machine, Key) : nullptr, CountOut != 0 ? &Count : nullptr,
        BufferOut != 0 ? &Buffer : nullptr);
    // Count started as the image's own value, so a service that leaves it alone changes nothing
    // for the image.
    ToWord (CountOut, Count);
    if (Buffer != static_cast<EFI_HANDLE *> (UntouchedPointer)) {
      // The pool block holds the host's handles: each becomes the image's,
      // in place, at the image's width.
      if (Buffer != nullptr) {
        // Narrowing in place works only from the front: at width 4, handle 1 is read from bytes 8
        // to 15 and written to bytes 4 to 7, which belong to handle 0, already converted. Going
        // backwards would overwrite handles not yet read.
        auto *Bytes = reinterpret_cast<uint8_t *> (Buffer);
        for (UINTN Index = 0; Index < Count; ++Index) {
          uint64_t Handle = Machine.ToGuest (Buffer[Index]);
          std::memcpy (Bytes + Index * Width, &Handle, Width);
        }
      }
      // This is the host's own pool block, so when the image frees it, the address translates back
      // to the pointer the host allocated.
      ToWord (BufferOut, Machine.ToGuest (Buffer, Count * sizeof (EFI_HANDLE)));
    }
    return GuestStatus (Status);
  });
  Boot[SlotOf (offsetof (EFI_BOOT_SERVICES, LocateProtocol))] = Machine.AddService ([=, this] {
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (0), 16));
    uint64_t Registration = Machine.Argument (1);
    uint64_t Out = Machine.Argument (2);
    if (Bad () || (Out != 0 && HostPointer (Out, Width) == nullptr)) {
      return uint64_t{0};
    }
    VOID *Found = UntouchedPointer;
    EFI_STATUS Status = Services ()->LocateProtocol (
        Guid, Registration != 0 ? Opaque (Machine, Registration) : nullptr,
        Out != 0 ? &Found : nullptr);
    if (Found != UntouchedPointer) {
      ToWord (Out, Interface (Guid, Found));
    }
    return GuestStatus (Status);
  });
}

// Variable data and attributes look the same at both widths, so the host works directly in the
// image's memory. Only GetVariable's size, a UINTN behind a pointer, goes through a local.
void ImageFirmware::AddRuntimeServices () {
  auto Services = [this] { return Firmware.SystemTable ()->RuntimeServices; };
  auto Bad = [this] { return !Machine.Error ().empty (); };
  Runtime[SlotOf (offsetof (EFI_RUNTIME_SERVICES, GetVariable))] = Machine.AddService ([=, this] {
    const CHAR16 *Variable = Name (Machine, Machine.Argument (0));
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (1), 16));
    auto *Attributes = static_cast<UINT32 *> (HostPointer (Machine.Argument (2), 4));
    uint64_t SizeAt = Machine.Argument (3);
    UINTN Size = FromWord (SizeAt);
    // Size has to be read first, as it bounds this range. A null buffer stays null, which lets the
    // image ask for the needed size.
    void *Data = HostPointer (Machine.Argument (4), Size);
    if (Bad ()) {
      return uint64_t{0};
    }
    EFI_STATUS Status =
        Services ()->GetVariable (Variable, Guid, Attributes, SizeAt != 0 ? &Size : nullptr, Data);
    // Written back whatever the status, because a too small buffer is answered with the size it
    // needs.
    ToWord (SizeAt, Size);
    return GuestStatus (Status);
  });
  Runtime[SlotOf (offsetof (EFI_RUNTIME_SERVICES, SetVariable))] = Machine.AddService ([=, this] {
    const CHAR16 *Variable = Name (Machine, Machine.Argument (0));
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (1), 16));
    auto Attributes = static_cast<UINT32> (Machine.Argument (2));
    UINTN Size = Machine.Argument (3);
    const void *Data = HostPointer (Machine.Argument (4), Size);
    if (Bad ()) {
      return uint64_t{0};
    }
    return GuestStatus (Services ()->SetVariable (Variable, Guid, Attributes, Size, Data));
  });
}

// One service stands for the ReadSection of every volume; the image's first argument tells which
// one is meant.
uint64_t ImageFirmware::ReadSectionService () {
  return Machine.AddService ([this] {
    uint64_t This = Machine.Argument (0);
    auto *Guid = static_cast<const EFI_GUID *> (HostPointer (Machine.Argument (1), 16));
    auto Type = static_cast<EFI_SECTION_TYPE> (Machine.Argument (2));
    UINTN Instance = Machine.Argument (3);
    uint64_t BufferAt = Machine.Argument (4);
    uint64_t SizeAt = Machine.Argument (5);
    auto *Authentication = static_cast<UINT32 *> (HostPointer (Machine.Argument (6), 4));
    UINTN Size = FromWord (SizeAt);
    // The buffer pointer goes both ways: null asks the service to allocate, anything else is the
    // image's own buffer of Size bytes.
    uint64_t Given = FromWord (BufferAt);
    VOID *Buffer = HostPointer (Given, Size);
    if (!Machine.Error ().empty ()) {
      return uint64_t{0};
    }
    auto Volume = VolumesByGuest.find (This);
    auto *Protocol = Volume != VolumesByGuest.end ()
                         ? static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *> (Volume->second)
                         : static_cast<EFI_FIRMWARE_VOLUME2_PROTOCOL *> (Opaque (Machine, This));
    VOID *Passed = Buffer;
    // Only a volume found in the map is called. For an unknown one the pointer is not followed,
    // and the image gets EFI_INVALID_PARAMETER.
    EFI_STATUS Status = Volume != VolumesByGuest.end () && Protocol->ReadSection != nullptr
                            ? Protocol->ReadSection (Protocol, Guid, Type, Instance,
                                                     BufferAt != 0 ? &Buffer : nullptr,
                                                     SizeAt != 0 ? &Size : nullptr, Authentication)
                            : EFI_INVALID_PARAMETER;
    // A changed pointer means the service supplied the buffer, and Size now holds what it
    // reported. An unchanged one needs no translation, as the image already has its address.
    if (Buffer != Passed) {
      ToWord (BufferAt, Machine.ToGuest (Buffer, Size));
    }
    ToWord (SizeAt, Size);
    return GuestStatus (Status);
  });
}

uint64_t ImageFirmware::Interface (const void *Guid, void *Host) {
  if (Host == nullptr) {
    return 0;
  }
  if (SameGuid (Guid, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID)) {
    // A second lookup must give the same address, as real firmware would; it also spares the
    // machine's data memory, which Allocate does not take back.
    auto Found = Made.find (Host);
    if (Found != Made.end ()) {
      return Found->second;
    }
    auto *Volume = static_cast<const EFI_FIRMWARE_VOLUME2_PROTOCOL *> (Host);
    uint64_t Guest = Machine.Allocate (VolumeSlots * Width);
    // The other function slots stay zero, and so does this one when the host's volume has no
    // ReadSection.
    if (Volume->ReadSection != nullptr) {
      Machine.WriteWord (Guest + VolumeReadSectionSlot * Width, ReadSection);
    }
    Machine.WriteWord (Guest + VolumeKeySizeSlot * Width, Volume->KeySize);
    Machine.WriteWord (Guest + VolumeParentSlot * Width, Machine.ToGuest (Volume->ParentHandle));
    Made[Host] = Guest;
    // Made answers lookups by host address; this map serves the opposite way, from the address the
    // image passes to ReadSection.
    VolumesByGuest[Guest] = Host;
    return Guest;
  }
  if (SameGuid (Guid, DeviceAreaProtocolGuid)) {
    auto Found = Made.find (Host);
    // The record keeps its address while its content is renewed, so an image holding the old
    // pointer sees the new area after the next lookup.
    uint64_t Guest = Found != Made.end () ? Found->second : Machine.Allocate (Width);
    Made[Host] = Guest;
    // The area as it is now: a platform may move it between lookups.
    Machine.WriteWord (Guest, Machine.ToGuest (static_cast<DEVICE_AREA_PROTOCOL *> (Host)->Area,
                                               SimI2c::AreaSize));
    return Guest;
  }
  // The platform option's flag lies 16 bytes in: the window must reach it,
  // wherever the record sits on its host page. Other interfaces (the HII
  // protocols) are only looked up.
  if (SameGuid (Guid, PlatformOptionProtocolGuid)) {
    return Machine.ToGuest (Host, sizeof (PLATFORM_OPTION_PROTOCOL));
  }
  return Machine.ToGuest (Host);
}

uint64_t ImageFirmware::Table (const void *Host, unsigned Slots,
                               const std::map<unsigned, uint64_t> &Services) {
  uint64_t Guest = Machine.Allocate (sizeof (EFI_TABLE_HEADER) + Slots * Width);
  EFI_TABLE_HEADER Header;
  std::memcpy (&Header, Host, sizeof Header);
  // The host's size would be wrong for narrower slots: 12 slots take 24 + 12 * 8 = 120 bytes on
  // the host, but 24 + 12 * 4 = 72 at width 4.
  Header.HeaderSize = static_cast<UINT32> (sizeof Header + Slots * Width);
  Machine.Write (Guest, &Header, sizeof Header);
  const auto *Entries = reinterpret_cast<void *const *> (static_cast<const uint8_t *> (Host) +
                                                         sizeof (EFI_TABLE_HEADER));
  for (auto [Slot, Service] : Services) {
    // A service the host's table lacks at this moment stays zero for the image too, as does a slot
    // with no registered service.
    if (Entries[Slot] != nullptr) {
      Machine.WriteWord (Guest + sizeof Header + Slot * Width, Service);
    }
  }
  return Guest;
}

// Each call lays out fresh tables, so changes to the host's tables show only in a system table
// built afterwards.
uint64_t ImageFirmware::SystemTable () {
  EFI_SYSTEM_TABLE *Host = Firmware.SystemTable ();
  unsigned Slots = SlotsOf (sizeof (EFI_SYSTEM_TABLE));
  uint64_t Guest = Table (Host, Slots, {});
  auto Put = [&] (size_t Offset, uint64_t Value) {
    // BootServices lies at host offset 96, slot 9, and so at 24 + 9 * 4 = 60 for an image of width
    // 4.
    Machine.WriteWord (Guest + sizeof (EFI_TABLE_HEADER) + SlotOf (Offset) * Width, Value);
  };
  // Starts with the terminator's two bytes, so a vendor name of three characters counts 8. A null
  // name skips the loop and is passed on as 0.
  size_t VendorSize = 2;
  for (const CHAR16 *Character = Host->FirmwareVendor; Character && *Character; ++Character) {
    VendorSize += 2;
  }
  Put (offsetof (EFI_SYSTEM_TABLE, FirmwareVendor),
       Machine.ToGuest (Host->FirmwareVendor, VendorSize));
  Put (offsetof (EFI_SYSTEM_TABLE, FirmwareRevision), Host->FirmwareRevision);
  // The handles are filled in, while the slots of the console protocols beside them stay zero.
  Put (offsetof (EFI_SYSTEM_TABLE, ConsoleInHandle), Machine.ToGuest (Host->ConsoleInHandle));
  Put (offsetof (EFI_SYSTEM_TABLE, ConsoleOutHandle), Machine.ToGuest (Host->ConsoleOutHandle));
  Put (offsetof (EFI_SYSTEM_TABLE, StandardErrorHandle),
       Machine.ToGuest (Host->StandardErrorHandle));
  if (Host->BootServices != nullptr) {
    Put (offsetof (EFI_SYSTEM_TABLE, BootServices),
         Table (Host->BootServices, SlotsOf (sizeof (EFI_BOOT_SERVICES)), Boot));
  }
  if (Host->RuntimeServices != nullptr) {
    Put (offsetof (EFI_SYSTEM_TABLE, RuntimeServices),
         Table (Host->RuntimeServices, SlotsOf (sizeof (EFI_RUNTIME_SERVICES)), Runtime));
  }
  Put (offsetof (EFI_SYSTEM_TABLE, NumberOfTableEntries), Host->NumberOfTableEntries);
  if (Host->ConfigurationTable != nullptr) {
    // A GUID and one pointer: 20 bytes at width 4, 24 at width 8.
    uint64_t Entry = 16 + Width;
    uint64_t Entries = Machine.Allocate (Entry * Host->NumberOfTableEntries);
    for (UINTN Index = 0; Index < Host->NumberOfTableEntries; ++Index) {
      const EFI_CONFIGURATION_TABLE &Item = Host->ConfigurationTable[Index];
      // The image walks the HOB list from its start, so the list's full capacity must be within
      // reach. For other tables the length is unknown, and one byte brings in the page it lies on.
      uint64_t Size = Item.VendorTable == Firmware.Hobs ().Start () ? SimHobList::Capacity : 1;
      Machine.Write (Entries + Entry * Index, &Item.VendorGuid, 16);
      Machine.WriteWord (Entries + Entry * Index + 16, Machine.ToGuest (Item.VendorTable, Size));
    }
    Put (offsetof (EFI_SYSTEM_TABLE, ConfigurationTable), Entries);
  }
  return Guest;
}

uint64_t ImageFirmware::ImageHandle () {
  return Machine.ToGuest (Firmware.ImageHandle ());
}
