/*
 * Plays the UEFI firmware for the driver under test: the boot, runtime and system tables it is
 * handed hold free functions that find the SimFirmware of the active board. Except for the two
 * task priority services, such a call first has its priority checked, then a method of the same
 * name does the work on in-memory state and records it in the board's trace. A test describes
 * handles, volumes, variables and failures through the Install, Add, Put and Fail methods, then
 * starts the driver with Boot. Misuse is reported as a fault and the run goes on; the destructor
 * reports what the driver left behind.
 */
#include "SimFirmware.h"

#include "../uefi/Guids.h"
#include "../driver/DriverEntry.h"
#include "SimBoard.h"

#include <cstdio>
#include <cstring>

namespace {
// Bytes after every pool block that must still hold their fill when it is freed.
constexpr size_t GuardSize = 16;
constexpr uint8_t GuardFill = 0xA5;
// Pool memory is not cleared: fresh blocks hold a fill a reader would notice,
// freed blocks another.
constexpr uint8_t FreshFill = 0xAF;
constexpr uint8_t FreedFill = 0xDF;

// The three bits are 1, 2 and 4, so the mask is 7. SetVariable turns down a request with any bit
// outside it, such as 0x8.
constexpr UINT32 KnownVariableAttributes =
    EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

CHAR16 FirmwareVendor[] = u"PmicSim";

// A function-local static, so one reporter serves every SimFirmware and stays installed from one
// board to the next. It starts empty, which makes Fault print to stderr.
SimFaultReporter &Reporter () {
  static SimFaultReporter Installed;
  return Installed;
}

// Copies the 16 bytes of the GUID into an array that can serve as a map key. EFI_GUID has no
// padding, so equal GUIDs give equal keys.
SimGuidKey GuidKey (const EFI_GUID &Guid) {
  SimGuidKey Key;
  std::memcpy (Key.data (), &Guid, sizeof Guid);
  return Key;
}

bool SameGuid (const EFI_GUID &Left, const EFI_GUID &Right) {
  return std::memcmp (&Left, &Right, sizeof Left) == 0;
}

// Looked up afresh on each service call, because the tables hold plain function pointers that
// cannot carry an object. A call made while no board is active ends in the assertion of
// SimBoard::Active.
SimFirmware &Active () {
  return SimBoard::Active ().Firmware ();
}

// The highest task priority at which UEFI lets a caller use each service: a
// DXE core takes its own lock at TPL_NOTIFY inside the protocol and memory
// services, and the variable services run at TPL_CALLBACK at most.
constexpr EFI_TPL ProtocolAndPoolLimit = TPL_NOTIFY;
// With TPL_CALLBACK at 8 and TPL_NOTIFY at 16, a driver at 16 may still allocate pool, since 16 is
// not above 16, but a GetVariable there is a fault.
constexpr EFI_TPL VariableLimit = TPL_CALLBACK;

// The active firmware, after it has checked the caller's priority.
SimFirmware &Serving (const char *Service, EFI_TPL Limit) {
  // The check reports and returns, so a call from too high a priority is still served and the
  // driver sees its usual result.
  SimFirmware &Firmware = Active ();
  Firmware.CheckPriority (Service, Limit);
  return Firmware;
}

// The services as the tables hold them: each leads to the active firmware.
EFI_TPL EFIAPI ServiceRaiseTpl (EFI_TPL NewTpl) {
  // Goes straight to the firmware without Serving: RaiseTpl and RestoreTpl hold their own checks
  // on the order of priorities.
  return Active ().RaiseTpl (NewTpl);
}
VOID EFIAPI ServiceRestoreTpl (EFI_TPL OldTpl) {
  Active ().RestoreTpl (OldTpl);
}
EFI_STATUS EFIAPI ServiceAllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  return Serving ("AllocatePool", ProtocolAndPoolLimit).AllocatePool (PoolType, Size, Buffer);
}
EFI_STATUS EFIAPI ServiceFreePool (VOID *Buffer) {
  return Serving ("FreePool", ProtocolAndPoolLimit).FreePool (Buffer);
}
EFI_STATUS EFIAPI ServiceHandleProtocol (EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                         VOID **Interface) {
  return Serving ("HandleProtocol", ProtocolAndPoolLimit)
      .HandleProtocol (Handle, Protocol, Interface);
}
EFI_STATUS EFIAPI ServiceLocateHandleBuffer (EFI_LOCATE_SEARCH_TYPE SearchType,
                                             const EFI_GUID *Protocol, VOID *SearchKey,
                                             UINTN *NoHandles, EFI_HANDLE **Buffer) {
  return Serving ("LocateHandleBuffer", ProtocolAndPoolLimit)
      .LocateHandleBuffer (SearchType, Protocol, SearchKey, NoHandles, Buffer);
}
EFI_STATUS EFIAPI ServiceLocateProtocol (const EFI_GUID *Protocol, VOID *Registration,
                                         VOID **Interface) {
  return Serving ("LocateProtocol", ProtocolAndPoolLimit)
      .LocateProtocol (Protocol, Registration, Interface);
}
EFI_STATUS EFIAPI ServiceGetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                      UINTN *DataSize, VOID *Data) {
  return Serving ("GetVariable", VariableLimit)
      .GetVariable (Name, Guid, Attributes, DataSize, Data);
}
EFI_STATUS EFIAPI ServiceSetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                      UINTN DataSize, const VOID *Data) {
  return Serving ("SetVariable", VariableLimit)
      .SetVariable (Name, Guid, Attributes, DataSize, Data);
}
EFI_STATUS EFIAPI ServiceReadSection (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                      const EFI_GUID *NameGuid, EFI_SECTION_TYPE SectionType,
                                      UINTN SectionInstance, VOID **Buffer, UINTN *BufferSize,
                                      UINT32 *AuthenticationStatus) {
  return Serving ("ReadSection", ProtocolAndPoolLimit)
      .ReadSection (This, NameGuid, SectionType, SectionInstance, Buffer, BufferSize,
                    AuthenticationStatus);
}

