#include "solve/callback_readers.hpp"

#include <type_traits>

#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/function.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// The count (a scalar what-code) that gives the length of each array
// what-code's array. The shape letter of the what table cannot tell it:
// the "c" arrays are over the rows or over the nonzeros. The compressed
// column starts are read one per column, like every compressed array the
// module hands out; their closing entry is PRE_NUMNZS.
struct ArrayLength {
  int what;
  int count;
};
constexpr ArrayLength kArrayLengths[] = {
    {QVX_CB_PRE_LB, QVX_CB_PRE_NUMVARS},      {QVX_CB_PRE_UB, QVX_CB_PRE_NUMVARS},
    {QVX_CB_PRE_LHS, QVX_CB_PRE_NUMCONSTRS},  {QVX_CB_PRE_RHS, QVX_CB_PRE_NUMCONSTRS},
    {QVX_CB_PRE_OBJ, QVX_CB_PRE_NUMVARS},     {QVX_CB_PRE_ISINT, QVX_CB_PRE_NUMVARS},
    {QVX_CB_PRE_ELEMENTS, QVX_CB_PRE_NUMNZS}, {QVX_CB_PRE_INDICES, QVX_CB_PRE_NUMNZS},
    {QVX_CB_PRE_STARTS, QVX_CB_PRE_NUMVARS},  {QVX_CB_MIP_SOLPRE, QVX_CB_PRE_NUMVARS},
    {QVX_CB_MIP_RELPRE, QVX_CB_PRE_NUMVARS},  {QVX_CB_MIP_RELRDCPRE, QVX_CB_PRE_NUMVARS},
    {QVX_CB_MIP_LB, QVX_CB_PRE_NUMVARS},      {QVX_CB_MIP_UB, QVX_CB_PRE_NUMVARS},
    {QVX_CB_MIP_SOL, QVX_CB_PRE_NUMVARS},     {QVX_CB_MIP_REL, QVX_CB_PRE_NUMVARS},
};

// The library writes what the code holds (an int, a double or the address of
// an array it owns) through the out pointer: a code read by another reader
// would be written past the out value or read as an address.
void require_reader(int what, CallbackReader reader) {
  CallbackReader expected;
  if (!what_reader(what, &expected) || expected != reader) raise_code(QVX_ERR_CB_INVALID_WHAT);
}

CallbackReader reader_of(int what) {
  CallbackReader reader;
  if (!what_reader(what, &reader)) raise_code(QVX_ERR_CB_INVALID_WHAT);
  return reader;
}

template <class T>
T callback_value(ModelObject* m, int what) {
  T value{};
  check_status(QVXcbget(m->cbdata_, m->where_, what, &value));
  return value;
}

int array_length(ModelObject* m, int what) {
  for (const ArrayLength& row : kArrayLengths)
    if (row.what == what) return callback_value<int>(m, row.count);
  raise_code(QVX_ERR_CB_INVALID_WHAT);
}

template <class T>
PyObject* read_scalar(PyObject* const* args, Py_ssize_t nargs, PyObject* kw, const char* name) {
  PyObject* values[2];
  parse_arguments({name, {"model", "what"}, 2}, args, nargs, kw, values);
  require_type(values[0], &ModelType, "model", false, false);
  const int what = to_c_int(values[1]);
  require_reader(what, std::is_same_v<T, int> ? CallbackReader::kInt : CallbackReader::kDouble);
  return callback_scalar(values[0], what).release();
}

template <class T>
PyObject* read_element(PyObject* const* args, Py_ssize_t nargs, PyObject* kw, const char* name) {
  PyObject* values[3];
  parse_arguments({name, {"model", "what", "i"}, 3}, args, nargs, kw, values);
  require_type(values[0], &ModelType, "model", false, false);
  const int what = to_c_int(values[1]);
  const int i = to_c_int(values[2]);
  require_reader(what,
                 std::is_same_v<T, int> ? CallbackReader::kIntArray : CallbackReader::kDoubleArray);
  return CallbackArray(values[0], what).at(i).release();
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

Ref callback_scalar(PyObject* model, int what) {
  switch (reader_of(what)) {
    case CallbackReader::kInt:
      return Ref::check(PyLong_FromLong(callback_value<int>(as_model(model), what)));
    case CallbackReader::kDouble:
      return Ref::check(PyFloat_FromDouble(callback_value<double>(as_model(model), what)));
    default:
      raise_code(QVX_ERR_CB_INVALID_WHAT);
  }
}

CallbackArray::CallbackArray(PyObject* model, int what) {
  const CallbackReader reader = reader_of(what);
  if (reader != CallbackReader::kIntArray && reader != CallbackReader::kDoubleArray)
    raise_code(QVX_ERR_CB_INVALID_WHAT);
  ModelObject* m = as_model(model);
  integers_ = reader == CallbackReader::kIntArray;
  data_ = callback_value<const void*>(m, what);
  length_ = array_length(m, what);
}

Ref CallbackArray::at(long long position) const {
  if (position < 0 || position >= length_)
    raise(PyExc_IndexError, "callback array index out of range");
  if (integers_) return Ref::check(PyLong_FromLong(static_cast<const int*>(data_)[position]));
  return Ref::check(PyFloat_FromDouble(static_cast<const double*>(data_)[position]));
}

Ref make_callback_reader(CallbackReader reader) {
  return make_function(kReaders[static_cast<int>(reader)], FunctionKind::kStatic);
}

}  // namespace zdd
