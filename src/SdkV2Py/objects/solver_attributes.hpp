// Attribute access by solver attribute name, shared by the handle classes
// and the handle arrays (MVar, MConstr): a name the class does not define
// reads getAttr(name); every assignment, whatever the name, calls
// setAttr(name, value); deletion is the generic one. The exact class reads
// and writes through its C functions (`read`, `write`), a subclass through
// its own getAttr/setAttr, which it may redefine.
#pragma once

#include "foundation/module_state.hpp"
#include "foundation/ref.hpp"

namespace zdd {

// __getattr__(name): getAttr(name). `read` gives a new reference, or NULL
// with the error set.
template <class Read>
PyObject* read_solver_attribute(PyObject* self, PyObject* name, bool exact, Read&& read) {
  return entry([&]() -> PyObject* {
    if (exact) return read();
    return PyObject_CallMethodOneArg(self, ZDD_NAME("getAttr"), name);
  });
}

// tp_getattro: the ordinary lookup, then the solver attribute on a miss.
// Misses are the common case here (every solver attribute is one, and numpy
// probes three __*__ names of each element it converts), so the ordinary
// lookup is asked not to build the AttributeError it would drop.
template <class Read>
PyObject* lookup_then_solver_attribute(PyObject* self, PyObject* name, bool exact, Read&& read) {
  PyObject* found = _PyObject_GenericGetAttrWithDict(self, name, nullptr, 1);
  if (found || PyErr_Occurred()) return found;
  return read_solver_attribute(self, name, exact, read);
}

// tp_setattro
template <class Write>
int write_solver_attribute(PyObject* self, PyObject* name, PyObject* value, bool exact,
                           Write&& write) {
  if (!value) return PyObject_GenericSetAttr(self, name, nullptr);
  return entry_int([&] {
    if (exact) {
      write();
    } else {
      Ref r =
          Ref::check(PyObject_CallMethodObjArgs(self, ZDD_NAME("setAttr"), name, value, nullptr));
    }
    return 0;
  });
}

}  // namespace zdd
