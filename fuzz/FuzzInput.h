// The fuzzer's bytes read as the choices a target makes: each read takes
// what it needs from the front, and an input that has run out reads as
// zeros, so every input is a valid run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

class FuzzInput {
public:
  FuzzInput (const uint8_t *Data, size_t Size) : Data (Data), Size (Size) {}

  uint8_t Byte () { return Used < Size ? Data[Used++] : 0; }
  uint16_t Word16 () { return static_cast<uint16_t> (Byte () | Byte () << 8); }
  uint32_t Word32 () { return Word16 () | static_cast<uint32_t> (Word16 ()) << 16; }
  bool Flag () { return (Byte () & 1) != 0; }
  // A number from 0 to Most.
  unsigned Below (unsigned Most) { return Byte () % (Most + 1); }

  // Up to Most bytes, as many as the next byte asks for (and the input holds).
  std::vector<uint8_t> Bytes (size_t Most) {
    size_t Wanted = Word16 () % (Most + 1);
    return Take (Wanted);
  }
  std::vector<uint8_t> Take (size_t Wanted) {
    size_t Count = Wanted < Size - Used ? Wanted : Size - Used;
    std::vector<uint8_t> Out (Data + Used, Data + Used + Count);
    Used += Count;
    return Out;
  }
  std::vector<uint8_t> Rest () { return Take (Size - Used); }
  bool Empty () const { return Used >= Size; }

private:
  const uint8_t *Data;
  size_t Size;
  size_t Used = 0;
};

// A broken property: a crash the fuzzer reports with its input.
#define FUZZ_CHECK(Condition)                                                                      \
  do {                                                                                             \
    if (!(Condition)) {                                                                            \
      std::abort ();                                                                               \
    }                                                                                              \
  } while (0)
