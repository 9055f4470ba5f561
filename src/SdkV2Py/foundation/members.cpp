/*
 * Builds the members of the module's classes and the metaclass behind their dir(). install_members
 * turns each table entry into a function object, stores it in the class dictionary, then may
 * replace it with a read-only property, a staticmethod, or the same function marked with a
 * __text_signature__. Quorvex_PyType_Ready readies a type and, when its method table offers
 * __getmetaclass__, swaps in a fresh metaclass whose __dir__ returns get_documented_fields for
 * that class. A class must be readied, so that tp_dict exists, before its members are installed,
 * and the property and staticmethod builtins in state must already be looked up.
 */
#include "foundation/members.hpp"

#include "foundation/args.hpp"
#include "foundation/module_state.hpp"

#include <string>

namespace zdd {

// Writing tp_dict directly skips type.__setattr__, which works for immutable types too;
// PyType_Modified then drops cached lookups of the old value.
void set_class_attribute(PyTypeObject* cls, const char* name, PyObject* value) {
  check(PyDict_SetItemString(cls->tp_dict, name, value));
  PyType_Modified(cls);
}

// ---------------------------------------------------------------------------
// Read-only properties

namespace {

// f is the wrapped function captured as data, called with the instance the property was read from.
PyObject* readonly_get(PyObject* self, PyObject* f, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("fget", nargs, kw);
    return PyObject_CallOneArg(f, self);
  });
}

PyObject* readonly_set(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&]() -> PyObject* {
    PyObject* value;
    // The value is parsed first so a wrong call gets the usual argument error; a correct one
    // always gets the readonly error.
    parse_arguments({"fset", {"value"}, 1}, args, nargs, kw, &value);
    raise(PyExc_TypeError, "Value is readonly");
  });
}

const FunctionDef kGetter{"fget", readonly_get, nullptr};
const FunctionDef kSetter{"fset", readonly_set, nullptr};

Ref readonly_property(PyObject* f, PyObject* doc, const char* getter_qualname,
                      const char* setter_qualname) {
  Ref fget = make_function(kGetter, FunctionKind::kMethod, getter_qualname, f);
  Ref fset = make_function(kSetter, FunctionKind::kMethod, setter_qualname);
  // Builds property(fget, fset, None, doc); only the getter captures f.
  return Ref::check(PyObject_CallFunctionObjArgs(state.property, fget.get(), fset.get(), Py_None,
                                                 doc, nullptr));
}

}  // namespace

Ref constant(PyObject* f) {
  // The property shows the wrapped function's own __doc__.
  Ref doc = Ref::check(PyObject_GetAttr(f, ZDD_NAME("__doc__")));
  return readonly_property(f, doc.get(), "constant.<locals>.fget", "constant.<locals>.fset");
}

Ref documented_constant(PyObject* doc, PyObject* f) {
  return readonly_property(f, doc, "documented_constant.<locals>.constant.<locals>.fget",
                           "documented_constant.<locals>.constant.<locals>.fset");
}

// ---------------------------------------------------------------------------
// The documented listing

namespace {

// Any error while testing counts as "absent".
bool has_attribute(PyObject* o, PyObject* name) {
  PyObject* value = PyObject_GetAttr(o, name);
  if (!value) {
    PyErr_Clear();
    return false;
  }
  Py_DECREF(value);
  return true;
}

bool has_documentation(PyObject* member) {
  Ref doc = Ref::check(PyObject_GetAttr(member, ZDD_NAME("__doc__")));
  if (doc.get() == Py_None) return false;
  // An empty doc counts as undocumented, so members marked internal, whose __doc__ is "", drop out
  // here too.
  return check(static_cast<int>(PyObject_Length(doc.get()))) >= 1;
}

PyObject* metaclass_dir(PyObject*, PyObject* cls, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__dir__", nargs, kw);
    return get_documented_fields(cls).release();
  });
}

const FunctionDef kMetaclassDir{"__dir__", metaclass_dir, nullptr};

}  // namespace

