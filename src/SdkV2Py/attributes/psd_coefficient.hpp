// The one reading of a PSD coefficient matrix. Every path that takes one
// (addPsdVar's obj, the psdobj attribute, setObjective, the PSD terms of a
// row) and PsdExpr.getValue read it here, so one matrix means one model
// whatever its storage: dense or sparse, any sparse format, any entry order.
#pragma once

#include <vector>

#include "foundation/ref.hpp"

namespace zdd {

// A matrix by its nonzero entries in row-major order, each position once.
struct CoefficientEntries {
  int rows = 0, cols = 0;
  std::vector<int> positions;  // r * cols + c, strictly ascending
  std::vector<double> values;  // none zero; NaN counts as nonzero
};

// The value of a two-dimensional numpy array (np.matrix included) or scipy
// sparse matrix or array of any format, as numpy and scipy define it (what
// toarray() gives): entries stored at one position summed in storage order,
// stored zeros and zero sums dropped. The matrix itself is never changed.
// Complex values raise TypeError, any other shape ValueError, a matrix of
// more than 2^31 - 1 cells OverflowError.
CoefficientEntries coefficient_entries(PyObject* matrix);

// The symmetric matrix S that the library reads from a square matrix's
// entries given in row-major order: each (r, c, v) sets S[r,c] and S[c,r]
// to v, a later entry overwriting both. A symmetric matrix gives itself, one
// triangle its symmetric completion, and for r < c an asymmetric pair gives
// the entry below the diagonal where it is nonzero.
CoefficientEntries symmetric_reading(const CoefficientEntries& matrix);

// sum += more, entry by entry (same shape); a zero sum leaves no entry.
void add_entries(CoefficientEntries& sum, const CoefficientEntries& more);

// The entries as a new scipy coo_matrix of their shape, float64.
Ref coo_matrix_of(const CoefficientEntries& matrix);

// A new coefficient: `matrix` (numpy array or scipy sparse matrix) times
// `factor` (a Python float), computed in doubles. numpy would compute in the
// matrix's own type: a bool or integer matrix negated would wrap around or
// be refused, a float16 one scaled would round to half precision. Complex
// and object matrices are multiplied as they are, for their reading to
// judge.
Ref scaled_coefficient(PyObject* matrix, PyObject* factor);

}  // namespace zdd
