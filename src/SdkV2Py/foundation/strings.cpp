/*
 * Converts between Python str and the library's C strings, turning each failure into PyError with
 * a Python exception set. str2chars and filename2chars return a bytes object that owns the encoded
 * text, so the caller keeps that Ref alive while it uses chars_of. str_utf8 instead borrows the
 * str's own UTF-8 cache. The NUL checks compare strlen with the Python size because the library
 * stops reading at the first NUL.
 */
#include "foundation/strings.hpp"

#include <cstring>
#include <utility>

namespace zdd {

namespace {

void require_str(PyObject* text) {
  if (!PyUnicode_Check(text)) raise(PyExc_TypeError, "encoding without a string argument");
}

Ref without_null(Ref bytes) {
  // For b"a\0b", strlen gives 1 while the size is 3, so the text is refused rather than silently
  // cut to "a".
  if (std::strlen(PyBytes_AS_STRING(bytes.get())) != size_t(PyBytes_GET_SIZE(bytes.get())))
    raise(PyExc_ValueError, "embedded null character");
  return bytes;
}

// The str methods may be overridden; what they give back must still be a str.
Ref require_str_result(Ref result, const char* method) {
  if (!PyUnicode_Check(result.get()))
    raise_format(PyExc_TypeError, "%s() of a name returned %.200s, not str", method,
                 Py_TYPE(result.get())->tp_name);
  return result;
}

}  // namespace

Ref str2chars(PyObject* text) {
  require_str(text);
  return without_null(Ref::check(PyUnicode_AsEncodedString(text, "utf-8", "strict")));
}

const char* str_utf8(PyObject* text) {
  require_str(text);
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8) throw PyError{};
  if (std::strlen(utf8) != size_t(size)) raise(PyExc_ValueError, "embedded null character");
  return utf8;
}

Ref filename2chars(PyObject* name) {
  Ref path = Ref::check(PyOS_FSPath(name));
  // A bytes path is used as it is. A str path goes through the filesystem encoding, as open()
  // does.
  if (PyBytes_Check(path.get())) return without_null(std::move(path));
  return without_null(Ref::check(PyUnicode_EncodeFSDefault(path.get())));
}

bool is_path_like(PyObject* o) {
  // Looked up on the class, not the instance, so an instance attribute named __fspath__ does not
  // make an object path-like.
  return PyObject_HasAttrString(reinterpret_cast<PyObject*>(Py_TYPE(o)), "__fspath__") == 1;
}

Ref chars2str(const char* text, Py_ssize_t length) {
  return Ref::check(PyUnicode_DecodeUTF8(text, length, "strict"));
}

Ref chars2str(const char* text) {
  return chars2str(text, static_cast<Py_ssize_t>(std::strlen(text)));
}

Ref name_key(PyObject* name) {
  // For example, "Obj/Name" becomes "obj_name" after replace() and then lower().
  Ref replaced = require_str_result(
      Ref::check(PyObject_CallMethod(name, "replace", "ss", "/", "_")), "replace");
  return require_str_result(Ref::check(PyObject_CallMethod(replaced.get(), "lower", nullptr)),
                            "lower");
}

}  // namespace zdd
