# Toolchain for the IA32 driver image (PE32). clang's MSVC target gives COFF
# objects and the cdecl convention UEFI uses on IA32.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PMIC_IMAGE_ARCH IA32)
set(PMIC_IMAGE_TARGET i686-pc-windows-msvc)
set(PMIC_IMAGE_ARCH_FLAGS "")
set(PMIC_LINK_ARCH_FLAGS "/machine:x86 /safeseh:no")
include(${CMAKE_CURRENT_LIST_DIR}/UefiToolchain.cmake)
