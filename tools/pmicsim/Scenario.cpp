#include "Scenario.h"

#include "Slots.h"
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "sim/SimBoard.h"
#include "sim/SimFirmware.h"
#include "sim/SimI2c.h"
#include "sim/SimVariant1Pmic.h"
#include "sim/SimVariant3Pmic.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <set>

using Json = nlohmann::json;

namespace {

std::string Join (const std::string &Path, const std::string &Key) {
  return Path.empty () ? Key : Path + "." + Key;
}

std::string Element (const std::string &Path, size_t Index) {
  return Path + "[" + std::to_string (Index) + "]";
}

// A number in a string: decimal digits, or hex digits after "0x". No sign,
// no spaces, and a leading 0 is not octal ("010" is ten).
std::optional<uint64_t> ParseNumber (const std::string &Text) {
  bool HexDigits = Text.size () > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X');
  uint64_t Base = HexDigits ? 16 : 10;
  if (Text.size () == (HexDigits ? 2u : 0u)) {
    return std::nullopt;
  }
  uint64_t Result = 0;
  for (size_t Index = HexDigits ? 2 : 0; Index < Text.size (); ++Index) {
    unsigned char Character = static_cast<unsigned char> (Text[Index]);
    uint64_t Digit = 0;
    if (std::isdigit (Character)) {
      Digit = Character - '0';
    } else if (HexDigits && std::isxdigit (Character)) {
      Digit = std::tolower (Character) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (Result > (UINT64_MAX - Digit) / Base) {
      return std::nullopt;
    }
    Result = Result * Base + Digit;
  }
  return Result;
}

// A JSON value and the way to it from the document's root, from which the
// path for a message ("devices[2].address") is made only when one is needed:
// a path kept for every element of a long array would cost many times the
// document.
class Field {
public:
  explicit Field (const Json &Value) : Value (Value) {}
  // The member Key of Parent, or its element Index.
  Field (const Json &Value, const Field &Parent, std::string_view Key)
      : Value (Value), Parent (&Parent), Key (Key) {}
  Field (const Json &Value, const Field &Parent, size_t Index)
      : Value (Value), Parent (&Parent), Index (Index), IsElement (true) {}
  // Another value read at Place (a member's name read as a number).
  Field (const Json &Value, const Field &Place)
      : Value (Value), Parent (Place.Parent), Key (Place.Key), Index (Place.Index),
        IsElement (Place.IsElement) {}

  [[noreturn]] void Fail (const std::string &Message) const {
    const std::string Path = Where ();
    throw ScenarioError (
        Printable ((Path.empty () ? std::string ("scenario") : Path) + ": " + Message));
  }

  const Json &Raw () const { return Value; }

  // "calls[2].list"; empty for the root.
  std::string Where () const {
    if (Parent == nullptr) {
      return {};
    }
    const std::string Path = Parent->Where ();
    return IsElement ? Element (Path, Index) : Join (Path, std::string (Key));
  }

  // An object whose keys must all be among Known; another key fails with
  // Complaint.
  void Object (const std::vector<const char *> &Known,
               const std::string &Complaint = "unknown field") const {
    if (!Value.is_object ()) {
      Fail ("expected an object");
    }
    for (auto Item = Value.begin (); Item != Value.end (); ++Item) {
      bool Found = false;
      for (const char *Key : Known) {
        Found = Found || Item.key () == Key;
      }
      if (!Found) {
        Field (Item.value (), *this, Item.key ()).Fail (Complaint);
      }
    }
  }

  bool Has (const char *Key) const { return Value.is_object () && Value.contains (Key); }
  Field operator[] (const char *Key) const {
    if (!Has (Key)) {
      static const Json Missing;
      Field (Missing, *this, Key).Fail ("missing");
    }
    return Field (Value.at (Key), *this, Key);
  }

  // The elements of an array, each made as the loop reaches it.
  class Elements;
  Elements Array () const;

  // A whole number, written as a JSON number or as a string ("0x5E", "94").
  uint64_t Number (uint64_t Max, const char *What) const {
    std::optional<uint64_t> Result;
    if (Value.is_number_unsigned ()) {
      Result = Value.get<uint64_t> ();
    } else if (Value.is_string ()) {
      Result = ParseNumber (Value.get<std::string> ());
    }
    if (!Result || *Result > Max) {
      Fail (std::string ("expected ") + What);
    }
    return *Result;
  }
  uint8_t Byte () const { return static_cast<uint8_t> (Number (0xFF, "a byte (0 to 0xFF)")); }
  uint32_t Word () const { return static_cast<uint32_t> (Number (0xFFFFFFFF, "a 32-bit value")); }

  bool Boolean () const {
    if (!Value.is_boolean ()) {
      Fail ("expected true or false");
    }
    return Value.get<bool> ();
  }

  std::string String () const {
    if (!Value.is_string ()) {
      Fail ("expected a string");
    }
    return Value.get<std::string> ();
  }

  // Bytes as a hex string ("00 11 22" or "001122").
  std::vector<uint8_t> Bytes () const {
    std::string Digits;
    for (char Character : String ()) {
      if (Character == ' ') {
        continue;
      }
      if (!std::isxdigit (static_cast<unsigned char> (Character))) {
        Fail ("expected bytes as hex digits");
      }
      Digits += Character;
    }
    if (Digits.size () % 2 != 0) {
      Fail ("expected bytes as hex digits (an even number of them)");
    }
    std::vector<uint8_t> Result;
    for (size_t Index = 0; Index < Digits.size (); Index += 2) {
      Result.push_back (static_cast<uint8_t> (std::stoul (Digits.substr (Index, 2), nullptr, 16)));
    }
    return Result;
  }

  // A status by the name the report gives it ("EFI_DEVICE_ERROR").
  EFI_STATUS Status () const {
    EFI_STATUS Result = EFI_SUCCESS;
    if (!StatusByName (String (), Result)) {
      Fail ("expected a status name such as EFI_DEVICE_ERROR");
    }
    return Result;
  }

  // An optional "times" next to a fault: how often it strikes.
  unsigned Times () const {
    return Has ("times") ? static_cast<unsigned> ((*this)["times"].Number (1000000, "a count"))
                         : SimI2cDevice::Always;
  }

private:
  const Json &Value;
  const Field *Parent = nullptr;
  std::string_view Key;
  size_t Index = 0;
  bool IsElement = false;
};

// The view keeps its own copy of the array's field, which the elements
// name as their parent.
class Field::Elements {
public:
  explicit Elements (const Field &Array) : Array (Array) {}
  Elements (const Elements &) = delete;
  class Iterator {
  public:
    Iterator (const Field &Array, size_t Index) : Array (Array), Index (Index) {}
    Field operator* () const { return Field (Array.Value[Index], Array, Index); }
    Iterator &operator++ () {
      ++Index;
      return *this;
    }
    bool operator!= (const Iterator &Other) const { return Index != Other.Index; }

  private:
    const Field &Array;
    size_t Index;
  };
  Iterator begin () const { return Iterator (Array, 0); }
  Iterator end () const { return Iterator (Array, Array.Value.size ()); }

private:
  Field Array;
};

Field::Elements Field::Array () const {
  if (!Value.is_array ()) {
    Fail ("expected an array");
  }
  return Elements (*this);
}

void LoadSideband (const Field &List, SimBoard &Board) {
  for (const Field &Item : List.Array ()) {
    Item.Object ({"port", "offset", "value"});
    Board.Sideband ().Set (Item["port"].Byte (), Item["offset"].Word (), Item["value"].Word ());
  }
}

// Claimed memory locations: what the driver reads there, each access in the
// trace. A location laid over a block of the board (the PMC's registers)
// answers in its place.
void LoadMemory (const Field &List, SimBoard &Board) {
  for (const Field &Item : List.Array ()) {
    Item.Object ({"address", "value", "width"});
    unsigned Width = 32;
    if (Item.Has ("width")) {
      Width = static_cast<unsigned> (Item["width"].Number (32, "a width of 8, 16 or 32"));
      if (Width != 8 && Width != 16 && Width != 32) {
        Item["width"].Fail ("expected a width of 8, 16 or 32");
      }
    }
    uint32_t Bytes = Width / 8;
    uint32_t Address = Item["address"].Word ();
    if (Address > 0xFFFFFFFFu - (Bytes - 1)) {
      Item["address"].Fail ("the location runs past the end of the address space");
    }
    if (Address + (Bytes - 1) >= SimBoard::EcamBase &&
        Address < SimBoard::EcamBase + (256u << 20)) {
      Item["address"].Fail ("inside the PCI configuration window, which the board decodes itself");
    }
    uint64_t Max = Width == 32 ? 0xFFFFFFFFu : (1u << Width) - 1;
    uint32_t Value =
        static_cast<uint32_t> (Item["value"].Number (Max, Width == 8    ? "a byte (0 to 0xFF)"
                                                          : Width == 16 ? "a 16-bit value"
                                                                        : "a 32-bit value"));
    Board.Registers (Address, Bytes).Set (Address, Value, Width);
  }
}

void LoadSemaphore (const Field &Item, SimBoard &Board) {
  Item.Object ({"grant", "polls"});
  std::string Grant = Item["grant"].String ();
  if (Grant != "afterPolls" && Item.Has ("polls")) {
    Item["polls"].Fail ("only with \"afterPolls\"");
  }
  if (Grant == "atOnce") {
    Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::AtOnce);
  } else if (Grant == "never") {
    Board.Sideband ().SetSemaphoreGrant (SemaphoreGrant::Never);
  } else if (Grant == "afterPolls") {
    Board.Sideband ().SetSemaphoreGrant (
        SemaphoreGrant::AfterPolls,
        static_cast<unsigned> (Item["polls"].Number (1000000, "a number of polls")));
  } else {
    Item["grant"].Fail ("expected \"atOnce\", \"afterPolls\" or \"never\"");
  }
}

unsigned Row (const Field &Item) {
  return static_cast<unsigned> (Item.Number (6, "a bus from 0 to 6"));
}

// A transfer an earlier boot stage began and never ended: the controller
// enabled for Address with the bytes still in its transmit FIFO and no
// stop queued. That stage had placed the controller and taken it out of
// reset, so the entry must place it too.
void LoadLeftMidTransfer (const Field &Item, SimI2cController &Controller, bool Placed) {
  Item.Object ({"address", "bytes"});
  if (!Placed) {
    Item.Fail ("needs \"decoding\" or \"hidden\" first: the stage that used the controller "
               "placed it");
  }
  std::vector<uint8_t> Bytes;
  for (const Field &Byte : Item["bytes"].Array ()) {
    Bytes.push_back (Byte.Byte ());
  }
  if (Bytes.size () > SimI2cController::FifoDepth) {
    Item["bytes"].Fail ("more bytes than the transmit FIFO holds (" +
                        std::to_string (SimI2cController::FifoDepth) + ")");
  }
  Controller.LeftMidTransfer (
      static_cast<uint8_t> (Item["address"].Number (0x7F, "a 7-bit address (0 to 0x7F)")), Bytes);
}

void LoadControllers (const Field &List, SimBoard &Board) {
  // A bus may take several entries; it is still one controller, either off
  // PCI or on it.
  std::set<unsigned> Hidden, Decoding;
  for (const Field &Item : List.Array ()) {
    Item.Object ({"bus", "disabled", "hidden", "areaEntry", "decoding", "stuckActive", "noRoom",
                  "leftMidTransfer"});
    unsigned Bus = Row (Item["bus"]);
    SimI2cController &Controller = Board.I2c ().Controller (Bus);
    if (Item.Has ("disabled")) {
      Board.I2c ().FunctionDisable (Bus, Item["disabled"].Boolean ());
    }
    if (Item.Has ("hidden")) {
      if (Decoding.count (Bus) != 0) {
        Item["hidden"].Fail ("not with \"decoding\": a hidden controller is off PCI");
      }
      Board.I2c ().Hide (Bus, Item["hidden"].Word ());
      Hidden.insert (Bus);
    }
    if (Item.Has ("areaEntry")) {
      Board.I2c ().InstallDeviceArea ();
      Board.I2c ().SetAreaEntry (Bus, Item["areaEntry"].Word ());
    }
    if (Item.Has ("decoding")) {
      if (Hidden.count (Bus) != 0) {
        Item["decoding"].Fail ("not with \"hidden\": a hidden controller is off PCI");
      }
      Controller.Decode (Item["decoding"].Word ());
      Decoding.insert (Bus);
    }
    if (Item.Has ("stuckActive")) {
      Controller.StuckActive (Item["stuckActive"].Boolean ());
    }
    if (Item.Has ("noRoom")) {
      Controller.NoRoom (Item["noRoom"].Boolean ());
    }
    if (Item.Has ("leftMidTransfer")) {
      LoadLeftMidTransfer (Item["leftMidTransfer"], Controller,
                           Hidden.count (Bus) != 0 || Decoding.count (Bus) != 0);
    }
  }
}

// An entry that names none of Kinds would do nothing: a mistake, refused.
void RequireOneOf (const Field &Item, const std::vector<const char *> &Kinds) {
  std::string Names;
  for (const char *Kind : Kinds) {
    if (Item.Has (Kind)) {
      return;
    }
    Names += (Names.empty () ? "" : ", ") + std::string (Kind);
  }
  Item.Fail ("expected one of " + Names);
}

void LoadBehaviour (const Field &Item, SimI2cDevice &Device) {
  Item.Object ({"register", "clearAfterReads", "readSequence", "writeOneToClear", "readOnly"});
  RequireOneOf (Item, {"clearAfterReads", "readSequence", "writeOneToClear", "readOnly"});
  uint8_t Register = Item["register"].Byte ();
  if (Item.Has ("clearAfterReads")) {
    Field Clear = Item["clearAfterReads"];
    Clear.Object ({"mask", "reads"});
    Device.ClearAfterReads (Register, Clear["mask"].Byte (),
                            static_cast<unsigned> (Clear["reads"].Number (1000000, "a count")));
  }
  if (Item.Has ("readSequence")) {
    std::vector<uint8_t> Values;
    for (const Field &Value : Item["readSequence"].Array ()) {
      Values.push_back (Value.Byte ());
    }
    Device.ReadSequence (Register, Values);
  }
  if (Item.Has ("writeOneToClear")) {
    Device.WriteOneToClear (Register, Item["writeOneToClear"].Byte ());
  }
  if (Item.Has ("readOnly")) {
    Device.ReadOnly (Register, Item["readOnly"].Byte ());
  }
}

void LoadDeviceFault (const Field &Item, SimI2cDevice &Device) {
  Item.Object ({"refuseAddress", "refuseRegister", "refuseWrite", "loseRead", "times"});
  RequireOneOf (Item, {"refuseAddress", "refuseRegister", "refuseWrite", "loseRead"});
  if (Item.Has ("refuseAddress") && Item["refuseAddress"].Boolean ()) {
    Device.RefuseAddress (Item.Times ());
  }
  if (Item.Has ("refuseRegister")) {
    Device.RefuseRegister (Item["refuseRegister"].Byte (), Item.Times ());
  }
  if (Item.Has ("refuseWrite")) {
    Device.RefuseWrite (Item["refuseWrite"].Byte (), Item.Times ());
  }
  if (Item.Has ("loseRead")) {
    Device.LoseRead (Item["loseRead"].Byte (), Item.Times ());
  }
}

void LoadDevices (const Field &List, SimBoard &Board) {
  for (const Field &Item : List.Array ()) {
    Item.Object ({"bus", "address", "registers", "behaviours", "faults"});
    unsigned Bus = Row (Item["bus"]);
    uint8_t Address =
        static_cast<uint8_t> (Item["address"].Number (0x7F, "a 7-bit address (0 to 0x7F)"));
    SimI2cDevice &Device = Board.I2c ().Bus (Bus).Device (Address);
    if (Item.Has ("registers")) {
      Field Registers = Item["registers"];
      if (!Registers.Raw ().is_object ()) {
        Registers.Fail ("expected an object of register: value");
      }
      std::set<uint8_t> Given;
      for (auto Entry = Registers.Raw ().begin (); Entry != Registers.Raw ().end (); ++Entry) {
        Field Value (Entry.value (), Registers, Entry.key ());
        uint8_t Register = Field (Json (Entry.key ()), Value).Byte ();
        if (!Given.insert (Register).second) {
          Value.Fail ("register given twice");
        }
        Device.Set (Register, Value.Byte ());
      }
    }
    if (Item.Has ("behaviours")) {
      for (const Field &Behaviour : Item["behaviours"].Array ()) {
        LoadBehaviour (Behaviour, Device);
      }
    }
    if (Item.Has ("faults")) {
      for (const Field &Fault : Item["faults"].Array ()) {
        LoadDeviceFault (Fault, Device);
      }
    }
  }
}

// A count of reads, or "never" for a wait that does not end.
unsigned ReadsOrNever (const Field &Item, const char *What) {
  return Item.Raw () == "never"
             ? SimI2cDevice::Always
             : static_cast<unsigned> (Item.Number (SimI2cDevice::Always - 1, What));
}

// PMIC variant 1 and its companion device with their own behaviour: the
// conversion engine behind 0x50 and the ready bit of 0x01, the limit
// conversion 0xA5 starts, the read-back register 0x27, the event register
// that clears the bits written as 1.
std::shared_ptr<SimVariant1Pmic> LoadVariant1Pmic (const Field &Item, SimBoard &Board) {
  Item.Object ({"conversion", "limitConversion", "resultWaiting", "settingTakesAt"});
  auto Model = std::make_shared<SimVariant1Pmic> (Board);
  const char *Result = "a 10-bit result (0 to 0x3FF)";
  for (const char *Name : {"conversion", "limitConversion"}) {
    if (!Item.Has (Name)) {
      continue;
    }
    Field Engine = Item[Name];
    Engine.Object ({"result", "polls"});
    uint16_t Value = static_cast<uint16_t> (Engine["result"].Number (0x3FF, Result));
    unsigned Polls =
        Engine.Has ("polls") ? ReadsOrNever (Engine["polls"], "a number of reads or \"never\"") : 0;
    if (Name == std::string ("conversion")) {
      Model->Conversion (Value, Polls);
    } else {
      Model->LimitConversion (Value, Polls);
    }
  }
  if (Item.Has ("resultWaiting")) {
    Model->ResultWaiting (static_cast<uint16_t> (Item["resultWaiting"].Number (0x3FF, Result)));
  }
  if (Item.Has ("settingTakesAt")) {
    Field Attempt = Item["settingTakesAt"];
    unsigned At = ReadsOrNever (Attempt, "an attempt from 1 or \"never\"");
    if (At == 0) {
      Attempt.Fail ("expected an attempt from 1 or \"never\"");
    }
    Model->SettingTakesAt (At);
  }
  return Model;
}

// The devices of PMIC variant 3 on bus 6 with their own behaviour: the
// conversion's status, the indirect window of 0x5E and its extended
// registers, the event registers that clear the bits written as 1.
std::shared_ptr<SimVariant3Pmic> LoadVariant3Pmic (const Field &Item, SimBoard &Board) {
  Item.Object ({"conversion", "extended"});
  auto Model = std::make_shared<SimVariant3Pmic> (Board);
  if (Item.Has ("conversion")) {
    Field Conversion = Item["conversion"];
    Conversion.Object ({"high", "low", "busyReads", "busy"});
    unsigned BusyReads = 0;
    if (Conversion.Has ("busyReads")) {
      Field Reads = Conversion["busyReads"];
      BusyReads = Reads.Raw () == "never"
                      ? SimVariant3Pmic::Never
                      : static_cast<unsigned> (Reads.Number (
                            SimVariant3Pmic::Never - 1, "a number of status reads or \"never\""));
    }
    Model->Conversion (Conversion["high"].Byte (), Conversion["low"].Byte (), BusyReads,
                       Conversion.Has ("busy") ? Conversion["busy"].Byte () : 0x00);
  }
  if (Item.Has ("extended")) {
    Field Extended = Item["extended"];
    if (!Extended.Raw ().is_object ()) {
      Extended.Fail ("expected an object of register: value");
    }
    std::set<uint16_t> Given;
    for (auto Entry = Extended.Raw ().begin (); Entry != Extended.Raw ().end (); ++Entry) {
      Field Value (Entry.value (), Extended, Entry.key ());
      uint16_t Number =
          static_cast<uint16_t> (Field (Json (Entry.key ()), Value)
                                     .Number (0xFFFF, "an extended register number (0 to 0xFFFF)"));
      if (!Given.insert (Number).second) {
        Value.Fail ("extended register given twice");
      }
      Model->SetExtended (Number, Value.Byte ());
    }
  }
  return Model;
}

// Interfaces the scenario installs live as long as the board.
struct InstalledInterfaces {
  PLATFORM_OPTION_PROTOCOL PlatformOption{};
};

// A platform has a handful of firmware volumes, and each simulated one is a
// protocol instance on a handle of its own: millions of them would take
// gigabytes for nothing a driver could meet.
constexpr size_t MostVolumes = 4096;

void LoadVolumes (const Field &List, SimBoard &Board) {
  Field::Elements Items = List.Array ();
  if (List.Raw ().size () > MostVolumes) {
    List.Fail ("expected at most " + std::to_string (MostVolumes) + " volumes");
  }
  for (const Field &Item : Items) {
    Item.Object ({"nvramFile", "failReadSection"});
    SimVolume &Volume = Board.Firmware ().AddVolume ();
    if (Item.Has ("nvramFile")) {
      Volume.AddFile (NvramFileGuid, Item["nvramFile"].Bytes ());
    }
    if (Item.Has ("failReadSection")) {
      Volume.FailReadSection (Item["failReadSection"].Status ());
    }
  }
}

void LoadNvram (const Field &Item, SimBoard &Board) {
  Item.Object ({"bytes", "attributes"});
  UINT32 Attributes = Item.Has ("attributes") ? Item["attributes"].Word () : 7;
  std::vector<uint8_t> Bytes = Item["bytes"].Bytes ();
  if (Bytes.empty ()) {
    // Writing no bytes deletes a variable: no store holds an empty one.
    Item["bytes"].Fail ("expected at least one byte");
  }
  Board.Firmware ().PutVariable (u"nvram", NvramVariableGuid, Attributes, Bytes);
}

void LoadFirmwareFaults (const Field &Item, SimBoard &Board) {
  Item.Object ({"getVariable", "setVariable", "allocatePool", "locateHandleBuffer"});
  SimFirmware &Firmware = Board.Firmware ();
  if (Item.Has ("getVariable")) {
    Firmware.FailGetVariable (Item["getVariable"].Status ());
  }
  if (Item.Has ("setVariable")) {
    Firmware.FailSetVariable (Item["setVariable"].Status ());
  }
  if (Item.Has ("allocatePool") && Item["allocatePool"].Boolean ()) {
    Firmware.FailAllocatePool ();
  }
  if (Item.Has ("locateHandleBuffer")) {
    Firmware.FailLocateHandleBuffer (Item["locateHandleBuffer"].Status ());
  }
}

RegisterListEntry LoadListEntry (const Field &Item) {
  Item.Object ({"register", "op", "mask", "value"});
  static const std::map<std::string, RegisterListOp> Ops = {
      {"MaskedReplace", MaskedReplace},
      {"MaskedAnd", MaskedAnd},
      {"MaskedOr", MaskedOr},
      {"ClearMask", ClearMask},
  };
  RegisterListEntry Entry =
      RegisterListItem (Item["register"].Byte (), MaskedReplace, Item["mask"].Byte (),
                        Item.Has ("value") ? Item["value"].Byte () : 0);
  Field Op = Item["op"];
  if (Op.Raw ().is_string () && Ops.count (Op.String ()) != 0) {
    Entry.Op = Ops.at (Op.String ());
  } else {
    // Any other code is allowed as a number: the list algorithm skips it.
    Entry.Op = static_cast<UINT32> (
        Op.Number (0xFFFFFFFF, "an op name (MaskedReplace, MaskedAnd, MaskedOr, ClearMask) or a "
                               "number"));
  }
  return Entry;
}

ScenarioCall LoadCall (const Field &Item) {
  if (!Item.Raw ().is_object ()) {
    Item.Fail ("expected an object with a \"slot\"");
  }
  std::string Name = Item["slot"].String ();
  const SlotInfo *Slot = FindSlot (Name);
  if (Slot == nullptr) {
    Item["slot"].Fail ("unknown slot \"" + Name + "\" (slots: " + SlotNames () + ")");
  }
  std::vector<const char *> Known = {"slot", "preset", "nullPointers"};
  Known.insert (Known.end (), Slot->Inputs.begin (), Slot->Inputs.end ());
  if (Slot->Kind == SlotKind::ApplyRegisterList) {
    Known.push_back ("list");
  }
  Item.Object (Known, "not an argument of " + Name);

  ScenarioCall Call;
  Call.Slot = Slot;
  for (const char *Input : Slot->Inputs) {
    Call.Inputs.push_back (InputDigits (*Slot) == 8 ? Item[Input].Word () : Item[Input].Byte ());
  }
  if (Item.Has ("preset")) {
    Item["preset"].Object (Slot->Outputs, "not an output of " + Name);
  }
  std::set<std::string> Nulls;
  if (Item.Has ("nullPointers")) {
    for (const Field &Output : Item["nullPointers"].Array ()) {
      std::string Named = Output.String ();
      bool Known = false;
      for (const char *Candidate : Slot->Outputs) {
        Known = Known || Named == Candidate;
      }
      if (!Known) {
        Output.Fail ("not an output of " + Name);
      }
      if (!Nulls.insert (Named).second) {
        Output.Fail ("given twice");
      }
      if (Item.Has ("preset") && Item["preset"].Has (Named.c_str ())) {
        Output.Fail ("a NULL output has no preset");
      }
    }
  }
  for (const char *Output : Slot->Outputs) {
    Call.NullOutputs.push_back (Nulls.count (Output) != 0);
    uint64_t Preset = 0;
    if (Item.Has ("preset") && Item["preset"].Has (Output)) {
      const Field Presets = Item["preset"];
      const Field Value = Presets[Output];
      Preset = OutputDigits (*Slot) == 8 ? Value.Word () : Value.Byte ();
    }
    Call.OutputPresets.push_back (Preset);
  }
  if (Slot->Kind == SlotKind::ApplyRegisterList) {
    for (const Field &Entry : Item["list"].Array ()) {
      Call.List.push_back (LoadListEntry (Entry));
    }
  }
  return Call;
}

// Builds the document from the parser's events, refusing a field given twice
// (a parser would keep only one of them, silently) and nesting deeper than
// any scenario has. Time and memory are linear in the text: the duplicate
// check asks the object being built, and a field's path is made only for
// the message.
class DocumentReader final : public nlohmann::json_sax<Json> {
public:
  // A scenario nests six levels at most (devices, a device, its behaviours,
  // one of them, its clearAfterReads); a file nested deeper is not one.
  static constexpr size_t MaxDepth = 16;

