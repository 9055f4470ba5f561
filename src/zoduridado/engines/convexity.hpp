// Whether a quadratic objective is convex in the model's own sense.
#pragma once

#include <vector>

#include "store/model_store.hpp"

namespace qvx {

// True when sum v*x[r]*x[c] is convex (minimising) or concave (maximising),
// within a relative tolerance. Each connected block of the quadratic part is
// checked by a pivoted Cholesky factorisation; blocks too large for a dense
// factorisation get the necessary diagonal and 2x2 tests only.
bool objective_is_convex(const std::vector<QuadTerm>& terms, int num_cols, int sense);

}  // namespace qvx
