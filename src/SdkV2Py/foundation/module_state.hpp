// Process-wide state of the module: it is loaded into one interpreter only,
// so its variables are plain statics, created once at start-up and never
// released.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

struct ModuleState {
  PyObject* module = nullptr;  // held for the life of the process once loaded
  PyObject* dict = nullptr;    // the module's globals
  PyObject* builtins = nullptr;

  // Builtins looked up once (a later replacement, e.g. of print, is not seen).
  PyObject* property = nullptr;
  PyObject* staticmethod = nullptr;
  PyObject* print = nullptr;

  // Imported modules.
  PyObject* os = nullptr;
  PyObject* fnmatch = nullptr;
  PyObject* numpy = nullptr;
  PyObject* sparse = nullptr;
  PyObject* pydoc = nullptr;
  PyObject* threading = nullptr;

  // Taken from them once: numbers.Number, numpy.isscalar, scipy.sparse.issparse.
  PyObject* number_type = nullptr;
  PyObject* isscalar = nullptr;
  PyObject* issparse = nullptr;

  // Module variables: not attributes of the module object.
  PyObject* default_env = nullptr;  // None or the default Env
  PyObject* callback_lock = nullptr;
  PyObject* attrs = nullptr;
  PyObject* params = nullptr;
  PyObject* wheres = nullptr;
  PyObject* whats = nullptr;
  PyObject* errors = nullptr;
  PyObject* status = nullptr;

  // Shared constants.
  PyObject* zero_float = nullptr;      // 0.0
  PyObject* one_float = nullptr;       // 1.0
  PyObject* thousand_float = nullptr;  // 1000.0
  PyObject* infinity = nullptr;        // 1e20
  PyObject* undefined = nullptr;       // -1.23457e+88
  PyObject* empty_tuple = nullptr;
  PyObject* none_defaults = nullptr;   // (None,)
};

extern ModuleState state;

// Texts the module keeps as C strings and converts when it uses them.
extern const char* const MIXED_TYPE_MSG;
extern const char* const BAD_LENGTH_MSG;
extern const char* const MODEL_LIST_PROMPT;
extern const char* const NO_MODELS_PROMPT;

// An interned string made on first use and kept: ZDD_NAME("index").
#define ZDD_NAME(text)                                                \
  ([]() -> PyObject* {                                                \
    static PyObject* interned = PyUnicode_InternFromString(text);     \
    if (!interned) throw ::zdd::PyError{};                            \
    return interned;                                                  \
  }())

// Prints one line with the interpreter's print.
void print_line(PyObject* text);
void print_line(const char* text);

}  // namespace zdd
