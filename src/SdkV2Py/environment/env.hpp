// Env: one environment of the solver library, and the default environment.
#pragma once

#include "foundation/ref.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

struct EnvObject {
  PyObject_HEAD
  QVXenv env_;   // owned while created_ is 1; NULL after a failed creation or disposal
  int created_;
  int empty_;
};

extern PyTypeObject EnvType;
extern const char* const kEnvInitDoc;

// The handle of a live environment; QuorvexError for a disposed or
// never-created one.
QVXenv live_env(PyObject* env);

// The default environment, made on demand when `create` is true (new
// reference; None when absent and not created).
Ref default_env(bool create);

void prepare_env_type();
void install_env_members();

extern const struct FunctionDef kDisposeDefaultEnvDef;

}  // namespace zdd