Ref get_documented_fields(PyObject* cls) {
  // type.__dir__ is looked up and kept once; calling it on cls gives the full listing without
  // recursing into MetaClass.__dir__.
  static PyObject* type_dir = nullptr;
  if (!type_dir) type_dir = Ref::check(PyObject_GetAttrString(
                                           reinterpret_cast<PyObject*>(&PyType_Type), "__dir__"))
                                .release();
  Ref names = Ref::check(PyObject_CallOneArg(type_dir, cls));
  Ref result = Ref::check(PyList_New(0));
  Ref iterator = Ref::check(PyObject_GetIter(names.get()));
  while (Ref name = Ref::steal(PyIter_Next(iterator.get()))) {
    Ref member = Ref::check(PyObject_GetAttr(cls, name.get()));
    Ref own = Ref::check(PyObject_GetAttr(cls, ZDD_NAME("__dict__")));
    // Inherited names are dropped: only keys of the class's own __dict__ remain.
    if (!check(PySequence_Contains(own.get(), name.get()))) continue;
    Ref unbound_super =
        Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PySuper_Type), cls));
    // Names that the unbound super(cls) object itself answers are dropped as well.
    if (has_attribute(unbound_super.get(), name.get())) continue;
    PyObject* signature = PyObject_GetAttr(member.get(), ZDD_NAME("__text_signature__"));
    if (!signature) {
      PyErr_Clear();
    } else {
      // Members marked internal are hidden; a comparison error is cleared and the member is
      // treated as not internal.
      const int internal = PyObject_RichCompareBool(signature, ZDD_NAME("__internal__"), Py_EQ);
      Py_DECREF(signature);
      if (internal < 0) PyErr_Clear();
      if (internal > 0) continue;
    }
    // Properties are kept when documented, other members only when callable and documented, so
    // plain data attributes never appear.
    const bool keep = PyObject_TypeCheck(member.get(), reinterpret_cast<PyTypeObject*>(state.property))
                          ? has_documentation(member.get())
                          : has_attribute(member.get(), ZDD_NAME("__call__")) &&
                                has_documentation(member.get());
    if (keep) check(PyList_Append(result.get(), name.get()));
  }
  // PyIter_Next returns NULL both at the end and on error; only the error case throws.
  if (PyErr_Occurred()) throw PyError{};
  return result;
}

Ref make_metaclass(PyTypeObject* cls) {
  Ref ns = Ref::check(PyDict_New());
  check(PyDict_SetItemString(ns.get(), "__module__", ZDD_NAME("derozozad")));
  Ref qualname = Ref::check(PyUnicode_FromString("__getmetaclass__.<locals>.MetaClass"));
  check(PyDict_SetItemString(ns.get(), "__qualname__", qualname.get()));
  // The captured data is cls, so the metaclass's __dir__ lists that class whatever receiver it is
  // called on.
  Ref dir = make_function(kMetaclassDir, FunctionKind::kMethod,
                          "__getmetaclass__.<locals>.MetaClass.__dir__",
                          reinterpret_cast<PyObject*>(cls));
  check(PyDict_SetItemString(ns.get(), "__dir__", dir.get()));
  // Equivalent to type("MetaClass", (type,), ns); each call makes a new metaclass.
  return Ref::check(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "s(O)O",
                                          "MetaClass", &PyType_Type, ns.get()));
}

