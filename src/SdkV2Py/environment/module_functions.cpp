/*
 * Provides the module functions that print the caller's models, show parameter help, report the
 * library version, run a shell command, and read, reset, set or write solver parameters. The
 * parameter functions act on the default environment, when state holds one, and on the Model
 * objects bound to global names of the calling code, which found_models collects by scanning those
 * globals. Output goes through print_line, that is, the builtin print. Each function is published
 * through a FunctionDef that start-up installs as a static module function.
 */
#include "environment/module_functions.hpp"

#include "environment/env.hpp"
#include "environment/params.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/strings.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// (global name, model) for every Model among the globals of the code that
// called the module function. The module's own functions run no frame, so
// the innermost frame's globals are the caller's. `with_parameters` leaves
// out the models that hold no library model (disposed, or made empty).
Ref found_models(bool with_parameters = false) {
  Ref found = Ref::check(PyList_New(0));
  PyObject* globals = PyEval_GetGlobals();  // borrowed; NULL without a Python caller
  if (!globals) return found;
  // A list of (name, value) pairs, taken before the scan, so globals bound during the scan are not
  // seen.
  Ref items = Ref::check(PyMapping_Items(globals));
  const Py_ssize_t count = PyList_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = PyList_GET_ITEM(items.get(), i);
    PyObject* value = PyTuple_GET_ITEM(pair, 1);
    // Instances of Model subclasses count as models too.
    if (!check(PyObject_IsInstance(value, reinterpret_cast<PyObject*>(&ModelType)))) continue;
    if (with_parameters && !as_model(value)->mdl_) continue;
    // The (name, model) tuple is appended as it stands, and callers read the model at index 1.
    check(PyList_Append(found.get(), pair));
  }
  return found;
}

PyObject* models(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("models", nargs, kw);
    Ref found = found_models();
    // With no Python caller, or no model among the globals, only the no-models prompt is printed.
    if (PyList_GET_SIZE(found.get()) == 0) {
      print_line(chars2str(NO_MODELS_PROMPT).get());
      return new_none();
    }
    print_line(chars2str(MODEL_LIST_PROMPT).get());
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(found.get()); ++i) {
      PyObject* pair = PyList_GET_ITEM(found.get(), i);
      Ref line = Ref::check(
          PyUnicode_FromFormat("%S : %S", PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1)));
      print_line(line.get());
    }
    return new_none();
  });
}

PyObject* param_help(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* name;
    // The name is optional; when absent it comes back null, which is treated like None.
    parse_arguments({"paramHelp", {"name"}, 0}, args, nargs, kw, &name);
    if (!name || name == Py_None) {
      PyObject *key, *row;
      Py_ssize_t pos = 0;
      while (PyDict_Next(state.params, &pos, &key, &row)) print_line(param_help_block(row).get());
      return new_none();
    }
    // The key is the form under which rows of state.params are looked up below.
    Ref key = name_key(name);
    // A '?' or '*' anywhere in the key prints the list of matching names instead of help: 'MIP*'
    // prints one list. The first item of each row is its name.
    if (PyUnicode_FindChar(key.get(), '?', 0, PyUnicode_GET_LENGTH(key.get()), 1) >= 0 ||
        PyUnicode_FindChar(key.get(), '*', 0, PyUnicode_GET_LENGTH(key.get()), 1) >= 0) {
      Ref rows = rows_matching(key.get());
      Ref names = Ref::check(PyList_New(0));
      for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.get()); ++i)
        check(PyList_Append(names.get(), PyList_GET_ITEM(PyList_GET_ITEM(rows.get(), i), 0)));
      print_line(Ref::check(PyUnicode_FromFormat("Matching parameters: %S", names.get())).get());
      return new_none();
    }
    // An unknown name with no lookup error prints nothing and returns None. GetItemWithError tells
    // a real error apart from a missing key.
    PyObject* row = PyDict_GetItemWithError(state.params, key.get());
    if (row) print_line(param_help_block(row).get());
    else if (PyErr_Occurred()) throw PyError{};
    return new_none();
  });
}

PyObject* version(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("version", nargs, kw);
    int major = 0, minor = 0, technical = 0;
    QVXversion(&major, &minor, &technical);
    // Returns the three numbers the library wrote as a tuple of ints.
    return Py_BuildValue("(iii)", major, minor, technical);
  });
}

PyObject* read_params(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    PyObject* filename;
    parse_arguments({"readParams", {"filename"}, 1}, args, nargs, kw, &filename);
    // The default environment is read first, then each found model in globals order. The first
    // failing status throws and stops the rest. If the default environment was disposed directly,
    // live_env raises.
    Ref found = found_models(true);
    Ref name = filename2chars(filename);
    if (state.default_env != Py_None)
      check_status(QVXreadparams(live_env(state.default_env), chars_of(name)));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(found.get()); ++i)
      check_status(QVXreadparams(model_env(PyTuple_GET_ITEM(PyList_GET_ITEM(found.get(), i), 1)),
                                 chars_of(name)));
    return new_none();
  });
}

PyObject* reset_params(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("resetParams", nargs, kw);
    Ref found = found_models(true);
    // Resetting cannot fail; the statuses are of no interest.
    if (state.default_env != Py_None) QVXresetparams(live_env(state.default_env));
    // Only models that hold a library model are reset; model_env gives each one's environment
    // handle.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(found.get()); ++i)
      QVXresetparams(model_env(PyTuple_GET_ITEM(PyList_GET_ITEM(found.get(), i), 1)));
    return new_none();
  });
}

