// The simulated firmware as an image on the emulated processor sees it: a
// system table, boot and runtime services tables and configuration table
// laid out for the image's word size, each service an address whose call
// is carried over to the same service of the board's SimFirmware (through
// its own tables, so every check and trace line is the host build's), with
// the arguments read in the image's convention and pointers translated
// both ways. Interfaces the firmware hands out are shown to the image as
// their bytes lie in the host, except where they hold pointers: the
// firmware-volume protocol (its ReadSection is a service) and the
// device-area protocol (its area pointer), which are laid out anew.
#pragma once

#include <cstdint>
#include <map>

class ImageMachine;
class SimFirmware;

class ImageFirmware {
public:
  ImageFirmware (ImageMachine &Machine, SimFirmware &Firmware);

  // The system table as the firmware stands now, and the image's handle.
  uint64_t SystemTable ();
  uint64_t ImageHandle ();

  // A status of the host's width as the image's EFI_STATUS holds it, and back.
  uint64_t GuestStatus (uint64_t Status) const;
  uint64_t HostStatus (uint64_t Status) const;

private:
  uint64_t Table (const void *Host, unsigned Slots, const std::map<unsigned, uint64_t> &Services);
  uint64_t Interface (const void *Guid, void *Host);
  void *HostPointer (uint64_t Guest, uint64_t Size);
  uint64_t FromWord (uint64_t Guest); // a UINTN the image passed by address
  void ToWord (uint64_t Guest, uint64_t Value);
  void AddBootServices ();
  void AddRuntimeServices ();
  uint64_t ReadSectionService ();

  ImageMachine &Machine;
  SimFirmware &Firmware;
  unsigned Width;
  std::map<unsigned, uint64_t> Boot;    // by slot: the service's address
  std::map<unsigned, uint64_t> Runtime; // by slot
  uint64_t ReadSection = 0;
  std::map<const void *, uint64_t> Made;     // interfaces laid out anew, by host address
  std::map<uint64_t, void *> VolumesByGuest; // the volume protocols among them
};
