// PMIC variant 2: the PMIC at 0x34 on bus 6, every access guarded.
// Slots marked "own" take the variant's operations; they stay empty until
// those operations are in the image.
#include "../PmicStubs.h"
#include "../PmicTables.h"

constinit const PmicOpsTable Variant2OpsTable = {
    .Bus = 6,
    .AddressA = 0x34,
    .AddressB = 0x34,
    .Reserved = 0,
    .Variant = 2,

    .ReadRegister = NULL,  // own
    .WriteRegister = NULL, // own
    .ReadAuxRegister = ReturnFalseForRegister,
    .WriteAuxRegister = ReturnZeroForWrite,
    .ApplyPresetA = NULL, // own
    .ApplyPresetB = NULL, // own
    .ApplyPresetC = NULL, // own
    .ApplyPresetD = ReturnZeroStatus,
    .InitializeDevice = NULL,  // own
    .ApplyRegisterList = NULL, // own
    .GetEventFlagsA = NULL,    // own
    .GetEventFlagsB = NULL,    // own
    .GetEventFlagsC = NULL,    // own
    .GetStatusBitA = NULL,     // own
    .GetStatusBitB = ReturnTrue,
    .GetStatusBitC = NULL, // own
    .ClearEventFlagsB = ReturnZeroStatus,
    .ClearEventFlagsA = NULL, // own
    .ClearEventFlagsD = DoNothing,
    .GetEventFlagsD = NULL,      // own
    .GetStatusBitD = NULL,       // own
    .SaveControlField = NULL,    // own
    .RestoreControlField = NULL, // own
    .GetStatusBitE = ReturnTrue,
    .ApplyProtectedSettingA = ReturnZeroStatus,
    .ApplyProtectedSettingB = NULL,
    .ReservedSlot26 = ReturnZeroStatus,
    .SetSwitchA = ReturnZeroForValue,
    .ReadMeasurementA = ReturnZero16,
    .ReadMeasurementB = NULL, // own
    .GetStatusFieldA = ReturnFalse,
    .GetStatusFieldB = ReturnFalse,
    .GetDeviceIdentity = NULL, // own
    .ReservedSlot33 = ReturnZeroStatus,
    .ReadLevelA = NULL,           // own
    .CheckLimitA = NULL,          // own
    .WriteVerifiedSetting = NULL, // own
    .ReadLevelB = NULL,           // own
    .ApplyPresetE = NULL,         // own
    .GetModeInfo = NULL,          // own
    .GetEventFlagsE = NULL,       // own
    .ReadMeasurementC = NULL,
    .ReadCounterA = NULL,
    .ReadCounterB = NULL,
    .ApplyModeSetting = NULL,     // own
    .RewriteEventRegister = NULL, // own
    .GetStatusBitF = NULL,        // own
};
