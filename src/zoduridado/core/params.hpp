// The parameter values of one environment.
#pragma once

#include <array>

#include "core/tables.hpp"

namespace qvx {

// Parameter indices in table order, for the code that honours them.
enum Param : int {
  kMethod,
  kPresolve,
  kDualization,
  kNumThreads,
  kEnableNetworkFlow,
  kEnableStochasticLP,
  kSpxColumnGeneration,
  kSpxCrashStart,
  kSpxMaxIterations,
  kSpxPrimalPricing,
  kSpxDualPricing,
  kIpmMaxIterations,
  kMipMaxNodes,
  kMipRootParallelism,
  kMipAutoConfiguration,
  kMipMaxSols,
  kMipAllowDualPresolve,
  kMipDetectDisconnectedComponents,
  kMipSolutionPoolSize,
  kMipMaxStallingNodes,
  kSolutionTarget,
  kMaxTime,
  kSpxPrimalTolerance,
  kSpxDualTolerance,
  kIpmPrimalTolerance,
  kIpmDualTolerance,
  kIpmGapTolerance,
  kMipIntegerTolerance,
  kMipObjectiveTolerance,
  kMipGapAbs,
  kMipGapRel,
  kMipLinearizationBigM,
  kMipCutoff,
  kParamCount
};
static_assert(int(kParamCount) == int(kNumParameters), "Param enum and parameter table disagree");

class Parameters {
 public:
  Parameters() { reset(); }
  void reset() {
    for (int i = 0; i < kNumParameters; ++i) values_[i] = kParameters[i].def;
  }
  // Every value is held as a double; int parameters hold exact integers.
  double get(Param p) const { return values_[p]; }
  int get_int(Param p) const { return static_cast<int>(values_[p]); }
  double get(int index) const { return values_[index]; }
  // False when the value is NaN or outside [min, max]; the old value stays.
  bool set(int index, double value) {
    const ParameterInfo& info = kParameters[index];
    if (!(value >= info.min && value <= info.max)) return false;
    values_[index] = value;
    return true;
  }
  bool operator==(const Parameters& other) const { return values_ == other.values_; }

 private:
  std::array<double, kNumParameters> values_;
};

}  // namespace qvx
