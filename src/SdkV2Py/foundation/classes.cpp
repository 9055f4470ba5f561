/*
 * Helpers for the module's static classes: filling a type from its spec, giving one class's
 * __init__ its own doc, running dispose() from a finaliser without losing a pending exception, and
 * calling a built-in base class's method with vectorcall arguments.
 */
#include "foundation/classes.hpp"

#include <algorithm>
#include <list>
#include <vector>

#include "foundation/module_state.hpp"

namespace zdd {

void declare_class(PyTypeObject& t, const ClassSpec& spec) {
  t.tp_name = spec.name;
  t.tp_basicsize = spec.basicsize;
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;
  if (spec.subclassable) t.tp_flags |= Py_TPFLAGS_BASETYPE;
  if (!spec.instantiable) t.tp_flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  t.tp_base = spec.base;
  t.tp_methods = spec.methods;
  t.tp_getset = spec.getset;
  t.tp_doc = spec.doc;
}

PyObject* repr_by_str(PyObject* self) { return PyObject_Str(self); }

void set_init_doc(PyTypeObject* type, const char* doc) {
  PyObject* init = PyDict_GetItemString(type->tp_dict, "__init__");  // borrowed
  if (!init || !Py_IS_TYPE(init, &PyWrapperDescr_Type)) return;
  auto* wrapper = reinterpret_cast<PyWrapperDescrObject*>(init);
  // One description per class, alive for the process.
  static std::list<wrapperbase> copies;
  // A std::list keeps each copy at a fixed address as more are added; the descriptor keeps
  // pointing at it, while the interpreter's shared slot description stays unchanged.
  copies.push_back(*wrapper->d_base);
  copies.back().doc = doc;
  wrapper->d_base = &copies.back();
}

void dispose_from_finalizer(PyObject* self, const char* context) {
  PyObject *type, *value, *traceback;
  // The pending exception is saved here and restored at the end; if the lookup or the call fails,
  // the new error is reported as unraisable.
  PyErr_Fetch(&type, &value, &traceback);
  PyObject* dispose = PyObject_GetAttr(self, ZDD_NAME("dispose"));
  PyObject* result = dispose ? PyObject_CallNoArgs(dispose) : nullptr;
  Py_XDECREF(dispose);
  if (result) {
    Py_DECREF(result);
  } else {
    PyObject* where = PyUnicode_FromString(context);
    PyErr_WriteUnraisable(where);
    Py_XDECREF(where);
  }
  PyErr_Restore(type, value, traceback);
}

PyObject* call_base_method(PyTypeObject* base, const char* name, PyObject* self,
                           PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  Ref method = Ref::check(PyObject_GetAttrString(reinterpret_cast<PyObject*>(base), name));
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  std::vector<PyObject*> all(size_t(nargs + nkw + 1));
  all[0] = self;
  // self goes first, then positional and keyword values; the positional count grows by one and
  // kwnames is passed unchanged, since keyword values still come last.
  std::copy(args, args + nargs + nkw, all.begin() + 1);
  return PyObject_Vectorcall(method.get(), all.data(), size_t(nargs + 1), kwnames);
}

}  // namespace zdd
