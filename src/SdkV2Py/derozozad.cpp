// The extension module derozozad.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "solver_api/solver_api.hpp"

static PyModuleDef derozozad_module = {PyModuleDef_HEAD_INIT, "derozozad", nullptr, 0,
                                       nullptr, nullptr, nullptr, nullptr, nullptr};

PyMODINIT_FUNC PyInit_derozozad(void) { return PyModuleDef_Init(&derozozad_module); }
