// Operand: the common base of the modelling types that carry the arithmetic
// and comparison operators.
//
// Every two-operand slot classifies its operands and looks the cell up in
// its operation's table (dispatch.hpp); none names a typed function. With a
// modelling object on the left the forward operation decides alone (it
// never hands back NotImplemented); with one on the right only, the
// reflected operation runs the same C functions with the operands swapped,
// so errors name the modelling object first (the matrix product names them
// in written order). Every entry is guarded by the interpreter's recursion
// limit.
#include "operators/operand.hpp"

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "objects/handle.hpp"
#include "objects/objects.hpp"
#include "operators/dispatch.hpp"

namespace zdd {

// ---------------------------------------------------------------------------
// Operand tests

bool is_operand(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  // The exact classes the operators meet most, and Python's numbers, are
  // answered without walking the class's MRO.
  if (t == &VarType || t == &LinExprType || t == &QuadExprType) return true;
  if (t == &PyFloat_Type || t == &PyLong_Type) return false;
  return PyType_IsSubtype(t, &OperandType);
}

bool is_number(PyObject* o) {
  if (PyFloat_Check(o) || PyLong_Check(o) || PyComplex_Check(o)) return true;
  // The module's own classes are no numbers: spare them the abstract
  // class's instance check, the dearest test on the operators' path.
  PyTypeObject* t = Py_TYPE(o);
  if (t == &VarType || t == &LinExprType || t == &QuadExprType) return false;
  // numpy's boolean is no numbers.Number, but counts as 0 or 1 wherever
  // numpy computes, as Python's own bool does.
  if (PyArray_IsScalar(o, Bool)) return true;
  return check(PyObject_IsInstance(o, state.number_type));
}

bool is_scalar(PyObject* o) {
  if (PyFloat_CheckExact(o) || PyLong_CheckExact(o) || PyUnicode_CheckExact(o)) return true;
  Ref result = Ref::check(PyObject_CallOneArg(state.isscalar, o));
  return check(PyObject_IsTrue(result.get()));
}

bool is_arraylike(PyObject* o, bool sparse) {
  if (is_operand(o)) return false;
  Ref found = Ref::check(PyObject_CallOneArg(state.issparse, o));
  if (check(PyObject_IsTrue(found.get()))) return sparse;
  PyObject* priority = PyObject_GetAttr(o, ZDD_NAME("__array_priority__"));
  if (priority) {
    Py_DECREF(priority);
    return true;
  }
  PyErr_Clear();
  return !is_scalar(o);
}

Code operand_code(PyObject* self) {
  PyTypeObject* t = Py_TYPE(self);
  if (t == &VarType) return kV;
  if (t == &LinExprType) return kL;
  if (t == &QuadExprType) return kQ;
  static PyTypeObject* const kOrder[] = {&VarType,  &LinExprType,  &QuadExprType,
                                         &MVarType, &MLinExprType, &MQuadExprType};
  static const Code kCodes[] = {kV, kL, kQ, kMV, kML, kMQ};
  for (int i = 0; i < 6; ++i)
    if (PyType_IsSubtype(t, kOrder[i])) return kCodes[i];
  return kNoCode;
}

Code classify(PyObject* o, bool array_first) {
  // Python's floats and ints are numbers and never array-like; the module's
  // own exact classes are never numbers nor array-like.
  PyTypeObject* t = Py_TYPE(o);
  if (t == &PyFloat_Type || t == &PyLong_Type) return kN;
  if (t == &VarType) return kV;
  if (t == &LinExprType) return kL;
  if (t == &QuadExprType) return kQ;
  if (array_first && is_arraylike(o, true)) return kA;
  if (is_number(o)) return kN;
  if (!array_first && is_arraylike(o, false)) return kA;
  return is_operand(o) ? operand_code(o) : kNoCode;
}

// ---------------------------------------------------------------------------
// Dispatch

namespace {

[[noreturn]] void unsupported(const char* symbol, PyObject* left, PyObject* right) {
  raise_format(PyExc_TypeError, "unsupported operand type(s) for %s: `%s` and `%s`", symbol,
               type_name(left), type_name(right));
}

Code left_code(const DispatchTable& table, PyObject* left) {
  return is_operand(left) ? operand_code(left) : classify(left, table.array_first);
}

}  // namespace

Ref dispatch(const DispatchTable& table, Arg left, Arg right) {
  const Cell& cell = table.cells[left.code][right.code];
  if (!cell.operation) unsupported(table.symbol, left.object, right.object);
  if (left.code == kN) left.number = number_value(left.object);
  if (right.code == kN) right.number = number_value(right.object);
  return cell.swapped ? cell.operation(right, left) : cell.operation(left, right);
}

Ref dispatch(const DispatchTable& table, PyObject* left, PyObject* right) {
  // A left operand with no cell at all is refused before the right one is
  // looked at.
  const Code lc = left_code(table, left);
  if (!table.row_used[lc]) unsupported(table.symbol, left, right);
  const Code rc = classify(right, table.array_first);
  if (rc == kNoCode) unsupported(table.symbol, left, right);
  return dispatch(table, Arg{left, lc, 0.0}, Arg{right, rc, 0.0});
}

Ref negate(PyObject* self) {
  const Code code = operand_code(self);
  TypedUnary operation = code == kNoCode ? nullptr : kNegationTable.operations[code];
  if (!operation) raise_format(PyExc_TypeError, "bad operand type for unary -: `%s`", type_name(self));
  return operation(Arg{self, code, 0.0});
}

namespace {

Ref negated_number_or_object(PyObject* o) {
  if (!is_operand(o) && is_number(o)) return Ref::check(PyFloat_FromDouble(-number_value(o)));
  return Ref::check(PyNumber_Negative(o));
}

// An object array's elements negated one by one, in a new array of its shape.
Ref negated_elements(PyArrayObject* a) {
  Ref flat = Ref::check(PyArray_Ravel(a, NPY_CORDER));
  Ref out = Ref::check(PyArray_EMPTY(PyArray_NDIM(a), PyArray_DIMS(a), NPY_OBJECT, 0));
  auto** from = static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(flat.get())));
  auto** to = static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(out.get())));
  for (npy_intp i = 0, n = PyArray_SIZE(a); i < n; ++i) {
    Ref element = Ref::borrow(from[i] ? from[i] : Py_None);
    Py_XSETREF(to[i], negated_number_or_object(element.get()).release());
  }
  return out;
}

}  // namespace

