// The typed sums of the scalar operands: the result is a new expression made
// from the higher-ranked operand (LinExpr(v), or a copy that shares the
// operand's term stores copy-on-write), to which the other operand is added.
// New terms come after the copied ones; nothing is merged.
#include "expressions/expressions.hpp"
#include "operators/dispatch.hpp"
#include "operators/elementwise.hpp"

namespace zdd {

Ref v_add_n(const Arg& v, const Arg& n) {
  Ref r = new_lin_expr();
  lin_add_term(r.get(), v.object, 1.0);
  lin_add_constant(r.get(), n.number);
  return r;
}

Ref l_add_n(const Arg& e, const Arg& n) {
  Ref r = copy_lin_expr(e.object);
  lin_add_constant(r.get(), n.number);
  return r;
}

Ref q_add_n(const Arg& g, const Arg& n) {
  Ref r = copy_quad_expr(g.object);
  lin_add_constant(quad_lin(r.get()).get(), n.number);
  return r;
}

// LinExpr([1, 1], [x, y]): the same variable on both sides gives two terms.
Ref v_add_v(const Arg& x, const Arg& y) {
  Ref r = new_lin_expr();
  lin_add_term(r.get(), x.object, 1.0);
  lin_add_term(r.get(), y.object, 1.0);
  return r;
}

Ref l_add_v(const Arg& e, const Arg& v) {
  Ref r = copy_lin_expr(e.object);
  lin_add_term(r.get(), v.object, 1.0);
  return r;
}

Ref q_add_v(const Arg& g, const Arg& v) {
  Ref r = copy_quad_expr(g.object);
  lin_add_term(quad_lin(r.get()).get(), v.object, 1.0);
  return r;
}

Ref l_add_l(const Arg& e, const Arg& f) {
  Ref r = copy_lin_expr(e.object);
  lin_add_expr(r.get(), f.object, 1.0);
  return r;
}

Ref q_add_l(const Arg& g, const Arg& e) {
  Ref r = copy_quad_expr(g.object);
  lin_add_expr(quad_lin(r.get()).get(), e.object, 1.0);
  return r;
}

Ref q_add_q(const Arg& g, const Arg& h) {
  Ref r = copy_quad_expr(g.object);
  quad_add_expr(r.get(), h.object, 1.0);
  return r;
}

}  // namespace zdd

// ---------------------------------------------------------------------------
// The array cells (elementwise.hpp): numpy's elementwise sum of the two
// operands, or the scalar operand spread over the array's cells (npadd).

namespace zdd {

namespace {

constexpr Elementwise kAdd = Elementwise::kAdd;

}  // namespace

Ref mv_add_n(const Arg& m, const Arg& n) { return numpy_elementwise(kAdd, m, n); }
Ref ml_add_n(const Arg& m, const Arg& n) { return numpy_elementwise(kAdd, m, n); }
Ref mq_add_n(const Arg& m, const Arg& n) { return numpy_elementwise(kAdd, m, n); }

Ref v_add_a(const Arg& v, const Arg& arr) { return scalar_with_array_like(kAdd, v, arr); }
Ref l_add_a(const Arg& e, const Arg& arr) { return scalar_with_array_like(kAdd, e, arr); }
Ref q_add_a(const Arg& g, const Arg& arr) { return scalar_with_array_like(kAdd, g, arr); }

Ref mv_add_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kAdd, m, arr); }
Ref ml_add_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kAdd, m, arr); }
Ref mq_add_a(const Arg& m, const Arg& arr) { return matrix_with_array_like(kAdd, m, arr); }

Ref mv_add_v(const Arg& m, const Arg& v) { return spread(kAdd, m, v); }
Ref ml_add_v(const Arg& m, const Arg& v) { return spread(kAdd, m, v); }
Ref mq_add_v(const Arg& m, const Arg& v) { return spread(kAdd, m, v); }
Ref mv_add_l(const Arg& m, const Arg& e) { return spread(kAdd, m, e); }
Ref ml_add_l(const Arg& m, const Arg& e) { return spread(kAdd, m, e); }
Ref mq_add_l(const Arg& m, const Arg& e) { return spread(kAdd, m, e); }
Ref mv_add_q(const Arg& m, const Arg& g) { return spread(kAdd, m, g); }
Ref ml_add_q(const Arg& m, const Arg& g) { return spread(kAdd, m, g); }
Ref mq_add_q(const Arg& m, const Arg& g) { return spread(kAdd, m, g); }

Ref mv_add_mv(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }
Ref ml_add_mv(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }
Ref mq_add_mv(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }
Ref ml_add_ml(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }
Ref mq_add_ml(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }
Ref mq_add_mq(const Arg& m, const Arg& w) { return numpy_elementwise(kAdd, m, w); }

}  // namespace zdd
