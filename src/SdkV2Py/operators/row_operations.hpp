// The array operations that build rows (expressions/linear_rows.hpp)
// instead of an object array of expressions, when every operand is one
// they read directly: an MVar of exact Var handles, an MLinExpr holding
// rows, a number or a numeric array. Each gives the cells, term for term
// and constant for constant, that the typed functions would give cell by
// cell, and an empty Ref when it does not apply (another operand, a shape
// numpy would refuse, an empty result, a quadratic product): the caller
// then takes its usual way.
#pragma once

#include "operators/dispatch.hpp"
#include "operators/elementwise.hpp"

namespace zdd {

// numpy's `first <op> second` over the cells, broadcast as numpy does.
Ref rows_elementwise(Elementwise op, const Arg& first, const Arg& second);

// numpy's sum of the cells of an MVar or MLinExpr along `axis` (NULL or
// None: all of them), for at least two cells summed into each result.
Ref rows_sum(PyObject* array_object, PyObject* axis);

}  // namespace zdd
