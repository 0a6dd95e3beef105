# Host side of the firmware suite: the volume fvtool builds from the sample
# blob and the driver image, and the suite booted in QEMU as a CTest test.
set(PMIC_SAMPLE_BLOB ${CMAKE_SOURCE_DIR}/firmware-tests/sample-blob.bin)
set(PMIC_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware)
set(PMIC_VOLUME ${PMIC_FIRMWARE_DIR}/PmicNvramDxe.fv)

add_custom_command(OUTPUT ${PMIC_VOLUME}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PMIC_FIRMWARE_DIR}
  COMMAND fvtool blob-file ${PMIC_SAMPLE_BLOB} ${PMIC_FIRMWARE_DIR}/NvramBlob.ffs
  COMMAND fvtool driver-file ${PMIC_IMAGE} ${PMIC_FIRMWARE_DIR}/PmicNvramDxe.ffs
  COMMAND fvtool volume ${PMIC_VOLUME} ${PMIC_FIRMWARE_DIR}/NvramBlob.ffs
          ${PMIC_FIRMWARE_DIR}/PmicNvramDxe.ffs
  DEPENDS fvtool ia32 ${PMIC_SAMPLE_BLOB} ${PMIC_IMAGE}
  COMMENT "Packaging the driver and the sample blob into PmicNvramDxe.fv"
  VERBATIM)
add_custom_target(firmware_volume ALL DEPENDS ${PMIC_VOLUME})

set(PMIC_FIRMWARE_SUITE
    ${CMAKE_SOURCE_DIR}/firmware-tests/run-suite.sh
    ${PMIC_IMAGE_DIR}/firmware-tests/NvramSuite.efi ${PMIC_VOLUME} ${PMIC_IMAGE}
    ${PMIC_SAMPLE_BLOB})
add_test(NAME FirmwareSuite COMMAND ${PMIC_FIRMWARE_SUITE})
set_tests_properties(FirmwareSuite PROPERTIES TIMEOUT 200 LABELS firmware)

# A firmware that never powers off fails the suite within the runner's limit.
add_test(NAME FirmwareSuiteTimeOut COMMAND ${PMIC_FIRMWARE_SUITE})
set_tests_properties(FirmwareSuiteTimeOut PROPERTIES
  ENVIRONMENT PMIC_QEMU_TIMEOUT=1 PASS_REGULAR_EXPRESSION "firmware suite: timed out"
  TIMEOUT 30 LABELS firmware)
