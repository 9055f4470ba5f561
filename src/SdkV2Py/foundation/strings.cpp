#include "foundation/strings.hpp"

#include <cstring>

namespace zdd {

Ref str2chars(PyObject* text) {
  if (!PyUnicode_Check(text)) raise(PyExc_TypeError, "encoding without a string argument");
  return Ref::check(PyUnicode_AsEncodedString(text, "utf-8", "strict"));
}

Ref chars2str(const char* text, Py_ssize_t length) {
  return Ref::check(PyUnicode_DecodeUTF8(text, length, "strict"));
}

Ref chars2str(const char* text) {
  return chars2str(text, static_cast<Py_ssize_t>(std::strlen(text)));
}

Ref name_key(PyObject* name) {
  Ref replaced = Ref::check(PyObject_CallMethod(name, "replace", "ss", "/", "_"));
  return Ref::check(PyObject_CallMethod(replaced.get(), "lower", nullptr));
}

}  // namespace zdd
