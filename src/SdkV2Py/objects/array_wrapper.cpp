// What the four array classes share (see array_wrapper.hpp).
#include "objects/array_wrapper.hpp"

#include "attributes/attr_engine.hpp"
#include "expressions/expressions.hpp"
#include "expressions/linear_rows.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/pickling.hpp"
#include "objects/objects.hpp"
#include "objects/solver_attributes.hpp"
#include "operators/row_operations.hpp"

namespace zdd {

namespace {

PyArrayObject* as_ndarray(PyObject* o) { return reinterpret_cast<PyArrayObject*>(o); }

void set_field(PyObject* self, PyObject* value) {
  Py_INCREF(value);
  Py_XSETREF(as_array_object(self)->array_, value);
}

// The objects numpy.array keeps whole as a 0-d object array, answered
// without numpy's probes for __array__ and the like (each probe on a handle
// would format an AttributeError).
bool kept_whole(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  return t == &VarType || t == &LinExprType || t == &QuadExprType || t == &ConstrType;
}

Ref zero_dimensional(PyObject* o) {
  Ref array = Ref::check(PyArray_EMPTY(0, nullptr, NPY_OBJECT, 0));
  auto** cell = static_cast<PyObject**>(PyArray_DATA(as_ndarray(array.get())));
  Py_INCREF(o);
  Py_XSETREF(*cell, o);
  return array;
}

Ref shape_tuple(PyArrayObject* array) {
  const int nd = PyArray_NDIM(array);
  Ref shape = Ref::check(PyTuple_New(nd));
  for (int k = 0; k < nd; ++k)
    PyTuple_SET_ITEM(shape.get(), k, checked(PyLong_FromSsize_t(PyArray_DIM(array, k))));
  return shape;
}

// The cells in row-major order (a view when numpy can), and the library
// model they all belong to: every cell must be of the array's cell class and
// of one model, checked before anything reaches the engine.
struct Cells {
  Ref flat;
  QVXmodel model;
};

[[noreturn]] void cannot_convert(const ArrayClass& c, PyObject* cell) {
  raise_format(PyExc_TypeError, "Cannot convert %.200s to %.200s",
               cell ? Py_TYPE(cell)->tp_name : "NULL", c.cell_type->tp_name);
}

// For an array of at least one cell.
Cells checked_cells(const ArrayClass& c, PyArrayObject* array) {
  Cells cells{Ref::check(PyArray_Ravel(array, NPY_CORDER)), nullptr};
  auto* flat = as_ndarray(cells.flat.get());
  if (PyArray_TYPE(flat) != NPY_OBJECT) {  // numbers, strings: no handles at all
    Ref first = Ref::check(PyArray_GETITEM(flat, static_cast<const char*>(PyArray_DATA(flat))));
    cannot_convert(c, first.get());
  }
  const npy_intp n = PyArray_DIM(flat, 0);
  for (npy_intp i = 0; i < n; ++i) {
    PyObject* cell = *static_cast<PyObject**>(PyArray_GETPTR1(flat, i));
    if (!cell || !PyObject_TypeCheck(cell, c.cell_type)) cannot_convert(c, cell);
    if (i == 0) cells.model = as_handle(cell)->mdl_;
    if (as_handle(cell)->mdl_ != cells.model)
      raise_error("The array holds objects of more than one model");
  }
  return cells;
}

// A name that is no attribute name (numpy's and copy's probes among them)
// is refused before the cells are looked at, as the engine would refuse it.
void require_attribute_name(PyObject* attrname) {
  if (attribute_row(attrname) < 0)
    raise_format(PyExc_AttributeError, "Attribute `%S` does not exist", attrname);
}

// Whether read_cells_attr refuses the str `attrname` as missing: an empty
// array answers every name with an empty array, save the __*__ probes,
// which are missing as on any array.
bool missing_from_cells(PyArrayObject* array, PyObject* attrname) {
  return PyArray_SIZE(array) == 0 ? is_dunder(attrname) : attribute_row(attrname) < 0;
}

// getAttr(attrname): one engine call for all cells, shaped like the array.
Ref read_cells_attr(const ArrayClass& c, PyObject* self, PyObject* attrname) {
  require_type(attrname, &PyUnicode_Type, "attrname", true, true);
  const HeldArray held = held_array(self);
  PyArrayObject* array = held.get();
  if (missing_from_cells(array, attrname))
    raise_format(PyExc_AttributeError, "Attribute `%S` does not exist", attrname);
  if (PyArray_SIZE(array) == 0) return object_vector(nullptr, 0);
  Cells cells = checked_cells(c, array);
  Ref values = get_attr(cells.model, attrname, c.kind_text, cells.flat.get());
  PyArray_Dims shape{PyArray_DIMS(array), PyArray_NDIM(array)};
  return Ref::check(PyArray_Newshape(as_ndarray(values.get()), &shape, NPY_CORDER));
}

// The values for the cells of `array`: one value, or a flat sequence of one
// value per cell in row-major order, go as they are. Values of two or more
// dimensions are read as numpy assigns them: their shape must broadcast to
// the array's (a (3, 2) block is no (2, 3) one, though the counts agree),
// and they go flat, in the row-major order of the broadcast.
Ref values_for_cells(PyArrayObject* array, PyObject* values) {
  Ref value_shape = PyArray_Check(values)
                        ? shape_tuple(as_ndarray(values))
                        : Ref::check(PyObject_CallMethod(state.numpy, "shape", "(O)", values));
  const Py_ssize_t value_ndim = PyTuple_GET_SIZE(value_shape.get());
  if (value_ndim < 2) return Ref::borrow(values);
  Ref shape = shape_tuple(array);
  const int ndim = PyArray_NDIM(array);
  bool fits = value_ndim <= ndim;
  for (Py_ssize_t k = 1; fits && k <= value_ndim; ++k) {
    const Py_ssize_t extent = PyLong_AsSsize_t(PyTuple_GET_ITEM(value_shape.get(), value_ndim - k));
    fits = extent == 1 || extent == PyArray_DIM(array, ndim - int(k));
  }
  if (!fits)
    raise_format(PyExc_ValueError, "could not broadcast input array from shape %S into shape %S",
                 value_shape.get(), shape.get());
  Ref dense = is_sparse(values) ? Ref::check(PyObject_CallMethod(values, "toarray", nullptr))
                                : Ref::borrow(values);
  Ref broadcast =
      Ref::check(PyObject_CallMethod(state.numpy, "broadcast_to", "OO", dense.get(), shape.get()));
  return Ref::check(PyObject_CallMethod(broadcast.get(), "ravel", nullptr));
}

void write_cells_attr(const ArrayClass& c, PyObject* self, PyObject* attrname, PyObject* values) {
  require_type(attrname, &PyUnicode_Type, "attrname", true, true);
  const HeldArray held = held_array(self);
  PyArrayObject* array = held.get();
  if (PyArray_SIZE(array) == 0) return;
  require_attribute_name(attrname);
  Cells cells = checked_cells(c, array);
  Ref cell_values = values_for_cells(array, values);
  set_attr(cells.model, attrname, c.kind_text, cells.flat.get(), cell_values.get());
}

PyObject* array_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self) set_field(self, Py_None);
  return self;
}

