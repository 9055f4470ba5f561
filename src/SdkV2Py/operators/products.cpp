// The typed products of the scalar operands, up to degree two. Every product
// is a 64-bit float product; a product of 0 stores no term; nothing is
// merged, so l_mul_l makes k * m quadratic terms at most.
#include "expressions/expressions.hpp"
#include "operators/dispatch.hpp"
#include "operators/elementwise.hpp"

namespace zdd {

namespace {

// The terms of a LinExpr operand, read by position over the count its
// size() gives (a subclass may give another count than it holds).
struct LinearTerms {
  ScopedColumn<double> coeffs;
  ScopedColumn<PyObject*> vars;
  double constant;

  explicit LinearTerms(PyObject* e)
      : coeffs(as_lin_expr(e)->coeffs_), vars(as_lin_expr(e)->vars_),
        constant(as_lin_expr(e)->constant_) {}

  void check_position(Py_ssize_t i) const {
    if (i >= coeffs.len) raise(PyExc_IndexError, "list index out of range");
  }
};

}  // namespace

Ref v_mul_n(const Arg& x, const Arg& n) {
  Ref r = new_lin_expr();
  lin_add_term(r.get(), x.object, n.number);
  return r;
}

// LinExpr() then _addexpr(e, n): n == 0 leaves it empty, n == 1 shares e's
// term stores, any other n shares e's variables beside scaled coefficients.
// Only the empty result keeps term stores of its own.
Ref l_mul_n(const Arg& e, const Arg& n) {
  Ref r = n.number == 0.0 ? new_lin_expr() : blank_lin_expr();
  lin_add_expr(r.get(), e.object, n.number);
  return r;
}

Ref q_mul_n(const Arg& g, const Arg& n) {
  Ref r = n.number == 0.0 ? new_quad_expr() : blank_quad_expr();
  quad_add_expr(r.get(), g.object, n.number);
  return r;
}

Ref v_mul_v(const Arg& x, const Arg& y) {
  Ref r = new_quad_expr();
  quad_add_term(r.get(), x.object, y.object, 1.0);
  return r;
}

// (c + sum a_i x_i) * y: the terms a_i x_i y, then the linear term c y.
Ref l_mul_v(const Arg& e, const Arg& y) {
  LinearTerms terms(e.object);
  const Py_ssize_t k = lin_expr_size(e.object);
  Ref r = new_quad_expr();
  for (Py_ssize_t i = 0; i < k; ++i) {
    terms.check_position(i);
    quad_add_term(r.get(), terms.vars[i], y.object, terms.coeffs[i]);
  }
  lin_add_term(quad_lin(r.get()).get(), y.object, terms.constant);
  return r;
}

// (c + sum a_i x_i) * (d + sum b_j y_j): the constant c d, the linear terms
// c b_j y_j (when c != 0) then d a_i x_i (when d != 0), then the quadratic
// terms a_i b_j x_i y_j, i outer, j inner.
Ref l_mul_l(const Arg& e, const Arg& f) {
  LinearTerms left(e.object), right(f.object);
  const double c = left.constant, d = right.constant;
  Ref r = new_quad_expr();
  PyObject* lin = as_quad_expr(r.get())->lin_;  // r is nobody else's yet
  lin_add_constant(lin, c * d);
  if (c != 0.0) {
    const Py_ssize_t m = lin_expr_size(f.object);
    for (Py_ssize_t j = 0; j < m; ++j) {
      right.check_position(j);
      lin_add_term(lin, right.vars[j], c * right.coeffs[j]);
    }
  }
  if (d != 0.0) {
    const Py_ssize_t k = lin_expr_size(e.object);
    for (Py_ssize_t i = 0; i < k; ++i) {
      left.check_position(i);
      lin_add_term(lin, left.vars[i], d * left.coeffs[i]);
    }
  }
  const Py_ssize_t k = lin_expr_size(e.object);
  const Py_ssize_t m = lin_expr_size(f.object);
  for (Py_ssize_t i = 0; i < k; ++i) {
    left.check_position(i);
    for (Py_ssize_t j = 0; j < m; ++j) {
      right.check_position(j);
      quad_add_term(r.get(), left.vars[i], right.vars[j], left.coeffs[i] * right.coeffs[j]);
    }
  }
  return r;
}

}  // namespace zdd

// ---------------------------------------------------------------------------
// The array cells (elementwise.hpp): numpy's elementwise product of the two
// operands, or the scalar operand spread over the array's cells (npmul).

namespace zdd {

namespace {

constexpr Elementwise kMultiply = Elementwise::kMultiply;

}  // namespace

Ref mv_mul_n(const Arg& m, const Arg& n) { return numpy_elementwise(kMultiply, m, n); }
Ref ml_mul_n(const Arg& m, const Arg& n) { return numpy_elementwise(kMultiply, m, n); }
Ref mq_mul_n(const Arg& m, const Arg& n) { return numpy_elementwise(kMultiply, m, n); }

Ref v_mul_a(const Arg& x, const Arg& arr) { return scalar_with_array_like(kMultiply, x, arr); }
Ref l_mul_a(const Arg& e, const Arg& arr) { return scalar_with_array_like(kMultiply, e, arr); }
Ref q_mul_a(const Arg& g, const Arg& arr) { return scalar_with_array_like(kMultiply, g, arr); }

Ref mv_mul_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kMultiply, m, arr); }
Ref ml_mul_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kMultiply, m, arr); }
Ref mq_mul_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kMultiply, m, arr); }

Ref mv_mul_v(const Arg& m, const Arg& y) { return spread(kMultiply, m, y); }
Ref ml_mul_v(const Arg& m, const Arg& y) { return spread(kMultiply, m, y); }
Ref mv_mul_l(const Arg& m, const Arg& f) { return spread(kMultiply, m, f); }
Ref ml_mul_l(const Arg& m, const Arg& f) { return spread(kMultiply, m, f); }

Ref mv_mul_mv(const Arg& m, const Arg& w) { return numpy_elementwise(kMultiply, m, w); }
Ref ml_mul_mv(const Arg& m, const Arg& w) { return numpy_elementwise(kMultiply, m, w); }
Ref ml_mul_ml(const Arg& m, const Arg& w) { return numpy_elementwise(kMultiply, m, w); }

// -m: numpy's m * -1 (the int), each cell negated by the product operator.
Ref neg_array(const Arg& m) {
  Ref minus_one = Ref::check(PyLong_FromLong(-1));
  return numpy_elementwise(kMultiply, m, Arg{minus_one.get(), kA, 0.0});
}

}  // namespace zdd
