# The driver image, for the architecture of the toolchain file.
set(PMIC_WARNINGS -Wall -Wextra -Werror)

# CMake gives clang no dependency flags when it targets MSVC on a Generic
# system, so a changed header would not rebuild the objects that include it.
# GNU-style dependency files make Ninja and Make track the headers.
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_CXX_DEPFILE_FORMAT gcc)
set(CMAKE_CXX_DEPENDS_USE_COMPILER TRUE)

# The DWARF of the image names its sources from the top of the source tree
# ("./driver/StartupContext.cpp"), not from where it was built: the symbol
# file is the same from any checkout, and gdb started there finds the
# sources.
add_compile_options(-fdebug-prefix-map=${CMAKE_SOURCE_DIR}=. -fdebug-compilation-dir=.)
# A launcher the environment names (scripts/time-tests.sh times each
# compile with one) runs in front.
set(CMAKE_CXX_COMPILER_LAUNCHER $ENV{CMAKE_CXX_COMPILER_LAUNCHER} sh
    ${CMAKE_SOURCE_DIR}/cmake/CompileInSourceTree.sh ${CMAKE_SOURCE_DIR})

file(GLOB PMIC_TARGET_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/soc/target/*.cpp
     ${CMAKE_SOURCE_DIR}/driver/target/*.cpp)

add_library(pmic_driver_target STATIC ${PMIC_DRIVER_SOURCES})
target_compile_options(pmic_driver_target PRIVATE ${PMIC_WARNINGS})
target_compile_definitions(pmic_driver_target PRIVATE ${PMIC_DRIVER_DEFINITIONS})

add_executable(PmicNvramDxe ${PMIC_TARGET_SOURCES})
set_target_properties(PmicNvramDxe PROPERTIES SUFFIX ".efi")
target_compile_options(PmicNvramDxe PRIVATE ${PMIC_WARNINGS})
target_link_libraries(PmicNvramDxe PRIVATE pmic_driver_target)

# Link-time optimisation: the linker optimises the image's code as one
# module, so a routine only one caller needs is folded into it, the
# driver's own routines take their arguments in registers, and what no
# caller reaches goes. Set on the image's targets only, not in the
# toolchain's flags, which also build the firmware applications. The
# runtime helpers stay regular objects: the code
# generator emits calls to memset and memcpy after the optimiser has run,
# and finds them there whatever the optimiser did with the rest.
target_compile_options(pmic_driver_target PRIVATE -flto)
target_compile_options(PmicNvramDxe PRIVATE -flto)
set_source_files_properties(${CMAKE_SOURCE_DIR}/driver/target/Runtime.cpp PROPERTIES
                            COMPILE_OPTIONS -fno-lto)
# IA32: the entries of a jump table are absolute addresses, each with a
# base relocation, and the driver's switches are small enough to cost no
# more as compares and branches. On X64 the entries are relative and
# compress better than the branches, so the tables stay.
if(PMIC_IMAGE_ARCH STREQUAL "IA32")
  target_compile_options(pmic_driver_target PRIVATE -fno-jump-tables)
  target_compile_options(PmicNvramDxe PRIVATE -fno-jump-tables)
endif()
# What is observed from outside the image keeps its name, its place and its
# calling convention: the runner hooks the delay routine by its symbol and
# reads its argument as the image's convention passes it (the trace's
# "delay N"), and reads the selected table from the start-up context by its
# symbol. Named to the linker as used from outside, the optimiser may
# neither pass their arguments in registers nor split the context into
# separate variables.
# At the link the optimiser inlines by its own measure of cost, not the
# compiler's -Oz one: left to it, it copies routines into their callers
# where a call is shorter. Threshold 0 inlines a routine only where its
# measure finds no cost, above all a routine with a single caller.
target_link_options(PmicNvramDxe PRIVATE /mllvm:-inline-threshold=0)
set(PMIC_IMAGE_OBSERVED "?DelayMicroseconds@@YAII@Z" "?Startup@@3UStartupContext@@A")
foreach(Symbol ${PMIC_IMAGE_OBSERVED})
  target_link_options(PmicNvramDxe PRIVATE "/include:${Symbol}")
endforeach()
string(JOIN " " PMIC_IMAGE_OBSERVED_NAMES ${PMIC_IMAGE_OBSERVED})

# The size report, at every build, and the budget that fails the build: a
# target of its own, so that it runs even when the image is up to date.
# The budget is the IA32 image's, the board's firmware; the others are
# reported only.
include(${CMAKE_SOURCE_DIR}/cmake/ImageBudget.cmake)
if(PMIC_IMAGE_ARCH STREQUAL "IA32")
  set(PMIC_IMAGE_SIZE_LIMIT ${PMIC_IMAGE_BUDGET})
else()
  set(PMIC_IMAGE_SIZE_LIMIT none)
endif()
set(PMIC_IMAGE_SOURCE_LIST ${CMAKE_BINARY_DIR}/ImageSources.txt)
set(PMIC_IMAGE_SOURCE_NAMES "")
foreach(Source ${PMIC_DRIVER_SOURCES} ${PMIC_TARGET_SOURCES})
  file(RELATIVE_PATH Relative ${CMAKE_SOURCE_DIR} ${Source})
  string(APPEND PMIC_IMAGE_SOURCE_NAMES "${Relative}\n")
endforeach()
file(WRITE ${PMIC_IMAGE_SOURCE_LIST} "${PMIC_IMAGE_SOURCE_NAMES}")
add_custom_target(ImageSize ALL
  COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/SizeReport.sh $<TARGET_FILE:PmicNvramDxe>
          ${CMAKE_BINARY_DIR}/PmicNvramDxe.map ${PMIC_IMAGE_SOURCE_LIST} ${PMIC_IMAGE_SIZE_LIMIT}
          ${PMIC_LLVM_READOBJ} ${PMIC_IMAGE_ARCH} ${PMIC_XZ} ${PMIC_LLVM_NM}
          "${PMIC_IMAGE_OBSERVED_NAMES}"
          $<TARGET_FILE:pmic_driver_target> $<TARGET_OBJECTS:PmicNvramDxe>
  DEPENDS PmicNvramDxe
  VERBATIM COMMAND_EXPAND_LISTS)

# The applications that run the image in the firmware.
add_subdirectory(firmware-tests)

# An image built with the placeholder access keys of variant 0 says so after
# its size, at every build.
add_custom_command(TARGET ImageSize POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPLACEHOLDER_KEYS=${PMIC_V0_PLACEHOLDER_KEYS}
          -P ${CMAKE_SOURCE_DIR}/cmake/PlaceholderKeys.cmake
  VERBATIM)