int array_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_array_object(self)->array_);
  return 0;
}

int array_clear(PyObject* self) {
  set_field(self, Py_None);
  release_rows(self);
  return 0;
}

void array_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  release_rows(self);
  Py_CLEAR(as_array_object(self)->array_);
  Py_TYPE(self)->tp_free(self);
}

// --- Members without an entry

// The shape, from the rows an MLinExpr holds in place of its cells (kept
// while the tuple is made: its allocation may start a collection).
PyObject* shape_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("shape", nargs, kw);
    if (const std::shared_ptr<const LinearRowsData> rows = shared_rows(self)) {
      Ref shape = Ref::check(PyTuple_New(rows->nd));
      for (int k = 0; k < rows->nd; ++k)
        PyTuple_SET_ITEM(shape.get(), k, checked(PyLong_FromSsize_t(rows->dims[k])));
      return shape.release();
    }
    return shape_tuple(held_array(self).get()).release();
  });
}

PyObject* ndim_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("ndim", nargs, kw);
    if (const std::shared_ptr<const LinearRowsData> rows = shared_rows(self))
      return PyLong_FromLong(rows->nd);
    return PyLong_FromLong(PyArray_NDIM(held_array(self).get()));
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    if (const std::shared_ptr<const LinearRowsData> rows = shared_rows(self))
      return PyLong_FromSsize_t(rows->cells());
    return PyLong_FromSsize_t(PyArray_SIZE(held_array(self).get()));
  });
}

PyObject* tolist_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("tolist", nargs, kw);
    return PyArray_ToList(held_array(self).get());
  });
}

