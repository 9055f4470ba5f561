// Whether a quadratic objective is convex in the model's own sense.
#pragma once

#include <string>
#include <vector>

#include "store/model_store.hpp"

namespace qvx {

enum class Convexity { kConvex, kNotConvex, kUndecided };

// Whether sum v*x[r]*x[c] is convex (minimising) or concave (maximising):
// whether Q, with x'Qx = 2 sum v x_r x_c (negated when maximising), is
// positive semidefinite within a relative tolerance, that is whether
// Q + 1e-9 max(1, max |Q_ij|) I is positive definite. Each connected block
// of Q is decided exactly: by its entries where they settle it (a diagonal
// entry that is not positive or a negative 2 x 2 principal minor: not
// definite; a dominant diagonal: definite), else by a Cholesky
// factorisation of that shifted matrix: sparse, in minimum degree order,
// and dense once what is left of it has filled in. kUndecided (with `why`
// saying so) only when such a block would take more than a few seconds or
// some 400 MB to factorise (a dense block of over about 6,700 columns, or a
// sparse one that fills in).
Convexity objective_convexity(const std::vector<QuadTerm>& terms, int num_cols, int sense,
                              std::string& why);

}  // namespace qvx
