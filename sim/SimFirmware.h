// The simulated firmware: a real EFI_SYSTEM_TABLE whose boot and runtime
// services lead to the SimFirmware of the active board, so the driver reaches
// it exactly as it reaches real firmware.
//
// It holds handles with protocol interfaces, a pool with accounting, the task
// priority level, a variable store, firmware volumes, a HOB list and the
// configuration tables. Every service can be made to fail.
//
// Trace lines (SimTrace::Firmware, at the board's virtual time). GUIDs known
// to the driver print by a short name (HiiString, HiiDatabase,
// HiiConfigRouting, HiiFont, HiiImage, HobList, DxeServicesTable,
// PlatformInfoHob, FirmwareVolume2, DeviceArea, PlatformOption, NvramFile,
// NvramVariable), others as 7739F24C-93D7-11D4-9A3A-0090273FC14D; statuses
// by their names (EFI_SUCCESS, EFI_NOT_FOUND, ...), unknown ones in hex.
// Handles print by their name: "image", "fv1", "fv2" for volumes, "h3" for
// other handles (the number counts every handle made).
//
//   fw LocateProtocol <guid> -> <status>
//   fw LocateHandleBuffer ByProtocol <guid> -> <status> count <n>
//   fw HandleProtocol <handle> <guid> -> <status>
//   fw AllocatePool <size> -> <status>           (pool type EfiBootServicesData)
//   fw AllocatePool type <t> <size> -> <status>  (any other pool type)
//   fw FreePool <size> -> <status>               (size of the block freed)
//   fw FreePool unknown -> EFI_INVALID_PARAMETER (not a live block)
//   tpl <new level>                              (RaiseTPL and RestoreTPL alike)
//   fw GetVariable <name> <guid> size <in> -> <status> size <out>
//   fw SetVariable <name> <guid> attr <a> size <n> -> <status>
//   fw ReadSection <handle> <file guid> type <hex> inst <n> -> <status> size <n>
//
// Misuse that real firmware would punish (a leak, a double or unknown free, a
// write past a pool block, an unbalanced task priority, a service called
// above the task priority UEFI allows it: LocateProtocol, LocateHandleBuffer,
// HandleProtocol, AllocatePool, FreePool and ReadSection above TPL_NOTIFY,
// GetVariable and SetVariable above TPL_CALLBACK; RaiseTPL to a lower level,
// RestoreTPL to a higher one; a registration key it never handed out) is a
// fault: it goes
// to the fault reporter at once (or, for leaks and the priority level, when
// the firmware goes away) and is kept in Faults ().
#pragma once

#include "../uefi/UefiFirmwareVolume.h"
#include "../uefi/UefiSystemTable.h"
#include "SimTrace.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A GUID's bytes as a key. Fixed in length, so that ordering two is a
// compare of 16 bytes: gcc 12 at -O3 cannot bound a compare of two vectors
// and warns of an over-read (-Wstringop-overread) that cannot happen.
using SimGuidKey = std::array<uint8_t, sizeof (EFI_GUID)>;

class SimBoard;

// The warning ReadSection gives when a caller's buffer was too small.
#define SIM_EFI_WARN_BUFFER_TOO_SMALL ((EFI_STATUS)4)

// Receives every firmware-use fault as one line of text. Tests route it to
// their framework; without a reporter faults go to stderr.
using SimFaultReporter = std::function<void (const std::string &Fault)>;

// The short name of a GUID the driver knows, or its standard text form.
std::string GuidName (const EFI_GUID &Guid);
// The name of a status ("EFI_NOT_FOUND"), or its value in hex.
std::string StatusName (EFI_STATUS Status);
// The status a name stands for; false for a name StatusName never gives.
bool StatusByName (const std::string &Name, EFI_STATUS &Status);

struct SimHandle {
  std::string Name;
  std::vector<std::pair<EFI_GUID, VOID *>> Protocols;
  EFI_STATUS HandleProtocolFailure = EFI_SUCCESS;
};