  Json Document;
  std::optional<std::string> Error;

  bool null () override { return Put (Json ()); }
  bool boolean (bool Value) override { return Put (Value); }
  bool number_integer (number_integer_t Value) override { return Put (Value); }
  bool number_unsigned (number_unsigned_t Value) override { return Put (Value); }
  bool number_float (number_float_t Value, const string_t &) override { return Put (Value); }
  bool string (string_t &Value) override { return Put (std::move (Value)); }
  bool binary (binary_t &) override { return Refuse ("", "malformed JSON: binary value"); }

  bool start_object (std::size_t) override { return Open (Json::object ()); }
  bool start_array (std::size_t) override { return Open (Json::array ()); }
  bool end_object () override { return Close (); }
  bool end_array () override { return Close (); }

  bool key (string_t &Name) override {
    Frame &Current = Stack.back ();
    if (Current.Value->contains (Name)) {
      return Refuse (Join (Where (Stack.size () - 1), Name), "given twice");
    }
    Current.Key = std::move (Name);
    return true;
  }

  bool parse_error (std::size_t, const std::string &,
                    const nlohmann::detail::exception &Problem) override {
    // The parser's account without its own tag: "parse error at line 1, ...".
    std::string What = Problem.what ();
    size_t Tag = What.find ("] ");
    Error =
        Printable ("malformed JSON: " + (Tag == std::string::npos ? What : What.substr (Tag + 2)));
    return false;
  }

private:
  struct Frame {
    Json *Value; // the object or array being filled
    std::string Key;
  };

