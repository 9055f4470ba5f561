/*
 * Defines QuorvexError, a subclass of Exception whose instances carry an integer code and an
 * exact-str message, and the helpers that build and raise it. __init__ accepts a text (code -1) or
 * a number (that code, with the library's explanation unless a text follows), turns bytes into
 * str, and hands Exception only the message, so args is (message,). errno and message are
 * read-only properties installed from a member table after the type is readied. Each raise helper
 * calls the class to build an instance, sets it as the pending exception and throws PyError for
 * the entry wrappers to turn into a NULL return.
 */
#include "foundation/error.hpp"

#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/args.hpp"
#include "foundation/members.hpp"
#include "foundation/strings.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

namespace {

// The base exception header must come first so the object can be used wherever a base exception is
// expected; the two fields follow it.
struct QuorvexErrorObject {
  PyBaseExceptionObject base;
  int errno_;
  PyObject* message_;  // exactly a str once __init__ has run
};

QuorvexErrorObject* as_error(PyObject* o) { return reinterpret_cast<QuorvexErrorObject*>(o); }

const char* const kClassDoc = "\n    Quorvex exception class to identify an error occurred in the system.\n    ";

// The fields get valid values here, so dealloc and the message getter work even if __init__ never
// runs or fails.
PyObject* error_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  PyObject* self = reinterpret_cast<PyTypeObject*>(PyExc_Exception)->tp_new(type, args, kwargs);
  if (!self) return nullptr;
  as_error(self)->errno_ = 0;
  Py_INCREF(Py_None);
  as_error(self)->message_ = Py_None;
  return self;
}

void error_dealloc(PyObject* self) {
  // A finalizer that resurrects the object makes this return below zero, and dealloc then stops
  // without freeing anything.
  if (Py_TYPE(self)->tp_finalize && PyObject_CallFinalizerFromDealloc(self) < 0) return;
  Py_CLEAR(as_error(self)->message_);
  reinterpret_cast<PyTypeObject*>(PyExc_Exception)->tp_dealloc(self);
}

int error_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&]() -> int {
    PyObject* values[2];
    // arg2 may be left out and then counts as None; a non-None arg2 must be a str.
    parse_tuple_arguments({"__init__", {"arg1", "arg2"}, 1}, args, kwargs, values);
    PyObject* arg1 = values[0];
    PyObject* arg2 = values[1] ? values[1] : Py_None;
    require_type(arg2, &PyUnicode_Type, "arg2", true, true);

    Ref message = Ref::borrow(Py_None);
    // A text first argument keeps this code, which is why errno is -1 for QuorvexError("text").
    Ref code = Ref::check(PyLong_FromLong(-1));
    if (PyUnicode_Check(arg1) || PyBytes_Check(arg1)) {
      message = Ref::borrow(arg1);
    } else {
      // Other numbers are converted with int(): True gives 1 and 2.7 gives 2.
      code = PyLong_CheckExact(arg1) ? Ref::borrow(arg1) : Ref::check(PyNumber_Long(arg1));
      if (arg2 == Py_None) {
        const char* text = QVXexplainerror(int_object_to_c_int(code.get()));
        // The library promises a text for every code; keep a fixed one if not.
        if (!text) text = "Unknown error.";
        message = Ref::check(PyBytes_FromString(text));
      } else {
        message = Ref::borrow(arg2);
      }
    }
    // Messages here are str or bytes; a str subclass is refused, and bytes (from arg1 or the
    // library) are decoded.
    if (PyUnicode_Check(message.get())) {
      if (!PyUnicode_CheckExact(message.get()))
        raise_format(PyExc_TypeError, "Expected %s, got %.200s", "unicode",
                     Py_TYPE(message.get())->tp_name);
    } else {
      message = chars2str(PyBytes_AS_STRING(message.get()), PyBytes_GET_SIZE(message.get()));
    }
    QuorvexErrorObject* e = as_error(self);
    // The new message is stored before the old one is released, so the field never points at a
    // freed object when __init__ runs again.
    PyObject* old = e->message_;
    e->message_ = message.release();
    Py_XDECREF(old);
    e->errno_ = int_object_to_c_int(code.get());
    // Exception sees only the message, so str(error) is the text and the code never reaches args.
    Ref init_args = Ref::check(PyTuple_Pack(1, e->message_));
    return reinterpret_cast<PyTypeObject*>(PyExc_Exception)->tp_init(self, init_args.get(), nullptr);
  });
}

PyObject* errno_body(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("errno", nargs, kw);
    return PyLong_FromLong(as_error(self)->errno_);
  });
}

