# The driver as an EDK II binary module, written at every build to
# PMIC_EDK2_MODULE_DIR (build/edk2/PmicNvramDxe/): the INF, the image of each
# architecture, the dependency expression, the sample blob with its FDF
# statement, a README with the FDF lines and each image's symbol file.
set(PMIC_EDK2_MODULE_IMAGES "")
set(PMIC_EDK2_MODULE_SYMBOLS "")
set(PMIC_EDK2_MODULE_OUTPUTS ${PMIC_EDK2_MODULE_DIR}/PmicNvramDxe.inf
    ${PMIC_EDK2_MODULE_DIR}/PmicNvramDxe.depex ${PMIC_EDK2_MODULE_DIR}/NvramBlob.bin
    ${PMIC_EDK2_MODULE_DIR}/NvramBlob.fdf.inc ${PMIC_EDK2_MODULE_DIR}/README.md)
foreach(Arch ${PMIC_IMAGE_ARCHS})
  list(APPEND PMIC_EDK2_MODULE_IMAGES ${PMIC_IMAGE_${Arch}})
  list(APPEND PMIC_EDK2_MODULE_OUTPUTS ${PMIC_EDK2_MODULE_DIR}/${Arch}/PmicNvramDxe.efi
       ${PMIC_EDK2_MODULE_DIR}/${Arch}/PmicNvramDxe.debug)
  list(APPEND PMIC_EDK2_MODULE_SYMBOLS ${PMIC_IMAGE_DIR_${Arch}}/PmicNvramDxe.debug)
endforeach()
string(TOLOWER "${PMIC_IMAGE_ARCHS}" PMIC_IMAGE_TARGETS)

# The directory is the build's own and is made anew: fvtool replaces only a
# module it recognises by its manifest, and one an older fvtool wrote has
# none. Its parent is made first: Ninja makes an output's directories,
# Make does not.
get_filename_component(PMIC_EDK2_MODULE_PARENT ${PMIC_EDK2_MODULE_DIR} DIRECTORY)
add_custom_command(OUTPUT ${PMIC_EDK2_MODULE_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PMIC_EDK2_MODULE_DIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PMIC_EDK2_MODULE_PARENT}
  COMMAND fvtool edk2-module ${PMIC_EDK2_MODULE_DIR} ${PMIC_SAMPLE_BLOB} ${PMIC_EDK2_MODULE_IMAGES}
  DEPENDS fvtool ${PMIC_IMAGE_TARGETS} ${PMIC_SAMPLE_BLOB} ${PMIC_EDK2_MODULE_IMAGES}
          ${PMIC_EDK2_MODULE_SYMBOLS}
  COMMENT "Writing the EDK II binary module edk2/PmicNvramDxe"
  VERBATIM)
add_custom_target(edk2_module ALL DEPENDS ${PMIC_EDK2_MODULE_OUTPUTS})

# The host tests read the module and the FFS files fvtool wrote for the
# firmware suite.
add_dependencies(host_tests edk2_module)
foreach(Arch ${PMIC_IMAGE_ARCHS})
  string(TOLOWER ${Arch} Name)
  add_dependencies(host_tests firmware_volume_${Name})
endforeach()

# The module in real EDK II platform builds (scripts/edk2-check.sh), with the
# EDK II tree EDK2_DIR names when the test runs; without one it is skipped.
add_test(NAME Edk2Platforms
         COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/edk2-check.sh ${PMIC_EDK2_MODULE_DIR}
                 $<TARGET_FILE:fvcompare> ${CMAKE_BINARY_DIR}/edk2-check)
# COST (seconds): one of the longest tests, started early by a parallel run
# without timings of its own.
set_tests_properties(Edk2Platforms PROPERTIES LABELS edk2 SKIP_RETURN_CODE 77 TIMEOUT 300
                                              COST 7)