PyObject* priority_method(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__array_priority__", nargs, kw);
    return Ref::borrow(state.thousand_float).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    require_state(fields, 1);
    PyObject* array = PyTuple_GET_ITEM(fields, 0);
    if (array != Py_None && !PyArray_Check(array))
      raise_format(PyExc_TypeError, "Expected %s, got %.200s", "numpy.ndarray",
                   Py_TYPE(array)->tp_name);
    set_field(self, array);
    release_rows(self);  // the array given takes the place of any rows
    return new_none();
  });
}

}  // namespace

Ref object_vector(PyObject* const* items, Py_ssize_t count) {
  npy_intp dims[1] = {count};
  Ref array = Ref::check(PyArray_EMPTY(1, dims, NPY_OBJECT, 0));
  auto** cells = static_cast<PyObject**>(PyArray_DATA(as_ndarray(array.get())));
  for (Py_ssize_t i = 0; i < count; ++i) {
    Py_INCREF(items[i]);
    Py_XSETREF(cells[i], items[i]);
  }
  return array;
}

Ref wrap_array(PyTypeObject* type, PyObject* obj) {
  Ref array;
  if (PyArray_Check(obj)) {
    array = Ref::borrow(obj);
  } else if (kept_whole(obj)) {
    array = zero_dimensional(obj);
  } else {
    Ref numpy_array = Ref::check(PyObject_GetAttrString(state.numpy, "array"));
    array = Ref::check(PyObject_CallOneArg(numpy_array.get(), obj));
  }
  Ref self = Ref::check(array_new(type, nullptr, nullptr));
  set_field(self.get(), array.get());
  return self;
}

HeldArray held_array(PyObject* self) {
  // Making a cell may start a collection whose finalisers look at this
  // object too, make its cells themselves and release the rows: the rows
  // are kept until the cells are made, and the cells installed only over
  // the rows they were made from.
  if (const std::shared_ptr<const LinearRowsData> rows = shared_rows(self)) {
    Ref cells = materialized_cells(*rows);
    if (shared_rows(self) == rows) {
      set_field(self, cells.get());
      release_rows(self);
    }
  }
  Ref array = Ref::borrow(as_array_object(self)->array_);
  if (!PyArray_Check(array.get()))
    raise_format(PyExc_TypeError, "The %.200s holds no array", _PyType_Name(Py_TYPE(self)));
  return HeldArray(std::move(array));
}

PyObject* array_str(const ArrayClass& c, PyObject* self) {
  return entry([&] {
    const HeldArray array = held_array(self);
    Ref shape = shape_tuple(array.get());
    Ref text = Ref::check(PyObject_Str(array.object()));
    return PyUnicode_FromFormat("<%s %S>\n%U", c.class_name, shape.get(), text.get());
  });
}

PyObject* array_subscript(const ArrayClass& c, PyObject* self, PyObject* key) {
  return entry([&] {
    Ref cells = Ref::check(PyObject_GetItem(held_array(self).object(), key));
    return wrap_array(c.type, cells.get()).release();
  });
}

PyObject* array_getattr_method(const ArrayClass& c, PyObject* self, PyObject* name) {
  return read_solver_attribute(self, name, Py_IS_TYPE(self, c.type),
                               [&] { return read_cells_attr(c, self, name).release(); });
}

PyObject* array_getattro(const ArrayClass& c, PyObject* self, PyObject* name) {
  return lookup_then_solver_attribute(self, name, Py_IS_TYPE(self, c.type), [&]() -> PyObject* {
    // hasattr() and numpy's probes expect misses: no C++ exception for them.
    PyObject* array = as_array_object(self)->array_;
    if (PyUnicode_CheckExact(name) && PyArray_Check(array) &&
        missing_from_cells(as_ndarray(array), name))
      return set_no_such_attribute(name);
    return read_cells_attr(c, self, name).release();
  });
}

int array_setattro(const ArrayClass& c, PyObject* self, PyObject* name, PyObject* value) {
  return write_solver_attribute(self, name, value, Py_IS_TYPE(self, c.type),
                                [&] { write_cells_attr(c, self, name, value); });
}

PyObject* array_item_method(const ArrayClass& c, PyObject* self, PyObject* const*, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments("item", nargs, kwnames);
    const HeldArray held = held_array(self);
    PyArrayObject* array = held.get();
    if (PyArray_SIZE(array) != 1) raise(PyExc_ValueError, c.item_message);
    return PyArray_GETITEM(array, static_cast<const char*>(PyArray_DATA(array)));
  });
}

PyObject* array_get_attr_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* attrname;
    parse_arguments({"getAttr", {"attrname"}, 1}, args, nargs, kwnames, &attrname);
    return read_cells_attr(c, self, attrname).release();
  });
}

