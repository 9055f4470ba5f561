// Model attributes and files: getAttr and setAttr in front of the attribute
// engine, reset, message, and reading and writing files.
#include "attributes/attr_engine.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/strings.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// _getAttrType(obj): the engine's kind tag for a handle.
PyObject* attr_kind(PyObject* obj) {
  // A subclass of a handle type gets its base type's tag through PyObject_TypeCheck. Any other
  // object, including a bare expression, raises TypeError.
  if (PyObject_TypeCheck(obj, &VarType)) return ZDD_NAME("v");
  if (PyObject_TypeCheck(obj, &ConstrType)) return ZDD_NAME("lin");
  if (PyObject_TypeCheck(obj, &PsdVarType)) return ZDD_NAME("psdv");
  if (PyObject_TypeCheck(obj, &PsdConstrType)) return ZDD_NAME("psdc");
  raise_format(PyExc_TypeError, "type %s temporary not support", _PyType_Name(Py_TYPE(obj)));
}

// The kind of one object of this model.
PyObject* own_object_kind(QVXmodel mdl, PyObject* obj) {
  // The kind is read before the ownership check, so a non-handle fails with attr_kind's TypeError
  // rather than with the ownership error.
  PyObject* kind = attr_kind(obj);
  require_own_handle(mdl, obj, "objs");
  return kind;
}

// The kind of a sequence of objects, taken from the first; every handle in it
// must be of this model.
PyObject* own_objects_kind(QVXmodel mdl, PyObject* objs) {
  // The first item decides the kind for the whole sequence. An empty sequence would fail here,
  // which is why callers return before reaching this on length zero.
  Ref first = Ref::check(PySequence_GetItem(objs, 0));
  PyObject* kind = attr_kind(first.get());
  Ref iterator = Ref::check(PyObject_GetIter(objs));
  // Only handles are checked for ownership, and other items are left for the engine to judge. The
  // loop ends on NULL, so the check below tells exhaustion apart from an iteration error.
  while (Ref item = Ref::steal(PyIter_Next(iterator.get())))
    if (is_handle(item.get())) require_own_handle(mdl, item.get(), "objs");
  if (PyErr_Occurred()) throw PyError{};
  return kind;
}

Ref one_item_list(PyObject* item) { return Ref::check(Py_BuildValue("[O]", item)); }

Py_ssize_t length_of(PyObject* x) {
  const Py_ssize_t n = PyObject_Length(x);
  if (n < 0) throw PyError{};
  return n;
}

// The number of values in `newvalues`: the rows of a scipy sparse matrix or
// array (a sparse array has no len()), the length of anything else.
Py_ssize_t value_count(PyObject* values) {
  // A 3×5 sparse matrix counts as 3 values, taken from shape[0].
  return is_sparse(values) ? shape_extent(values, 0) : length_of(values);
}

}  // namespace

PyObject* model_get_attr(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kw) {
  return entry([&]() -> PyObject* {
    PyObject* values[2];
    parse_arguments({"getAttr", {"attrname", "objs"}, 1}, args, nargs, kw, values);
    PyObject* attrname = values[0];
    // With objs absent or None, the name is read as a model attribute, kind "m".
    PyObject* objs = values[1] ? values[1] : Py_None;
    require_type(attrname, &PyUnicode_Type, "attrname", false, true);
    if (objs == Py_None) {
      Ref result = get_attr(live_model(self), attrname, ZDD_NAME("m"), nullptr);
      // The engine answers with a sequence even for one value, so item 0 is the value itself.
      return PySequence_GetItem(result.get(), 0);
    }
    if (!has_dimensions(objs)) {
      QVXmodel mdl = live_model(self);
      PyObject* kind = own_object_kind(mdl, objs);
      // A single object is wrapped in a one-item list so the engine always receives a sequence.
      Ref result = get_attr(mdl, attrname, kind, one_item_list(objs).get());
      return PySequence_GetItem(result.get(), 0);
    }
    // Returns [] before live_model and before own_objects_kind, whose item 0 does not exist for an
    // empty sequence.
    if (length_of(objs) == 0) return PyList_New(0);
    QVXmodel mdl = live_model(self);
    Ref result = get_attr(mdl, attrname, own_objects_kind(mdl, objs), objs);
    return PyObject_CallMethod(result.get(), "tolist", nullptr);
  });
}

PyObject* model_set_attr(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"setAttr", {"attrname", "objs", "newvalues"}, 2}, args, nargs, kw, values);
    PyObject* attrname = values[0];
    PyObject* objs = values[1];
    PyObject* newvalues = values[2] ? values[2] : Py_None;
    require_type(attrname, &PyUnicode_Type, "attrname", false, true);
    // With two arguments, objs carries the value of a model attribute, as in setAttr(name, value).
    if (newvalues == Py_None) {
      set_attr(live_model(self), attrname, ZDD_NAME("m"), nullptr, objs);
      return new_none();
    }
    if (objs == Py_None) raise(PyExc_ValueError, "objs is None");
    if (!has_dimensions(objs)) {
      // A single object cannot take a sequence of values.
      if (has_dimensions(newvalues)) raise(PyExc_ValueError, "invalid newvalues");
      QVXmodel mdl = live_model(self);
      PyObject* kind = own_object_kind(mdl, objs);
      set_attr(mdl, attrname, kind, one_item_list(objs).get(), one_item_list(newvalues).get());
      return new_none();
    }
    if (!has_dimensions(newvalues)) raise(PyExc_ValueError, "invalid newvalues");
    const Py_ssize_t count = length_of(objs);
    // Three vars with two values raise here, before the model is touched.
    if (value_count(newvalues) != count)
      raise(PyExc_ValueError, "objs and newvalues differ in length");
    // Nothing is sent to the engine for zero objects, and the model is not checked for being live.
    if (count == 0) return new_none();
    QVXmodel mdl = live_model(self);
    set_attr(mdl, attrname, own_objects_kind(mdl, objs), objs, newvalues);
    return new_none();
  });
}

PyObject* model_reset(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    PyObject* clearall;
    parse_arguments({"reset", {"clearall"}, 0}, args, nargs, kw, &clearall);
    // An absent clearall means 0. A given one must convert to a C int.
    const int value = clearall ? to_c_int(clearall) : 0;
    check_status(QVXreset(live_model(self), value));
    return new_none();
  });
}

PyObject* model_message(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* message;
    parse_arguments({"message", {"message"}, 1}, args, nargs, kw, &message);
    Ref text = str2chars(message);
    QVXmsg(model_env(self), chars_of(text));  // a log line that fails is not the caller's error
    return new_none();
  });
}

namespace {

// read(filename) and write(filename): one library call on the file name.
template <int (*Call)(QVXmodel, const char*)>
PyObject* file_method(const char* method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    PyObject* filename;
    parse_arguments({method, {"filename"}, 1}, args, nargs, kw, &filename);
    // The name is encoded before the model is checked, so a bad file name raises its own TypeError
    // or ValueError first. `name` keeps the bytes alive through the library call.
    Ref name = filename2chars(filename);
    check_status(Call(live_model(self), chars_of(name)));
    return new_none();
  });
}

}  // namespace

PyObject* model_read(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  // Each library call gets its own instantiation of file_method. The method name given here is the
  // one that argument errors report.
  return file_method<QVXread>("read", self, args, nargs, kw);
}

PyObject* model_write(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return file_method<QVXwrite>("write", self, args, nargs, kw);
}

}  // namespace zdd
