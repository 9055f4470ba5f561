/*
 * Implements the unpickle path shared by the field-holding classes. install_unpickle_function
 * binds the common body unpickle_instance to one class and stores the result in the module
 * dictionary. reduce_to_state looks that function up again by name each time an instance is
 * reduced. require_state checks the tuple that __setstate__ later receives. The module dictionary
 * is the shared state, so installation must come before any reduce, or reduce raises NameError.
 */
#include "foundation/pickling.hpp"

#include "foundation/args.hpp"
#include "foundation/module_state.hpp"

namespace zdd {

PyObject* unpickle_instance(PyObject*, PyObject* base, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return entry([&] {
    PyObject* cls;
    parse_arguments({"unpickle", {"cls"}, 1}, args, nargs, kwnames, &cls);
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    // Short-circuit order matters: PyType_IsSubtype runs only once cls is known to be a type, so a
    // non-class and an unrelated class both end in this TypeError.
    if (!PyType_Check(cls) || !PyType_IsSubtype(type, reinterpret_cast<PyTypeObject*>(base)))
      raise_format(PyExc_TypeError, "Expected a subclass of %.200s, got %.200R",
                   reinterpret_cast<PyTypeObject*>(base)->tp_name, cls);
    // Only tp_new runs, with empty arguments, so __init__ is skipped and the instance keeps what
    // __new__ gives it until pickle calls __setstate__.
    return type->tp_new(type, state.empty_tuple, nullptr);
  });
}

void install_unpickle_function(const FunctionDef& def, PyTypeObject* type) {
  Ref f = make_function(def, FunctionKind::kStatic, nullptr, reinterpret_cast<PyObject*>(type));
  check(PyDict_SetItemString(state.dict, def.name, f.get()));
}

Ref reduce_to_state(PyObject* self, const FunctionDef& unpickler, Ref state_tuple) {
  // Looked up on every reduce, not cached, so a name deleted from the module dictionary gives the
  // NameError below.
  PyObject* f = PyDict_GetItemString(state.dict, unpickler.name);  // borrowed
  if (!f) raise_format(PyExc_NameError, "name '%s' is not defined", unpickler.name);
  return Ref::check(Py_BuildValue("O(O)O", f, reinterpret_cast<PyObject*>(Py_TYPE(self)),
                                  state_tuple.get()));
}

void require_state(PyObject* state_tuple, Py_ssize_t count) {
  if (!PyTuple_Check(state_tuple))
    raise_format(PyExc_TypeError, "Expected %s, got %.200s", "tuple", Py_TYPE(state_tuple)->tp_name);
  if (PyTuple_GET_SIZE(state_tuple) != count)
    raise_format(PyExc_ValueError, "Expected a state of %zd items, got %zd", count,
                 PyTuple_GET_SIZE(state_tuple));
}

}  // namespace zdd
