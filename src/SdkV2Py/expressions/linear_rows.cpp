// The rows an MLinExpr holds in place of its cells (see linear_rows.hpp).
#include "expressions/linear_rows.hpp"

#include "expressions/expressions.hpp"
#include "objects/array_wrapper.hpp"

namespace zdd {

// When may_touch_python() is false, the references in items are left as they are; otherwise each
// owned Var handle is released once.
ElementTable::~ElementTable() {
  if (!may_touch_python()) return;
  for (PyObject* item : items) Py_DECREF(item);
}

Ref lazy_mlin_expr(std::unique_ptr<LinearRowsData> rows) {
  return lazy_mlin_expr(std::shared_ptr<const LinearRowsData>(std::move(rows)));
}

// The new MLinExpr's array_ is None and its rows_ points at a heap-held shared_ptr. holds_rows
// tests that pointer, and release_rows deletes it, so the rows go only when the last sharer drops
// them.
Ref lazy_mlin_expr(std::shared_ptr<const LinearRowsData> rows) {
  Ref self = Ref::check(MLinExprType.tp_alloc(&MLinExprType, 0));
  ArrayObject* a = as_array_object(self.get());
  Py_INCREF(Py_None);
  a->array_ = Py_None;
  a->rows_ = new std::shared_ptr<const LinearRowsData>(std::move(rows));
  return self;
}

bool holds_rows(PyObject* array_object) {
  // The type check runs first so rows_ is read only on MLinExpr instances; an MLinExpr whose cells
  // were made has rows_ null.
  return PyObject_TypeCheck(array_object, &MLinExprType) && as_array_object(array_object)->rows_;
}

std::shared_ptr<const LinearRowsData> shared_rows(PyObject* array_object) {
  if (!holds_rows(array_object)) return nullptr;
  // Returns a copy of the shared_ptr, so the caller's rows stay alive even if release_rows runs on
  // this object while they are read.
  return *as_array_object(array_object)->rows_;
}

void release_rows(PyObject* array_object) {
  ArrayObject* a = as_array_object(array_object);
  auto* rows = a->rows_;
  // rows_ is nulled before the delete, so holds_rows is false from here on; other shared_ptr
  // copies keep the data itself alive.
  a->rows_ = nullptr;
  delete rows;  // exact Var handles only: no Python code runs
}

Ref materialized_cells(const LinearRowsData& rows) {
  Ref array = Ref::check(PyArray_EMPTY(rows.nd, const_cast<npy_intp*>(rows.dims), NPY_OBJECT, 0));
  auto** cells = static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
  // Cell i takes terms [starts[i], starts[i+1]); with starts 3 and 5 it gets terms 3 and 4, so
  // count is 2.
  for (Py_ssize_t i = 0; i < rows.cells(); ++i) {
    const Py_ssize_t first = rows.starts[size_t(i)], count = rows.starts[size_t(i) + 1] - first;
    Ref cell = new_lin_expr();
    lin_reserve(cell.get(), count);
    LinRoom room = lin_room(cell.get());
    for (Py_ssize_t t = 0; t < count; ++t) {
      PyObject* var = rows.variable(first + t);
      // Each cell owns its own reference to the variable; the element table keeps its own as well.
      Py_INCREF(var);
      room.coeffs[t] = rows.coeffs[size_t(first + t)];
      room.vars[t] = var;
    }
    // The terms written into the reserved room count only once committed here.
    lin_commit_owed_terms(cell.get(), count);
    as_lin_expr(cell.get())->constant_ = rows.constants[size_t(i)];
    PyObject* old = cells[i];
    // The new cell is stored before the None it replaces is released.
    cells[i] = cell.release();
    Py_XDECREF(old);  // numpy's None
  }
  return array;
}

}  // namespace zdd