// One firmware-volume instance, installed on its own handle. Its files map a
// file GUID to sections; ReadSection hands out a pool copy of the section.
class SimVolume {
public:
  EFI_FIRMWARE_VOLUME2_PROTOCOL Protocol{}; // first: the interface the driver gets
  EFI_HANDLE Handle () const { return VolumeHandle; }

  // Adds a section to a file; sections of one type count as instances 0, 1, ...
  SimVolume &AddFile (const EFI_GUID &File, std::vector<uint8_t> Bytes,
                      EFI_SECTION_TYPE Type = EFI_SECTION_RAW);
  // Every ReadSection on this volume fails with Status (EFI_SUCCESS: none).
  SimVolume &FailReadSection (EFI_STATUS Status) {
    ReadSectionFailure = Status;
    return *this;
  }
  unsigned ReadSectionCalls () const { return Calls; }

private:
  friend class SimFirmware;
  struct Section {
    EFI_SECTION_TYPE Type;
    std::vector<uint8_t> Bytes;
  };
  EFI_HANDLE VolumeHandle = nullptr;
  std::map<SimGuidKey, std::vector<Section>> Files;
  EFI_STATUS ReadSectionFailure = EFI_SUCCESS;
  unsigned Calls = 0;
};

// A HOB list laid out as the earlier boot phase leaves it: 8-byte aligned
// HOBs, always closed by an end-of-list HOB after the last one added. The
// storage has a fixed capacity, so pointers into it stay valid.
class SimHobList {
public:
  static constexpr size_t Capacity = 64 * 1024;
  SimHobList ();

  // A GUID-extension HOB; its length is 24 plus the data, rounded up to 8.
  SimHobList &AddGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data);
  // A HOB of any type whose length (header included) is Length, zero-filled
  // after the header. Length is rounded up to 8.
  SimHobList &AddHob (uint16_t Type, uint16_t Length);
  // A bare 8-byte header declaring any length (0 and lengths under 8
  // included): the next HOB added starts right after it.
  SimHobList &AddMalformedHob (uint16_t Type, uint16_t DeclaredLength);
  // Drops every HOB: the list holds only the end-of-list HOB.
  SimHobList &Clear ();

  VOID *Start () { return Storage.get (); }
  size_t Size () const { return Used; }

private:
  void Append (const uint8_t *Bytes, size_t Size, size_t Advance);
  void Terminate ();
  std::unique_ptr<uint64_t[]> Storage;
  size_t Used = 0;
};

// The platform-information record an earlier boot phase leaves in its GUID HOB.
struct SimPlatformInfo {
  static constexpr size_t Size = 256;
  uint8_t PmicVariant = 0xFF;
  uint8_t BoardCode = 0;
  std::vector<uint8_t> Bytes () const; // Size bytes: board code at 2, variant at 169
};

struct SimVariable {
  UINT32 Attributes = 0;
  std::vector<uint8_t> Data;
};
// The variable store, by (name, vendor GUID bytes).
using SimVariableStore = std::map<std::pair<std::u16string, SimGuidKey>, SimVariable>;

class SimFirmware {
public:
  explicit SimFirmware (SimBoard &Board);
  ~SimFirmware ();
  SimFirmware (const SimFirmware &) = delete;
  SimFirmware &operator= (const SimFirmware &) = delete;

  EFI_SYSTEM_TABLE *SystemTable () { return &System; }
  EFI_HANDLE ImageHandle () const { return Image; }

  // Runs the driver's entry point on this firmware and returns its status.
  EFI_STATUS Boot ();

