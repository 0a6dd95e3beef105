// PMIC variant 3: direct transactions to fixed devices on bus 6; no register
// accessors and no register-list applier.
// Slots marked "own" take the variant's operations; they stay empty until
// those operations are in the image.
#include "../PmicStubs.h"
#include "../PmicTables.h"

constinit const PmicOpsTable Variant3OpsTable = {
    .Bus = 6,
    .AddressA = 0x5E,
    .AddressB = 0x6E,
    .Reserved = 0,
    .Variant = 3,

    .ReadRegister = ReturnFalseForRegister,
    .WriteRegister = ReturnZeroForWrite,
    .ReadAuxRegister = ReturnFalseForRegister,
    .WriteAuxRegister = ReturnZeroForWrite,
    .ApplyPresetA = ReturnZeroStatus,
    .ApplyPresetB = ReturnZeroStatus,
    .ApplyPresetC = ReturnZeroStatus,
    .ApplyPresetD = ReturnZeroStatus,
    .InitializeDevice = NULL, // own
    .ApplyRegisterList = ReturnZeroForList,
    .GetEventFlagsA = NULL, // own
    .GetEventFlagsB = NULL,
    .GetEventFlagsC = NULL,
    .GetStatusBitA = ReturnTrue,
    .GetStatusBitB = ReturnTrue,
    .GetStatusBitC = NULL, // own
    .ClearEventFlagsB = NULL,
    .ClearEventFlagsA = NULL, // own
    .ClearEventFlagsD = NULL, // own
    .GetEventFlagsD = NULL,   // own
    .GetStatusBitD = NULL,    // own
    .SaveControlField = NULL,
    .RestoreControlField = NULL,
    .GetStatusBitE = ReturnTrue,
    .ApplyProtectedSettingA = ReturnZeroStatus,
    .ApplyProtectedSettingB = NULL,
    .ReservedSlot26 = ReturnZeroStatus,
    .SetSwitchA = ReturnZeroForValue,
    .ReadMeasurementA = NULL, // own
    .ReadMeasurementB = ReturnZero16,
    .GetStatusFieldA = ReturnFalse,
    .GetStatusFieldB = ReturnFalse,
    .GetDeviceIdentity = ReturnZeroForIdentity,
    .ReservedSlot33 = ReturnZeroStatus,
    .ReadLevelA = ReturnZero8,
    .CheckLimitA = NULL, // own
    .WriteVerifiedSetting = NULL,
    .ReadLevelB = NULL,
    .ApplyPresetE = NULL,
    .GetModeInfo = NULL,
    .GetEventFlagsE = NULL,
    .ReadMeasurementC = NULL,
    .ReadCounterA = NULL,
    .ReadCounterB = NULL,
    .ApplyModeSetting = NULL,
    .RewriteEventRegister = NULL, // own
    .GetStatusBitF = NULL,
};
