// The HOB list and the platform-information record of the simulated firmware.
#include "SimFirmware.h"

#include "../uefi/UefiHob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Adding 7 and clearing the low three bits leaves multiples of 8 alone: 24 stays 24, while 25
// becomes 32.
size_t RoundUp8 (size_t Size) {
  return (Size + 7) & ~static_cast<size_t> (7);
}

EFI_HOB_GENERIC_HEADER Header (uint16_t Type, uint16_t Length) {
  EFI_HOB_GENERIC_HEADER Hob{};
  Hob.HobType = Type;
  Hob.HobLength = Length;
  return Hob;
}
} // namespace

// Allocating 64-bit words gives the list its 8-byte alignment. Terminating at once makes even an
// empty list walkable.
SimHobList::SimHobList () : Storage (new uint64_t[Capacity / 8]()) {
  Terminate ();
}

// Writes over the current end HOB, then puts a new one behind the added bytes. Advance must be at
// least Size. The capacity check also reserves room for that end HOB, which Used does not count.
void SimHobList::Append (const uint8_t *Bytes, size_t Size, size_t Advance) {
  if (Used + Advance + sizeof (EFI_HOB_GENERIC_HEADER) > Capacity) {
    std::fprintf (stderr, "simulated HOB list is full\n");
    std::abort ();
  }
  uint8_t *At = reinterpret_cast<uint8_t *> (Storage.get ()) + Used;
  std::memset (At, 0, Advance);
  std::memcpy (At, Bytes, Size);
  Used += Advance;
  Terminate ();
}

// Used stays where it is, so the next Append replaces this HOB.
void SimHobList::Terminate () {
  EFI_HOB_GENERIC_HEADER End = Header (EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof End);
  std::memcpy (reinterpret_cast<uint8_t *> (Storage.get ()) + Used, &End, sizeof End);
}

SimHobList &SimHobList::AddGuidHob (const EFI_GUID &Name, const std::vector<uint8_t> &Data) {
  // Five data bytes give 24 + 5 = 29, rounded up to 32.
  size_t Length = RoundUp8 (sizeof (EFI_HOB_GUID_TYPE) + Data.size ());
  // 0xFFF8 is the largest multiple of 8 the 16-bit length field can hold; anything longer would be
  // cut by the cast below.
  if (Length > 0xFFF8) {
    std::fprintf (stderr, "simulated GUID HOB too long\n");
    std::abort ();
  }
  std::vector<uint8_t> Bytes (Length, 0);
  EFI_HOB_GUID_TYPE Hob{};
  Hob.Header = Header (EFI_HOB_TYPE_GUID_EXTENSION, static_cast<uint16_t> (Length));
  Hob.Name = Name;
  std::memcpy (Bytes.data (), &Hob, sizeof Hob);
  // An empty vector may return a null data pointer, which must not reach memcpy.
  if (!Data.empty ()) {
    std::memcpy (Bytes.data () + sizeof Hob, Data.data (), Data.size ());
  }
  Append (Bytes.data (), Bytes.size (), Bytes.size ());
  return *this;
}

SimHobList &SimHobList::AddHob (uint16_t Type, uint16_t Length) {
  if (Length < sizeof (EFI_HOB_GENERIC_HEADER)) {
    return AddMalformedHob (Type, Length);
  }
  size_t Rounded = RoundUp8 (Length);
  // Rounded up, the longest lengths would no longer fit the 16-bit field.
  if (Rounded > 0xFFF8) {
    std::fprintf (stderr, "simulated HOB too long\n");
    std::abort ();
  }
  std::vector<uint8_t> Bytes (Rounded, 0);
  EFI_HOB_GENERIC_HEADER Hob = Header (Type, static_cast<uint16_t> (Rounded));
  std::memcpy (Bytes.data (), &Hob, sizeof Hob);
  Append (Bytes.data (), Bytes.size (), Bytes.size ());
  return *this;
}

// The list advances by 8 whatever length is declared. A header declaring 0 therefore makes a
// walker that trusts it stay in place.
SimHobList &SimHobList::AddMalformedHob (uint16_t Type, uint16_t DeclaredLength) {
  EFI_HOB_GENERIC_HEADER Hob = Header (Type, DeclaredLength);
  Append (reinterpret_cast<const uint8_t *> (&Hob), sizeof Hob, sizeof Hob);
  return *this;
}

// Earlier bytes past the new end HOB remain in storage until Append zeroes the space it reuses.
SimHobList &SimHobList::Clear () {
  Used = 0;
  Terminate ();
  return *this;
}

std::vector<uint8_t> SimPlatformInfo::Bytes () const {
  std::vector<uint8_t> Record (Size, 0);
  Record[2] = BoardCode;
  Record[169] = PmicVariant;
  return Record;
}
