// Checks of what a semidefinite solve claims, made on the model itself (its
// bounds, sides and PSD terms as stored) and not on the form DSDP solved, so
// that no mistake in the conversion or in DSDP can pass unseen:
//  - a point: finite, within the column bounds, the rows met within the
//    primal tolerance relative to 1 + |side|, every PSD variable positive
//    semidefinite within the primal tolerance relative to 1 + its largest
//    diagonal entry;
//  - multipliers (for OPTIMAL): each row's and column's sign fits the side
//    or bound it can rest on, and every Z_k = C_k - sum_i y_i S_ik is
//    positive semidefinite (negative when maximising), within the dual
//    tolerance, so that DualObjVal is a bound;
//  - a ray (for UNBOUNDED, beside a checked point): it keeps every bound and
//    row it would run into, its PSD parts are positive semidefinite, and it
//    improves the objective; each miss, per unit of its size and of the
//    row's largest coefficient, is at most the certificate tolerance times
//    its gain per unit of size and of the objective's largest coefficient;
//  - a Farkas certificate (for INFEASIBLE): multipliers y for which the
//    rows' sides force sum_i y_i (row i) >= L, while the bounds and the PSD
//    cones keep it below L (by more than rounding); each miss (a multiplier
//    leaning on an infinite side, a column's sum_i y_i a_ij leaning on an
//    infinite bound, a positive eigenvalue of sum_i y_i S_ik) is at most the
//    certificate tolerance times what multipliers of 1 make of the
//    coefficients involved, the largest multiplier being 1. (Relative to
//    the margin L - bound instead, a feasible model whose points are all
//    large would pass: the margin grows with the sides.)
// Positive semidefiniteness is tested by a Cholesky factorisation shifted by
// the allowed miss: it succeeds exactly when no eigenvalue lies below minus
// the shift, up to rounding.
#pragma once

#include <vector>

#include "core/params.hpp"
#include "engines/dsdp/standard_form.hpp"
#include "store/solution.hpp"

namespace qvx::dsdp {

// Every tolerance of the checks, from the parameters.
struct CheckTolerances {
  double primal = 1e-8;  // rows, bounds, PSD variables
  double dual = 1e-8;    // multipliers' signs and the dual PSD matrices
  // A ray's misses per unit of its gain, and a Farkas certificate's per unit
  // of its coefficients. A ray lies on a face of the cone (no
  // interior point), where DSDP's points are accurate to about 1e-9 of their
  // size, and its gain per unit of size can be a hundredth of the
  // objective's coefficients; a bounded model passes the ray check only if
  // its multipliers exceed a million times its objective's coefficients.
  // Diverging multipliers are about 1e-7 short of a Farkas certificate when
  // they stop at DSDP's first bound on them.
  double certificate = 1e-6;
  // A sum that cancels to this fraction of its terms says nothing: a gain or
  // a Farkas margin must exceed it.
  double cancellation = 1e-12;

  static CheckTolerances from(const Parameters& params);
};

// How far a point misses the model's rows and bounds (0 when it meets them
// exactly; infinite for a value that is not finite), and whether its PSD
// variables pass at the tolerance the point was checked with.
struct PointMiss {
  double rows = 0;    // relative to 1 + |side|
  double bounds = 0;  // relative to 1 + |bound|
  bool psd = true;
  bool within(double tolerance) const { return rows <= tolerance && bounds <= tolerance && psd; }
};

PointMiss check_point(const SemidefiniteModel& model, const std::vector<double>& x,
                      const std::vector<std::vector<double>>& psd_x, double tolerance);

// The multipliers (DualSoln) and reduced costs of a solution, in the
// model's sense, and the bound on the objective they prove: the Lagrangian
// value, each multiplier and reduced cost taken at the side or bound its
// sign rests on.
struct MultiplierCheck {
  bool feasible = false;
  double bound = 0;  // in the model's sense; meaningful when feasible
};
MultiplierCheck check_multipliers(const SemidefiniteModel& model, const Solution& sol,
                                  const CheckTolerances& tol);

// A direction (x and psd_x of `ray`) along which the model improves without
// end; `ray.y` is not read.
bool check_ray(const SemidefiniteModel& model, const ModelDirection& ray,
               const CheckTolerances& tol);

// Row multipliers (`certificate.y`, any scale) that prove the model
// infeasible; x and psd_x are not read.
bool check_farkas(const SemidefiniteModel& model, const ModelDirection& certificate,
                  const CheckTolerances& tol);

// Whether the symmetric n x n matrix (all entries, row-major) plus shift * I
// is positive definite.
bool positive_definite_after_shift(std::vector<double> a, int n, double shift);

}  // namespace qvx::dsdp