  // The path of the value now being read in the frames below Depth:
  // "calls[2].list".
  std::string Where (size_t Depth) const {
    std::string Path;
    for (size_t Index = 0; Index < Depth; ++Index) {
      const Frame &Level = Stack[Index];
      Path = Level.Value->is_object () ? Join (Path, Level.Key)
                                       : Element (Path, Level.Value->size () - 1);
    }
    return Path;
  }

  bool Refuse (const std::string &Path, const std::string &Message) {
    Error = Printable ((Path.empty () ? std::string ("scenario") : Path) + ": " + Message);
    return false;
  }

  Json *Place (Json &&Value) {
    if (Stack.empty ()) {
      Document = std::move (Value);
      return &Document;
    }
    Frame &Current = Stack.back ();
    if (Current.Value->is_object ()) {
      return &((*Current.Value)[Current.Key] = std::move (Value));
    }
    Current.Value->push_back (std::move (Value));
    return &Current.Value->back ();
  }

  bool Put (Json &&Value) {
    Place (std::move (Value));
    return true;
  }

  bool Open (Json &&Container) {
    if (Stack.size () >= MaxDepth) {
      // Where names the container's own place once it is counted.
      Place (Json ());
      return Refuse (Where (Stack.size ()),
                     "nested deeper than " + std::to_string (MaxDepth) + " levels");
    }
    Stack.push_back ({Place (std::move (Container)), {}});
    return true;
  }