PyObject* message_body(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("message", nargs, kw);
    PyObject* m = as_error(self)->message_;
    Py_INCREF(m);
    return m;
  });
}

// Pickling goes through the base exception: the class and args, so an
// unpickled error is QuorvexError(message) with errno -1.
PyObject* reduce_body(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    // Calls BaseException.__reduce__ with self prepended to the positional arguments; keyword
    // names are ignored.
    Ref base = Ref::check(PyObject_GetAttrString(PyExc_BaseException, "__reduce__"));
    Ref call_args = Ref::check(PyTuple_New(nargs + 1));
    Py_INCREF(self);
    PyTuple_SET_ITEM(call_args.get(), 0, self);
    for (Py_ssize_t i = 0; i < nargs; ++i) {
      Py_INCREF(args[i]);
      PyTuple_SET_ITEM(call_args.get(), i + 1, args[i]);
    }
    (void)kw;
    return PyObject_Call(base.get(), call_args.get(), nullptr);
  });
}

PyObject* setstate_body(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* state_arg;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &state_arg);
    // State is restored by BaseException.__setstate__, called with this instance and the state.
    Ref base = Ref::check(PyObject_GetAttrString(PyExc_BaseException, "__setstate__"));
    return PyObject_CallFunctionObjArgs(base.get(), self, state_arg, nullptr);
  });
}

// errno and message become read-only properties; the __getmetaclass__ entry replaces the
// method-table entry of the same name in the class dictionary.
const MemberDef kMembers[] = {
    metaclass_member<&QuorvexErrorType>(),
    {{"errno", errno_body, "\n        The error code corresponding to the current exception.\n        "},
     Decoration::kConstant},
    {{"message", message_body, "\n        Text description corresponding to the current exception\n        "},
     Decoration::kConstant},
    {{"__reduce__", reduce_body, nullptr}},
    {{"__setstate__", setstate_body, nullptr}},
};

// Its only entry is the __getmetaclass__ that Quorvex_PyType_Ready calls to install the
// documented-dir metaclass.
PyMethodDef kMethods[] = {
    metaclass_method<&QuorvexErrorType>(),
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

PyTypeObject QuorvexErrorType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_quorvex_error_type() {
  PyTypeObject& t = QuorvexErrorType;
  t.tp_name = "derozozad.QuorvexError";
  t.tp_basicsize = sizeof(QuorvexErrorObject);
  // Garbage collection, traversal and clearing come from the base exception.
  t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE;
  t.tp_doc = kClassDoc;
  t.tp_base = reinterpret_cast<PyTypeObject*>(PyExc_Exception);
  t.tp_new = error_new;
  t.tp_init = error_init;
  t.tp_dealloc = error_dealloc;
  t.tp_methods = kMethods;
}

void install_quorvex_error_members() {
  install_members(&QuorvexErrorType, "QuorvexError", kMembers, std::size(kMembers));
}

[[noreturn]] void raise_status(int status) {
  // Read before anything else can call into the library on this thread.
  raise_status(status, QVXexplainlasterror(status));
}

[[noreturn]] void raise_status(int status, const char* text) {
  // Invalid UTF-8 in the library's text is replaced rather than making the raise itself fail.
  Ref message = Ref::check(PyUnicode_DecodeUTF8(text, Py_ssize_t(std::strlen(text)), "replace"));
  Ref code = Ref::check(PyLong_FromLong(status));
  // Calling the class with (code, message) runs error_init, so errno is the status and the message
  // is used as given.
  Ref error = Ref::check(PyObject_CallFunctionObjArgs(
      reinterpret_cast<PyObject*>(&QuorvexErrorType), code.get(), message.get(), nullptr));
  // The instance itself is set as the exception value, so the caller receives exactly this object.
  PyErr_SetObject(reinterpret_cast<PyObject*>(&QuorvexErrorType), error.get());
  throw PyError{};
}

[[noreturn]] void raise_code(int code) {
  // With only a code, error_init looks up the library's explanation of it as the message.
  Ref value = Ref::check(PyLong_FromLong(code));
  Ref error =
      Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&QuorvexErrorType), value.get()));
  PyErr_SetObject(reinterpret_cast<PyObject*>(&QuorvexErrorType), error.get());
  throw PyError{};
}

[[noreturn]] void raise_error(const char* text) {
  // A str argument takes the text branch of error_init, so errno is -1.
  Ref message = Ref::check(PyUnicode_FromString(text));
  Ref error =
      Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&QuorvexErrorType), message.get()));
  PyErr_SetObject(reinterpret_cast<PyObject*>(&QuorvexErrorType), error.get());
  throw PyError{};
}

}  // namespace zdd
