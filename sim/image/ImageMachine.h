// A driver image on an emulated processor (Unicorn) wired to the active
// simulated board: its memory-mapped accesses outside the memory it runs
// in, and its port accesses, reach SimBoard::Active () as the host build's
// accesses do through soc/HardwareAccess.h; the rest of the processor's
// world is made here.
//
// Guest memory (the same layout for IA32 and X64, all below 4 GiB):
//   0x00100000  the stack: lowest, where the emulator finds a store's
//               memory without a search
//   0x00140000  firmware code: one return instruction per service, the
//               address a call from the host returns to
//   0x00150000  firmware data: the tables and structures made for the image
//   0x01000000  the image, loaded away from its preferred base so that its
//               base relocations are applied
//   0x10000000  windows onto the host's memory: pool blocks, handles,
//               interfaces and the HOB list as the simulated firmware holds
//               them, mapped page by page, so that the image reads and
//               writes the very bytes the firmware checks
// Everything else below 4 GiB is the board's: an access nobody claims reads
// all ones and is recorded, as in the host build.
//
// All of it is the emulator's RAM onto the same host bytes, read by the
// translated code directly. Unicorn 2.0 takes its slow path for every
// store to writable RAM (it looks for code to retranslate each time),
// which makes a store cost a microsecond: so only code is writable RAM,
// and the memory the image only reads and writes is write-protected, each
// store made by a hook (no dearer than a memory-mapped callback), while a
// load costs nothing beyond the translated code.
#pragma once

#include "PeImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct uc_struct;

class ImageMachine {
public:
  static constexpr uint64_t ImageBase = 0x01000000;

  ImageMachine (const ImageMachine &) = delete;
  ImageMachine &operator= (const ImageMachine &) = delete;
  ~ImageMachine ();

  // A fresh processor with the image loaded: every variable at its
  // load-time value, as after a power-on. Null with Why when it cannot be.
  static std::unique_ptr<ImageMachine> Create (const PeImage &Image, std::string &Why);
  // The same machine powered on again: as Create left it (the image's
  // bytes as loaded, firmware data and stack zero, no windows, services or
  // observers, the processor's registers), only the emulator's
  // translations of the unchanged code kept, which a fresh processor would
  // spend most of a short run making again. False when it cannot be (the
  // image overwrote code): Create a fresh one then.
  bool PowerOn ();

  unsigned PointerSize () const { return Width; }

  // --- guest memory
  // The host bytes behind guest memory, Size of them in one region; null
  // when they are not all there.
  void *ToHost (uint64_t Guest, uint64_t Size);
  // The guest address of host bytes: inside memory the image already sees,
  // or a new window onto them. 0 for null or for bytes the host has not
  // mapped (which the image then cannot reach).
  uint64_t ToGuest (const void *Host, uint64_t Size = 1);
  // Firmware data made for the image, zero-filled; stays for the power-on.
  uint64_t Allocate (uint64_t Size);
  bool Read (uint64_t Guest, void *Out, uint64_t Size);
  bool Write (uint64_t Guest, const void *Bytes, uint64_t Size);
  // A pointer-sized value of the image's width.
  uint64_t ReadWord (uint64_t Guest);
  bool WriteWord (uint64_t Guest, uint64_t Value);

  // --- calls both ways, in the image's convention (EFIAPI: cdecl on IA32,
  // the Microsoft x64 convention on X64)
  // Calls the image's function with integer or pointer arguments; false
  // with Error () when the processor stopped on anything but the return.
  bool Call (uint64_t Function, const std::vector<uint64_t> &Arguments, uint64_t &Result);
  // A service the image calls: the address to put in its tables. Serve
  // reads the arguments with Argument () and returns the value the image
  // receives.
  uint64_t AddService (std::function<uint64_t ()> Serve);
  uint64_t Argument (unsigned Index);
  // Runs Observe each time the image is about to execute Address.
  void OnExecute (uint64_t Address, std::function<void ()> Observe);

  // Stops the image at once: a service met something it cannot answer.
  void Fail (const std::string &Why);
  const std::string &Error () const { return Failure; }

private:
  struct Region {
    uint64_t Guest;
    uint8_t *Host;
    uint64_t Size;
  };
  explicit ImageMachine (unsigned Width);
  bool MapOwned (uint64_t Guest, uint64_t Size, std::string &Why);
  // Guest memory at Guest onto Size host bytes: run from RAM when Code,
  // else read from RAM and written through StoreHook.
  bool MapOnto (uint64_t Guest, uint8_t *Host, uint64_t Size, bool Code);
  bool CodeIntact () const;
  void IndexStored (const Region &Memory, bool Present);
  static bool StoreAcross (ImageMachine &Machine, uint64_t Address, int Size, int64_t Value);
  static void CodeHook (uc_struct *Engine, uint64_t Address, uint32_t Size, void *Self);
  // A store into memory the image reads and writes but never runs.
  static bool StoreHook (uc_struct *Engine, int Type, uint64_t Address, int Size, int64_t Value,
                         void *Self);

  uc_struct *Engine = nullptr;
  unsigned Width;
  std::vector<Region> Owned;   // memory made here, freed with the machine
  std::vector<Region> Windows; // host memory seen by the image
  std::vector<Region> Stored;  // the write-protected memory StoreHook writes
  size_t LastStored = 0;
  // The host bytes behind each page of Stored below the board's high span,
  // by guest page number: one load finds a store's bytes, where a search
  // of Stored (kept for a store across pages) costs a branch per region.
  struct FreePages {
    void operator() (uint8_t **Table) const;
  };
  std::unique_ptr<uint8_t *[], FreePages> StoredPages;
  uint64_t NextWindow;
  uint64_t NextData;
  size_t StoredAtStart = 0; // Stored before any window
  std::vector<std::function<uint64_t ()>> Services;
  std::vector<std::pair<uint64_t, std::function<void ()>>> Observers;
  std::vector<uint64_t> Hooked; // addresses with a code hook: kept across power-ons
  std::string Failure;
  // What PowerOn returns to: the code as made, the image as loaded, the
  // registers.
  std::vector<uint8_t> FirmwareCode;
  std::vector<uint8_t> LoadedImage;
  std::vector<std::pair<uint64_t, uint64_t>> CodeRuns; // the image's, by offset and size
  struct uc_context *Registers = nullptr;
};