EFI_TABLE_HEADER TableHeader (UINT64 Signature, UINT32 Size) {
  EFI_TABLE_HEADER Header{};
  Header.Signature = Signature;
  // UEFI puts the major version in the upper half and the minor version times ten in the lower
  // half: 2 and 70 give 0x00020046, revision 2.7.
  Header.Revision = (2u << 16) | 70u;
  Header.HeaderSize = Size;
  return Header;
}
} // namespace

// Decides whether this call is to fail. EFI_SUCCESS means no failure is set, and nothing is
// counted then. Nth 0 fails every call; Nth 2 lets the first pass, fails the second and lets the
// third pass again. Callers ask after their parameter checks, so a call with bad parameters does
// not use up a count.
bool SimFirmware::CallFailure::Hits () {
  if (Status == EFI_SUCCESS) {
    return false;
  }
  ++Calls;
  return Nth == 0 || Calls == Nth;
}

// Fills the tables with the services and makes the image handle. The tables are members and the
// driver gets their addresses, so the object has to stay in place while driver code can run.
SimFirmware::SimFirmware (SimBoard &Board) : Board (Board) {
  BootTable.Hdr = TableHeader (0x56524553544F4F42ull, sizeof BootTable); // "BOOTSERV"
  BootTable.RaiseTPL = ServiceRaiseTpl;
  BootTable.RestoreTPL = ServiceRestoreTpl;
  BootTable.AllocatePool = ServiceAllocatePool;
  BootTable.FreePool = ServiceFreePool;
  BootTable.HandleProtocol = ServiceHandleProtocol;
  BootTable.LocateHandleBuffer = ServiceLocateHandleBuffer;
  BootTable.LocateProtocol = ServiceLocateProtocol;

  RuntimeTable.Hdr = TableHeader (0x56524553544E5552ull, sizeof RuntimeTable); // "RUNTSERV"
  RuntimeTable.GetVariable = ServiceGetVariable;
  RuntimeTable.SetVariable = ServiceSetVariable;

  System.Hdr = TableHeader (0x5453595320494249ull, sizeof System); // "IBI SYST"
  System.FirmwareVendor = FirmwareVendor;
  System.FirmwareRevision = 1;
  System.BootServices = &BootTable;
  System.RuntimeServices = &RuntimeTable;

  // The first handle made, so it comes first in every handle search and takes number 1 in the
  // count that names unnamed handles.
  Image = NewHandle ("image");
}

// Final check on the driver: each block still live and a priority other than TPL_APPLICATION is a
// fault. Fault writes to the board's trace, which must therefore still exist; SimBoard declares
// its firmware after the trace, so members are destroyed in the right order.
SimFirmware::~SimFirmware () {
  for (const auto &[Address, Block] : Pool) {
    if (Block.Live) {
      Fault ("pool block of " + std::to_string (Block.Size) + " bytes never freed");
    }
  }
  if (Tpl != TPL_APPLICATION) {
    Fault ("task priority left at " + std::to_string (Tpl));
  }
}

