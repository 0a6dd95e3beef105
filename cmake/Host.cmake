# The host build: the driver code on the simulated board, the tools and the
# tests. The IA32 image is built alongside as a sub-build with its own
# toolchain.
include(ExternalProject)

set(PMIC_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter)

# The host code under AddressSanitizer and UndefinedBehaviorSanitizer, every
# report fatal; with PMIC_FUZZ also the libFuzzer targets (clang only).
option(PMIC_SANITIZE "Build the host code, tools and tests with ASan and UBSan" OFF)
option(PMIC_FUZZ "Build the libFuzzer targets (clang; implies PMIC_SANITIZE)" OFF)
if(PMIC_SANITIZE OR PMIC_FUZZ)
  set(PMIC_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_compile_options(${PMIC_SANITIZERS})
  add_link_options(${PMIC_SANITIZERS})
endif()
if(PMIC_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PMIC_FUZZ needs clang (libFuzzer): configure with CXX=clang++")
  endif()
  # Coverage for the fuzzer in all the code it reaches; the targets link the
  # fuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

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

set(PMIC_IMAGE_DIR ${CMAKE_BINARY_DIR}/ia32)
set(PMIC_IMAGE ${PMIC_IMAGE_DIR}/PmicNvramDxe.efi)
ExternalProject_Add(ia32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${PMIC_IMAGE_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/Ia32Uefi.cmake
             ${PMIC_IMAGE_CACHE_ARGS}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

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
include(${CMAKE_SOURCE_DIR}/firmware-tests/Host.cmake)
