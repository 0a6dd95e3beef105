file(SIZE ${IMAGE} PMIC_IMAGE_SIZE)
get_filename_component(PMIC_IMAGE_NAME ${IMAGE} NAME)
message(STATUS "${PMIC_IMAGE_NAME} (${ARCH}): ${PMIC_IMAGE_SIZE} bytes")
