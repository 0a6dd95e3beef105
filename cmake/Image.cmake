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
          ${PMIC_LLVM_READOBJ} ${PMIC_IMAGE_ARCH} ${PMIC_XZ}
  DEPENDS PmicNvramDxe
  VERBATIM)

# The applications that run the image in the firmware.
add_subdirectory(firmware-tests)

# An image built with the placeholder access keys of variant 0 says so after
# its size, at every build.
add_custom_command(TARGET ImageSize POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DPLACEHOLDER_KEYS=${PMIC_V0_PLACEHOLDER_KEYS}
          -P ${CMAKE_SOURCE_DIR}/cmake/PlaceholderKeys.cmake
  VERBATIM)
