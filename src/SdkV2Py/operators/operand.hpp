// Operand: the common base of Var, MVar, LinExpr, QuadExpr, MLinExpr and
// MQuadExpr, which carries their arithmetic and comparison operators, and the
// operand tests every operator shares.
#pragma once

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
// A number as a double, by the interpreter's float conversion (a complex
// number raises TypeError, an int too large OverflowError).
double number_value(PyObject* o);
// is_arraylike(o, sparse): false for every Operand; `sparse` for a scipy
// sparse matrix or array; true when o has __array_priority__ (any error of
// the lookup counts as absent); otherwise not numpy.isscalar(o).
bool is_arraylike(PyObject* o, bool sparse);
// numpy.isscalar(o)
bool is_scalar(PyObject* o);

// -x for an Operand, as its unary minus gives it.
Ref negate(PyObject* self);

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
