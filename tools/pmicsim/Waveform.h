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

#include <cstdint>
#include <string>
#include <vector>

class WaveformRecorder {
public:
  // Records what every controller of the board puts on its wire from now
  // on, for as long as the recorder lives.
  explicit WaveformRecorder (SimI2c &I2c);
  ~WaveformRecorder ();
  WaveformRecorder (const WaveformRecorder &) = delete;
  WaveformRecorder &operator= (const WaveformRecorder &) = delete;

  // The time the wires carried traffic within [FromNs, ToNs): the bit times
  // of the pieces that began there.
  uint64_t WireNs (uint64_t FromNs, uint64_t ToNs) const;

  // The dump: one SCL/SDA pair per bus that carried traffic ("i2c6_scl",
  // "i2c6_sda"), times in nanoseconds of the board's virtual clock.
  std::string Vcd (const std::string &Title) const;

private:
  struct Piece {
    unsigned Row;
    SimI2cWireEvent Event;
  };
  SimI2c &I2c;
  std::vector<Piece> Pieces;
};
