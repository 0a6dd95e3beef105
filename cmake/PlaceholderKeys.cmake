# The line the build prints after the image's size when the image carries
# the placeholder access keys of variant 0 (cmake -DPLACEHOLDER_KEYS=ON -P).
if(PLACEHOLDER_KEYS)
  message(STATUS "PmicNvramDxe.efi: built with the placeholder access keys of PMIC variant 0; "
                 "its protected settings change nothing (set PMIC_V0_AUX_KEY1 and PMIC_V0_AUX_KEY2)")
endif()
