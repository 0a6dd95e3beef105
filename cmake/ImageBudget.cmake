# The most bytes the IA32 driver image may take in flash, as the size report
# counts them packed. The build fails when the image grows past it; lower it
# with every gain, to the packed size itself (a multiple of 16 bytes), so
# that a gain is kept.
set(PMIC_IMAGE_BUDGET 12864)
