/*
 * Resolves loosely written solver parameter names against the module-wide params table, then reads
 * and writes typed parameters through the QVX calls, both as attributes of ParamClass objects and
 * as Model methods. Every name passes through name_key before lookup. A table row holds the
 * canonical name at index 0, its Python type at 1 and its description at 2. That type object picks
 * the int, double or string call family. Matches, misses and every value set are reported through
 * print_line as they happen.
 */
#include "environment/params.hpp"

#include <cstring>

#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numbers.hpp"
#include "foundation/strings.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// Returns a borrowed row or null; null with no error set means the key is absent, so callers must
// check PyErr_Occurred themselves.
PyObject* row_for_key(PyObject* key) { return PyDict_GetItemWithError(state.params, key); }

// Identity with the exact built-in type objects, so any other type in a row falls through to the
// string branch.
bool is_int_type(PyObject* type) { return type == reinterpret_cast<PyObject*>(&PyLong_Type); }
bool is_float_type(PyObject* type) { return type == reinterpret_cast<PyObject*>(&PyFloat_Type); }

// Asks the environment for the parameter's full info and keeps only the default; cur, min and max
// are filled and discarded.
Ref default_value(QVXenv env, PyObject* canonical, PyObject* type) {
  Ref name = str2chars(canonical);
  if (is_int_type(type)) {
    int cur, min, max, def;
    check_status(QVXgetintparaminfo(env, chars_of(name), &cur, &min, &max, &def));
    return Ref::check(PyLong_FromLong(def));
  }
  if (is_float_type(type)) {
    double cur, min, max, def;
    check_status(QVXgetdblparaminfo(env, chars_of(name), &cur, &min, &max, &def));
    return Ref::check(PyFloat_FromDouble(def));
  }
  char cur[QVX_MAX_STRLEN] = {0}, def[QVX_MAX_STRLEN] = {0};
  check_status(QVXgetstrparaminfo(env, chars_of(name), cur, def));
  // Forces termination in case the call fills the whole buffer, so chars2str never reads past it.
  def[QVX_MAX_STRLEN - 1] = '\0';
  return chars2str(def);
}

// A null env comes from a ParamClass built by plain construction, which leaves env_ null until
// new_param_class sets it.
QVXenv require_env(QVXenv env) {
  if (!env) raise_error("This parameter object belongs to no environment");
  return env;
}

}  // namespace

// Only an exact key hit counts here; shell-style patterns are left to match_param.
Ref norm_param_name(PyObject* name) {
  Ref key = name_key(name);
  PyObject* row = row_for_key(key.get());
  if (!row) {
    // Tells a failed lookup, which propagates, apart from an absent key, which yields None.
    if (PyErr_Occurred()) throw PyError{};
    return Ref::borrow(Py_None);
  }
  return Ref::borrow(PyList_GET_ITEM(row, 0));
}

// Calls fnmatch.fnmatch(key, pattern) on each table key in dict iteration order, appending the
// matching rows themselves.
Ref rows_matching(PyObject* pattern) {
  Ref fnmatch = Ref::check(PyObject_GetAttrString(state.fnmatch, "fnmatch"));
  Ref rows = Ref::check(PyList_New(0));
  PyObject *key, *row;
  Py_ssize_t pos = 0;
  while (PyDict_Next(state.params, &pos, &key, &row)) {
    Ref matched = Ref::check(PyObject_CallFunctionObjArgs(fnmatch.get(), key, pattern, nullptr));
    if (check(PyObject_IsTrue(matched.get()))) check(PyList_Append(rows.get(), row));
  }
  return rows;
}

