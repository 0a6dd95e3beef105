# Host side of the firmware suite: for each architecture the volume fvtool
# builds from the sample blob and that architecture's driver image, and the
# suite booted in QEMU with that architecture's OVMF as a CTest test.
set(PMIC_SAMPLE_BLOB ${CMAKE_SOURCE_DIR}/firmware-tests/sample-blob.bin)

foreach(Arch ${PMIC_IMAGE_ARCHS})
  string(TOLOWER ${Arch} Name)
  set(Dir ${PMIC_FIRMWARE_DIR}/${Name})
  set(PMIC_VOLUME_${Arch} ${Dir}/PmicNvramDxe.fv)
  add_custom_command(OUTPUT ${PMIC_VOLUME_${Arch}} ${Dir}/NvramBlob.ffs ${Dir}/PmicNvramDxe.ffs
    COMMAND ${CMAKE_COMMAND} -E make_directory ${Dir}
    COMMAND fvtool blob-file ${PMIC_SAMPLE_BLOB} ${Dir}/NvramBlob.ffs
    COMMAND fvtool driver-file ${PMIC_IMAGE_${Arch}} ${Dir}/PmicNvramDxe.ffs
    COMMAND fvtool volume ${PMIC_VOLUME_${Arch}} ${Dir}/NvramBlob.ffs ${Dir}/PmicNvramDxe.ffs
    DEPENDS fvtool ${Name} ${PMIC_SAMPLE_BLOB} ${PMIC_IMAGE_${Arch}}
    COMMENT "Packaging the ${Arch} driver and the sample blob into ${Name}/PmicNvramDxe.fv"
    VERBATIM)
  add_custom_target(firmware_volume_${Name} ALL DEPENDS ${PMIC_VOLUME_${Arch}})

  set(PMIC_FIRMWARE_SUITE_${Arch}
      ${CMAKE_SOURCE_DIR}/firmware-tests/run-suite.sh --arch ${Name}
      ${PMIC_IMAGE_DIR_${Arch}}/firmware-tests/NvramSuite.efi ${PMIC_VOLUME_${Arch}}
      ${PMIC_IMAGE_${Arch}} ${PMIC_SAMPLE_BLOB})
  add_test(NAME FirmwareSuite.${Arch} COMMAND ${PMIC_FIRMWARE_SUITE_${Arch}})
  # COST (seconds): a parallel run without timings of its own starts it early.
  set_tests_properties(FirmwareSuite.${Arch} PROPERTIES TIMEOUT 200 LABELS firmware COST 4)
endforeach()

# The main job's run and verdict, on the IA32 firmware the main job boots.
add_test(NAME MainJobVerdict
         COMMAND bash ${CMAKE_SOURCE_DIR}/firmware-tests/ShowNvramTest.sh
                 ${PMIC_IMAGE_DIR_IA32}/firmware-tests/NvramShow.efi ${PMIC_VOLUME_IA32}
                 ${PMIC_IMAGE_IA32} ${PMIC_SAMPLE_BLOB})
set_tests_properties(MainJobVerdict PROPERTIES TIMEOUT 200 LABELS firmware COST 4)

# A firmware that never powers off fails the suite within the runner's limit.
add_test(NAME FirmwareSuiteTimeOut COMMAND ${PMIC_FIRMWARE_SUITE_IA32})
set_tests_properties(FirmwareSuiteTimeOut PROPERTIES
  ENVIRONMENT PMIC_QEMU_TIMEOUT=1 PASS_REGULAR_EXPRESSION "firmware suite: timed out"
  TIMEOUT 30 LABELS firmware)
