# The IA32 driver image.
set(PMIC_WARNINGS -Wall -Wextra -Werror)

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
add_custom_command(TARGET PmicNvramDxe POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DIMAGE=$<TARGET_FILE:PmicNvramDxe>
          -DPLACEHOLDER_KEYS=${PMIC_V0_PLACEHOLDER_KEYS} -P ${CMAKE_SOURCE_DIR}/cmake/PrintSize.cmake
  VERBATIM)

# The applications that run the image in the firmware.
add_subdirectory(firmware-tests)
