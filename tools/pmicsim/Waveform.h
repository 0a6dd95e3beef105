// The I2C buses of a run as the signals a logic analyser shows: what each
// controller put on its wire (sim/SimI2cController.h), drawn as SCL and SDA
// in a Value Change Dump that PulseView opens and sigrok-cli decodes.
//
// Each piece of a transfer is drawn in bit cells of the programmed clock:
// SCL falls at the start of a cell, SDA changes in the middle of the low
// phase and is sampled while SCL is high. A start pulls SDA low while SCL
// is high; a repeated start releases SDA, raises SCL and pulls SDA low; a
// stop raises SCL, then SDA. A read the device never answers is SCL held
// low for the byte's nine bit times with SDA released, and no data. Between
// transfers on a held bus SCL stays low.
#pragma once

#include "sim/SimI2c.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The dump written to its file as the run goes, so that a long run costs
// disk, not memory. Each bus's changes go to an unnamed temporary file of
// their own; at the end the header (which names the buses that carried
// traffic) and the changes of all buses in time order go to a file of a
// fresh name beside the dump's, which then takes the dump's name: a run that
// fails leaves no partial dump, and a link at the name is never written
// through.
class WaveformFile {
public:
  WaveformFile ();
  ~WaveformFile ();
  WaveformFile (const WaveformFile &) = delete;
  WaveformFile &operator= (const WaveformFile &) = delete;

  // Takes Path for the dump before the run: false, with the reason, when it
  // names something other than a regular file or no file can be made
  // beside it.
  bool Open (const std::string &Path, std::string &Error);
  // What a controller put on its wire (its row's bus).
  void Draw (unsigned Row, const SimI2cWireEvent &Event);
  // The dump under its name: one SCL/SDA pair per bus that carried traffic
  // ("i2c6_scl", "i2c6_sda"; bus 6's alone, idle, when none did), times in
  // nanoseconds of the board's virtual clock.
  bool Finish (const std::string &Title, std::string &Error);

private:
  struct Bus;
  std::string Path;
  std::string Temporary; // beside Path, until renamed
  std::FILE *Out = nullptr;
  std::array<std::unique_ptr<Bus>, SimI2c::Rows> Buses;
  uint64_t EndNs = 0;
  bool Failed = false;
};
