// The PMIC model of one variant on a simulated board, for tests that run
// the same case on every variant: the variant's model is made, the others
// stay empty (variant 4 has no device).
#pragma once

#include "sim/SimBoard.h"
#include "sim/SimVariant0Pmic.h"
#include "sim/SimVariant1Pmic.h"
#include "sim/SimVariant2Pmic.h"
#include "sim/SimVariant3Pmic.h"

#include <memory>

struct VariantPmics {
  std::unique_ptr<SimVariant0Pmic> Variant0;
  std::unique_ptr<SimVariant1Pmic> Variant1;
  std::unique_ptr<SimVariant2Pmic> Variant2;
  std::unique_ptr<SimVariant3Pmic> Variant3;

  VariantPmics () = default;
  VariantPmics (SimBoard &Board, unsigned Variant) { Fit (Board, Variant); }

  void Fit (SimBoard &Board, unsigned Variant) {
    switch (Variant) {
    case 0:
      Variant0 = std::make_unique<SimVariant0Pmic> (Board);
      break;
    case 1:
      Variant1 = std::make_unique<SimVariant1Pmic> (Board);
      break;
    case 2:
      Variant2 = std::make_unique<SimVariant2Pmic> (Board);
      break;
    case 3:
      Variant3 = std::make_unique<SimVariant3Pmic> (Board);
      break;
    }
  }
};
