// Operand: the common base of Var, MVar, LinExpr, QuadExpr, MLinExpr and
// MQuadExpr, which carries their arithmetic and comparison operators, and the
// operand tests every operator shares.
#pragma once

#include "foundation/numbers.hpp"
#include "foundation/ref.hpp"

namespace zdd {

struct OperandObject {
  PyObject_HEAD
};
extern PyTypeObject OperandType;
void prepare_operand_type();

bool is_operand(PyObject* o);

// isinstance(o, numbers.Number); Python's own numbers are answered without
// the abstract class's instance check.
bool is_number(PyObject* o);
// is_arraylike(o, sparse): false for every Operand; `sparse` for a scipy
// sparse matrix or array; true when o has __array_priority__ (any error of
// the lookup counts as absent); otherwise not numpy.isscalar(o).
bool is_arraylike(PyObject* o, bool sparse);
// numpy.isscalar(o)
bool is_scalar(PyObject* o);

// -x for an Operand, as its unary minus gives it.
Ref negate(PyObject* self);

// -o as a subtraction x - o adds it (x -= o too). A number is negated as a
// float: numpy negates an unsigned integer modulo 2^k, the most negative
// signed one to itself and refuses a boolean, and the sum takes a number's
// float value anyway. A boolean or integer ndarray likewise goes as float64,
// an object ndarray element by element under the same rule; anything else
// negates itself.
Ref negated_subtrahend(PyObject* o);

// Runs an operator entry (a slot or a reflected method) under the
// interpreter's recursion limit, turning PyError into NULL.
template <class F>
PyObject* operator_entry(F&& body) {
  if (Py_EnterRecursiveCall(" in a modelling operator")) return nullptr;
  PyObject* result = entry([&] { return body().release(); });
  Py_LeaveRecursiveCall();
  return result;
}

}  // namespace zdd
