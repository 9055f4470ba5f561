/*
 * Wraps one solver-library environment handle in the Python class Env, and keeps the module's
 * default environment. env_new makes an object with no handle. env_init creates the handle, empty
 * or with a log file, and then applies any given parameters through the object's own setParam.
 * Every method gets the handle through live_env, which refuses a disposed or never-created
 * environment. release_env is the one place the handle is freed: from dispose(), from
 * re-initialisation and from deallocation, and the created_ flag makes every call after the first
 * do nothing. prepare_env_type fills the type before it is readied, and install_env_members adds
 * the methods afterwards.
 */
#include "environment/env.hpp"

#include <iterator>
#include <vector>

#include "environment/params.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/strings.hpp"

namespace zdd {

namespace {

// Valid only for Env objects, whose EnvObject layout starts with PyObject_HEAD.
EnvObject* as_env(PyObject* o) { return reinterpret_cast<EnvObject*>(o); }

const char* const kClassDoc =
    "\n    Quorvex environment: holds the solver parameters and the log file of the models"
    " made in it.\n    ";

}  // namespace

const char* const kEnvInitDoc =
    "\nSIGNATURE:\n    __init__(logfilename='', empty=False)\n\n"
    "PURPOSE:\n    Create a solver environment.\n\n"
    "ARGUMENTS:\n"
    "    logfilename: name of the log file; '' for none.\n"
    "    empty: when true, make an empty environment that no log file is opened for.\n"
    "    params: a dict of parameter names and values to set on the new environment.\n\n"
    "EXAMPLE:\n    env = Env('solve.log')\n    model = Model(env)\n";

namespace {

// Frees the library environment once; every later use is refused by live_env.
void release_env(EnvObject* e) {
  // The created_ guard turns a second dispose, or a dealloc after dispose, into a no-op.
  if (e->created_ != 1) return;
  e->created_ = 0;
  QVXfreeenv(e->env_);  // releasing cannot fail for a live handle
  e->env_ = nullptr;
}

PyObject* env_new(PyTypeObject* type, PyObject*, PyObject*) {
  // The zeroed fields let a never-initialised object be deallocated: release_env returns early
  // because created_ is 0.
  PyObject* self = type->tp_alloc(type, 0);
  if (self) {
    as_env(self)->env_ = nullptr;
    as_env(self)->created_ = 0;
    as_env(self)->empty_ = 0;
  }
  return self;
}

int env_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&]() -> int {
    PyObject* values[3];
    // All three arguments are optional, and an absent one comes back null, so the defaults below
    // fill it in.
    parse_tuple_arguments({"__init__", {"logfilename", "empty", "params"}, 0}, args, kwargs, values);
    PyObject* logfilename = values[0] ? values[0] : ZDD_NAME("");
    PyObject* empty = values[1] ? values[1] : Py_False;
    PyObject* params = values[2] ? values[2] : Py_None;
    if (!is_path_like(logfilename))
      require_type(logfilename, &PyUnicode_Type, "logfilename", true, true);
    require_type(params, &PyDict_Type, "params", true, true);
    // empty is read twice: its C int value is stored in empty_, which start() tests, while its
    // truth chooses the creation call.
    const int empty_value = to_c_int(empty);
    const bool is_empty = check(PyObject_IsTrue(empty));
    // An empty environment never looks at the log file name.
    Ref name = is_empty ? Ref() : filename2chars(logfilename);

    // The old handle is released before creating the new one. If creation then fails, the object
    // is left with no environment: created_ is 0 and env_ is null.
    EnvObject* e = as_env(self);
    // Initialising again replaces the environment, as reopening replaces a
    // file: the old one (and its log file) is released first.
    release_env(e);
    e->empty_ = empty_value;
    // The creation calls write the new handle; the value the field held
    // before is not read by the library.
    e->env_ = reinterpret_cast<QVXenv>(uintptr_t(3));
    const int status = is_empty ? QVXemptyenv(&e->env_) : QVXloadenv(&e->env_, chars_of(name));
    // On failure, created_ stays 0, so live_env refuses the object until a later __init__
    // succeeds, and raise_status throws.
    if (status != 0) {
      e->env_ = nullptr;
      raise_status(status);
    }
    e->created_ = 1;
    // Parameters go through the object's setParam attribute, so a subclass override is used. The
    // dict and each key and value are held across each call. The first failing call propagates,
    // leaving the environment created and the earlier parameters set.
    if (params != Py_None) {
      PyObject *key, *value;
      Py_ssize_t pos = 0;
      Ref keep = Ref::borrow(params);
      while (PyDict_Next(params, &pos, &key, &value)) {
        Ref k = Ref::borrow(key), v = Ref::borrow(value);
        Ref set = Ref::check(PyObject_GetAttr(self, ZDD_NAME("setParam")));
        Ref result = Ref::check(PyObject_CallFunctionObjArgs(set.get(), k.get(), v.get(), nullptr));
      }
    }
    return 0;
  });
}

void env_finalize(PyObject* self) { dispose_from_finalizer(self, "derozozad.Env.__del__"); }

// Holds the objects start-up caches (builtins, imported modules, constant floats and tuples) and
// the module variables that other files read and replace through it, such as the default
// environment.
void env_dealloc(PyObject* self) {
  if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // brought back to life
  // No Python code from here on: a dispose() that kept a reference to the
  // object would be left holding freed memory.
  release_env(as_env(self));
  // The handle is released before the memory is returned to the type's allocator.
  Py_TYPE(self)->tp_free(self);
}

PyObject* start(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("start", nargs, kw);
    // A disposed environment raises QuorvexError here, before anything is started.
    QVXenv env = live_env(self);
    if (as_env(self)->empty_ == 0) check_status(QVXstartenv(env));
    return new_none();
  });
}

