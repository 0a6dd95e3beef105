# Build options an integrator may set; each becomes a definition for the
# driver code in both builds. PMIC_DRIVER_OPTIONS names the cache variables,
# which the host build hands on to the IA32 image's sub-build.
set(PMIC_DRIVER_DEFINITIONS "")
set(PMIC_DRIVER_OPTIONS "")

# A list of byte values, "0x12,0x34": exactly Count bytes in hexadecimal,
# nothing else, since the value becomes part of the compiled code.
function(pmic_byte_list_option Name Count Default Description)
  set(${Name} "${Default}" CACHE STRING "${Description}")
  set(Byte "0[xX][0-9A-Fa-f][0-9A-Fa-f]?")
  set(Pattern "^${Byte}")
  foreach(Index RANGE 2 ${Count})
    string(APPEND Pattern ",${Byte}")
  endforeach()
  string(APPEND Pattern "$")
  if(NOT "${${Name}}" MATCHES "${Pattern}")
    message(FATAL_ERROR
      "${Name} must be ${Count} bytes in hexadecimal, separated by commas "
      "(for example ${Default}); it is '${${Name}}'")
  endif()
  list(APPEND PMIC_DRIVER_DEFINITIONS "${Name}=${${Name}}")
  list(APPEND PMIC_DRIVER_OPTIONS ${Name})
  set(PMIC_DRIVER_DEFINITIONS "${PMIC_DRIVER_DEFINITIONS}" PARENT_SCOPE)
  set(PMIC_DRIVER_OPTIONS "${PMIC_DRIVER_OPTIONS}" PARENT_SCOPE)
endfunction()

# The access keys of variant 0's auxiliary device, fixed by the device. The
# defaults are placeholders: zero bytes, which open nothing.
pmic_byte_list_option(PMIC_V0_AUX_KEY1 2 "0x00,0x00"
  "Variant 0 auxiliary device, first access key (register 0xFC): two bytes")
pmic_byte_list_option(PMIC_V0_AUX_KEY2 4 "0x00,0x00,0x00,0x00"
  "Variant 0 auxiliary device, second access key (register 0x09): four bytes")

# Zero keys are the placeholders: an image built with them never opens the
# protected registers, so ApplyProtectedSettingA and B change nothing on the
# device. Say so when configuring (once: the main host build hands the same
# values to the image's and the 32-bit host's sub-builds) and with the
# image's size.
set(PMIC_V0_PLACEHOLDER_KEYS OFF)
foreach(Key PMIC_V0_AUX_KEY1 PMIC_V0_AUX_KEY2)
  if("${${Key}}" MATCHES "^0[xX]0?0(,0[xX]0?0)*$")
    set(PMIC_V0_PLACEHOLDER_KEYS ON)
  endif()
endforeach()
if(PMIC_V0_PLACEHOLDER_KEYS AND NOT PMIC_TARGET_IMAGE AND NOT PMIC_HOST32)
  message(WARNING
    "PMIC_V0_AUX_KEY1 and PMIC_V0_AUX_KEY2 are the placeholder access keys "
    "(${PMIC_V0_AUX_KEY1} and ${PMIC_V0_AUX_KEY2}): the image will not open "
    "variant 0's protected registers. Set the device's keys (see docs/build-options.md).")
endif()