Ref negated_subtrahend(PyObject* o) {
  if (!PyArray_Check(o)) return negated_number_or_object(o);
  auto* a = reinterpret_cast<PyArrayObject*>(o);
  if (PyArray_ISBOOL(a) || PyArray_ISINTEGER(a)) {
    Ref floats = Ref::check(PyArray_Cast(a, NPY_DOUBLE));
    return Ref::check(PyNumber_Negative(floats.get()));
  }
  if (PyArray_TYPE(a) == NPY_OBJECT) return negated_elements(a);
  return Ref::check(PyNumber_Negative(o));
}

Ref v_neg(const Arg& x) {
  Ref r = new_lin_expr();
  lin_add_term(r.get(), x.object, -1.0);
  return r;
}

Ref neg_by_product(const Arg& operand) {
  Ref minus_one = Ref::check(PyLong_FromLong(-1));
  return dispatch(kProductTable, operand, Arg{minus_one.get(), kN, 0.0});
}

namespace {

// ---------------------------------------------------------------------------
// The operations behind the slots and the reflected methods.

// x - y: the sum with -y; every Exception on the way becomes the
// difference's TypeError, the first one kept as its context.
Ref subtract(PyObject* self, PyObject* other) {
  if (operand_code(self) == kNoCode) unsupported("-", self, other);
  try {
    // An array-like that has no negation of its own (a list, a tuple) is
    // subtracted as numpy subtracts it: as an array.
    Ref subtrahend = Ref::borrow(other);
    if (!PyArray_Check(other) && classify(other, false) == kA)
      subtrahend = Ref::check(PyArray_FROM_O(other));
    Ref negated = negated_subtrahend(subtrahend.get());
    return dispatch(kSumTable, self, negated.get());
  } catch (const PyError&) {
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback) PyException_SetTraceback(value, traceback);
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for -: `%s` and `%s`",
                 type_name(self), type_name(other));
    PyObject *new_type, *new_value, *new_traceback;
    PyErr_Fetch(&new_type, &new_value, &new_traceback);
    PyErr_NormalizeException(&new_type, &new_value, &new_traceback);
    PyException_SetContext(new_value, value);  // steals `value`
    PyErr_Restore(new_type, new_value, new_traceback);
    throw;
  }
}

