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
# Lists what each compiled object defines, by which the size report places
# the code that link-time optimisation produced.
find_program(PMIC_LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
# Compresses the image for the size report as a compressed volume would.
find_program(PMIC_XZ NAMES xz REQUIRED)
# Strips the symbols off the linked image (see the link rule).
find_program(PMIC_LLVM_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)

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
# Symbols: line tables and every function's name and address range in
# DWARF (-fdebug-info-for-profiling keeps the functions that -gmlt would
# leave to a symbol table the image does not have). Nothing richer: clang
# 14 at -Oz compiles some calls differently under full -g (pops instead of a
# stack adjustment), while these tables leave the code byte for byte as
# without them.
# Set as the flags themselves, not as their initial cache value: this file
# is read at every configure, so a change here reaches an existing build
# directory too.
set(CMAKE_CXX_FLAGS
    "--target=${PMIC_IMAGE_TARGET} ${PMIC_IMAGE_ARCH_FLAGS} -ffreestanding -fno-exceptions -fno-rtti \
-fno-threadsafe-statics -fno-stack-protector -mno-stack-arg-probe -mno-sse -mno-mmx -mno-80387 \
-fno-builtin -nostdlib -nostdinc++ -fshort-wchar -ffunction-sections -fdata-sections \
-fno-unwind-tables -fno-asynchronous-unwind-tables -Oz \
-gdwarf -gline-tables-only -fdebug-info-for-profiling")
set(CMAKE_CXX_FLAGS_RELEASE_INIT "")
set(CMAKE_BUILD_TYPE Release CACHE STRING "")

# lld-link builds the image; CMake's default MSVC-style link line is replaced.
# The map file (PmicNvramDxe.map) gives the symbols' addresses, against which
# the host tests check the image's entry point and from which the build
# reports the image's size.
#
# Memory protection: a DXE core that protects images maps each section by
# pages, code read-only and executable, data writable and not executable, and
# runs an image whose sections are not page-aligned unprotected. So sections
# start on 4 KiB pages in memory, the image says it is NX-compatible, and no
# section is both writable and executable: the constants join the code
# (read-only), the variables stay in .data.
#
# Rebasing: EDK II's GenFv rebases the images of a volume placed at a base
# address only when their file alignment equals their section alignment, so
# the sections are on 4 KiB pages in the file too. That costs a volume kept
# uncompressed in flash the padding (the image's file is as large as it is
# loaded), and a compressed volume (OVMF's DXEFV) next to nothing: LZMA
# packs the zero padding into a few dozen bytes (docs/image-size.md).
#
# Base 0, as EDK II links its own drivers: the DXE core loads an image below
# 1 MiB wherever it finds room, without first asking for its preferred
# address (lld-link's default X64 base, 0x140000000, is not RAM in any
# firmware, and the refused request is an error line in every DEBUG log).
#
# Reproducible: the headers' time stamps are 0 (/timestamp:0), which PE
# reads as no time at all, in place of the link time; the CodeView
# record's signature is a hash of the output whatever the time stamp; the
# names the image and the PDB record are relative (/pdbsourcepath takes the
# place of the build directory). /Brepro would put the hash in the time
# stamps and add a debug directory entry saying so, 28 bytes of the code
# section that no firmware reads.
#
# Symbols: the link writes PmicNvramDxe.debug, the image with its DWARF
# sections, and the shipped PmicNvramDxe.efi is that file with the DWARF
# sections stripped: the same sections at the same addresses with the same
# bytes (the headers differ only in what counts the DWARF sections), so a
# debugger loads the .debug file at the address the firmware loaded the
# image. The headers are packed after the link (cmake/PeHeaderTrim.sh): no
# DOS program, and only the data directories up to the last one in use;
# lld-link writes neither, and the strip keeps them as they are. The CodeView
# entry names PmicNvramDxe.debug without a directory (the DXE core's
# "Loading driver" line prints it as PmicNvramDxe.efi); the PDB lld-link
# writes for that entry's signature stays in the build directory.
set(CMAKE_CXX_LINK_EXECUTABLE
    "${PMIC_LLD_LINK} /nologo ${PMIC_LINK_ARCH_FLAGS} /subsystem:efi_boot_service_driver \
/entry:DriverEntry /driver /nodefaultlib /dynamicbase /nxcompat /fixed:no /base:0 /align:4096 \
/filealign:4096 /merge:.rdata=.text /opt:ref /timestamp:0 /debug /ignore:longsections \
/pdb:<TARGET_NAME>.pdb /pdbaltpath:PmicNvramDxe.debug /pdbsourcepath:/ /map:<TARGET_NAME>.map \
<LINK_FLAGS> /out:<TARGET_NAME>.debug <OBJECTS> <LINK_LIBRARIES>"
    "sh ${CMAKE_CURRENT_LIST_DIR}/PeHeaderTrim.sh <TARGET_NAME>.debug"
    "${PMIC_LLVM_OBJCOPY} --strip-debug <TARGET_NAME>.debug <TARGET>")