// The services reach the active board's firmware, not this object as such, so this has to be the
// firmware of the active board when the driver is entered.
EFI_STATUS SimFirmware::Boot () {
  return DriverEntry (Image, &System);
}

void SimFirmware::Trace (TraceCall Call) {
  Board.Trace ().Firmware (Board.NowNs (), std::move (Call));
}

void SimFirmware::Trace (const char *Service, std::string Detail, EFI_STATUS Status,
                         std::string After) {
  Trace (TraceCall{Service, std::move (Detail), StatusName (Status), std::move (After), {}});
}

// Logs, traces, then reports. The log and the trace get the text even when a reporter is
// installed; stderr is used just when there is none. Nothing is thrown here, so the faulting
// service carries on.
void SimFirmware::Fault (const std::string &Text) {
  FaultLog.push_back (Text);
  Trace (TraceCall{"fault", Text, "", "", {}});
  if (Reporter ()) {
    Reporter () (Text);
  } else {
    std::fprintf (stderr, "simulated firmware: %s\n", Text.c_str ());
  }
}

// Hands back the reporter it replaces, so that a caller can put it back later. An empty
// replacement brings back the output to stderr.
SimFaultReporter SimFirmware::SetFaultReporter (SimFaultReporter Replacement) {
  SimFaultReporter Previous = std::move (Reporter ());
  Reporter () = std::move (Replacement);
  return Previous;
}

// --- handles and protocols

EFI_HANDLE SimFirmware::NewHandle (std::string Name) {
  // The address of the new element is the handle itself and is also stored in HandleIndex, so
  // Handles must be a container that does not move its elements when it grows.
  Handles.emplace_back ();
  SimHandle &Handle = Handles.back ();
  // The number counts all handles, named ones too. The image handle is number 1, so an unnamed
  // handle made right after it is called h2.
  Handle.Name = Name.empty () ? "h" + std::to_string (Handles.size ()) : std::move (Name);
  HandleIndex.emplace (&Handle, &Handle);
  return &Handle;
}

SimHandle *SimFirmware::FindHandle (EFI_HANDLE Handle) {
  // Looks the pointer up instead of following it, so a bad handle from the driver gives nullptr
  // and is not dereferenced.
  auto Found = HandleIndex.find (Handle);
  return Found == HandleIndex.end () ? nullptr : Found->second;
}

void SimFirmware::InstallProtocol (EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface) {
  SimHandle *Target = FindHandle (Handle);
  if (Target == nullptr) {
    Fault ("protocol installed on an unknown handle");
    return;
  }
  // A GUID already on the handle gets its pointer replaced. A handle thus holds a protocol at most
  // once, which is why HandleProtocol can search without stopping at the first match.
  for (auto &[Installed, Pointer] : Target->Protocols) {
    if (SameGuid (Installed, Guid)) {
      Pointer = Interface;
      return;
    }
  }
  Target->Protocols.emplace_back (Guid, Interface);
}

EFI_HANDLE SimFirmware::InstallProtocol (const EFI_GUID &Guid, VOID *Interface) {
  EFI_HANDLE Handle = NewHandle ();
  InstallProtocol (Handle, Guid, Interface);
  return Handle;
}

void SimFirmware::InstallHiiProtocols () {
  const EFI_GUID *Hii[] = {&EFI_HII_STRING_PROTOCOL_GUID, &EFI_HII_DATABASE_PROTOCOL_GUID,
                           &EFI_HII_CONFIG_ROUTING_PROTOCOL_GUID, &EFI_HII_FONT_PROTOCOL_GUID,
                           &EFI_HII_IMAGE_PROTOCOL_GUID};
  for (const EFI_GUID *Guid : Hii) {
    // Each interface is a zeroed buffer owned by HiiInterfaces. The address handed out is that of
    // the inner buffer, which must stay where it is when later entries are added. Each protocol
    // gets a handle of its own.
    HiiInterfaces.emplace_back (64, 0);
    InstallProtocol (*Guid, HiiInterfaces.back ().data ());
  }
}

void SimFirmware::FailLocateProtocol (const EFI_GUID &Guid, EFI_STATUS Status) {
  // Dropped first, so a leftover pointer from an earlier setting does not survive into a new
  // failure set without one. EFI_SUCCESS then removes the failure too and the normal search is
  // back.
  LocateProtocolLeftovers.erase (GuidKey (Guid));
  if (Status == EFI_SUCCESS) {
    LocateProtocolFailures.erase (GuidKey (Guid));
  } else {
    LocateProtocolFailures[GuidKey (Guid)] = Status;
  }
}

