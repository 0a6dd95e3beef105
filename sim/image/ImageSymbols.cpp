/*
 * Turns the text map a linker leaves beside an image into a table from symbol name to offset from
 * the preferred load address. Read works out the map's path and passes the stream to ReadMap,
 * which fills the table that Find and FindC search. Being relative, the offsets hold at whatever
 * address the image is loaded.
 */
#include "ImageSymbols.h"

#include <fstream>
#include <sstream>

namespace {

// lld-link's map: "Preferred load address is 0000000000400000", then one
// line per public symbol: " 0001:00000034  _DriverEntry  0000000000401034  obj".
bool ReadMap (std::istream &In, std::map<std::string, uint32_t> &Rvas, std::string &Why) {
  std::optional<uint64_t> Base;
  const std::string BaseLine = "Preferred load address is ";
  for (std::string Line; std::getline (In, Line);) {
    size_t At = Line.find (BaseLine);
    if (At != std::string::npos) {
      Base = std::stoull (Line.substr (At + BaseLine.size ()), nullptr, 16);
      continue;
    }
    std::istringstream Fields (Line);
    std::string Where, Name, Address;
    // Headings and other lines fail one of these width tests: "0001:00000034" is 13 characters, an
    // address 16.
    if (!(Fields >> Where >> Name >> Address) || Where.size () != 13 || Where[4] != ':' ||
        Address.size () != 16 || !Base) {
      continue;
    }
    uint64_t Value = std::stoull (Address, nullptr, 16);
    // 0x401034 with base 0x400000 gives 0x1034. A repeated name keeps its first offset.
    if (Value >= *Base && Value - *Base < (1ull << 32)) {
      Rvas.emplace (Name, static_cast<uint32_t> (Value - *Base));
    }
  }
  if (!Base) {
    Why = "no preferred load address in the map";
    return false;
  }
  return true;
}

} // namespace

bool ImageSymbols::Read (const std::string &ImagePath, std::string &Why) {
  std::string Stem = ImagePath;
  size_t Dot = Stem.rfind ('.');
  // A dot before a later slash belongs to a directory, so "out.d/Driver" becomes
  // "out.d/Driver.map".
  if (Dot != std::string::npos && Stem.find ('/', Dot) == std::string::npos) {
    Stem.erase (Dot);
  }
  std::string MapPath = Stem + ".map";
  std::ifstream Map (MapPath);
  if (!Map) {
    Why = "no symbols beside the image (" + MapPath + ")";
    return false;
  }
  Rvas.clear ();
  if (!ReadMap (Map, Rvas, Why)) {
    Why = MapPath + ": " + Why;
    return false;
  }
  return true;
}

std::optional<uint32_t> ImageSymbols::Find (const std::string &Name) const {
  auto Found = Rvas.find (Name);
  return Found == Rvas.end () ? std::nullopt : std::optional<uint32_t> (Found->second);
}

std::optional<uint32_t> ImageSymbols::FindC (const std::string &Name) const {
  std::optional<uint32_t> Plain = Find (Name);
  return Plain ? Plain : Find ("_" + Name);
}