  // --- handles and protocols
  EFI_HANDLE NewHandle (std::string Name = "");
  void InstallProtocol (EFI_HANDLE Handle, const EFI_GUID &Guid, VOID *Interface);
  // Installs the interface on a new handle of its own and returns the handle.
  EFI_HANDLE InstallProtocol (const EFI_GUID &Guid, VOID *Interface);
  // Dummy interfaces for the five HII protocols, each on its own handle.
  void InstallHiiProtocols ();
  // LocateProtocol for Guid fails with Status (EFI_SUCCESS: no longer fails).
  void FailLocateProtocol (const EFI_GUID &Guid, EFI_STATUS Status);
  // As above, but the failing call leaves Leftover in the caller's interface
  // pointer, as firmware that does not clear it leaves whatever it held.
  void FailLocateProtocol (const EFI_GUID &Guid, EFI_STATUS Status, VOID *Leftover);
  // HandleProtocol on Handle fails with Status, whatever the protocol.
  void FailHandleProtocol (EFI_HANDLE Handle, EFI_STATUS Status);
  // Every LocateHandleBuffer fails with Status (EFI_SUCCESS: no longer fails).
  void FailLocateHandleBuffer (EFI_STATUS Status) { LocateHandleBufferFailure = Status; }
  // When no handle carries the protocol, answer EFI_SUCCESS with zero handles
  // and a NULL buffer instead of EFI_NOT_FOUND.
  void AnswerEmptyHandleBuffer (bool Empty) { EmptyHandleBufferSucceeds = Empty; }

  // --- firmware volumes
  SimVolume &AddVolume ();

  // --- pool
  // Fails the Nth AllocatePool call from now on (1 = the next one), or every
  // call when Nth is 0, with EFI_OUT_OF_RESOURCES.
  void FailAllocatePool (unsigned Nth = 0);
  void StopFailingAllocatePool () { AllocateFailure = CallFailure{}; }
  size_t OutstandingBlocks () const;
  // No block outstanding and no fault recorded.
  bool PoolBalanced () const { return OutstandingBlocks () == 0 && Faults ().empty (); }

  // --- task priority
  EFI_TPL CurrentTpl () const { return Tpl; }
  // Records misuse when the current priority is above Limit, the highest
  // level at which UEFI allows Service.
  void CheckPriority (const char *Service, EFI_TPL Limit);

  // --- variables
  void PutVariable (const std::u16string &Name, const EFI_GUID &Guid, UINT32 Attributes,
                    std::vector<uint8_t> Data);
  const SimVariable *FindVariable (const std::u16string &Name, const EFI_GUID &Guid) const;
  const SimVariableStore &Variables () const { return Store; }
  // Carries a store over from an earlier power-on.
  void LoadVariables (SimVariableStore Variables) { Store = std::move (Variables); }
  // The Nth GetVariable/SetVariable call from now on (1 = the next one), or
  // every call when Nth is 0, fails with Status. EFI_SUCCESS clears it.
  void FailGetVariable (EFI_STATUS Status, unsigned Nth = 0);
  void FailSetVariable (EFI_STATUS Status, unsigned Nth = 0);
  // Runs before every GetVariable with the call's number (1 = first of the
  // power-on): lets a test change the store between the driver's calls.
  void BeforeGetVariable (std::function<void (unsigned Call)> Hook) {
    GetVariableHook = std::move (Hook);
  }
  unsigned SetVariableCalls () const { return SetCalls; }

  // --- HOB list and configuration tables
  SimHobList &Hobs () { return HobList; }
  // Adds the HOB list to the configuration table (once).
  SimHobList &InstallHobList ();
  // Puts a platform-information record into the HOB list (and the list into
  // the configuration table).
  void AddPlatformInfo (const SimPlatformInfo &Info);
  void AddPlatformInfo (uint8_t PmicVariant, uint8_t BoardCode = 0) {
    AddPlatformInfo (SimPlatformInfo{PmicVariant, BoardCode});
  }
  // Appends an entry; duplicates are kept, in order.
  void AddConfigurationTable (const EFI_GUID &Guid, VOID *Table);
  // Adds a DXE services table stand-in to the configuration table.
  VOID *InstallDxeServicesTable ();

