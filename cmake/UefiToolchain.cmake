# Toolchain for the driver image: freestanding C++, a PE32 (IA32) or PE32+
# (X64) image linked by lld-link. The architecture's toolchain file sets
# PMIC_IMAGE_ARCH, PMIC_IMAGE_TARGET, PMIC_IMAGE_ARCH_FLAGS and
# PMIC_LINK_ARCH_FLAGS, then includes this file.
set(CMAKE_SYSTEM_NAME Generic)
set(PMIC_TARGET_IMAGE ON)

find_program(PMIC_CLANGXX NAMES clang++ clang++-14 REQUIRED)
find_program(PMIC_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(PMIC_LLVM_AR NAMES llvm-ar llvm-ar-14 REQUIRED)
find_program(PMIC_LLVM_RANLIB NAMES llvm-ranlib llvm-ranlib-14 REQUIRED)
# Reads the image's section table for the size report.
find_program(PMIC_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)

set(CMAKE_CXX_COMPILER ${PMIC_CLANGXX})
set(CMAKE_CXX_COMPILER_WORKS ON)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_LINKER ${PMIC_LLD_LINK})
set(CMAKE_AR ${PMIC_LLVM_AR})
set(CMAKE_RANLIB ${PMIC_LLVM_RANLIB})

# No floating-point or vector registers: the driver computes nothing in
# them, and its code must not depend on the FPU and SSE state the firmware
# left. No stack probes: nothing in the image provides the probe routine.
# -Oz: flash is scarce and the driver's time goes to the bus and its waits,
# so the smallest code wins over the fastest.
# Set as the flags themselves, not as their initial cache value: this file
# is read at every configure, so a change here reaches an existing build
# directory too.
set(CMAKE_CXX_FLAGS
    "--target=${PMIC_IMAGE_TARGET} ${PMIC_IMAGE_ARCH_FLAGS} -ffreestanding -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-stack-protector -mno-stack-arg-probe -mno-sse -mno-mmx -mno-80387 \
-fno-builtin -nostdlib -nostdinc++ -fshort-wchar -ffunction-sections -fdata-sections \
-fno-unwind-tables -fno-asynchronous-unwind-tables -Oz")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")

# lld-link builds the image; CMake's default MSVC-style link line is replaced.
# The map file (PmicNvramDxe.map) gives the symbols' addresses, against which
# the host tests check the image's entry point and from which the build
# reports the image's size.
# Memory protection: a DXE core that protects images maps each section by
# pages, code read-only and executable, data writable and not executable, and
# runs an image whose sections are not page-aligned unprotected. So sections
# start on 4 KiB pages in memory, the image says it is NX-compatible, and no
# section is both writable and executable: the constants join the code
# (read-only), the variables stay in .data. In the file the sections stay
# 16-byte aligned, since the loader copies each to its place: the page
# alignment costs flash nothing.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${PMIC_LLD_LINK} /nologo ${PMIC_LINK_ARCH_FLAGS} /subsystem:efi_boot_service_driver \
/entry:DriverEntry /driver /nodefaultlib /dynamicbase /nxcompat /fixed:no /align:4096 \
/filealign:16 /merge:.rdata=.text /opt:ref /map /out:<TARGET> <OBJECTS> <LINK_LIBRARIES>")
