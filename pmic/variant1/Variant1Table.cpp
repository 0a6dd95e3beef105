// PMIC variant 1: the PMIC at 0x5E on bus 6 (the companion device on bus 2
// is reached only by the variant's own operations), every access guarded.
// Slots marked "own" take the variant's operations; they stay empty until
// those operations are in the image.
#include "../PmicStubs.h"
#include "../PmicTables.h"

constinit const PmicOpsTable Variant1OpsTable = {
    .Bus = 6,
    .AddressA = 0x5E,
    .AddressB = 0x5E,
    .Reserved = 0,
    .Variant = 1,

    .ReadRegister = NULL,  // own
    .WriteRegister = NULL, // own
    .ReadAuxRegister = NULL,
    .WriteAuxRegister = NULL,
    .ApplyPresetA = ReturnZeroStatus,
    .ApplyPresetB = ReturnZeroStatus,
    .ApplyPresetC = NULL, // own
    .ApplyPresetD = ReturnZeroStatus,
    .InitializeDevice = NULL,  // own
    .ApplyRegisterList = NULL, // own
    .GetEventFlagsA = NULL,    // own
    .GetEventFlagsB = NULL,    // own
    .GetEventFlagsC = NULL,    // own
    .GetStatusBitA = ReturnTrue,
    .GetStatusBitB = ReturnTrue,
    .GetStatusBitC = NULL,    // own
    .ClearEventFlagsB = NULL, // own
    .ClearEventFlagsA = NULL, // own
    .ClearEventFlagsD = DoNothing,
    .GetEventFlagsD = NULL, // own
    .GetStatusBitD = NULL,  // own
    .SaveControlField = NULL,
    .RestoreControlField = NULL,
    .GetStatusBitE = ReturnTrue,
    .ApplyProtectedSettingA = NULL,
    .ApplyProtectedSettingB = NULL,
    .ReservedSlot26 = NULL,
    .SetSwitchA = ReturnZeroForValue,
    .ReadMeasurementA = ReturnZero16,
    .ReadMeasurementB = NULL, // own
    .GetStatusFieldA = ReturnFalse,
    .GetStatusFieldB = ReturnFalse,
    .GetDeviceIdentity = NULL, // own
    .ReservedSlot33 = ReturnZeroStatus,
    .ReadLevelA = ReturnZero8,
    .CheckLimitA = NULL,          // own
    .WriteVerifiedSetting = NULL, // own
    .ReadLevelB = NULL,
    .ApplyPresetE = NULL,         // own
    .GetModeInfo = NULL,          // own
    .GetEventFlagsE = NULL,       // own
    .ReadMeasurementC = NULL,     // own
    .ReadCounterA = NULL,         // own
    .ReadCounterB = NULL,         // own
    .ApplyModeSetting = NULL,     // own
    .RewriteEventRegister = NULL, // own
    .GetStatusBitF = NULL,
};