  bool Close () {
    Stack.pop_back ();
    return true;
  }

  std::vector<Frame> Stack;
};

// The document, or a ScenarioError for text that is not JSON, that gives a
// field twice or that nests too deep.
Json Parse (const std::string &Text) {
  DocumentReader Reader;
  if (!Json::sax_parse (Text, &Reader) || Reader.Error) {
    throw ScenarioError (Reader.Error.value_or ("malformed JSON"));
  }
  // The parser takes a NUL byte for the end of its input and the rest
  // unread; whatever follows the document there is not white space.
  if (const size_t Nul = Text.find ('\0'); Nul != std::string::npos) {
    throw ScenarioError ("malformed JSON: text after the document at byte " + std::to_string (Nul) +
                         " (a NUL byte)");
  }
  return std::move (Reader.Document);
}

} // namespace

std::string Printable (const std::string &Text) {
  std::string Out;
  for (char Character : Text) {
    unsigned char Byte = static_cast<unsigned char> (Character);
    if (Byte >= 0x20 && Byte < 0x7F) {
      Out += Character;
    } else {
      Out += "\\x" + Hex (Byte, 2);
    }
  }
  return Out;
}

Scenario LoadScenario (const std::string &Text, SimBoard &Board) {
  Json Document = Parse (Text);

  Field Root (Document);
  Root.Object ({"name", "variant", "platformInfo", "boardCode", "revision", "sideband", "semaphore",
                "memory", "platformOption", "deviceArea", "controllers", "variant1Pmic",
                "variant3Pmic", "devices", "volumes", "nvram", "firmwareFaults", "calls"});
  Scenario Scene;
  if (Root.Has ("name")) {
    Scene.Name = Root["name"].String ();
  }

  SimFirmware &Firmware = Board.Firmware ();
  Firmware.InstallHiiProtocols ();
  Firmware.InstallDxeServicesTable ();
  bool PlatformInfo = !Root.Has ("platformInfo") || Root["platformInfo"].Boolean ();
  // Checked even when there is no record to put them in.
  uint8_t Variant = 0;
  if (PlatformInfo || Root.Has ("variant")) {
    Variant = static_cast<uint8_t> (Root["variant"].Number (4, "a PMIC variant from 0 to 4"));
  }
  uint8_t BoardCode = Root.Has ("boardCode") ? Root["boardCode"].Byte () : 0;
  if (PlatformInfo) {
    Firmware.AddPlatformInfo (Variant, BoardCode);
  } else {
    Firmware.InstallHobList ();
  }
  if (Root.Has ("revision")) {
    Board.SetRevision (Root["revision"].Byte ());
  }
  if (Root.Has ("sideband")) {
    LoadSideband (Root["sideband"], Board);
  }
  if (Root.Has ("semaphore")) {
    LoadSemaphore (Root["semaphore"], Board);
  }
  if (Root.Has ("memory")) {
    LoadMemory (Root["memory"], Board);
  }
  if (Root.Has ("platformOption") && !Root["platformOption"].Raw ().is_null ()) {
    auto Interfaces = std::make_shared<InstalledInterfaces> ();
    Interfaces->PlatformOption.OptionFlag = Root["platformOption"].Byte ();
    Scene.Interfaces.push_back (Interfaces);
    Firmware.InstallProtocol (PlatformOptionProtocolGuid, &Interfaces->PlatformOption);
  }
  if (!Root.Has ("deviceArea") || Root["deviceArea"].Boolean ()) {
    Board.I2c ().InstallDeviceArea ();
  }
  if (Root.Has ("controllers")) {
    LoadControllers (Root["controllers"], Board);
  }
  if (Root.Has ("deviceArea") && !Root["deviceArea"].Boolean ()) {
    Board.I2c ().RemoveDeviceArea ();
  }
  if (Root.Has ("variant1Pmic")) {
    if (Root.Has ("variant3Pmic")) {
      Root["variant1Pmic"].Fail ("not with \"variant3Pmic\": both PMICs answer at 6:5E");
    }
    Scene.Interfaces.push_back (LoadVariant1Pmic (Root["variant1Pmic"], Board));
  }
  if (Root.Has ("variant3Pmic")) {
    Scene.Interfaces.push_back (LoadVariant3Pmic (Root["variant3Pmic"], Board));
  }
  if (Root.Has ("devices")) {
    LoadDevices (Root["devices"], Board);
  }
  if (Root.Has ("volumes")) {
    LoadVolumes (Root["volumes"], Board);
  }
  if (Root.Has ("nvram")) {
    LoadNvram (Root["nvram"], Board);
  }
  if (Root.Has ("firmwareFaults")) {
    LoadFirmwareFaults (Root["firmwareFaults"], Board);
  }
  if (Root.Has ("calls")) {
    for (const Field &Call : Root["calls"].Array ()) {
      Scene.Calls.push_back (LoadCall (Call));
    }
  }
  return Scene;
}
