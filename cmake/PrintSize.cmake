file(SIZE ${IMAGE} PMIC_IMAGE_SIZE)
get_filename_component(PMIC_IMAGE_NAME ${IMAGE} NAME)
message(STATUS "${PMIC_IMAGE_NAME}: ${PMIC_IMAGE_SIZE} bytes")
if(PLACEHOLDER_KEYS)
  message(STATUS "${PMIC_IMAGE_NAME}: built with the placeholder access keys of PMIC variant 0; "
                 "its protected settings change nothing (set PMIC_V0_AUX_KEY1 and PMIC_V0_AUX_KEY2)")
endif()
