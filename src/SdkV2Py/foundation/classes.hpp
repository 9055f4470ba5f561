// Declaring the module's classes: every class is a static type filled in by
// one call, so a class file holds its struct, its slots and its tables only.
#pragma once

#include "foundation/members.hpp"

namespace zdd {

struct ClassSpec {
  const char* name;  // "derozozad.Var"
  Py_ssize_t basicsize;
  PyTypeObject* base = nullptr;  // nullptr: object
  PyMethodDef* methods = nullptr;
  PyGetSetDef* getset = nullptr;
  const char* doc = nullptr;
  bool subclassable = true;
  // Classes whose construction is not offered yet refuse instantiation.
  bool instantiable = true;
};

// Fills a static type from its ClassSpec; the class file sets its slots after.
// The immutable flag stays set: only the module writes class attributes.
void declare_class(PyTypeObject& type, const ClassSpec& spec);

// tp_repr of the classes whose repr() is their str(): it calls the object's
// own __str__, so a subclass's redefinition shows in both.
PyObject* repr_by_str(PyObject* self);

// Gives a class's __init__ slot wrapper the class's constructor text,
// without touching the interpreter's shared slot description.
void set_init_doc(PyTypeObject* type, const char* doc);

// The finaliser (__del__) of a class that holds a library handle: calls
// self.dispose(), looked up on the object so that a subclass's runs. A
// failure is reported as unraisable under `context`; an exception that was
// pending before stays pending. Deallocation itself runs no Python code: it
// releases the handle in C.
void dispose_from_finalizer(PyObject* self, const char* context);

// Calls the method `name` of the built-in `base` (list, dict) on `self` with
// the given vectorcall arguments: what a subclass's override does once its own
// work is done.
PyObject* call_base_method(PyTypeObject* base, const char* name, PyObject* self,
                           PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

// Objects that hold a library handle refuse pickling with TypeError
// "self.<field> cannot be converted to a Python object for pickling".
template <const char* Field>
PyObject* refuse_pickling(PyObject*, PyObject*) {
  PyErr_Format(PyExc_TypeError, "self.%s cannot be converted to a Python object for pickling",
               Field);
  return nullptr;
}

// __reduce__ and __setstate__ entries of a method table that refuse pickling.
#define ZDD_REFUSE_PICKLING(field)                                     \
  {"__reduce__", ::zdd::refuse_pickling<field>, METH_NOARGS, nullptr}, \
  {"__setstate__", ::zdd::refuse_pickling<field>, METH_O, nullptr}

inline constexpr char kEnvField[] = "env_";
inline constexpr char kModelField[] = "mdl_";
inline constexpr char kModelFields[] = "cbdata_,self.mdl_";

}  // namespace zdd