int Quorvex_PyType_Ready(PyTypeObject* type) {
  // Readied first so attribute lookup on the type below works.
  const int ready = PyType_Ready(type);
  if (ready < 0) return ready;
  // Readied again after a failed start-up: its metaclass is already in place.
  if (Py_TYPE(type) != &PyType_Type) return 0;
  PyObject* found = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__getmetaclass__");
  PyTypeObject* meta = Py_TYPE(type);
  if (!found) {
    PyErr_Clear();
  } else {
    // Only an entry of the class's method table supplies a metaclass.
    if (!PyObject_TypeCheck(found, &PyMethodDescr_Type)) {
      Py_DECREF(found);
      PyErr_SetString(PyExc_TypeError, "__getmetaclass__ is not an entry of the method table");
      return -1;
    }
    PyMethodDef* def = reinterpret_cast<PyMethodDescrObject*>(found)->d_method;
    // The method-table entry is called as a plain builtin with None as self; getmetaclass_c
    // ignores its arguments.
    PyObject* builtin = PyCFunction_New(def, Py_None);
    Py_DECREF(found);
    if (!builtin) return -1;
    PyObject* result = PyObject_CallNoArgs(builtin);
    Py_DECREF(builtin);
    if (!result) return -1;
    if (!PyType_Check(result)) {
      Py_DECREF(result);
      PyErr_SetString(PyExc_TypeError, "__getmetaclass__ did not return a type");
      return -1;
    }
    // The class keeps the reference the call returned.
    Py_SET_TYPE(type, reinterpret_cast<PyTypeObject*>(result));
    PyType_Modified(type);
    meta = reinterpret_cast<PyTypeObject*>(result);
  }
  // A metaclass without an __init__ of its own needs nothing more.
  if (!meta->tp_init || meta->tp_init == PyType_Type.tp_init) return 0;
  // The type object already exists at type's size, so a metaclass whose instances need extra
  // fields cannot be placed under it.
  if (meta->tp_basicsize != PyType_Type.tp_basicsize) {
    PyErr_SetString(PyExc_TypeError,
                    "metaclass is not compatible with type: its instances carry fields of their own");
    return -1;
  }
  static PyObject* triple = nullptr;
  // The metaclass's __init__ is called as for a class statement (name, bases, dict), with None for
  // each; the tuple is made once and kept.
  if (!triple) triple = PyTuple_Pack(3, Py_None, Py_None, Py_None);
  if (!triple) return -1;
  return meta->tp_init(reinterpret_cast<PyObject*>(type), triple, nullptr);
}

// ---------------------------------------------------------------------------
// Installing members

void install_members(PyTypeObject* cls, const char* class_name, const MemberDef* members,
                     size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const MemberDef& m = members[k];
    const char* name = m.function.name;
    // For example "QuorvexError" and "errno" give the qualified name "QuorvexError.errno".
    std::string qualname = std::string(class_name) + "." + name;
    Ref f = make_function(m.function,
                          m.decoration == Decoration::kStatic ? FunctionKind::kStatic
                                                              : FunctionKind::kMethod,
                          qualname.c_str());
    if (m.defaults) {
      Ref defaults = Ref::check(m.defaults());
      set_defaults(f.get(), defaults.get());
    }
    // The plain function is stored first; decorations read it back from the dictionary and store
    // their result under the same name.
    set_class_attribute(cls, name, f.get());
    if (m.decoration == Decoration::kNone) continue;
    PyObject* stored = PyDict_GetItemString(cls->tp_dict, name);  // borrowed
    if (!stored) raise_format(PyExc_NameError, "name '%s' is not defined", name);
    Ref decorated;
    switch (m.decoration) {
      case Decoration::kConstant:
        decorated = constant(stored);
        break;
      case Decoration::kStatic:
        decorated = Ref::check(PyObject_CallOneArg(state.staticmethod, stored));
        break;
      case Decoration::kSignature: {
        // For example name "solve" with signature "self, x" gives "solve(self, x)".
        Ref text = Ref::check(PyUnicode_FromFormat("%s(%s)", name, m.signature));
        check(PyObject_SetAttr(stored, ZDD_NAME("__text_signature__"), text.get()));
        decorated = Ref::borrow(stored);
        break;
      }
      case Decoration::kInternal:
        check(PyObject_SetAttr(stored, ZDD_NAME("__text_signature__"), ZDD_NAME("__internal__")));
        // An empty __doc__ together with the internal marker keeps the member out of the
        // documented listing.
        check(PyObject_SetAttr(stored, ZDD_NAME("__doc__"), ZDD_NAME("")));
        decorated = Ref::borrow(stored);
        break;
      default:
        break;
    }
    set_class_attribute(cls, name, decorated.get());
  }
}

}  // namespace zdd