Ref match_param(PyObject* name) {
  Ref canonical = norm_param_name(name);
  if (canonical.get() != Py_None) {
    Ref key = name_key(canonical.get());
    PyObject* row = row_for_key(key.get());
    // The canonical name came from the table, so its key must hit; a miss here can only mean an
    // error is set.
    if (!row) throw PyError{};
    return Ref::check(PyTuple_Pack(2, PyList_GET_ITEM(row, 0), PyList_GET_ITEM(row, 1)));
  }
  // The pattern is normalised the same way as the keys, so both sides of fnmatch compare in one
  // form.
  Ref rows = rows_matching(name_key(name).get());
  const Py_ssize_t count = PyList_GET_SIZE(rows.get());
  if (count == 1) {
    PyObject* only = PyList_GET_ITEM(rows.get(), 0);
    return Ref::check(PyTuple_Pack(2, PyList_GET_ITEM(only, 0), PyList_GET_ITEM(only, 1)));
  }
  // Example: a pattern matching two rows prints "Matching parameters: [A, B]" and still returns
  // None, so set_parameter then also prints its own "No parameters matching" line.
  if (count > 1) {
    Ref names = Ref::check(PyList_New(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      PyObject* canonical_name = PyList_GET_ITEM(PyList_GET_ITEM(rows.get(), i), 0);
      // PyList_SET_ITEM steals a reference, while the row keeps its own.
      Py_INCREF(canonical_name);
      PyList_SET_ITEM(names.get(), i, canonical_name);
    }
    Ref line = Ref::check(PyUnicode_FromFormat("Matching parameters: %S", names.get()));
    print_line(line.get());
  }
  return Ref::borrow(Py_None);
}

bool set_parameter(QVXenv env, PyObject* name, PyObject* value_in) {
  Ref match = match_param(name);
  if (match.get() == Py_None) {
    Ref line = Ref::check(PyUnicode_FromFormat("No parameters matching '%S' found", name));
    print_line(line.get());
    return false;
  }
  PyObject* canonical = PyTuple_GET_ITEM(match.get(), 0);
  PyObject* type = PyTuple_GET_ITEM(match.get(), 1);
  Ref value = Ref::borrow(value_in);
  // The string "default" in any letter case is replaced by the environment's default before
  // printing, so the printed line shows the real value.
  if (PyUnicode_Check(value.get())) {
    Ref lowered = Ref::check(PyObject_CallMethod(value.get(), "lower", nullptr));
    if (PyUnicode_CompareWithASCIIString(lowered.get(), "default") == 0)
      value = default_value(require_env(env), canonical, type);
  }
  Ref line = Ref::check(PyUnicode_FromFormat("Set parameter %S to value %S", canonical, value.get()));
  print_line(line.get());
  Ref cname = str2chars(canonical);
  // Complex values are refused before any branch, since none of the three setters can take one.
  if (is_complex(value.get())) refuse_complex(value.get());
  if (is_int_type(type)) {
    // A float such as 2.7 becomes 2 through PyNumber_Long, and int_object_to_c_int then needs it
    // to fit a C int.
    Ref as_int = PyLong_Check(value.get()) ? value : Ref::check(PyNumber_Long(value.get()));
    const int v = int_object_to_c_int(as_int.get());
    check_status(QVXsetintparam(require_env(env), chars_of(cname), v));
  } else if (is_float_type(type)) {
    check_status(QVXsetdblparam(require_env(env), chars_of(cname), float_value(value.get())));
  } else {
    // Any other value is stored as its str(), so a number given for a string parameter is set as
    // its text.
    Ref text = Ref::check(PyObject_Str(value.get()));
    Ref chars = str2chars(text.get());
    check_status(QVXsetstrparam(require_env(env), chars_of(cname), chars_of(chars)));
  }
  return true;
}

Ref param_help_block(PyObject* row) {
  // Column 1 is a type object, so its __name__ gives the bracketed part, such as int or float.
  Ref type_name = Ref::check(PyObject_GetAttrString(PyList_GET_ITEM(row, 1), "__name__"));
  return Ref::check(PyUnicode_FromFormat("%S (%S)\n    %S", PyList_GET_ITEM(row, 0),
                                         type_name.get(), PyList_GET_ITEM(row, 2)));
}

// ---------------------------------------------------------------------------
// ParamClass

namespace {

// Valid only for objects laid out as ParamClassObject.
ParamClassObject* as_params(PyObject* o) { return reinterpret_cast<ParamClassObject*>(o); }

// Unlike default_value, this checks the environment up front, before any of the three branches.
Ref read_parameter(QVXenv env, PyObject* canonical, PyObject* type) {
  require_env(env);
  Ref name = str2chars(canonical);
  if (is_int_type(type)) {
    int v = 0;
    check_status(QVXgetintparam(env, chars_of(name), &v));
    return Ref::check(PyLong_FromLong(v));
  }
  if (is_float_type(type)) {
    double v = 0;
    check_status(QVXgetdblparam(env, chars_of(name), &v));
    return Ref::check(PyFloat_FromDouble(v));
  }
  char buffer[QVX_MAX_STRLEN] = {0};
  check_status(QVXgetstrparam(env, chars_of(name), buffer));
  buffer[QVX_MAX_STRLEN - 1] = '\0';
  return chars2str(buffer);
}

Ref parameter_by_attribute(PyObject* self, PyObject* name) {
  require_type(name, &PyUnicode_Type, "name", false, true);
  Ref match = match_param(name);
  // An AttributeError keeps getattr with a default and hasattr working for unknown names.
  if (match.get() == Py_None) raise_format(PyExc_AttributeError, "Param `%S` does not exist", name);
  return read_parameter(as_params(self)->env_, PyTuple_GET_ITEM(match.get(), 0),
                        PyTuple_GET_ITEM(match.get(), 1));
}

PyObject* params_getattro(PyObject* self, PyObject* name) {
  // Real attributes, such as the pickling members, take precedence; only an AttributeError falls
  // through to the parameter lookup, and any other error propagates.
  PyObject* found = PyObject_GenericGetAttr(self, name);
  if (found || !PyErr_ExceptionMatches(PyExc_AttributeError)) return found;
  PyErr_Clear();
  return entry([&] { return parameter_by_attribute(self, name).release(); });
}

int params_setattro(PyObject* self, PyObject* name, PyObject* value) {
  // Deletion is left to generic handling. Every assignment goes to set_parameter and nothing is
  // stored on the object. A name that matches no single parameter only prints its line and returns
  // 0, raising nothing.
  if (!value) return PyObject_GenericSetAttr(self, name, value);
  return entry_int([&] {
    require_type(name, &PyUnicode_Type, "name", false, true);
    set_parameter(as_params(self)->env_, name, value);
    return 0;
  });
}

// Lets Python code call __getattr__ explicitly and get the same lookup as attribute access.
PyObject* params_getattr_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                PyObject* kw) {
  return entry([&] {
    PyObject* name;
    parse_arguments({"__getattr__", {"name"}, 1}, args, nargs, kw, &name);
    return parameter_by_attribute(self, name).release();
  });
}

PyObject* params_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  // env_ starts null so require_env refuses parameter access until new_param_class sets it.
  if (self) as_params(self)->env_ = nullptr;
  return self;
}

