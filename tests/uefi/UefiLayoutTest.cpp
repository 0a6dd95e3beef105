// The layout checks of every UEFI declaration (the static_asserts in uefi/)
// hold in each host build, the 32-bit one included, as they hold in the
// images: a structure the firmware hands over reads the same everywhere.
#include "uefi/Guids.h"
#include "uefi/PlatformProtocols.h"
#include "uefi/UefiBase.h"
#include "uefi/UefiDxeServices.h"
#include "uefi/UefiFfs.h"
#include "uefi/UefiFileSystem.h"
#include "uefi/UefiFirmwareVolume.h"
#include "uefi/UefiHob.h"
#include "uefi/UefiLoadedImage.h"
#include "uefi/UefiSystemTable.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {
// A 64-bit field after a 32-bit one starts 8 bytes in, as in the firmware's
// structures (the loaded-image protocol's ImageBase and ImageSize, a HOB's
// addresses).
struct Probe {
  UINT32 Before;
  UINT64 Field;
};

TEST (UefiLayout, SixtyFourBitFieldsOnEightByteBoundaries) {
  EXPECT_EQ (offsetof (Probe, Field), 8u);
  EXPECT_EQ (sizeof (Probe), 16u);
}
} // namespace
