// Conversions between Python str and the library's NUL-terminated UTF-8.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

// str -> UTF-8 bytes (strict). A non-str raises TypeError, a lone surrogate
// UnicodeEncodeError. The bytes object's buffer is NUL-terminated.
Ref str2chars(PyObject* text);
// UTF-8 bytes -> str (strict).
Ref chars2str(const char* text, Py_ssize_t length);
Ref chars2str(const char* text);

// The key of an attribute or parameter name in the module's tables: "/"
// written "_", then lower case, through the str methods themselves, so a
// non-str fails the way its replace() fails.
Ref name_key(PyObject* name);

// The UTF-8 data of a bytes object made by str2chars.
inline const char* chars_of(const Ref& bytes) { return PyBytes_AS_STRING(bytes.get()); }

}  // namespace zdd
