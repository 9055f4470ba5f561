// Conversions between Python str and the library's NUL-terminated strings.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

// str -> UTF-8 bytes (strict). A non-str raises TypeError, a lone surrogate
// UnicodeEncodeError, and an embedded NUL ValueError "embedded null
// character": the library would stop reading at it. The bytes object's buffer
// is NUL-terminated.
Ref str2chars(PyObject* text);
// The UTF-8 text of a str as the str itself caches it: no copy, valid while
// `text` lives. The same failures as str2chars.
const char* str_utf8(PyObject* text);
// A file name -> bytes in the filesystem encoding, as open() takes it: a
// str (encoded as open() encodes it, so a name that is not valid UTF-8 still
// names its file), bytes, or an os.PathLike giving either. Anything else
// raises os.fspath()'s TypeError; an embedded NUL the ValueError of
// str2chars.
Ref filename2chars(PyObject* name);
// An os.PathLike: an object whose class has __fspath__ (pathlib's paths).
bool is_path_like(PyObject* o);
// UTF-8 bytes -> str (strict).
Ref chars2str(const char* text, Py_ssize_t length);
Ref chars2str(const char* text);

// The key of an attribute or parameter name in the module's tables: "/"
// written "_", then lower case, through the str methods themselves, so a
// non-str fails the way its replace() fails. Both methods must give a str.
Ref name_key(PyObject* name);

// The data of a bytes object made by str2chars or filename2chars.
inline const char* chars_of(const Ref& bytes) { return PyBytes_AS_STRING(bytes.get()); }

}  // namespace zdd
