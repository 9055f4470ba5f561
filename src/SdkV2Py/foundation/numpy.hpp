// numpy's C API, shared by every file of the module; the one file that
// defines ZDD_NUMPY_IMPORT imports it at start-up.
#pragma once

#include "foundation/ref.hpp"

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zdd_numpy_api
#ifndef ZDD_NUMPY_IMPORT
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>

namespace zdd {
// Imports numpy's C API (after numpy itself has been imported).
int import_numpy_api();
}  // namespace zdd
