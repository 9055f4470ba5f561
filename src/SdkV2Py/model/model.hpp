// The Model object: one library model and what the module keeps beside it.
#pragma once

#include "foundation/ref.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

struct ModelObject {
  PyObject_HEAD
  QVXmodel mdl_;     // owned; NULL once disposed
  void* cbdata_;     // the library's callback context while a callback runs
  int where_;        // the running callback's where-code
  PyObject* Params;  // a ParamClass or None
  PyObject* params;  // the same object, under its other name
};

extern PyTypeObject ModelType;

inline ModelObject* as_model(PyObject* o) { return reinterpret_cast<ModelObject*>(o); }

// Model.env(): the library's environment of the model's own library model.
inline QVXenv model_env(PyObject* model) { return QVXgetenv(as_model(model)->mdl_); }

void prepare_model_type();
void install_model_members();

}  // namespace zdd