  // --- faults
  // Installs the reporter for every firmware; returns the one it replaces.
  static SimFaultReporter SetFaultReporter (SimFaultReporter Reporter);
  const std::vector<std::string> &Faults () const { return FaultLog; }

  // --- what the services reach (called through the tables)
  EFI_STATUS LocateProtocol (const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  EFI_STATUS LocateHandleBuffer (EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                 VOID *SearchKey, UINTN *NoHandles, EFI_HANDLE **Buffer);
  EFI_STATUS HandleProtocol (EFI_HANDLE Handle, const EFI_GUID *Protocol, VOID **Interface);
  EFI_STATUS AllocatePool (EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  EFI_STATUS FreePool (VOID *Buffer);
  EFI_TPL RaiseTpl (EFI_TPL NewTpl);
  VOID RestoreTpl (EFI_TPL OldTpl);
  EFI_STATUS GetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                          UINTN *DataSize, VOID *Data);
  EFI_STATUS SetVariable (const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                          UINTN DataSize, const VOID *Data);
  EFI_STATUS ReadSection (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *File,
                          EFI_SECTION_TYPE Type, UINTN Instance, VOID **Buffer, UINTN *Size,
                          UINT32 *AuthenticationStatus);

private:
  struct PoolBlock {
    size_t Size;
    EFI_MEMORY_TYPE Type;
    std::unique_ptr<uint8_t[]> Bytes; // Size bytes and a guard area
    bool Live;
  };
  // An injected failure: every call, or only the Nth one after it was set.
  struct CallFailure {
    EFI_STATUS Status = EFI_SUCCESS;
    unsigned Nth = 0;
    unsigned Calls = 0;
    bool Hits ();
  };

  void Trace (TraceCall Call);
  // A call that gave Status, and what it told after it (After).
  void Trace (const char *Service, std::string Detail, EFI_STATUS Status,
              std::string After = std::string ());
  void Fault (const std::string &Text);
  SimHandle *FindHandle (EFI_HANDLE Handle);
  SimVolume *FindVolume (const EFI_FIRMWARE_VOLUME2_PROTOCOL *This);
  VOID *PoolCopy (const void *Bytes, size_t Size, EFI_MEMORY_TYPE Type);
  static std::string VariableName (const CHAR16 *Name);

  SimBoard &Board;
  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES BootTable{};
  EFI_RUNTIME_SERVICES RuntimeTable{};

  // Handles and volumes stay where they were made (a handle is its
  // record's address); the indexes find one by the pointer the driver holds.
  std::deque<SimHandle> Handles;
  std::unordered_map<const void *, SimHandle *> HandleIndex;
  EFI_HANDLE Image = nullptr;
  std::map<SimGuidKey, EFI_STATUS> LocateProtocolFailures;
  std::map<SimGuidKey, VOID *> LocateProtocolLeftovers;
  EFI_STATUS LocateHandleBufferFailure = EFI_SUCCESS;
  bool EmptyHandleBufferSucceeds = false;
  std::deque<SimVolume> Volumes;
  std::unordered_map<const EFI_FIRMWARE_VOLUME2_PROTOCOL *, SimVolume *> VolumeIndex;
  std::deque<std::vector<uint8_t>> HiiInterfaces;

  std::map<const void *, PoolBlock> Pool;
  CallFailure AllocateFailure;

  EFI_TPL Tpl = TPL_APPLICATION;

  SimVariableStore Store;
  CallFailure GetFailure;
  CallFailure SetFailure;
  std::function<void (unsigned)> GetVariableHook;
  unsigned GetCalls = 0;
  unsigned SetCalls = 0;

  SimHobList HobList;
  bool HobListInstalled = false;
  std::vector<EFI_CONFIGURATION_TABLE> ConfigTables;
  std::unique_ptr<uint8_t[]> DxeServices;

  std::vector<std::string> FaultLog;
};
