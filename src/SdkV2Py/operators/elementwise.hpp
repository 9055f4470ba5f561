// The two ways the array cells of the sum and product tables build their
// object arrays, and the refusal they share:
//
// - numpy's own elementwise operator on the two operands in the cell's
//   order (numbers as Python floats, matrix operands as their object
//   arrays): numpy broadcasts and applies the operator to each pair of
//   elements, each element with its own operator;
// - spreading one scalar operand over an array (npadd, npmul): numpy's
//   vectorize of x -> x + b (x * b), done here by a C loop over the cells
//   that calls the element operation directly, with vectorize's visible
//   results (its element type taken from the first result, its ValueError
//   for an empty input); ndarray subclasses keep numpy's own vectorize.
//
// Either array is wrapped by the degree of the result: MQuadExpr when it is
// quadratic (a sum with a quadratic operand, a product whose degrees add up
// to 2), else MLinExpr.
#pragma once

#include "operators/dispatch.hpp"

namespace zdd {

enum class Elementwise { kAdd, kMultiply };

// The object array an operand of code mv, ml or mq holds (held: the cells'
// own operators may give the operand another array).
Ref array_of(const Arg& operand);

// numpy's `first <op> second`, wrapped.
Ref numpy_elementwise(Elementwise op, const Arg& first, const Arg& second);

// npadd(array_side, other) / npmul(array_side, other), wrapped.
Ref spread(Elementwise op, const Arg& array_side, const Arg& other);

// The cells with an array-like operand (code a): x <op> arr spreads x over
// arr (v_add_a, l_mul_a, ...); m <op> arr is numpy's arr <op> m's array, the
// array-like on the left (mv_add_a, ml_mul_a, ...). Both first refuse an
// array-like that numpy can hold only as one object (None, a dict, a set, a
// handle of another kind, an MConstr, an instance of an unrelated class),
// which would make the element operation meet the same operands again
// without end: TypeError "unsupported operand type(s) for <symbol>: `{}` and
// `{}`", the modelling operand first. A PsdExpr passes: its own operators
// end the spread.
Ref scalar_with_array_like(Elementwise op, const Arg& x, const Arg& arr);
Ref matrix_with_array_like(Elementwise op, const Arg& m, const Arg& arr);

}  // namespace zdd