// other - self, as (-self) + other; errors are the sum's.
Ref reflected_subtract(PyObject* self, PyObject* other) {
  Ref negated = negate(self);
  return dispatch(kSumTable, negated.get(), other);
}

Ref divide(PyObject* self, PyObject* other) {
  const double d = number_value(other);
  if (d == 0.0) raise(PyExc_ZeroDivisionError, "float division");
  Ref reciprocal = Ref::check(PyFloat_FromDouble(1.0 / d));
  return dispatch(kProductTable, self, reciprocal.get());
}

// Only a number (or a 0-d numeric array) equal to 2 is an exponent; the
// square is the product table's diagonal cell.
Ref power(PyObject* self, PyObject* exponent) {
  bool two = false;
  const bool numeric_array = PyArray_Check(exponent) &&
                             PyArray_NDIM(reinterpret_cast<PyArrayObject*>(exponent)) == 0 &&
                             (PyArray_ISNUMBER(reinterpret_cast<PyArrayObject*>(exponent)) ||
                              PyArray_ISBOOL(reinterpret_cast<PyArrayObject*>(exponent)));
  if (!is_operand(exponent) && (is_number(exponent) || numeric_array)) {
    Ref two_int = Ref::check(PyLong_FromLong(2));
    Ref differs = Ref::check(PyObject_RichCompare(exponent, two_int.get(), Py_NE));
    two = !check(PyObject_IsTrue(differs.get()));
  }
  if (!two) {
    Ref text = Ref::check(PyUnicode_FromFormat("`%s` can only be raised to a power of two",
                                               type_name(self)));
    raise_error(PyUnicode_AsUTF8(text.get()));
  }
  const Code code = operand_code(self);
  const Cell* square = code == kNoCode ? nullptr : &kProductTable.cells[code][code];
  if (!square || !square->operation)
    raise_format(PyExc_TypeError, "unsupported operand type(s) for ** or pow(): `%s` and 'int'",
                 type_name(self));
  return square->operation(Arg{self, code, 0.0}, Arg{self, code, 0.0});
}

Ref compare(PyObject* self, PyObject* other, int op) {
  switch (op) {
    case Py_LE:
      return new_temp_constr(self, Py_None, other);
    case Py_GE:
      return new_temp_constr(self, other, Py_None);
    case Py_EQ: {
      // An array of values against an array of expressions is elementwise,
      // as <= and >= are; a two-element ndarray read as [lo, hi] would give
      // every element the same range instead.
      const bool elementwise_array =
          PyArray_Check(other) &&
          (PyObject_TypeCheck(self, &MVarType) || PyObject_TypeCheck(self, &MLinExprType) ||
           PyObject_TypeCheck(self, &MQuadExprType));
      if (is_scalar(other) || elementwise_array || PyObject_TypeCheck(other, &MVarType) ||
          PyObject_TypeCheck(other, &MConstrType) || PyObject_TypeCheck(other, &MLinExprType) ||
          PyObject_TypeCheck(other, &MQuadExprType)) {
        Ref difference = subtract(self, other);
        Ref zero = Ref::check(PyLong_FromLong(0));
        return new_temp_constr(std::move(difference), zero.get(), zero.get());
      }
      const Py_ssize_t length = PyObject_Length(other);
      if (length < 0) throw PyError{};
      if (length != 2) raise(PyExc_ValueError, "`=` expect an array with 2 elements: [ LHS, RHS ]");
      Ref lower = Ref::check(PySequence_GetItem(other, 0));
      Ref upper = Ref::check(PySequence_GetItem(other, 1));
      return new_temp_constr(self, lower.get(), upper.get());
    }
    case Py_NE: {
      Ref equal = Ref::check(PyObject_RichCompare(self, other, Py_EQ));
      if (equal.get() == Py_NotImplemented) return equal;
      return Ref::borrow(check(PyObject_IsTrue(equal.get())) ? Py_False : Py_True);
    }
    default:
      return Ref::borrow(Py_NotImplemented);
  }
}

