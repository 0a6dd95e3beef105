#include "ReportWriter.h"

std::string HexText (uint64_t Value, unsigned Digits) {
  return "0x" + Hex (Value, Digits);
}

std::string BytesText (const std::vector<uint8_t> &Bytes, size_t Most) {
  std::string Text;
  for (size_t Index = 0; Index < Bytes.size () && Index < Most; ++Index) {
    // Appended piece by piece: gcc 12 at -O3 warns falsely of an overlap
    // (-Wrestrict) in a literal added to a temporary string.
    Text += Index == 0 ? "" : " ";
    Text += Hex (Bytes[Index], 2);
  }
  return Bytes.size () > Most ? Text + " ..." : Text;
}

bool Canonical (const SlotResult &Result) {
  return Result.Value <= 1;
}
