# Build options an integrator may set; each becomes a definition for the
# driver code in both builds.
set(PMIC_DRIVER_DEFINITIONS "")
