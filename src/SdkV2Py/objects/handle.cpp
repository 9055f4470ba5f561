// What the six handle classes share.
#include "objects/handle.hpp"

#include "attributes/attr_engine.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"
#include "objects/solver_attributes.hpp"

namespace zdd {

namespace {

// Calling a handle class gives an unbound shell; arguments are ignored.
PyObject* handle_new(PyTypeObject* type, PyObject*, PyObject*) { return type->tp_alloc(type, 0); }

// "[O]" takes its own reference to item, so the list stays valid after the caller drops its
// reference. The attribute engine's write takes lists of elements and values, and one handle goes
// through as a list of one.
Ref one_element_list(PyObject* item) { return Ref::check(Py_BuildValue("[O]", item)); }

// The solver attribute `row` (attribute_row of `attrname`) of the handle.
Ref read_handle_attr(const HandleClass& c, PyObject* self, int row, PyObject* attrname) {
  // Passes kind_text and kind_code, which fill_handle_slots set. A handle made before that would
  // pass a null kind_text and a kind_code of -1.
  return get_attr_of_one(as_handle(self)->mdl_, row, attrname, c.kind_text, c.kind_code, self);
}

}  // namespace

// The flag tells read_solver_attribute whether self is exactly this class rather than a subclass.
// The lambda is the read by attribute name through handle_get_attr.
PyObject* handle_getattr_fallback(const HandleClass& c, PyObject* self, PyObject* name) {
  return read_solver_attribute(self, name, Py_IS_TYPE(self, c.type),
                               [&] { return handle_get_attr(c, self, name).release(); });
}

// Neither mdl_ nor index_ is checked here; the engine decides later whether the pair names a live
// entity.
Ref new_handle(PyTypeObject* type, QVXmodel mdl, int index) {
  Ref handle = Ref::check(type->tp_alloc(type, 0));
  as_handle(handle.get())->mdl_ = mdl;
  as_handle(handle.get())->index_ = index;
  return handle;
}

// Compares exact types only, so an instance of a subclass of Var or Constr gives false.
bool is_exact_handle(PyObject* o) {
  PyTypeObject* t = Py_TYPE(o);
  return t == &VarType || t == &ConstrType || t == &PsdVarType || t == &PsdConstrType ||
         t == &SOSType || t == &GenConstrType;
}

// For an exact instance, other must have the same type before the fields are compared. Otherwise
// the call goes through the handle's own sameAs, so a subclass override is used. PyObject_IsTrue's
// -1 on error becomes an exception through check.
bool same_entity(PyTypeObject* type, const char* argument, PyObject* handle, PyObject* other) {
  if (Py_IS_TYPE(handle, type)) {
    require_type(other, type, argument, false, false);
    return same_fields(handle, other);
  }
  Ref result = Ref::check(PyObject_CallMethodOneArg(handle, ZDD_NAME("sameAs"), other));
  return check(PyObject_IsTrue(result.get()));
}

// attribute_row gives a negative row for a name the engine does not know. Such a name ends in an
// error here, before any library call.
Ref handle_get_attr(const HandleClass& c, PyObject* self, PyObject* attrname) {
  require_type(attrname, &PyUnicode_Type, "attrname", true, true);
  const int row = attribute_row(attrname);
  if (row < 0) {
    set_no_such_attribute(attrname);
    throw PyError{};
  }
  return read_handle_attr(c, self, row, attrname);
}

// Unlike the read, the name is not looked up here; set_attr receives it as given, with the handle
// and the value each wrapped in a one-element list.
void handle_set_attr(const HandleClass& c, PyObject* self, PyObject* attrname, PyObject* value) {
  require_type(attrname, &PyUnicode_Type, "attrname", true, true);
  Ref element = one_element_list(self);
  Ref values = one_element_list(value);
  set_attr(as_handle(self)->mdl_, attrname, c.kind_text, element.get(), values.get());
}

// An exact instance reads the field. A subclass is asked for its index attribute, so an overriding
// property is honoured.
Ref handle_index(PyObject* self, PyTypeObject* own_type) {
  if (Py_IS_TYPE(self, own_type)) return Ref::check(PyLong_FromLong(as_handle(self)->index_));
  return Ref::check(PyObject_GetAttr(self, ZDD_NAME("index")));
}

// CPython treats -1 from a hash slot as an error, so index -1 hashes as -2. Python's hash(-1) is
// also -2, which keeps hash(handle) == hash(handle.index). For a subclass, a failing attribute
// read returns -1 with the exception set.
Py_hash_t handle_index_hash(PyObject* self, PyTypeObject* own_type) {
  if (Py_IS_TYPE(self, own_type)) {
    const int index = as_handle(self)->index_;
    return index == -1 ? -2 : index;
  }
  PyObject* index = PyObject_GetAttr(self, ZDD_NAME("index"));
  if (!index) return -1;
  const Py_hash_t hash = PyObject_Hash(index);
  Py_DECREF(index);
  return hash;
}

// A name that is not an exact str goes through handle_get_attr, whose type check raises. For an
// exact str, an unknown name sets the error and returns null without throwing a C++ exception.
PyObject* handle_getattro(const HandleClass& c, PyObject* self, PyObject* name) {
  return lookup_then_solver_attribute(self, name, Py_IS_TYPE(self, c.type), [&]() -> PyObject* {
    // hasattr() and numpy's probes expect misses: no C++ exception for them.
    if (!PyUnicode_CheckExact(name)) return handle_get_attr(c, self, name).release();
    const int row = attribute_row(name);
    if (row < 0) return set_no_such_attribute(name);
    return read_handle_attr(c, self, row, name).release();
  });
}

// For every name, whatever the type, the write goes to setAttr with the handle and the value.
int handle_setattro(const HandleClass& c, PyObject* self, PyObject* name, PyObject* value) {
  return write_solver_attribute(self, name, value, Py_IS_TYPE(self, c.type),
                                [&] { handle_set_attr(c, self, name, value); });
}

// Example: a Constr whose ConstrName is "c1" shows "<Constr c1>". A class without a name attribute
// at index 3 shows "<Name 3>". A subclass reads the name through getattr, so its overrides apply.
// PyObject_Format with a null spec gives the same text as str().
PyObject* handle_str(const HandleClass& c, PyObject* self) {
  return entry([&] {
    Ref shown;
    if (!c.name_attribute) {
      shown = handle_index(self, c.type);
    } else if (Py_IS_TYPE(self, c.type)) {
      Ref name = Ref::check(PyUnicode_InternFromString(c.name_attribute));
      shown = handle_get_attr(c, self, name.get());
    } else {
      shown = Ref::check(PyObject_GetAttrString(self, c.name_attribute));
    }
    Ref text = Ref::check(PyObject_Format(shown.get(), nullptr));
    return PyUnicode_FromFormat("<%s %U>", c.class_name, text.get());
  });
}

// sameAs takes exactly one argument, named from the table, and it must be of the class's own type
// before same_fields compares the two handles.
PyObject* handle_same_as(const HandleClass& c, PyObject* self, PyObject* const* args,
                         Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* other;
    parse_arguments({"sameAs", {c.same_as_argument}, 1}, args, nargs, kwnames, &other);
    require_type(other, c.type, c.same_as_argument, false, false);
    return PyBool_FromLong(same_fields(self, other));
  });
}

