/*
 * Builds the catalogue of faults and looks entries up by name. Singles holds the faults laid on
 * alone; Definitions copies them and appends the pairs, each running two single injections on one
 * board; Faults strips that list down to the public part, in the same order. The lists are built
 * once, on first use, and never change afterwards, so pointers and references to their entries
 * stay good for the whole run.
 */
#include "FaultCatalogue.h"

#include "uefi/Guids.h"

#include <deque>
#include <string>

namespace FaultMatrix {
namespace {

// A power unit that keeps the bus for 5 ms before each grant: busy, well
// within the semaphore's 30 ms.
constexpr unsigned BusyGrantPolls = 500;
// At the 10 us a poll that 500 polls in 5 ms make, this is about 1 ms before each grant.
constexpr unsigned LateGrantPolls = 100;

// Lays Fault on all 256 registers of each device. The counter is wider than the register number on
// purpose: a uint8_t would wrap from 255 to 0 and the loop would never end. Fault is a plain
// function pointer, so the lambdas passed in cannot capture anything.
void EveryRegister (MatrixBoard &Board, void (*Fault) (SimI2cDevice &, uint8_t)) {
  Board.EachDevice ([Fault] (SimI2cDevice &Device) {
    for (unsigned Register = 0; Register < 256; ++Register) {
      Fault (Device, static_cast<uint8_t> (Register));
    }
  });
}

// One fault at a time.
const std::vector<FaultDefinition> &Singles () {
  using O = Outcome;
  // "none" must stay first: Single and DefinitionOf fall back to the front entry, and Check takes
  // the front of Faults as the healthy cell. "dead device" injects nothing because its false
  // Fitted already makes Run build the board without the devices.
  static const std::vector<FaultDefinition> All = {
      {{"none", O::Healthy}, true, [] (MatrixBoard &) {}},
      {{"address NACK", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachDevice ([] (SimI2cDevice &D) { D.RefuseAddress (); }); }},
      {{"register NACK", O::Failed},
       true,
       [] (MatrixBoard &B) {
         EveryRegister (B, [] (SimI2cDevice &D, uint8_t R) { D.RefuseRegister (R); });
       }},
      {{"data NACK", O::WritesRefused},
       true,
       [] (MatrixBoard &B) {
         // Only writes are refused here, so reads still give the healthy values, as the class
         // WritesRefused expects.
         EveryRegister (B, [] (SimI2cDevice &D, uint8_t R) { D.RefuseWrite (R); });
       }},
      {{"read never delivers", O::ReadsEmpty},
       true,
       [] (MatrixBoard &B) {
         EveryRegister (B, [] (SimI2cDevice &D, uint8_t R) { D.LoseRead (R); });
       }},
      {{"dead device", O::Failed}, false, [] (MatrixBoard &) {}},
      {{"controller stuck active", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.StuckActive (); }); }},
      {{"controller no room", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.NoRoom (); }); }},
      {{"bus stalled", O::Failed},
       true,
       [] (MatrixBoard &B) { B.EachController ([] (SimI2cController &C) { C.StallBus (); }); }},
      {{"enable status stuck", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         B.EachController ([] (SimI2cController &C) { C.EnableStatusStuck (); });
       }},
      {{"controller function-disabled", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         B.Board.I2c ().FunctionDisable (2);
         B.Board.I2c ().FunctionDisable (6);
       }},
      {{"controller hidden, area entry 0", O::NotReady},
       true,
       [] (MatrixBoard &B) {
         for (unsigned Row : {2u, 6u}) {
           // Row 2 gives 0xFE9A2000 and row 6 gives 0xFE9A6000: 4 KB for each row number.
           B.Board.I2c ().Hide (Row, 0xFE9A0000 + (Row << 12));
           B.Board.I2c ().SetAreaEntry (Row, 0);
         }
       }},
      {{"semaphore never granted", O::Healthy, true},
       true,
       [] (MatrixBoard &B) { B.SemaphoreMode (SemaphoreGrant::Never); }},
      {{"semaphore granted late", O::Healthy, true},
       true,
       [] (MatrixBoard &B) { B.SemaphoreMode (SemaphoreGrant::AfterPolls, LateGrantPolls); }},
      {{"busy power unit", O::Healthy, true},
       true,
       [] (MatrixBoard &B) { B.SemaphoreMode (SemaphoreGrant::AfterPolls, BusyGrantPolls); }},
      {{"device-area protocol missing", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.I2c ().RemoveDeviceArea (); }},
      {{"platform-option protocol missing", O::Healthy},
       true,
       [] (MatrixBoard &B) {
         B.Board.Firmware ().FailLocateProtocol (PlatformOptionProtocolGuid, EFI_NOT_FOUND);
       }},
      {{"PM timer all ones", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.StopTimer (0xFFFFFFFF); }},
      {{"PM timer frozen", O::Healthy},
       true,
       [] (MatrixBoard &B) { B.Board.StopTimer (0x00123456); }},
      {{"GetVariable fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailGetVariable (EFI_DEVICE_ERROR); }},
      {{"SetVariable fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailSetVariable (EFI_DEVICE_ERROR); }},
      {{"ReadSection fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Volume->FailReadSection (EFI_DEVICE_ERROR); }},
      {{"AllocatePool fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailAllocatePool (); }},
      {{"LocateHandleBuffer fails", O::Firmware},
       true,
       [] (MatrixBoard &B) { B.Board.Firmware ().FailLocateHandleBuffer (EFI_OUT_OF_RESOURCES); }},
  };
  return All;
}

// The controller faults and the lost reads, each with the semaphore granted
// late: the wait for the grant comes on top of the controller's, or of the
// read's 2 ms for a byte that never comes, in every transaction.
const char *const PairedFaults[] = {
    "controller stuck active", "controller no room",           "bus stalled",
    "enable status stuck",     "controller function-disabled", "controller hidden, area entry 0",
    "read never delivers",
};
constexpr const char *PairedGrant = "semaphore granted late";

// Searches Singles and not Definitions, because it is called while the list in Definitions is
// still being initialised, and entering that initialisation again is undefined. The names in
// PairedFaults and PairedGrant must match the table exactly, or the pair silently gets "none" for
// that half.
const FaultDefinition &Single (const std::string &Name) {
  for (const FaultDefinition &Definition : Singles ()) {
    if (Name == Definition.Public.Name) {
      return Definition;
    }
  }
  return Singles ().front ();
}

const std::vector<FaultDefinition> &Definitions () {
  // Fault keeps only a char pointer, so the joined names need an owner that lives as long as the
  // list. A deque leaves its elements in place on push_back; a vector could move short strings and
  // leave earlier c_str pointers dangling.
  static std::deque<std::string> Names;
  static const std::vector<FaultDefinition> All = [] {
    std::vector<FaultDefinition> List = Singles ();
    for (const char *Paired : PairedFaults) {
      const FaultDefinition &First = Single (Paired);
      const FaultDefinition &Second = Single (PairedGrant);
      Names.push_back (std::string (Paired) + ", " + PairedGrant);
      // The pair keeps the first fault's class, since a late grant alone changes no result.
      // Semaphore is left at its default false, so BoundNs gives the pair OneSecondNs. Capturing
      // by reference works because both entries live in the static list of Singles.
      List.push_back ({{Names.back ().c_str (), First.Public.Class},
                       First.Fitted,
                       [&First, &Second] (MatrixBoard &Board) {
                         First.Inject (Board);
                         Second.Inject (Board);
                       }});
    }
    return List;
  }();
  return All;
}

} // namespace

// Matches by the text of the name, so a copy of a Fault serves as well as the catalogue's own. An
// unknown name gives the definition of "none".
const FaultDefinition &DefinitionOf (const Fault &Injected) {
  for (const FaultDefinition &Definition : Definitions ()) {
    if (std::string (Definition.Public.Name) == Injected.Name) {
      return Definition;
    }
  }
  return Definitions ().front ();
}

// The 24 single faults and 7 pairs, 31 in all. Cells keep pointers into this list, so it must stay
// static and unchanged.
const std::vector<Fault> &Faults () {
  static const std::vector<Fault> All = [] {
    std::vector<Fault> List;
    for (const FaultDefinition &Definition : Definitions ()) {
      List.push_back (Definition.Public);
    }
    return List;
  }();
  return All;
}

// Unlike DefinitionOf, gives null for an unknown name instead of falling back to "none".
const Fault *FindFault (const std::string &Name) {
  for (const Fault &Candidate : Faults ()) {
    if (Name == Candidate.Name) {
      return &Candidate;
    }
  }
  return nullptr;
}

} // namespace FaultMatrix