PyObject* reset_param(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    parse_no_arguments("resetParam", nargs, kw);
    QVXresetparams(live_env(self));  // cannot fail on a live environment
    return new_none();
  });
}

PyObject* set_param(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setParam", {"paramname", "newvalue"}, 2}, args, nargs, kw, values);
    // The parameter's name and value are handled by set_parameter, and its result is returned as a
    // Python bool.
    const bool set = set_parameter(live_env(self), values[0], values[1]);
    return PyBool_FromLong(set);
  });
}

PyObject* write_params(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    PyObject* filename;
    parse_arguments({"writeParams", {"filename"}, 1}, args, nargs, kw, &filename);
    QVXenv env = live_env(self);
    // The environment is checked before the filename is converted, so a disposed environment is
    // reported first.
    Ref name = filename2chars(filename);
    check_status(QVXwriteparams(env, chars_of(name)));
    return new_none();
  });
}

PyObject* dispose(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("dispose", nargs, kw);
    // Disposing twice is harmless, because release_env frees the handle only once.
    release_env(as_env(self));
    return new_none();
  });
}

// Installed by install_env_members after the class is readied. The kMethods below are given when
// the type is declared.
const MemberDef kMembers[] = {
    metaclass_member<&EnvType>(),
    {{"start", start,
      "\nSIGNATURE:\n    start()\n\nPURPOSE:\n    Start the environment.\n\n"
      "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    env = Env(empty=True)\n    env.start()\n"}},
    {{"resetParam", reset_param,
      "\nSIGNATURE:\n    resetParam()\n\nPURPOSE:\n    Reset every parameter of the environment to"
      " its default value.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    env.resetParam()\n"}},
    {{"setParam", set_param,
      "\nSIGNATURE:\n    setParam(paramname, paramvalue)\n\nPURPOSE:\n    Set a parameter of the"
      " environment.\n\nARGUMENTS:\n    paramname: the parameter's name, in any letter case, with"
      " '_' for '/', or a pattern ('*', '?') matching one parameter.\n    paramvalue: the new"
      " value, or 'default' for the parameter's default.\n\nEXAMPLE:\n"
      "    env.setParam('MaxTime', 60)\n    env.setParam('mip_gaprel', 'default')\n\n"
      "NOTE:\n    Returns True when a parameter was set and False when no single parameter"
      " matched the name.\n"}},
    {{"writeParams", write_params,
      "\nSIGNATURE:\n    writeParams(filename)\n\nPURPOSE:\n    Write the parameters that differ"
      " from their defaults to a parameter file.\n\nARGUMENTS:\n    filename: the file's name,"
      " for example 'settings.prm'.\n\nEXAMPLE:\n    env.writeParams('settings.prm')\n"}},
    {{"dispose", dispose,
      "\nSIGNATURE:\n    dispose()\n\nPURPOSE:\n    Release the environment. Models made in it"
      " keep working.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    env.dispose()\n"}},
};

PyMethodDef kMethods[] = {
    metaclass_method<&EnvType>(),
    ZDD_REFUSE_PICKLING(kEnvField),
    {nullptr, nullptr, 0, nullptr},
};

PyObject* dispose_default_env(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("disposeDefaultEnv", nargs, kw);
    // The default environment is disposed through its dispose attribute, then the module's
    // reference is dropped. If dispose raises, state keeps the environment. A second call finds
    // None and only resets it.
    if (state.default_env != Py_None) {
      Ref env = Ref::borrow(state.default_env);
      Ref method = Ref::check(PyObject_GetAttr(env.get(), ZDD_NAME("dispose")));
      Ref result = Ref::check(PyObject_CallNoArgs(method.get()));
    }
    Py_INCREF(Py_None);
    Py_XSETREF(state.default_env, Py_None);
    return new_none();
  });
}

}  // namespace

const FunctionDef kDisposeDefaultEnvDef{
    "disposeDefaultEnv", dispose_default_env,
    "\nSIGNATURE:\n    disposeDefaultEnv()\n\nPURPOSE:\n    Dispose the default environment; the"
    " next model made without an environment creates a new one.\n\nARGUMENTS:\n    None.\n\n"
    "EXAMPLE:\n    disposeDefaultEnv()\n\nNOTE:\n    Models made in the default environment keep"
    " working.\n"};

PyTypeObject EnvType = {PyVarObject_HEAD_INIT(nullptr, 0)};

QVXenv live_env(PyObject* env) {
  EnvObject* e = as_env(env);
  // Both conditions must hold: a handle whose creation failed is null while created_ is 0.
  if (e->created_ == 1 && e->env_) return e->env_;
  raise_error("The environment has been disposed or was never created");
}

Ref default_env(bool create) {
  // Env() is called with no arguments, giving a non-empty environment with no log file. The result
  // replaces None in state, and the caller gets its own reference.
  if (state.default_env == Py_None && create) {
    Ref env = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&EnvType)));
    Py_XSETREF(state.default_env, env.release());
  }
  return Ref::borrow(state.default_env);
}

void prepare_env_type() {
  // Called from ready_classes before the type is readied; tp_new, tp_init, the finalizer and
  // dealloc must be set by then.
  declare_class(EnvType, {"derozozad.Env", sizeof(EnvObject), nullptr, kMethods, nullptr, kClassDoc});
  EnvType.tp_new = env_new;
  EnvType.tp_init = env_init;
  EnvType.tp_finalize = env_finalize;
  EnvType.tp_dealloc = env_dealloc;
}

void install_env_members() {
  install_members(&EnvType, "Env", kMembers, std::size(kMembers));
}

}  // namespace zdd
