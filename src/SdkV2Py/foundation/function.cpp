/*
 * Implements a callable type whose instances are made only by make_function, each pointing at a
 * FunctionDef whose body receives the receiver, the captured data and the vectorcall arguments. A
 * method takes its first positional argument as the receiver, while a static function gets NULL
 * and the whole vector. As a descriptor it binds through PyMethod_New when read from an instance
 * and returns itself when read from the class. Each object owns its introspection attributes,
 * captured data and attribute dict; the collector visits and clears them together.
 */
#include "foundation/function.hpp"

#include <cstddef>

namespace zdd {

namespace {

// def is stored as a bare pointer, so the FunctionDef must outlive every function object made from
// it.
struct FunctionObject {
  PyObject_HEAD
  const FunctionDef* def;
  FunctionKind kind;
  // Found by the interpreter through tp_vectorcall_offset, so it must be set before the first
  // call.
  vectorcallfunc vectorcall;
  PyObject* name;
  PyObject* qualname;
  PyObject* module;
  PyObject* doc;
  PyObject* defaults;
  PyObject* kwdefaults;
  // An owned reference passed to the body on every call; NULL when nothing was captured.
  PyObject* data;
  PyObject* dict;
};

FunctionObject* as_function(PyObject* o) { return reinterpret_cast<FunctionObject*>(o); }

PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, size_t nargsf,
                              PyObject* kwnames) {
  FunctionObject* f = as_function(callable);
  const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
  if (f->kind == FunctionKind::kStatic) return f->def->body(nullptr, f->data, args, nargs, kwnames);
  // A method called with no arguments at all, such as Class.m(), has no receiver to take.
  if (nargs == 0) {
    PyErr_Format(PyExc_TypeError, "%.200s() needs an argument", f->def->name);
    return nullptr;
  }
  // obj.m(1, 2) arrives as [obj, 1, 2] with nargs 3, so the body gets self=obj, args [1, 2] and
  // nargs 2.
  return f->def->body(args[0], f->data, args + 1, nargs - 1, kwnames);
}

PyObject* function_descr_get(PyObject* self, PyObject* obj, PyObject*) {
  // Reading a method from the class gives the function itself, which then takes the receiver as
  // its first argument.
  if (as_function(self)->kind == FunctionKind::kStatic || obj == nullptr) {
    Py_INCREF(self);
    return self;
  }
  return PyMethod_New(self, obj);
}

int function_traverse(PyObject* self, visitproc visit, void* arg) {
  FunctionObject* f = as_function(self);
  Py_VISIT(f->name);
  Py_VISIT(f->qualname);
  Py_VISIT(f->module);
  Py_VISIT(f->doc);
  Py_VISIT(f->defaults);
  Py_VISIT(f->kwdefaults);
  Py_VISIT(f->data);
  Py_VISIT(f->dict);
  return 0;
}

int function_clear(PyObject* self) {
  FunctionObject* f = as_function(self);
  Py_CLEAR(f->name);
  Py_CLEAR(f->qualname);
  Py_CLEAR(f->module);
  Py_CLEAR(f->doc);
  Py_CLEAR(f->defaults);
  Py_CLEAR(f->kwdefaults);
  Py_CLEAR(f->data);
  Py_CLEAR(f->dict);
  return 0;
}

void function_dealloc(PyObject* self) {
  // Untracked first so the collector never visits the object while its fields are being cleared.
  PyObject_GC_UnTrack(self);
  function_clear(self);
  Py_TYPE(self)->tp_free(self);
}

PyObject* function_repr(PyObject* self) {
  return PyUnicode_FromFormat("<function %U at %p>", as_function(self)->qualname, self);
}

// Getters and setters of the introspection attributes.
PyObject* get_field(PyObject* field) {
  // A field left NULL, whether never set or cleared, reads as None.
  PyObject* value = field ? field : Py_None;
  Py_INCREF(value);
  return value;
}

// None or deletion clears the field.
int set_field(PyObject** field, PyObject* value) {
  if (value == nullptr || value == Py_None) {
    Py_CLEAR(*field);
    return 0;
  }
  Py_INCREF(value);
  Py_XSETREF(*field, value);
  return 0;
}

PyObject* get_name(PyObject* self, void*) { return get_field(as_function(self)->name); }
PyObject* get_qualname(PyObject* self, void*) { return get_field(as_function(self)->qualname); }
PyObject* get_module(PyObject* self, void*) { return get_field(as_function(self)->module); }
PyObject* get_doc(PyObject* self, void*) { return get_field(as_function(self)->doc); }
PyObject* get_defaults(PyObject* self, void*) { return get_field(as_function(self)->defaults); }
PyObject* get_kwdefaults(PyObject* self, void*) { return get_field(as_function(self)->kwdefaults); }

int set_qualname(PyObject* self, PyObject* value, void*) {
  // Deleting __qualname__ (value NULL) is refused like any non-string.
  if (!value || !PyUnicode_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "__qualname__ must be set to a string object");
    return -1;
  }
  Py_INCREF(value);
  Py_XSETREF(as_function(self)->qualname, value);
  return 0;
}
int set_module(PyObject* self, PyObject* value, void*) {
  // Any object is stored, None included, and deletion clears the field; either way it reads back
  // as None.
  Py_XINCREF(value);
  Py_XSETREF(as_function(self)->module, value);
  return 0;
}
int set_doc(PyObject* self, PyObject* value, void*) {
  Py_XINCREF(value);
  Py_XSETREF(as_function(self)->doc, value);
  return 0;
}
int set_defaults(PyObject* self, PyObject* value, void*) {
  // None or deletion clears the field; any other value must be a tuple here and a dict for
  // __kwdefaults__.
  if (value && value != Py_None && !PyTuple_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "__defaults__ must be set to a tuple object");
    return -1;
  }
  return set_field(&as_function(self)->defaults, value);
}
int set_kwdefaults(PyObject* self, PyObject* value, void*) {
  if (value && value != Py_None && !PyDict_Check(value)) {
    PyErr_SetString(PyExc_TypeError, "__kwdefaults__ must be set to a dict object");
    return -1;
  }
  return set_field(&as_function(self)->kwdefaults, value);
}

