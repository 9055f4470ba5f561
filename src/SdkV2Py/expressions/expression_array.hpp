// What MLinExpr and MQuadExpr share beyond the array behaviour of
// objects/array_wrapper.hpp: one member table and one set of slots,
// parameterised by the class's ArrayClass entry.
//
// - new(arr) keeps an ndarray, zeros(shape) fills an array with ONE shared
//   empty expression, clear() and getValue() walk the cells in row-major
//   order, sum() wraps numpy's total in the class itself;
// - item assignment stores into the array (no type check); deletion is
//   refused;
// - the in-place operators never change the wrapper or its cells: += is the
//   sum dispatch (a NEW wrapper, an MQuadExpr for a quadratic operand), -=
//   negates the operand first, *= takes a number or an array-like only;
// - no attribute sugar: the read-only members raise "Value is readonly".
#pragma once

#include <iterator>

#include "foundation/classes.hpp"
#include "objects/array_wrapper.hpp"
#include "operators/operand.hpp"

namespace zdd {

PyObject* expression_array_new(const ArrayClass& c, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames);
PyObject* expression_array_zeros(const ArrayClass& c, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames);
int expression_array_assign(const ArrayClass& c, PyObject* self, PyObject* key, PyObject* value);
PyObject* expression_array_clear(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                                 PyObject* kwnames);
PyObject* expression_array_get_value(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                                     PyObject* kwnames);
// The in-place slots, shared by both classes.
void fill_expression_array_number_slots(PyNumberMethods& number);

namespace expression_array_detail {
template <ArrayClass* C>
PyObject* new_body(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return expression_array_new(*C, a, n, k);
}
template <ArrayClass* C>
PyObject* zeros(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* k) {
  return expression_array_zeros(*C, a, n, k);
}
template <ArrayClass* C>
int assign(PyObject* self, PyObject* key, PyObject* value) {
  return expression_array_assign(*C, self, key, value);
}
}  // namespace expression_array_detail

// Declares the class (base Operand) with its slots.
template <PyTypeObject* T, ArrayClass* C>
void prepare_expression_array(const char* qualified_name) {
  static PyMethodDef methods[] = {
      metaclass_method<T>(),
      {nullptr, nullptr, 0, nullptr},
  };
  declare_class(*T, {qualified_name, sizeof(ArrayObject), &OperandType, methods});
  prepare_array_slots<C>(false);
  C->mapping.mp_ass_subscript = expression_array_detail::assign<C>;
  static PyNumberMethods number = {};
  fill_expression_array_number_slots(number);
  T->tp_as_number = &number;
}

// Installs the members in their order: __getmetaclass__, new, copy, clear,
// getValue, item, ndim, shape, size, sum, zeros, __array_priority__, then
// the pickling pair.
template <PyTypeObject* T, ArrayClass* C>
void install_expression_array_members() {
  static const MemberDef members[] = {
      metaclass_member<T>(),
      {{"new", expression_array_detail::new_body<C>, nullptr}, Decoration::kStatic},
      array_view_member<C, kCopyMethod>(
          "copy",
          "\nSIGNATURE:\n    copy()\n\nPURPOSE:\n    Get a new array holding the same"
          " expressions in an array of its own.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
          "    b = a.copy()\n\nNOTE:\n    The expressions are shared, not copied.\n"),
      {{"clear", expression_array_clear,
        "\nSIGNATURE:\n    clear()\n\nPURPOSE:\n    Clear every expression of the array, in"
        " place.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    a.clear()\n"}},
      {{"getValue", expression_array_get_value,
        "\nSIGNATURE:\n    getValue()\n\nPURPOSE:\n    Get the value of every expression in the"
        " current solution, as a float array of the array's shape.\n\nARGUMENTS:\n    None.\n\n"
        "EXAMPLE:\n    values = a.getValue()\n"}},
      array_item_member<C>("\nSIGNATURE:\n    item()\n\nPURPOSE:\n    Get the one expression of"
                           " an array of one cell.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
                           "    e = a[0, 1].item()\n"),
      array_ndim_member(),
      array_shape_member(),
      array_size_member(),
      array_sum_member<C>("\nSIGNATURE:\n    sum(axis=None)\n\nPURPOSE:\n    Sum the expressions,"
                          " all of them or along an axis.\n\nARGUMENTS:\n    axis: None, or the"
                          " axis to sum along.\n\nEXAMPLE:\n    total = a.sum()\n"),
      {{"zeros", expression_array_detail::zeros<C>,
        "\nSIGNATURE:\n    zeros(shape)\n\nPURPOSE:\n    Make an array of the given shape whose"
        " cells are all one and the same empty expression.\n\nARGUMENTS:\n    shape: an int or a"
        " tuple of ints.\n\nEXAMPLE:\n    a = MLinExpr.zeros((2, 3))\n\nNOTE:\n    Changing that"
        " expression in place changes every cell; the operators make new cells.\n"},
       Decoration::kStatic},
      array_priority_member(),
      array_reduce_member<C>(),
      array_setstate_member(),
  };
  install_members(T, C->class_name, members, std::size(members));
}

}  // namespace zdd
