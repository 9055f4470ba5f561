#include "foundation/classes.hpp"

#include <list>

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
  copies.push_back(*wrapper->d_base);
  copies.back().doc = doc;
  wrapper->d_base = &copies.back();
}

}  // namespace zdd
