// Classes and their members: readying a class with its metaclass, the
// documented listing behind dir(), the read-only and signature decorators,
// and installing a class's members from a table.
#pragma once

#include <cstddef>

#include "foundation/function.hpp"

namespace zdd {

enum class Decoration {
  kNone,
  kConstant,   // read-only property from the function (doc from the function)
  kStatic,     // a static function wrapped by staticmethod
  kSignature,  // __text_signature__ = "name(args)"
  kInternal,   // __text_signature__ = "__internal__", __doc__ = "": hidden from dir()
};

// One member of a class: its function and how it is decorated. `defaults`
// returns a new reference to the tuple (__defaults__) or dict
// (__kwdefaults__) that introspection shows.
struct MemberDef {
  FunctionDef function;
  Decoration decoration = Decoration::kNone;
  const char* signature = nullptr;
  PyObject* (*defaults)() = nullptr;
};

// Installs the members in order into the class dictionary; each store is
// followed by PyType_Modified. `class_name` makes the qualified names.
void install_members(PyTypeObject* cls, const char* class_name, const MemberDef* members,
                     size_t count);

// Stores one attribute in a class dictionary (immutable classes included).
void set_class_attribute(PyTypeObject* cls, const char* name, PyObject* value);

// Readies a class and, when it has __getmetaclass__, installs the metaclass
// that gives it a documented dir(). 0 on success, -1 with an exception set.
int Quorvex_PyType_Ready(PyTypeObject* type);

// The sorted-by-dir() list of a class's own documented members.
Ref get_documented_fields(PyObject* cls);

// Read-only properties: the getter calls f(self), the setter raises
// TypeError "Value is readonly".
Ref constant(PyObject* f);
Ref documented_constant(PyObject* doc, PyObject* f);

// A new MetaClass whose __dir__ lists `cls`.
Ref make_metaclass(PyTypeObject* cls);

// __getmetaclass__, both as the method-table entry readying uses and as the
// member that replaces it in the class dictionary.
template <PyTypeObject* T>
PyObject* getmetaclass_c(PyObject*, PyObject*) {
  try {
    return make_metaclass(T).release();
  } catch (const PyError&) {
    return nullptr;
  }
}

template <PyTypeObject* T>
PyObject* getmetaclass_body(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs,
                            PyObject* kwnames) {
  try {
    if (kwnames && PyTuple_GET_SIZE(kwnames) > 0)
      raise(PyExc_TypeError, "__getmetaclass__() takes no keyword arguments");
    if (nargs != 0)
      raise_format(PyExc_TypeError, "__getmetaclass__() takes no arguments (%zd given)", nargs);
    return make_metaclass(T).release();
  } catch (const PyError&) {
    return nullptr;
  }
}

template <PyTypeObject* T>
constexpr PyMethodDef metaclass_method() {
  return {"__getmetaclass__", getmetaclass_c<T>, METH_NOARGS, nullptr};
}

template <PyTypeObject* T>
MemberDef metaclass_member() {
  static const FunctionDef def{"__getmetaclass__", getmetaclass_body<T>, nullptr};
  return MemberDef{def};
}

}  // namespace zdd