PyObject* handle_get_attr_method(const HandleClass& c, PyObject* self, PyObject* const* args,
                                 Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* attrname;
    parse_arguments({"getAttr", {"attrname"}, 1}, args, nargs, kwnames, &attrname);
    return handle_get_attr(c, self, attrname).release();
  });
}

PyObject* handle_set_attr_method(const HandleClass& c, PyObject* self, PyObject* const* args,
                                 Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setAttr", {"attrname", "attrvalue"}, 2}, args, nargs, kwnames, values);
    handle_set_attr(c, self, values[0], values[1]);
    return new_none();
  });
}

// Always reads the field, unlike handle_index, so a subclass override of index does not change
// this method's result.
PyObject* handle_index_method(const HandleClass&, PyObject* self, PyObject* const*,
                              Py_ssize_t nargs, PyObject* kwnames) {
  return entry([&] {
    parse_no_arguments("index", nargs, kwnames);
    return PyLong_FromLong(as_handle(self)->index_);
  });
}

// Sets kind_text, kind_code and the type's slots. The header has prepare_handle_slots called after
// declare_class. tp_repr is repr_by_str, so repr(handle) equals str(handle).
void fill_handle_slots(HandleClass& c, getattrofunc getattro, setattrofunc setattro, reprfunc str) {
  c.kind_text = checked(PyUnicode_InternFromString(c.kind));  // kept for the process
  c.kind_code = kind_of_tag(c.kind);
  PyTypeObject* t = c.type;
  t->tp_new = handle_new;
  t->tp_getattro = getattro;
  t->tp_setattro = setattro;
  t->tp_str = str;
  t->tp_repr = repr_by_str;
}

}  // namespace zdd