void SimFirmware::FailLocateProtocol (const EFI_GUID &Guid, EFI_STATUS Status, VOID *Leftover) {
  // Has to come before the leftover is stored, since the shorter overload erases any leftover for
  // this GUID.
  FailLocateProtocol (Guid, Status);
  if (Status != EFI_SUCCESS) {
    LocateProtocolLeftovers[GuidKey (Guid)] = Leftover;
  }
}

// The status applies to every protocol asked of this handle, not to one GUID. EFI_SUCCESS ends the
// failure.
void SimFirmware::FailHandleProtocol (EFI_HANDLE Handle, EFI_STATUS Status) {
  SimHandle *Target = FindHandle (Handle);
  if (Target != nullptr) {
    Target->HandleProtocolFailure = Status;
  }
}

EFI_STATUS SimFirmware::LocateProtocol (const EFI_GUID *Protocol, VOID *Registration,
                                        VOID **Interface) {
  // Stays in force for the registration key case and for a search without a match. Apart from the
  // parameter error, the output pointer is cleared before anything else is decided.
  EFI_STATUS Status = EFI_NOT_FOUND;
  std::string Name = Protocol != nullptr ? GuidName (*Protocol) : "NULL";
  if (Protocol == nullptr || Interface == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else if (Registration != nullptr) {
    // Real firmware takes the key for a notification registration it made
    // and walks what it points at; none was ever made here.
    *Interface = nullptr;
    Fault ("LocateProtocol with a registration key the firmware never handed out");
  } else {
    *Interface = nullptr;
    auto Failure = LocateProtocolFailures.find (GuidKey (*Protocol));
    // A set failure wins over an installed protocol. With a leftover the call fails and still
    // yields a pointer, which exposes code that tests the pointer instead of the status.
    if (Failure != LocateProtocolFailures.end ()) {
      Status = Failure->second;
      auto Leftover = LocateProtocolLeftovers.find (GuidKey (*Protocol));
      if (Leftover != LocateProtocolLeftovers.end ()) {
        *Interface = Leftover->second;
      }
    } else {
      for (const SimHandle &Handle : Handles) {
        for (const auto &[Installed, Pointer] : Handle.Protocols) {
          // The status test keeps the first match: if two handles carry the protocol, the one
          // created earlier answers.
          if (Status != EFI_SUCCESS && SameGuid (Installed, *Protocol)) {
            *Interface = Pointer;
            Status = EFI_SUCCESS;
          }
        }
      }
    }
  }
  Trace ("LocateProtocol", Name, Status);
  return Status;
}

EFI_STATUS SimFirmware::LocateHandleBuffer (EFI_LOCATE_SEARCH_TYPE SearchType,
                                            const EFI_GUID *Protocol, VOID *SearchKey,
                                            UINTN *NoHandles, EFI_HANDLE **Buffer) {
  static const char *const SearchNames[] = {"AllHandles", "ByRegisterNotify", "ByProtocol"};
  // The bound keeps the index inside the three names; a larger search type is traced by its
  // number.
  std::string Text =
      SearchType <= ByProtocol ? SearchNames[SearchType] : "search " + std::to_string (SearchType);
  if (SearchType == ByProtocol) {
    Text += " " + (Protocol != nullptr ? GuidName (*Protocol) : std::string ("NULL"));
  }

  EFI_STATUS Status = EFI_SUCCESS;
  std::vector<EFI_HANDLE> Found;
  // A missing protocol matters just for ByProtocol; a search for all handles may pass NULL. The
  // count and buffer outputs are written on success alone, so a failing call leaves them as the
  // caller had them.
  if (NoHandles == nullptr || Buffer == nullptr ||
      (SearchType == ByProtocol && Protocol == nullptr)) {
    Status = EFI_INVALID_PARAMETER;
  } else if (SearchType != AllHandles && SearchType != ByProtocol) {
    Status = EFI_UNSUPPORTED;
  } else if (LocateHandleBufferFailure != EFI_SUCCESS) {
    Status = LocateHandleBufferFailure;
  } else {
    for (SimHandle &Handle : Handles) {
      bool Carries = SearchType == AllHandles;
      for (const auto &Installed : Handle.Protocols) {
        // For AllHandles, Carries is already true and the comparison is skipped, which matters
        // because Protocol may be NULL there.
        Carries = Carries || SameGuid (Installed.first, *Protocol);
      }
      if (Carries) {
        Found.push_back (&Handle);
      }
    }
    // EmptyHandleBufferSucceeds selects the other outcome for an empty result: success with count
    // 0 and a null buffer. Otherwise the caller gets a pool block that it must free, or the
    // destructor reports it.
    if (Found.empty () && !EmptyHandleBufferSucceeds) {
      Status = EFI_NOT_FOUND;
    } else {
      *NoHandles = Found.size ();
      *Buffer = Found.empty ()
                    ? nullptr
                    : static_cast<EFI_HANDLE *> (PoolCopy (
                          Found.data (), Found.size () * sizeof (EFI_HANDLE), EfiBootServicesData));
    }
  }
  Trace ("LocateHandleBuffer", Text, Status, "count " + std::to_string (Found.size ()));
  return Status;
}

EFI_STATUS SimFirmware::HandleProtocol (EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                        VOID **Interface) {
  SimHandle *Target = FindHandle (Handle);
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (Target == nullptr || Protocol == nullptr || Interface == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else {
    *Interface = nullptr;
    if (Target->HandleProtocolFailure != EFI_SUCCESS) {
      Status = Target->HandleProtocolFailure;
    } else {
      // A handle without the protocol leaves the status at EFI_UNSUPPORTED and the interface null.
      for (const auto &[Installed, Pointer] : Target->Protocols) {
        if (SameGuid (Installed, *Protocol)) {
          *Interface = Pointer;
          Status = EFI_SUCCESS;
        }
      }
    }
  }
  Trace ("HandleProtocol",
         (Target != nullptr ? Target->Name : std::string ("unknown")) + " " +
             (Protocol != nullptr ? GuidName (*Protocol) : std::string ("NULL")),
         Status);
  return Status;
}

// --- firmware volumes

SimVolume &SimVolume::AddFile (const EFI_GUID &File, std::vector<uint8_t> Bytes,
                               EFI_SECTION_TYPE Type) {
  // Sections of one file are kept in the order they were added; ReadSection counts its instances
  // in that order. Returning the volume lets calls be chained.
  Files[GuidKey (File)].push_back ({Type, std::move (Bytes)});
  return *this;
}

SimVolume &SimFirmware::AddVolume () {
  Volumes.emplace_back ();
  SimVolume &Volume = Volumes.back ();
  Volume.Protocol.ReadSection = ServiceReadSection;
  // The driver passes the address of this Protocol member back as This, and the index leads from
  // it to the volume. The volume must therefore stay at its address when more are added.
  VolumeIndex.emplace (&Volume.Protocol, &Volume);
  Volume.VolumeHandle = NewHandle ("fv" + std::to_string (Volumes.size ()));
  InstallProtocol (Volume.VolumeHandle, EFI_FIRMWARE_VOLUME2_PROTOCOL_GUID, &Volume.Protocol);
  return Volume;
}

SimVolume *SimFirmware::FindVolume (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  auto Found = VolumeIndex.find (This);
  return Found == VolumeIndex.end () ? nullptr : Found->second;
}

EFI_STATUS SimFirmware::ReadSection (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                     const EFI_GUID *File, EFI_SECTION_TYPE Type, UINTN Instance,
                                     VOID **Buffer, UINTN *Size, UINT32 *AuthenticationStatus) {
  SimVolume *Volume = FindVolume (This);
  // The handle needs no null check here: AddVolume gives each volume a handle before it is
  // returned.
  std::string Text =
      Volume != nullptr ? FindHandle (Volume->VolumeHandle)->Name : std::string ("unknown");
  Text += " " + (File != nullptr ? GuidName (*File) : std::string ("NULL")) + " type " +
          Hex (Type, 2) + " inst " + std::to_string (Instance);

  EFI_STATUS Status = EFI_NOT_FOUND;
  const std::vector<uint8_t> *Bytes = nullptr;
  if (Volume != nullptr) {
    // Counts each call that names a known volume, including those turned down below for other
    // parameters.
    ++Volume->Calls;
  }
  if (Volume == nullptr || File == nullptr || Buffer == nullptr || Size == nullptr ||
      AuthenticationStatus == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else if (Volume->ReadSectionFailure != EFI_SUCCESS) {
    Status = Volume->ReadSectionFailure;
  } else {
    auto Found = Volume->Files.find (GuidKey (*File));
    if (Found != Volume->Files.end ()) {
      UINTN Seen = 0;
      for (const SimVolume::Section &Section : Found->second) {
        // Seen advances on sections of the wanted type alone. With types A, B, A, a request for
        // type A and instance 1 skips the first A, ignores B and finds the third section.
        if (Section.Type == Type && Seen++ == Instance) {
          Bytes = &Section.Bytes;
          break;
        }
      }
    }
  }
  if (Bytes != nullptr) {
    *AuthenticationStatus = 0;
    // A null *Buffer asks the firmware to allocate, and the caller then owns the pool block.
    // Otherwise *Size is the room in the caller's own buffer.
    if (*Buffer == nullptr) {
      *Buffer = PoolCopy (Bytes->data (), Bytes->size (), EfiBootServicesData);
      Status = EFI_SUCCESS;
    } else {
      // *Size is read here before it is overwritten with the full length. With room for 4 bytes
      // and a section of 10, 4 are copied, the status is the warning and *Size becomes 10.
      size_t Copied = std::min<size_t> (*Size, Bytes->size ());
      std::memcpy (*Buffer, Bytes->data (), Copied);
      Status = Copied < Bytes->size () ? SIM_EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
    }
    *Size = Bytes->size ();
  }
  Trace ("ReadSection", Text, Status,
         Bytes != nullptr ? "size " + std::to_string (Bytes->size ()) : std::string ());
  return Status;
}

// --- pool

VOID *SimFirmware::PoolCopy (const void *Bytes, size_t Size, EFI_MEMORY_TYPE Type) {
  // The guard lies directly behind the block: a request for 10 bytes takes 26, with the fill in 0
  // to 9 and the guard in 10 to 25. A request for 0 bytes still gets a distinct address.
  PoolBlock Block{Size, Type, std::make_unique<uint8_t[]> (Size + GuardSize), true};
  std::memset (Block.Bytes.get (), FreshFill, Size);
  std::memset (Block.Bytes.get () + Size, GuardFill, GuardSize);
  if (Bytes != nullptr && Size != 0) {
    std::memcpy (Block.Bytes.get (), Bytes, Size);
  }
  // Taken before the move, which empties Block. The array itself does not move, so the address
  // stays valid as the map's key.
  VOID *Address = Block.Bytes.get ();
  Pool.emplace (Address, std::move (Block));
  return Address;
}

size_t SimFirmware::OutstandingBlocks () const {
  size_t Live = 0;
  for (const auto &Entry : Pool) {
    Live += Entry.second.Live ? 1 : 0;
  }
  return Live;
}

void SimFirmware::FailAllocatePool (unsigned Nth) {
  // Setting a failure starts its count at zero, so Nth counts from this point and not from the
  // start of the run.
  AllocateFailure = CallFailure{EFI_OUT_OF_RESOURCES, Nth, 0};
}

EFI_STATUS SimFirmware::AllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  EFI_STATUS Status = EFI_SUCCESS;
  // Types 0 to 14 are predefined by UEFI, and those from 0x70000000 up are left to OEMs and OS
  // loaders. Type 15, for instance, is turned down.
  bool ValidType = PoolType < 15 || PoolType >= 0x70000000u;
  if (Buffer == nullptr || !ValidType) {
    Status = EFI_INVALID_PARAMETER;
  } else if (AllocateFailure.Hits ()) {
    Status = AllocateFailure.Status;
    *Buffer = nullptr;
  } else {
    *Buffer = PoolCopy (nullptr, Size, PoolType);
  }
  // Boot services data is the usual type and is left out of the trace: 32 bytes of it read "32",
  // while 32 bytes of type 6 read "type 6 32".
  std::string Type =
      PoolType == EfiBootServicesData ? "" : "type " + std::to_string (PoolType) + " ";
  Trace ("AllocatePool", Type + std::to_string (Size), Status);
  return Status;
}

EFI_STATUS SimFirmware::FreePool (VOID *Buffer) {
  auto Found = Pool.find (Buffer);
  // Both cases return EFI_INVALID_PARAMETER, and the fault text tells them apart. The second can
  // be told because freed blocks stay in Pool with Live off.
  if (Found == Pool.end () || !Found->second.Live) {
    Trace ("FreePool", "unknown", EFI_INVALID_PARAMETER);
    Fault (Found == Pool.end () ? "FreePool of a pointer the pool never handed out"
                                : "FreePool of a block of " + std::to_string (Found->second.Size) +
                                      " bytes already freed");
    return EFI_INVALID_PARAMETER;
  }
  PoolBlock &Block = Found->second;
  // One changed guard byte is enough, and the loop stops there so that a block gives one fault.
  // The block is still freed and the call succeeds. A write that skips over all 16 bytes is not
  // noticed.
  for (size_t Index = 0; Index < GuardSize; ++Index) {
    if (Block.Bytes[Block.Size + Index] != GuardFill) {
      Fault ("write past the end of a pool block of " + std::to_string (Block.Size) + " bytes");
      break;
    }
  }
  // Freed blocks stay reserved, so a second free of the same pointer is seen.
  std::memset (Block.Bytes.get (), FreedFill, Block.Size);
  Block.Live = false;
  Trace ("FreePool", std::to_string (Block.Size), EFI_SUCCESS);
  return EFI_SUCCESS;
}

// --- task priority

void SimFirmware::CheckPriority (const char *Service, EFI_TPL Limit) {
  if (Tpl > Limit) {
    Fault (std::string (Service) + " at task priority " + std::to_string (Tpl) + ", above " +
           std::to_string (Limit));
  }
}

// Raising may keep the priority or increase it, up to TPL_HIGH_LEVEL. A wrong request is a fault
// but still takes effect, so later checks work with the priority the driver asked for.
EFI_TPL SimFirmware::RaiseTpl (EFI_TPL NewTpl) {
  EFI_TPL Old = Tpl;
  if (NewTpl < Tpl || NewTpl > TPL_HIGH_LEVEL) {
    Fault ("RaiseTPL to " + std::to_string (NewTpl) + " from " + std::to_string (Tpl));
  }
  Tpl = NewTpl;
  Trace (TraceCall{"tpl", "", "", "", static_cast<uint32_t> (NewTpl)});
  return Old;
}

VOID SimFirmware::RestoreTpl (EFI_TPL OldTpl) {
  // Restoring may keep or lower the priority. Going from 8 to 16 this way is a fault, since that
  // is what RaiseTPL is for.
  if (OldTpl > Tpl) {
    Fault ("RestoreTPL to " + std::to_string (OldTpl) + " from " + std::to_string (Tpl));
  }
  Tpl = OldTpl;
  Trace (TraceCall{"tpl", "", "", "", static_cast<uint32_t> (OldTpl)});
}

// --- variables

std::string SimFirmware::VariableName (const CHAR16 *Name) {
  if (Name == nullptr) {
    return "NULL";
  }
  std::string Text;
  for (; *Name != 0; ++Name) {
    // Characters outside printable ASCII become question marks, so a trace line stays on one line
    // and two different names may look alike in it.
    Text += *Name >= 0x20 && *Name < 0x7F ? static_cast<char> (*Name) : '?';
  }
  return Text;
}

// Sets up a variable directly: no trace, no call count and no attribute check, and an existing one
// is replaced even if its attributes differ. SetVariable ends here too once its own checks have
// passed.
void SimFirmware::PutVariable (const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes,
                               std::vector<uint8_t> Data) {
  Store[{Name, GuidKey (Guid)}] = SimVariable{Attributes, std::move (Data)};
}

// The pointer leads into the store, so it is good until that variable is deleted. Name and GUID
// must both match.
const SimVariable *SimFirmware::FindVariable (const std::u16string &Name,
                                              const EFI_GUID &Guid) const {
  auto Found = Store.find ({Name, GuidKey (Guid)});
  return Found == Store.end () ? nullptr : &Found->second;
}

void SimFirmware::FailGetVariable (EFI_STATUS Status, unsigned Nth) {
  GetFailure = CallFailure{Status, Nth, 0};
}

void SimFirmware::FailSetVariable (EFI_STATUS Status, unsigned Nth) {
  SetFailure = CallFailure{Status, Nth, 0};
}

EFI_STATUS SimFirmware::GetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                     UINTN *DataSize, VOID *Data) {
  ++GetCalls;
  // Runs after the count and before the lookup, so a hook can change the store between two calls
  // and the current call already sees the change.
  if (GetVariableHook) {
    GetVariableHook (GetCalls);
  }
  // Built before the lookup, because *DataSize may be overwritten below; the trace shows the size
  // the caller passed in and, after it, the size returned.
  std::string Text = VariableName (Name) + " " +
                     (Guid != nullptr ? GuidName (*Guid) : std::string ("NULL")) + " size " +
                     (DataSize != nullptr ? std::to_string (*DataSize) : std::string ("NULL"));

  EFI_STATUS Status = EFI_SUCCESS;
  if (Name == nullptr || *Name == 0 || Guid == nullptr || DataSize == nullptr) {
    Status = EFI_INVALID_PARAMETER;
  } else if (GetFailure.Hits ()) {
    Status = GetFailure.Status;
  } else {
    const SimVariable *Variable = FindVariable (Name, *Guid);
    if (Variable == nullptr) {
      Status = EFI_NOT_FOUND;
    } else {
      size_t Stored = Variable->Data.size ();
      // Tested before Data, so the usual size query works: with 12 bytes stored, a size of 0 and
      // null Data give EFI_BUFFER_TOO_SMALL and set the size to 12. Null Data with enough size is
      // a parameter error.
      if (*DataSize < Stored) {
        Status = EFI_BUFFER_TOO_SMALL;
      } else if (Data == nullptr) {
        Status = EFI_INVALID_PARAMETER;
      } else {
        std::memcpy (Data, Variable->Data.data (), Stored);
      }
      // The size and the attributes are also reported when the buffer was too small; a parameter
      // error leaves both outputs untouched.
      if (Status != EFI_INVALID_PARAMETER) {
        *DataSize = Stored;
        if (Attributes != nullptr) {
          *Attributes = Variable->Attributes;
        }
      }
    }
  }
  bool Sized = DataSize != nullptr && (Status == EFI_SUCCESS || Status == EFI_BUFFER_TOO_SMALL);
  Trace ("GetVariable", Text, Status,
         Sized ? "size " + std::to_string (*DataSize) : std::string ());
  return Status;
}

EFI_STATUS SimFirmware::SetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                     UINTN DataSize, const VOID *Data) {
  ++SetCalls;
  std::string Text = VariableName (Name) + " " +
                     (Guid != nullptr ? GuidName (*Guid) : std::string ("NULL")) + " attr " +
                     Hex (Attributes, 1) + " size " + std::to_string (DataSize);

  EFI_STATUS Status = EFI_SUCCESS;
  // Without either access bit the request is a deletion even if it brings data: attributes 0x1
  // with 4 bytes deletes the variable. A deletion may pass null Data and is not held to the stored
  // attributes.
  bool Delete = DataSize == 0 ||
                (Attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  // Runtime access requires boot service access as well, so attributes 0x4 are turned down while
  // 0x6 pass.
  bool RuntimeWithoutBoot = (Attributes & EFI_VARIABLE_RUNTIME_ACCESS) != 0 &&
                            (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0;
  if (Name == nullptr || *Name == 0 || Guid == nullptr || (!Delete && Data == nullptr) ||
      (Attributes & ~KnownVariableAttributes) != 0 || RuntimeWithoutBoot) {
    Status = EFI_INVALID_PARAMETER;
  } else if (SetFailure.Hits ()) {
    Status = SetFailure.Status;
  } else {
    auto Found = Store.find ({Name, GuidKey (*Guid)});
    if (Delete) {
      if (Found == Store.end ()) {
        Status = EFI_NOT_FOUND;
      } else {
        Store.erase (Found);
      }
    } else if (Found != Store.end () && Found->second.Attributes != Attributes) {
      // A variable keeps the attributes it was created with.
      Status = EFI_INVALID_PARAMETER;
    } else {
      const uint8_t *Bytes = static_cast<const uint8_t *> (Data);
      PutVariable (Name, *Guid, Attributes, std::vector<uint8_t> (Bytes, Bytes + DataSize));
    }
  }
  Trace ("SetVariable", Text, Status);
  return Status;
}

// --- HOB list and configuration tables

void SimFirmware::AddConfigurationTable (const EFI_GUID &Guid, VOID *Table) {
  ConfigTables.push_back (EFI_CONFIGURATION_TABLE{Guid, Table});
  // Both fields are refreshed after each addition, since growing the vector can move the entries.
  // A table pointer read from the system table before that may no longer be valid.
  System.NumberOfTableEntries = ConfigTables.size ();
  System.ConfigurationTable = ConfigTables.data ();
}

SimHobList &SimFirmware::InstallHobList () {
  // The list is entered in the configuration tables once, however often it is asked for. That
  // entry keeps the address Start gave at the time, so the list must not move as HOBs are added.
  if (!HobListInstalled) {
    AddConfigurationTable (EFI_HOB_LIST_GUID, HobList.Start ());
    HobListInstalled = true;
  }
  return HobList;
}

void SimFirmware::AddPlatformInfo (const SimPlatformInfo &Info) {
  InstallHobList ().AddGuidHob (PlatformInfoHobGuid, Info.Bytes ());
}

VOID *SimFirmware::InstallDxeServicesTable () {
  if (DxeServices == nullptr) {
    // The block is zeroed and gets just a header, so every field behind the header reads as zero
    // or null. It belongs to the firmware and lives as long as it does.
    DxeServices = std::make_unique<uint8_t[]> (256);
    EFI_TABLE_HEADER Header = TableHeader (0x565245535F455844ull, 256); // "DXE_SERV"
    std::memcpy (DxeServices.get (), &Header, sizeof Header);
  }
  AddConfigurationTable (EFI_DXE_SERVICES_TABLE_GUID, DxeServices.get ());
  return DxeServices.get ();
}