PyMethodDef kMethods[] = {
    {"__getattr__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(params_getattr_method)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    ZDD_REFUSE_PICKLING(kEnvField),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject ParamClassType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_param_class_type() {
  declare_class(ParamClassType,
                {"derozozad.ParamClass", sizeof(ParamClassObject), nullptr, kMethods, nullptr,
                 "\n    Solver parameters of one environment, read and set as attributes:"
                 " m.Params.MaxTime = 60.\n    "});
  ParamClassType.tp_new = params_new;
  ParamClassType.tp_getattro = params_getattro;
  ParamClassType.tp_setattro = params_setattro;
}

Ref new_param_class(QVXenv env) {
  Ref object = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&ParamClassType)));
  // The pointer is borrowed; the object does not keep its environment alive.
  as_params(object.get())->env_ = env;
  return object;
}

// ---------------------------------------------------------------------------
// The parameter members of Model

PyObject* model_set_param(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"setParam", {"name", "value"}, 2}, args, nargs, kw, values);
    // The boolean result is dropped, so setParam on an unmatched name returns None after the
    // printed message.
    set_parameter(model_env(self), values[0], values[1]);
    return new_none();
  });
}

PyObject* model_reset_params(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                             PyObject* kw) {
  return entry([&] {
    parse_no_arguments("resetParams", nargs, kw);
    // Resetting cannot fail on a live model; a model without one is refused.
    const int status = QVXresetparams(model_env(self));
    // Only QVX_ERR_INVALID_ARGUMENT raises; any other nonzero status is ignored.
    if (status == QVX_ERR_INVALID_ARGUMENT) raise_status(status);
    return new_none();
  });
}

PyObject* model_get_param_info(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kw) {
  return entry([&]() -> PyObject* {
    PyObject* name_arg;
    parse_arguments({"getParamInfo", {"name"}, 1}, args, nargs, kw, &name_arg);
    Ref match = match_param(name_arg);
    // None both for no match and for several matches, the latter after they are printed.
    if (match.get() == Py_None) return new_none();
    PyObject* canonical = PyTuple_GET_ITEM(match.get(), 0);
    PyObject* type = PyTuple_GET_ITEM(match.get(), 1);
    QVXenv env = model_env(self);
    Ref name = str2chars(canonical);
    if (is_int_type(type)) {
      int cur, min, max, def;
      check_status(QVXgetintparaminfo(env, chars_of(name), &cur, &min, &max, &def));
      // The result is the tuple (name, type, current, min, max, default).
      return Py_BuildValue("(OOiiii)", canonical, type, cur, min, max, def);
    }
    if (is_float_type(type)) {
      double cur, min, max, def;
      check_status(QVXgetdblparaminfo(env, chars_of(name), &cur, &min, &max, &def));
      return Py_BuildValue("(OOdddd)", canonical, type, cur, min, max, def);
    }
    char cur[QVX_MAX_STRLEN] = {0}, def[QVX_MAX_STRLEN] = {0};
    check_status(QVXgetstrparaminfo(env, chars_of(name), cur, def));
    cur[QVX_MAX_STRLEN - 1] = def[QVX_MAX_STRLEN - 1] = '\0';
    // String parameters have no bounds, so min and max are empty strings. The chars2str
    // temporaries live until the call returns, and "O" takes its own reference.
    return Py_BuildValue("(OOOssO)", canonical, type, chars2str(cur).get(), "", "",
                         chars2str(def).get());
  });
}

}  // namespace zdd
