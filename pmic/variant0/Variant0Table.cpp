// PMIC variant 0: the auxiliary device at 0x5E and the main device at 0x6E
// on bus 6, reached without the guard.
// Slots marked "own" take the variant's operations; they stay empty until
// those operations are in the image.
#include "../PmicStubs.h"
#include "../PmicTables.h"

constinit const PmicOpsTable Variant0OpsTable = {
    .Bus = 6,
    .AddressA = 0x5E,
    .AddressB = 0x6E,
    .Reserved = 0,
    .Variant = 0,

    .ReadRegister = NULL,      // own
    .WriteRegister = NULL,     // own
    .ReadAuxRegister = NULL,   // own
    .WriteAuxRegister = NULL,  // own
    .ApplyPresetA = NULL,      // own
    .ApplyPresetB = NULL,      // own
    .ApplyPresetC = NULL,      // own
    .ApplyPresetD = NULL,      // own
    .InitializeDevice = NULL,  // own
    .ApplyRegisterList = NULL, // own
    .GetEventFlagsA = NULL,    // own
    .GetEventFlagsB = NULL,
    .GetEventFlagsC = NULL,
    .GetStatusBitA = NULL, // own
    .GetStatusBitB = NULL, // own
    .GetStatusBitC = NULL, // own
    .ClearEventFlagsB = NULL,
    .ClearEventFlagsA = NULL,       // own
    .ClearEventFlagsD = NULL,       // own
    .GetEventFlagsD = NULL,         // own
    .GetStatusBitD = NULL,          // own
    .SaveControlField = NULL,       // own
    .RestoreControlField = NULL,    // own
    .GetStatusBitE = NULL,          // own
    .ApplyProtectedSettingA = NULL, // own
    .ApplyProtectedSettingB = NULL, // own
    .ReservedSlot26 = ReturnZeroStatus,
    .SetSwitchA = NULL,        // own
    .ReadMeasurementA = NULL,  // own
    .ReadMeasurementB = NULL,  // own
    .GetStatusFieldA = NULL,   // own
    .GetStatusFieldB = NULL,   // own
    .GetDeviceIdentity = NULL, // own
    .ReservedSlot33 = ReturnZeroStatus,
    .ReadLevelA = ReturnZero8,
    .CheckLimitA = ReturnTrue,
    .WriteVerifiedSetting = NULL,
    .ReadLevelB = NULL,
    .ApplyPresetE = NULL,
    .GetModeInfo = NULL,
    .GetEventFlagsE = NULL,
    .ReadMeasurementC = NULL,
    .ReadCounterA = NULL,
    .ReadCounterB = NULL,
    .ApplyModeSetting = NULL,
    .RewriteEventRegister = NULL,
    .GetStatusBitF = NULL,
};
