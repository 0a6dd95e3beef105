# The host build: the driver code on the simulated board, the tools and the
# tests. The IA32 image is built alongside as a sub-build with its own
# toolchain.
include(ExternalProject)

set(PMIC_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)

# The host code under AddressSanitizer and UndefinedBehaviorSanitizer, every
# report fatal; with PMIC_FUZZ also the libFuzzer targets (clang only).
option(PMIC_SANITIZE "Build the host code, tools and tests with ASan and UBSan" OFF)
option(PMIC_FUZZ "Build the libFuzzer targets (clang; implies PMIC_SANITIZE)" OFF)
# PMIC_SANITIZED: this build is the instrumented one; checks that run no
# code of its own (the include layers, the images' symbols and
# reproducibility) are the plain build's.
set(PMIC_SANITIZED OFF)
if(PMIC_SANITIZE OR PMIC_FUZZ)
  set(PMIC_SANITIZED ON)
  set(PMIC_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_options(${PMIC_SANITIZERS})
  add_link_options(${PMIC_SANITIZERS})
endif()
if(PMIC_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "PMIC_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
endif()

# A target's sources compiled as one (up to 16 a compile): its compiles then
# parse the headers they share (the simulated board's, GoogleTest's, the
# JSON library's) and instantiate their templates once for all of them, in
# about half the time apart. Names in the anonymous namespaces of sources
# compiled together must differ; a source whose helpers share names with
# another's by design is named in Alone and compiled by itself. gcc compiles
# them apart: it takes a source included into another for a header, and its
# -Wsubobject-linkage then reports each class that uses the source's
# anonymous namespace.
function(pmic_unity_build Target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 Unity "" "" Alone)
  set_target_properties(${Target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  if(Unity_Alone)
    set_source_files_properties(${Unity_Alone} TARGET_DIRECTORY ${Target}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

add_library(pmic_driver_host STATIC ${PMIC_DRIVER_SOURCES})
target_compile_definitions(pmic_driver_host PUBLIC HOST_BUILD ${PMIC_DRIVER_DEFINITIONS})
target_compile_options(pmic_driver_host PRIVATE ${PMIC_WARNINGS})
target_include_directories(pmic_driver_host PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB PMIC_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(pmic_sim STATIC ${PMIC_SIM_SOURCES})
target_link_libraries(pmic_sim PUBLIC pmic_driver_host)
target_compile_options(pmic_sim PRIVATE ${PMIC_WARNINGS})
# The I2C controller and two PMICs name their registers as the neighbouring
# devices do.
pmic_unity_build(pmic_sim Alone ${CMAKE_SOURCE_DIR}/sim/SimI2cController.cpp
                 ${CMAKE_SOURCE_DIR}/sim/SimVariant2Pmic.cpp ${CMAKE_SOURCE_DIR}/sim/SimVariant3Pmic.cpp)
# The driver calls the simulated hardware and the simulated board calls back
# into the driver: link the two as one group.
target_link_libraries(pmic_driver_host INTERFACE pmic_sim)
# Every call of the driver's delay, UINT32 DelayMicroseconds (UINT32) of
# soc/Delay.h by its mangled name, reaches the simulated board first, which
# records the wait as asked (sim/SimWaits.cpp); the image links it directly.
target_link_options(pmic_sim INTERFACE "LINKER:--wrap=_Z17DelayMicrosecondsj")

# The integrator's build options reach the image as they reach the host code.
set(PMIC_IMAGE_CACHE_ARGS "")
foreach(Option ${PMIC_DRIVER_OPTIONS})
  list(APPEND PMIC_IMAGE_CACHE_ARGS "-D${Option}:STRING=${${Option}}")
endforeach()

# One image per architecture, each a sub-build with its own toolchain in
# build/<arch>/. IA32 is the board's firmware; X64 is for boards of the same
# SoC class that ship 64-bit firmware.
set(PMIC_IMAGE_ARCHS IA32 X64)
set(PMIC_TOOLCHAIN_IA32 Ia32Uefi.cmake)
set(PMIC_TOOLCHAIN_X64 X64Uefi.cmake)

# PMIC_HOST32: this is the second host build, made by the first one, with
# 32-bit UINTN and pointers as the image has them. It builds the host code,
# the tools and the tests only, and reads the images, volumes and EDK II
# module of the first build.
set(PMIC_HOST32 OFF CACHE BOOL "Internal: the 32-bit host build made by the 64-bit one")
mark_as_advanced(PMIC_HOST32)
if(PMIC_HOST32)
  set(PMIC_HOST64_DIR "" CACHE PATH "Internal: the 64-bit build that made the images")
  set(PMIC_OUTPUT_DIR ${PMIC_HOST64_DIR})
else()
  set(PMIC_OUTPUT_DIR ${CMAKE_BINARY_DIR})
endif()

# Where the 64-bit build puts what the tests read. PMIC_IMAGE is the IA32
# image.
foreach(Arch ${PMIC_IMAGE_ARCHS})
  string(TOLOWER ${Arch} Name)
  set(PMIC_IMAGE_DIR_${Arch} ${PMIC_OUTPUT_DIR}/${Name})
  set(PMIC_IMAGE_${Arch} ${PMIC_IMAGE_DIR_${Arch}}/PmicNvramDxe.efi)
endforeach()
set(PMIC_IMAGE_DIR ${PMIC_IMAGE_DIR_IA32})
set(PMIC_IMAGE ${PMIC_IMAGE_IA32})
set(PMIC_FIRMWARE_DIR ${PMIC_OUTPUT_DIR}/firmware)
set(PMIC_EDK2_MODULE_DIR ${PMIC_OUTPUT_DIR}/edk2/PmicNvramDxe)

if(NOT PMIC_HOST32)
  # What each sub-build produces is declared, so that any generator (Ninja
  # among them) knows which rule makes the files the volumes and tests use.
  foreach(Arch ${PMIC_IMAGE_ARCHS})
    string(TOLOWER ${Arch} Name)
    set(Dir ${PMIC_IMAGE_DIR_${Arch}})
    ExternalProject_Add(${Name}
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${Dir}
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${PMIC_TOOLCHAIN_${Arch}}
                 ${PMIC_IMAGE_CACHE_ARGS}
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${PMIC_IMAGE_${Arch}} ${Dir}/PmicNvramDxe.debug ${Dir}/PmicNvramDxe.map
                       ${Dir}/firmware-tests/NvramSuite.efi ${Dir}/firmware-tests/NvramShow.efi
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
  endforeach()

  # The flags of this build's type, so that both host builds compile alike.
  set(PMIC_BUILD_TYPE_FLAGS "")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER ${CMAKE_BUILD_TYPE} PMIC_BUILD_TYPE_UPPER)
    set(PMIC_BUILD_TYPE_FLAGS
        "-DCMAKE_CXX_FLAGS_${PMIC_BUILD_TYPE_UPPER}:STRING=${CMAKE_CXX_FLAGS_${PMIC_BUILD_TYPE_UPPER}}")
  endif()

  # The same host code and tests once more with -m32 (the image's data
  # model). Its tests join this build's CTest run with the prefix "m32.".
  # A sanitizer build leaves it to the plain build.
  if(NOT PMIC_SANITIZED)
    set(PMIC_HOST32_DIR ${CMAKE_BINARY_DIR}/host32)
    ExternalProject_Add(host32
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${PMIC_HOST32_DIR}
      CMAKE_ARGS -DPMIC_HOST32:BOOL=ON -DCMAKE_CXX_FLAGS:STRING=-m32
                 -DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}
                 -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} ${PMIC_BUILD_TYPE_FLAGS}
                 -DPMIC_HOST64_DIR:PATH=${CMAKE_BINARY_DIR} ${PMIC_IMAGE_CACHE_ARGS}
      DEPENDS ia32
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      USES_TERMINAL_BUILD ON)
    file(WRITE ${CMAKE_BINARY_DIR}/Host32Tests.cmake
         "if(EXISTS \"${PMIC_HOST32_DIR}/CTestTestfile.cmake\")\n"
         "  subdirs(\"${PMIC_HOST32_DIR}\")\n"
         "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/Host32Tests.cmake)
  endif()
  set(PMIC_TEST_PREFIX "")
else()
  set(PMIC_TEST_PREFIX "m32.")
  # Debian's GoogleTest libraries are 64-bit: build it from its sources.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own build names the targets GTest::gtest and GTest::gtest_main.
  # At -O0 it compiles in half the time; its own speed is nothing beside the
  # code the tests drive.
  target_compile_options(gtest PRIVATE -O0)
  target_compile_options(gtest_main PRIVATE -O0)
endif()

enable_testing()
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()
if(PMIC_FUZZ)
  add_subdirectory(fuzz)
endif()
if(NOT PMIC_HOST32)
  include(${CMAKE_SOURCE_DIR}/firmware-tests/Host.cmake)
  include(${CMAKE_SOURCE_DIR}/cmake/Edk2Module.cmake)
endif()
# The sanitizer build with its fuzz targets, as one test of the plain build
# (label "sanitize"): it builds the host code a third time, more than the
# test command's time allows, so CI runs it (.ci/run).
if(NOT PMIC_HOST32 AND NOT PMIC_SANITIZED)
  add_test(NAME SanitizerBuild
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/sanitize.sh ${CMAKE_BINARY_DIR}/sanitize)
  set_tests_properties(SanitizerBuild PROPERTIES LABELS sanitize TIMEOUT 1800)
endif()
