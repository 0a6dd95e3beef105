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

# One image per architecture, each a sub-build with its own toolchain in
# build/<arch>/. IA32 is the board's firmware; X64 is for boards of the same
# SoC class that ship 64-bit firmware. PMIC_IMAGE is the IA32 image.
set(PMIC_IMAGE_ARCHS IA32 X64)
set(PMIC_TOOLCHAIN_IA32 Ia32Uefi.cmake)
set(PMIC_TOOLCHAIN_X64 X64Uefi.cmake)
foreach(Arch ${PMIC_IMAGE_ARCHS})
  string(TOLOWER ${Arch} Name)
  set(PMIC_IMAGE_DIR_${Arch} ${CMAKE_BINARY_DIR}/${Name})
  set(PMIC_IMAGE_${Arch} ${PMIC_IMAGE_DIR_${Arch}}/PmicNvramDxe.efi)
  ExternalProject_Add(${Name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${PMIC_IMAGE_DIR_${Arch}}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${PMIC_TOOLCHAIN_${Arch}}
               ${PMIC_IMAGE_CACHE_ARGS}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${PMIC_IMAGE_${Arch}}
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()
set(PMIC_IMAGE_DIR ${PMIC_IMAGE_DIR_IA32})
set(PMIC_IMAGE ${PMIC_IMAGE_IA32})

enable_testing()
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  add_subdirectory(tools)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/CMakeLists.txt)
  add_subdirectory(tests)
endif()
include(${CMAKE_SOURCE_DIR}/firmware-tests/Host.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/Edk2Module.cmake)
