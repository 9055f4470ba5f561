#include "solve/callback_readers.hpp"

#include <type_traits>

#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/function.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// How many entries the library's array for `what` holds: the arrays are
// over the columns, the rows or the nonzeros (CSC starts: columns + 1).
int array_length(ModelObject* m, int what) {
  auto count = [m](int code) {
    int value = 0;
    check_status(QVXcbget(m->cbdata_, m->where_, code, &value));
    return value;
  };
  switch (what) {
    case QVX_CB_PRE_LHS:
    case QVX_CB_PRE_RHS:
      return count(QVX_CB_PRE_NUMCONSTRS);
    case QVX_CB_PRE_ELEMENTS:
    case QVX_CB_PRE_INDICES:
      return count(QVX_CB_PRE_NUMNZS);
    case QVX_CB_PRE_STARTS:
      return count(QVX_CB_PRE_NUMVARS) + 1;
    default:
      return count(QVX_CB_PRE_NUMVARS);
  }
}

// The library writes what the code holds (an int, a double or the address of
// an array it owns) through the out pointer: a code read by another reader
// would be written past the out value or read as an address.
void require_reader(int what, CallbackReader reader) {
  CallbackReader expected;
  if (!what_reader(what, &expected) || expected != reader) raise_status(QVX_ERR_CB_INVALID_WHAT);
}

template <class T>
T callback_value(ModelObject* m, int what) {
  T value{};
  check_status(QVXcbget(m->cbdata_, m->where_, what, &value));
  return value;
}

template <class T>
PyObject* read_scalar(PyObject* const* args, Py_ssize_t nargs, PyObject* kw, const char* name) {
  PyObject* values[2];
  parse_arguments({name, {"model", "what"}, 2}, args, nargs, kw, values);
  require_type(values[0], &ModelType, "model", false, false);
  const int what = to_c_int(values[1]);
  require_reader(what, std::is_same_v<T, int> ? CallbackReader::kInt : CallbackReader::kDouble);
  const T value = callback_value<T>(as_model(values[0]), what);
  if constexpr (std::is_same_v<T, int>) return PyLong_FromLong(value);
  else return PyFloat_FromDouble(value);
}

template <class T>
PyObject* read_element(PyObject* const* args, Py_ssize_t nargs, PyObject* kw, const char* name) {
  PyObject* values[3];
  parse_arguments({name, {"model", "what", "i"}, 3}, args, nargs, kw, values);
  require_type(values[0], &ModelType, "model", false, false);
  const int what = to_c_int(values[1]);
  const int i = to_c_int(values[2]);
  require_reader(what, std::is_same_v<T, int> ? CallbackReader::kIntArray
                                              : CallbackReader::kDoubleArray);
  ModelObject* m = as_model(values[0]);
  const T* array = nullptr;
  check_status(QVXcbget(m->cbdata_, m->where_, what, &array));
  // The library's array is only as long as the data it describes.
  if (i < 0 || i >= array_length(m, what)) raise(PyExc_IndexError, "callback array index out of range");
  if constexpr (std::is_same_v<T, int>) return PyLong_FromLong(array[i]);
  else return PyFloat_FromDouble(array[i]);
}

PyObject* cbint(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
  return entry([&] { return read_scalar<int>(a, n, kw, "cbint"); });
}
PyObject* cbdbl(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
  return entry([&] { return read_scalar<double>(a, n, kw, "cbdbl"); });
}
PyObject* cbintat(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
  return entry([&] { return read_element<int>(a, n, kw, "cbintat"); });
}
PyObject* cbdblat(PyObject*, PyObject*, PyObject* const* a, Py_ssize_t n, PyObject* kw) {
  return entry([&] { return read_element<double>(a, n, kw, "cbdblat"); });
}

const FunctionDef kReaders[] = {
    {"cbint", cbint, nullptr},
    {"cbdbl", cbdbl, nullptr},
    {"cbintat", cbintat, nullptr},
    {"cbdblat", cbdblat, nullptr},
};

}  // namespace

int callback_int(PyObject* model, int what) {
  require_reader(what, CallbackReader::kInt);
  return callback_value<int>(as_model(model), what);
}

Ref make_callback_reader(CallbackReader reader) {
  return make_function(kReaders[static_cast<int>(reader)], FunctionKind::kStatic);
}

}  // namespace zdd
