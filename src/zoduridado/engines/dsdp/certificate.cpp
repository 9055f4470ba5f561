#include "engines/dsdp/certificate.hpp"

#include <algorithm>
#include <cmath>

#include "zoduridado.h"

namespace qvx::dsdp {

namespace {

bool finite_lower(double v) { return v > -QVX_INFINITY; }
bool finite_upper(double v) { return v < QVX_INFINITY; }

// A sum of values, each times the side or bound its sign leans on: a
// positive one times `on_positive`, a negative one times `on_negative`. A
// value that leans on an infinite one is a miss, allowed within `slack`
// (and then left out).
struct Leaning {
  double sum = 0;
  double terms = 0;  // the magnitudes of what was summed
  bool add(double v, double on_positive, double on_negative, double slack) {
    if (v == 0) return true;
    const double limit = v > 0 ? on_positive : on_negative;
    if (std::fabs(limit) >= QVX_INFINITY) return std::fabs(v) <= slack;
    sum += v * limit;
    terms += std::fabs(v * limit);
    return true;
  }
};

bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// <S, X> for S by its packed lower triangle and X by all its entries; with
// `magnitude`, the sum of the terms' magnitudes instead.
double inner(const SparseVector& lower, const std::vector<double>& full, int n,
             bool magnitude = false) {
  double sum = 0;
  for (size_t k = 0; k < lower.index.size(); ++k) {
    int r, c;
    unpack_position(lower.index[k], r, c);
    const double term = (r == c ? 1 : 2) * lower.value[k] * full[size_t(r) * size_t(n) + size_t(c)];
    sum += magnitude ? std::fabs(term) : term;
  }
  return sum;
}

// full += a * S for S by its packed lower triangle.
void add_symmetric(std::vector<double>& full, int n, double a, const SparseVector& lower) {
  for (size_t k = 0; k < lower.index.size(); ++k) {
    int r, c;
    unpack_position(lower.index[k], r, c);
    full[size_t(r) * size_t(n) + size_t(c)] += a * lower.value[k];
    if (r != c) full[size_t(c) * size_t(n) + size_t(r)] += a * lower.value[k];
  }
}

double largest_magnitude(const std::vector<double>& values) {
  double m = 0;
  for (double v : values) m = std::max(m, std::fabs(v));
  return m;
}

// The largest coefficient of each row, linear and PSD terms alike.
double row_scale(const SemidefiniteModel& model, size_t i) {
  double m = largest_magnitude(model.row_linear[i].value);
  for (const BlockTerm& t : model.row_blocks[i]) m = std::max(m, largest_magnitude(t.lower.value));
  return m;
}

double objective_scale(const SemidefiniteModel& model) {
  double m = largest_magnitude(model.cost);
  for (const SparseVector& c : model.obj_blocks) m = std::max(m, largest_magnitude(c.value));
  return m;
}

// a.x + sum_k <S_k, X_k> of row i (with `magnitude`, the terms' magnitudes).
double row_activity(const SemidefiniteModel& model, size_t i, const std::vector<double>& x,
                    const std::vector<std::vector<double>>& psd_x, bool magnitude = false) {
  const SparseVector& a = model.row_linear[i];
  double sum = 0;
  for (size_t k = 0; k < a.index.size(); ++k) {
    const double term = a.value[k] * x[size_t(a.index[k])];
    sum += magnitude ? std::fabs(term) : term;
  }
  for (const BlockTerm& t : model.row_blocks[i])
    sum += inner(t.lower, psd_x[size_t(t.block)], model.dim[size_t(t.block)], magnitude);
  return sum;
}

double objective_value(const SemidefiniteModel& model, const std::vector<double>& x,
                       const std::vector<std::vector<double>>& psd_x, bool magnitude = false) {
  double sum = 0;
  for (size_t j = 0; j < x.size(); ++j)
    sum += magnitude ? std::fabs(model.cost[j] * x[j]) : model.cost[j] * x[j];
  for (size_t k = 0; k < model.dim.size(); ++k)
    sum += inner(model.obj_blocks[k], psd_x[k], model.dim[k], magnitude);
  return sum;
}

double trace(const std::vector<double>& full, int n) {
  double t = 0;
  for (int i = 0; i < n; ++i) t += full[size_t(i) * size_t(n) + size_t(i)];
  return t;
}

}  // namespace

CheckTolerances CheckTolerances::from(const Parameters& params) {
  CheckTolerances t;
  t.primal = params.get(kIpmPrimalTolerance);
  t.dual = params.get(kIpmDualTolerance);
  return t;
}

bool positive_definite_after_shift(std::vector<double> a, int n, double shift) {
  // In place: the lower triangle becomes L with L L' = a + shift I; rows are
  // contiguous, so each entry is a dot product of two rows.
  const size_t m = size_t(n);
  for (size_t j = 0; j < m; ++j) {
    double* row_j = &a[j * m];
    double d = row_j[j] + shift;
    for (size_t k = 0; k < j; ++k) d -= row_j[k] * row_j[k];
    if (!(d > 0) || !std::isfinite(d)) return false;
    const double pivot = std::sqrt(d);
    row_j[j] = pivot;
    for (size_t i = j + 1; i < m; ++i) {
      double* row_i = &a[i * m];
      double v = row_i[j];
      for (size_t k = 0; k < j; ++k) v -= row_i[k] * row_j[k];
      row_i[j] = v / pivot;
    }
  }
  return true;
}

PointMiss check_point(const SemidefiniteModel& model, const std::vector<double>& x,
                      const std::vector<std::vector<double>>& psd_x, double tolerance) {
  PointMiss miss;
  const double inf = HUGE_VAL;
  for (size_t j = 0; j < x.size(); ++j) {
    if (!std::isfinite(x[j])) return {inf, inf, false};
    if (finite_lower(model.lb[j]))
      miss.bounds = std::max(miss.bounds, (model.lb[j] - x[j]) / (1 + std::fabs(model.lb[j])));
    if (finite_upper(model.ub[j]))
      miss.bounds = std::max(miss.bounds, (x[j] - model.ub[j]) / (1 + std::fabs(model.ub[j])));
  }
  for (const std::vector<double>& block : psd_x)
    if (!all_finite(block)) return {inf, inf, false};
  for (size_t i = 0; i < model.lhs.size(); ++i) {
    const double act = row_activity(model, i, x, psd_x), lo = model.lhs[i], up = model.rhs[i];
    if (finite_lower(lo)) miss.rows = std::max(miss.rows, (lo - act) / (1 + std::fabs(lo)));
    if (finite_upper(up)) miss.rows = std::max(miss.rows, (act - up) / (1 + std::fabs(up)));
  }
  for (size_t k = 0; k < model.dim.size(); ++k) {
    const int n = model.dim[k];
    double largest = 0;
    for (int i = 0; i < n; ++i)
      largest = std::max(largest, psd_x[k][size_t(i) * size_t(n) + size_t(i)]);
    if (!positive_definite_after_shift(psd_x[k], n, tolerance * (1 + largest))) miss.psd = false;
  }
  return miss;
}

MultiplierCheck check_multipliers(const SemidefiniteModel& model, const Solution& sol,
                                  const CheckTolerances& tol) {
  // In minimisation terms: y~ = sense * y, rc~ = sense * rc, Z~ = sense * Z.
  const double sense = model.sense;
  const double slack = tol.dual * (1 + objective_scale(model));
  MultiplierCheck out;
  if (!all_finite(sol.dual) || !all_finite(sol.reduced_cost)) return out;
  Leaning bound;
  for (size_t i = 0; i < model.lhs.size(); ++i)
    if (!bound.add(sense * sol.dual[i], model.lhs[i], model.rhs[i], slack)) return out;
  for (size_t j = 0; j < model.lb.size(); ++j)
    if (!bound.add(sense * sol.reduced_cost[j], model.lb[j], model.ub[j], slack)) return out;
  std::vector<std::vector<double>> z(model.dim.size());
  for (size_t k = 0; k < model.dim.size(); ++k) {
    z[k].assign(size_t(model.dim[k]) * size_t(model.dim[k]), 0.0);
    add_symmetric(z[k], model.dim[k], sense, model.obj_blocks[k]);
  }
  for (size_t i = 0; i < model.lhs.size(); ++i)
    for (const BlockTerm& t : model.row_blocks[i])
      add_symmetric(z[size_t(t.block)], model.dim[size_t(t.block)], -sense * sol.dual[i], t.lower);
  for (size_t k = 0; k < model.dim.size(); ++k)
    if (!positive_definite_after_shift(std::move(z[k]), model.dim[k], slack)) return out;
  out.feasible = true;
  out.bound = sense * (sense * model.obj_const + bound.sum);
  return out;
}

bool check_ray(const SemidefiniteModel& model, const ModelDirection& ray,
               const CheckTolerances& tol) {
  if (!all_finite(ray.x)) return false;
  double size = 0;
  for (double v : ray.x) size += std::fabs(v);
  for (size_t k = 0; k < model.dim.size(); ++k) {
    if (!all_finite(ray.psd_x[k])) return false;
    size += trace(ray.psd_x[k], model.dim[k]);
  }
  const double scale = objective_scale(model);
  if (!(size > 0) || !std::isfinite(size) || scale == 0) return false;
  // In minimisation terms, per unit of size.
  const double gain = -model.sense * objective_value(model, ray.x, ray.psd_x) / size;
  const double gain_terms = objective_value(model, ray.x, ray.psd_x, true) / size;
  if (!(gain > tol.cancellation * gain_terms) || !(gain > 0)) return false;
  const double allowed = tol.certificate * gain / scale;

  for (size_t j = 0; j < ray.x.size(); ++j) {
    const double d = ray.x[j] / size;
    if (finite_lower(model.lb[j]) && -d > allowed) return false;
    if (finite_upper(model.ub[j]) && d > allowed) return false;
  }
  for (size_t i = 0; i < model.lhs.size(); ++i) {
    const double r = row_activity(model, i, ray.x, ray.psd_x) / size;
    const double limit = allowed * row_scale(model, i);
    if (finite_lower(model.lhs[i]) && -r > limit) return false;
    if (finite_upper(model.rhs[i]) && r > limit) return false;
  }
  for (size_t k = 0; k < model.dim.size(); ++k) {
    std::vector<double> d = ray.psd_x[k];
    for (double& v : d) v /= size;
    if (!positive_definite_after_shift(std::move(d), model.dim[k], allowed)) return false;
  }
  return true;
}

bool check_farkas(const SemidefiniteModel& model, const ModelDirection& certificate,
                  const CheckTolerances& tol) {
  const std::vector<double>& raw = certificate.y;
  const double largest = largest_magnitude(raw);
  if (!(largest > 0) || !all_finite(raw)) return false;
  std::vector<double> y(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) y[i] = raw[i] / largest;

  // sum_i y_i (row i) >= low, from the sides; the same sum is
  // g.x + sum_k <G_k, X_k> <= high, from the bounds, when every G_k <= 0.
  // A multiplier that leans on an infinite side, a g_j on an infinite bound
  // and a positive eigenvalue of G_k must each vanish next to what
  // multipliers of 1 make of the coefficients involved (the largest
  // multiplier is 1): the column's, the block's largest coefficient.
  Leaning low, high;
  for (size_t i = 0; i < y.size(); ++i)
    if (!low.add(y[i], model.lhs[i], model.rhs[i], tol.certificate)) return false;
  const size_t ncols = model.lb.size();
  std::vector<double> g(ncols, 0.0), column_scale(ncols, 0.0), block_scale(model.dim.size(), 0.0);
  std::vector<std::vector<double>> big_g(model.dim.size());
  for (size_t k = 0; k < model.dim.size(); ++k)
    big_g[k].assign(size_t(model.dim[k]) * size_t(model.dim[k]), 0.0);
  for (size_t i = 0; i < y.size(); ++i) {
    const SparseVector& a = model.row_linear[i];
    for (size_t k = 0; k < a.index.size(); ++k) {
      g[size_t(a.index[k])] += y[i] * a.value[k];
      column_scale[size_t(a.index[k])] =
          std::max(column_scale[size_t(a.index[k])], std::fabs(a.value[k]));
    }
    for (const BlockTerm& t : model.row_blocks[i]) {
      add_symmetric(big_g[size_t(t.block)], model.dim[size_t(t.block)], y[i], t.lower);
      block_scale[size_t(t.block)] =
          std::max(block_scale[size_t(t.block)], largest_magnitude(t.lower.value));
    }
  }
  for (size_t j = 0; j < ncols; ++j)
    if (!high.add(g[j], model.ub[j], model.lb[j], tol.certificate * column_scale[j])) return false;
  const double margin = low.sum - high.sum;
  if (!(margin > tol.cancellation * (low.terms + high.terms)) || !(margin > 0)) return false;
  for (size_t k = 0; k < model.dim.size(); ++k) {
    if (block_scale[k] == 0) continue;  // no row holds the block: G_k = 0
    for (double& v : big_g[k]) v = -v;
    if (!positive_definite_after_shift(std::move(big_g[k]), model.dim[k],
                                       tol.certificate * block_scale[k]))
      return false;
  }
  return true;
}

}  // namespace qvx::dsdp