// ---------------------------------------------------------------------------
// Slots

PyObject* operand_add(PyObject* a, PyObject* b) {
  if (is_operand(a)) return operator_entry([&] { return dispatch(kSumTable, a, b); });
  if (is_operand(b)) return operator_entry([&] { return dispatch(kSumTable, b, a); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_subtract(PyObject* a, PyObject* b) {
  if (is_operand(a)) return operator_entry([&] { return subtract(a, b); });
  if (is_operand(b)) return operator_entry([&] { return reflected_subtract(b, a); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_multiply(PyObject* a, PyObject* b) {
  if (is_operand(a)) return operator_entry([&] { return dispatch(kProductTable, a, b); });
  if (is_operand(b)) return operator_entry([&] { return dispatch(kProductTable, b, a); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_matrix_multiply(PyObject* a, PyObject* b) {
  if (is_operand(a) || is_operand(b)) return operator_entry([&] { return dispatch(kMatmulTable, a, b); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_true_divide(PyObject* a, PyObject* b) {
  if (is_operand(a)) return operator_entry([&] { return divide(a, b); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_power(PyObject* a, PyObject* b, PyObject*) {
  if (is_operand(a)) return operator_entry([&] { return power(a, b); });
  Py_RETURN_NOTIMPLEMENTED;
}

PyObject* operand_negative(PyObject* a) {
  return operator_entry([&] { return negate(a); });
}

PyObject* operand_richcompare(PyObject* self, PyObject* other, int op) {
  return operator_entry([&] { return compare(self, other, op); });
}

Py_hash_t operand_hash(PyObject* self) {
  if (PyObject_TypeCheck(self, &VarType)) return handle_index_hash(self, &VarType);
  PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for hash(): `%s`", type_name(self));
  return -1;
}

// The reflected methods Python code sees; they run the same C functions as
// the slots, never the slot wrappers (which would call the slot with the
// operands in the other order).
PyObject* radd_method(PyObject* self, PyObject* other) {
  return operator_entry([&] { return dispatch(kSumTable, self, other); });
}
PyObject* rsub_method(PyObject* self, PyObject* other) {
  return operator_entry([&] { return reflected_subtract(self, other); });
}
PyObject* rmul_method(PyObject* self, PyObject* other) {
  return operator_entry([&] { return dispatch(kProductTable, self, other); });
}
PyObject* rmatmul_method(PyObject* self, PyObject* other) {
  return operator_entry([&] { return dispatch(kMatmulTable, other, self); });
}

PyMethodDef kMethods[] = {
    {"__radd__", radd_method, METH_O | METH_COEXIST, nullptr},
    {"__rsub__", rsub_method, METH_O | METH_COEXIST, nullptr},
    {"__rmul__", rmul_method, METH_O | METH_COEXIST, nullptr},
    {"__rmatmul__", rmatmul_method, METH_O | METH_COEXIST, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods kNumber = {};

}  // namespace

PyTypeObject OperandType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_operand_type() {
  declare_class(OperandType, {"derozozad.Operand", sizeof(OperandObject), nullptr, kMethods});
  // A static class whose base is object gets no creation unless it asks.
  OperandType.tp_new = PyBaseObject_Type.tp_new;
  kNumber.nb_add = operand_add;
  kNumber.nb_subtract = operand_subtract;
  kNumber.nb_multiply = operand_multiply;
  kNumber.nb_matrix_multiply = operand_matrix_multiply;
  kNumber.nb_true_divide = operand_true_divide;
  kNumber.nb_power = operand_power;
  kNumber.nb_negative = operand_negative;
  OperandType.tp_as_number = &kNumber;
  OperandType.tp_richcompare = operand_richcompare;
  OperandType.tp_hash = operand_hash;
}

}  // namespace zdd
