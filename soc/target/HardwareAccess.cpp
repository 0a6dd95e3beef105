// Real accesses for the image: volatile loads and stores of the stated width
// (the platform maps physical memory one to one) and the in/out instructions.
#include "../HardwareAccess.h"

namespace {
template <typename T> volatile T *Register (UINT32 Address) {
  return reinterpret_cast<volatile T *> (static_cast<UINTN> (Address));
}
} // namespace

UINT8 MmioRead8 (UINT32 Address) {
  return *Register<UINT8> (Address);
}
UINT16 MmioRead16 (UINT32 Address) {
  return *Register<UINT16> (Address);
}
UINT32 MmioRead32 (UINT32 Address) {
  return *Register<UINT32> (Address);
}
VOID MmioWrite8 (UINT32 Address, UINT8 Value) {
  *Register<UINT8> (Address) = Value;
}
VOID MmioWrite16 (UINT32 Address, UINT16 Value) {
  *Register<UINT16> (Address) = Value;
}
VOID MmioWrite32 (UINT32 Address, UINT32 Value) {
  *Register<UINT32> (Address) = Value;
}

UINT8 IoRead8 (UINT16 Port) {
  UINT8 Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

UINT32 IoRead32 (UINT16 Port) {
  UINT32 Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(Port) : "memory");
  return Value;
}

VOID IoWrite8 (UINT16 Port, UINT8 Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}

VOID IoWrite32 (UINT16 Port, UINT32 Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
