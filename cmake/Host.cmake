# The host build: the driver code on the simulated board, the tools and the
# tests. The IA32 image is built alongside as a sub-build with its own
# toolchain.
include(ExternalProject)

set(PMIC_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)

add_library(pmic_driver_host STATIC ${PMIC_DRIVER_SOURCES})
target_compile_definitions(pmic_driver_host PUBLIC HOST_BUILD ${PMIC_DRIVER_DEFINITIONS})
target_compile_options(pmic_driver_host PRIVATE ${PMIC_WARNINGS})
target_include_directories(pmic_driver_host PUBLIC ${CMAKE_SOURCE_DIR})

file(GLOB PMIC_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
add_library(pmic_sim STATIC ${PMIC_SIM_SOURCES})
target_link_libraries(pmic_sim PUBLIC pmic_driver_host)
target_compile_options(pmic_sim PRIVATE ${PMIC_WARNINGS})
# The driver calls the simulated hardware and the simulated board calls back
# into the driver: link the two as one group.
target_link_libraries(pmic_driver_host INTERFACE pmic_sim)

# The integrator's build options reach the image as they reach the host code.
set(PMIC_IMAGE_CACHE_ARGS "")
foreach(Option ${PMIC_DRIVER_OPTIONS})
  list(APPEND PMIC_IMAGE_CACHE_ARGS "-D${Option}:STRING=${${Option}}")
endforeach()

# PMIC_HOST32: this is the second host build, made by the first one, with
# 32-bit UINTN and pointers as the image has them. It builds the host code,
# the tools and the tests only, and takes the image from the first build.
set(PMIC_HOST32 OFF CACHE BOOL "Internal: the 32-bit host build made by the 64-bit one")
mark_as_advanced(PMIC_HOST32)

if(NOT PMIC_HOST32)
  set(PMIC_IMAGE_DIR ${CMAKE_BINARY_DIR}/ia32)
  set(PMIC_IMAGE ${PMIC_IMAGE_DIR}/PmicNvramDxe.efi)
  # What the sub-build produces is declared, so that any generator (Ninja
  # among them) knows which rule makes the files the volume and tests use.
  ExternalProject_Add(ia32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${PMIC_IMAGE_DIR}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/Ia32Uefi.cmake
               ${PMIC_IMAGE_CACHE_ARGS}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PMIC_IMAGE} ${PMIC_IMAGE_DIR}/PmicNvramDxe.map
                     ${PMIC_IMAGE_DIR}/firmware-tests/NvramSuite.efi
                     ${PMIC_IMAGE_DIR}/firmware-tests/NvramShow.efi
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)

  # The flags of this build's type, so that both host builds compile alike.
  set(PMIC_BUILD_TYPE_FLAGS "")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER ${CMAKE_BUILD_TYPE} PMIC_BUILD_TYPE_UPPER)
    set(PMIC_BUILD_TYPE_FLAGS
        "-DCMAKE_CXX_FLAGS_${PMIC_BUILD_TYPE_UPPER}:STRING=${CMAKE_CXX_FLAGS_${PMIC_BUILD_TYPE_UPPER}}")
  endif()

  # The same host code and tests once more with -m32 (the image's data
  # model). Its tests join this build's CTest run with the prefix "m32.".
  set(PMIC_HOST32_DIR ${CMAKE_BINARY_DIR}/host32)
  ExternalProject_Add(host32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${PMIC_HOST32_DIR}
    CMAKE_ARGS -DPMIC_HOST32:BOOL=ON -DCMAKE_CXX_FLAGS:STRING=-m32
               -DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE} ${PMIC_BUILD_TYPE_FLAGS}
               -DPMIC_IMAGE:FILEPATH=${PMIC_IMAGE} ${PMIC_IMAGE_CACHE_ARGS}
    DEPENDS ia32
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
  file(WRITE ${CMAKE_BINARY_DIR}/Host32Tests.cmake
       "if(EXISTS \"${PMIC_HOST32_DIR}/CTestTestfile.cmake\")\n"
       "  subdirs(\"${PMIC_HOST32_DIR}\")\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/Host32Tests.cmake)
  set(PMIC_TEST_PREFIX "")
else()
  set(PMIC_IMAGE "" CACHE FILEPATH "Internal: the image the 64-bit build made")
  get_filename_component(PMIC_IMAGE_DIR ${PMIC_IMAGE} DIRECTORY)
  set(PMIC_TEST_PREFIX "m32.")
  # Debian's GoogleTest libraries are 64-bit: build it from its sources.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own build names the targets GTest::gtest and GTest::gtest_main.
endif()

enable_testing()
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()
if(NOT PMIC_HOST32)
  include(${CMAKE_SOURCE_DIR}/firmware-tests/Host.cmake)
endif()