// Pickled by reference, as Python's own functions: the name pickle looks up
// in the function's module (the unpickle functions of pickled objects).
PyObject* function_reduce(PyObject* self, PyObject*) { return get_field(as_function(self)->qualname); }

PyMethodDef function_methods[] = {
    {"__reduce__", function_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef function_getset[] = {
    {"__name__", get_name, nullptr, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__module__", get_module, set_module, nullptr, nullptr},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

PyTypeObject FunctionType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_function_type() {
  PyTypeObject& t = FunctionType;
  t.tp_name = "derozozad.function";
  t.tp_basicsize = sizeof(FunctionObject);
  // No instances can be made from Python and the type cannot be changed; METHOD_DESCRIPTOR lets
  // the interpreter call a method with its receiver prepended instead of building a bound method.
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
               Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_IMMUTABLETYPE |
               Py_TPFLAGS_DISALLOW_INSTANTIATION;
  t.tp_vectorcall_offset = offsetof(FunctionObject, vectorcall);
  t.tp_call = PyVectorcall_Call;
  t.tp_descr_get = function_descr_get;
  // Gives each object a lazily created __dict__, read and written through the generic dict getset.
  t.tp_dictoffset = offsetof(FunctionObject, dict);
  t.tp_traverse = function_traverse;
  t.tp_clear = function_clear;
  t.tp_dealloc = function_dealloc;
  t.tp_repr = function_repr;
  t.tp_getset = function_getset;
  t.tp_methods = function_methods;
}

Ref make_function(const FunctionDef& def, FunctionKind kind, const char* qualname,
                  PyObject* data) {
  // Every reference is built before the object is allocated, so a failure leaves no half-filled
  // object behind.
  Ref name = Ref::check(PyUnicode_InternFromString(def.name));
  Ref qual = Ref::check(PyUnicode_FromString(qualname ? qualname : def.name));
  Ref module = Ref::check(PyUnicode_InternFromString("derozozad"));
  // With no doc the field stays NULL, so __doc__ reads as None.
  Ref doc = def.doc ? Ref::check(PyUnicode_FromString(def.doc)) : Ref();
  FunctionObject* f = PyObject_GC_New(FunctionObject, &FunctionType);
  if (!f) throw PyError{};
  f->def = &def;
  f->kind = kind;
  f->vectorcall = function_vectorcall;
  f->name = name.release();
  f->qualname = qual.release();
  f->module = module.release();
  f->doc = doc.release();
  f->defaults = nullptr;
  f->kwdefaults = nullptr;
  Py_XINCREF(data);
  f->data = data;
  f->dict = nullptr;
  // Tracking starts only once every field holds a valid value or NULL.
  PyObject_GC_Track(f);
  return Ref::steal(reinterpret_cast<PyObject*>(f));
}

void set_defaults(PyObject* function, PyObject* defaults) {
  FunctionObject* f = as_function(function);
  // A dict goes to __kwdefaults__ and anything else to __defaults__; unlike the attribute setters,
  // the type is not checked further.
  PyObject** field = PyDict_Check(defaults) ? &f->kwdefaults : &f->defaults;
  Py_INCREF(defaults);
  Py_XSETREF(*field, defaults);
}

}  // namespace zdd