PyObject* set_param(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setParam", {"name", "value"}, 2}, args, nargs, kw, values);
    Ref found = found_models(true);
    // The default environment goes through its Python setParam method, but models go through
    // set_parameter directly. The boolean results of both are ignored.
    if (state.default_env != Py_None) {
      Ref env = Ref::borrow(state.default_env);
      Ref method = Ref::check(PyObject_GetAttr(env.get(), ZDD_NAME("setParam")));
      Ref result = Ref::check(PyObject_CallFunctionObjArgs(method.get(), values[0], values[1], nullptr));
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(found.get()); ++i)
      set_parameter(model_env(PyTuple_GET_ITEM(PyList_GET_ITEM(found.get(), i), 1)), values[0],
                    values[1]);
    return new_none();
  });
}

PyObject* system(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    // Every positional and keyword argument is passed unchanged to os.system. Its exit status is
    // dropped and None is returned.
    Ref os_system = Ref::check(PyObject_GetAttrString(state.os, "system"));
    Ref result = Ref::check(PyObject_Vectorcall(os_system.get(), args, size_t(nargs), kw));
    return new_none();
  });
}

PyObject* write_params(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    PyObject* filename;
    parse_arguments({"writeParams", {"filename"}, 1}, args, nargs, kw, &filename);
    // A missing default environment prints a message instead of raising, and nothing is written.
    if (state.default_env == Py_None) {
      print_line("Failed to write parameters because default environment has been disposed");
      return new_none();
    }
    // Raises QuorvexError when the default environment was disposed by its own dispose() while
    // still held in state.
    QVXenv env = live_env(state.default_env);
    Ref name = filename2chars(filename);
    check_status(QVXwriteparams(env, chars_of(name)));
    return new_none();
  });
}

}  // namespace

// Each definition pairs a function's name, its C function and its help text; start-up installs
// them in the kModuleFunctions order.
const FunctionDef kModelsDef{
    "models", models,
    "\nSIGNATURE:\n    models()\n\nPURPOSE:\n    Print the models bound to global names of the"
    " calling code.\n\nARGUMENTS:\n    None.\n"};

const FunctionDef kParamHelpDef{
    "paramHelp", param_help,
    "\nSIGNATURE:\n    paramHelp(paramname)\n\nPURPOSE:\n    Print the name, type and"
    " description of solver parameters.\n\nARGUMENTS:\n    paramname: a parameter name, in any"
    " letter case with '_' for '/', or a pattern with '*' or '?'; None for every parameter.\n\n"
    "EXAMPLE:\n    paramHelp('MaxTime')\n    paramHelp('MIP*')\n\nNOTE:\n    A pattern prints the"
    " list of the parameters it matches.\n"};

const FunctionDef kVersionDef{
    "version", version,
    "\nSIGNATURE:\n    version()\n\nPURPOSE:\n    Get the solver library's version as (major,"
    " minor, technical).\n\nARGUMENTS:\n    None.\n"};

const FunctionDef kReadParamsDef{
    "readParams", read_params,
    "\nSIGNATURE:\n    readParams(filename)\n\nPURPOSE:\n    Read a parameter file into the"
    " default environment and into every model bound to a global name of the calling code.\n\n"
    "ARGUMENTS:\n    filename: the parameter file, for example 'settings.prm'.\n\nEXAMPLE:\n"
    "    readParams('settings.prm')\n\nNOTE:\n    The default environment is read first; the"
    " first failure stops the reading.\n"};

const FunctionDef kResetParamsDef{
    "resetParams", reset_params,
    "\nSIGNATURE:\n    resetParams()\n\nPURPOSE:\n    Reset the parameters of the default"
    " environment and of every model bound to a global name of the calling code.\n\n"
    "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    resetParams()\n\nNOTE:\n    Models held only in local"
    " variables, containers or attributes are not found.\n"};

const FunctionDef kSetParamDef{
    "setParam", set_param,
    "\nSIGNATURE:\n    setParam(paramname, paramvalue)\n\nPURPOSE:\n    Set a parameter of the"
    " default environment and of every model bound to a global name of the calling code.\n\n"
    "ARGUMENTS:\n    paramname: the parameter's name, or a pattern matching one parameter.\n"
    "    paramvalue: the new value, or 'default'.\n\nEXAMPLE:\n    setParam('MaxTime', 60)\n\n"
    "NOTE:\n    A line is printed for each environment set.\n"};

const FunctionDef kSystemDef{
    "system", system,
    "\nSIGNATURE:\n    system(command)\n\nPURPOSE:\n    Run a shell command.\n\nARGUMENTS:\n"
    "    command: the command line.\n\nEXAMPLE:\n    system('ls *.lp')\n"};

const FunctionDef kWriteParamsDef{
    "writeParams", write_params,
    "\nSIGNATURE:\n    writeParams(filename)\n\nPURPOSE:\n    Write the parameters of the default"
    " environment that differ from their defaults to a file.\n\nARGUMENTS:\n    filename: the"
    " parameter file, for example 'settings.prm'.\n\nEXAMPLE:\n    writeParams('settings.prm')\n\n"
    "NOTE:\n    The parameters of models are not written.\n"};

}  // namespace zdd
