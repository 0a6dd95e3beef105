# Toolchain for the X64 driver image (PE32+). clang's MSVC target calls with
# the Microsoft x64 convention, which is UEFI's on X64. That convention has
# no red zone, and firmware interrupt handlers may write below the stack
# pointer at any time: the compiler is told so explicitly.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PMIC_IMAGE_ARCH X64)
set(PMIC_IMAGE_TARGET x86_64-pc-windows-msvc)
set(PMIC_IMAGE_ARCH_FLAGS "-mno-red-zone")
set(PMIC_LINK_ARCH_FLAGS "/machine:x64")
include(${CMAKE_CURRENT_LIST_DIR}/UefiToolchain.cmake)
