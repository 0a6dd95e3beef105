# The most bytes the IA32 driver image may take in flash. The build fails when
# the image grows past it; lower it with every gain, so that a gain is kept.
# (Raised from 14080 for the stopped-timer detection, the time bounds of the
# polls and the I2C failure paths.)
set(PMIC_IMAGE_BUDGET 14336)