PyObject* array_set_attr_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                                Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setAttr", {"attrname", "newvalues"}, 2}, args, nargs, kwnames, values);
    write_cells_attr(c, self, values[0], values[1]);
    return new_none();
  });
}

// new(numpy.array(li)); a flat list or tuple of the array's own cells is
// laid out directly, as numpy would lay it out.
PyObject* array_from_list(const ArrayClass& c, const char* name, PyObject* const* args,
                          Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* li;
    parse_arguments({name, {"li"}, 1}, args, nargs, kwnames, &li);
    if (PyList_CheckExact(li) || PyTuple_CheckExact(li)) {
      Ref items = Ref::check(PySequence_Fast(li, "expected a sequence"));
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
      PyObject** cells = PySequence_Fast_ITEMS(items.get());
      bool own_cells = n > 0;
      for (Py_ssize_t i = 0; i < n && own_cells; ++i) own_cells = Py_IS_TYPE(cells[i], c.cell_type);
      if (own_cells) return wrap_array(c.type, object_vector(cells, n).get()).release();
    }
    Ref numpy_array = Ref::check(PyObject_GetAttrString(state.numpy, "array"));
    Ref array = Ref::check(PyObject_CallOneArg(numpy_array.get(), li));
    return wrap_array(c.type, array.get()).release();
  });
}

PyObject* array_reduce(const ArrayClass& c, PyObject* self, Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kwnames);
    if (holds_rows(self)) held_array(self);  // the cells are what pickles
    Ref fields = Ref::check(PyTuple_Pack(1, as_array_object(self)->array_));
    return reduce_to_state(self, *c.unpickler, fields).release();
  });
}

PyObject* array_view_method(const ArrayClass& c, PyObject* self, const char* method,
                            Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments(method, nargs, kwnames);
    Ref view = Ref::check(PyObject_CallMethod(held_array(self).object(), method, nullptr));
    return wrap_array(c.type, view.get()).release();
  });
}

// numpy's sum of the cells adds them with the operators (a lone cell comes
// back itself, an empty array gives 0); the total is wrapped whatever it is.
PyObject* array_sum_method(const ArrayClass& c, PyObject* self, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* axis;
    parse_arguments({"sum", {"axis"}, 0}, args, nargs, kwnames, &axis);
    if (c.sum_type == &MLinExprType)
      if (Ref rows = rows_sum(self, axis)) return rows.release();
    Ref sum = Ref::check(PyObject_GetAttrString(held_array(self).object(), "sum"));
    Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "axis", axis ? axis : Py_None));
    Ref total = Ref::check(PyObject_Call(sum.get(), state.empty_tuple, kwargs.get()));
    return wrap_array(c.sum_type, total.get()).release();
  });
}

void fill_array_slots(ArrayClass& c, reprfunc str, binaryfunc subscript, ssizeargfunc item,
                      bool handles, getattrofunc getattro, setattrofunc setattro) {
  if (c.kind) c.kind_text = checked(PyUnicode_InternFromString(c.kind));  // kept for the process
  PyTypeObject* t = c.type;
  t->tp_flags |= Py_TPFLAGS_HAVE_GC;
  t->tp_new = array_new;
  t->tp_traverse = array_traverse;
  t->tp_clear = array_clear;
  t->tp_dealloc = array_dealloc;
  t->tp_str = str;
  t->tp_repr = repr_by_str;
  // No length slot: len() fails, and iteration ends on numpy's IndexError.
  c.mapping.mp_subscript = subscript;
  c.sequence.sq_item = item;
  t->tp_as_mapping = &c.mapping;
  t->tp_as_sequence = &c.sequence;
  if (handles) {
    t->tp_getattro = getattro;
    t->tp_setattro = setattro;
  }
}

MemberDef array_shape_member() {
  return {{"shape", shape_method, "The tuple of the array's dimensions."}, Decoration::kConstant};
}
MemberDef array_ndim_member() {
  return {{"ndim", ndim_method, "The number of the array's dimensions."}, Decoration::kConstant};
}
MemberDef array_size_member() {
  return {{"size", size_method, "The number of the array's cells."}, Decoration::kConstant};
}
MemberDef array_tolist_member(const char* doc) { return {{"tolist", tolist_method, doc}}; }
MemberDef array_priority_member() {
  return {{"__array_priority__", priority_method, nullptr}, Decoration::kConstant};
}
MemberDef array_setstate_member() { return {{"__setstate__", setstate_method, nullptr}}; }

}  // namespace zdd
