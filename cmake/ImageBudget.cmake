# The most bytes the IA32 driver image may take in flash. The build fails when
# the image grows past it; lower it with every gain, so that a gain is kept.
set(PMIC_IMAGE_BUDGET 13312)
