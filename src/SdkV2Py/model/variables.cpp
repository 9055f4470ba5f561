// Adding variables: addVar (one column), addMVar (an array of them),
// addVars (one per combination of index values) and addPsdVar (a
// semidefinite matrix variable), with the defaults computed at start-up.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "containers/containers.hpp"
#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "foundation/strings.hpp"
#include "attributes/attr_engine.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/objects.hpp"

namespace zdd {

namespace {

// The defaults read from QVX once, when the methods are installed; a call
// that omits the argument uses these, whatever QVX or __defaults__ say later.
struct {
  double add_var_ub = 0.0;
  PyObject* add_var_vtype = nullptr;
  PyObject* add_mvar_ub = nullptr;
  PyObject* add_mvar_vtype = nullptr;
  PyObject* add_vars_ub = nullptr;
  PyObject* add_vars_vtype = nullptr;
} slots;

// QVX.CONTINUOUS as addVar takes it: exactly a str, or None.
Ref continuous_type() {
  Ref vtype = qvx_constant("CONTINUOUS");
  if (vtype.get() != Py_None && !PyUnicode_CheckExact(vtype.get()))
    raise_format(PyExc_TypeError, "Expected %s, got %.200s", "unicode", Py_TYPE(vtype.get())->tp_name);
  return vtype;
}

// A str element of an array-like (numpy's str_ among them) as a plain str,
// which addVar requires; anything else as it is.
Ref plain(Ref value) {
  if (PyUnicode_Check(value.get()) && !PyUnicode_CheckExact(value.get()))
    return Ref::check(PyObject_Str(value.get()));
  return value;
}

// A per-variable argument: one value for every variable when numpy sees no
// dimension in it (None, a number, a str), else one value per flat C-order
// position. The array-like is flattened once, not per variable.
class PerVariable {
 public:
  explicit PerVariable(PyObject* value) : value_(Ref::borrow(value)) {
    if (!has_dimensions(value)) return;
    Ref ravel = Ref::check(PyObject_GetAttrString(state.numpy, "ravel"));
    flat_ = Ref::check(PyObject_CallOneArg(ravel.get(), value));
  }
  bool scalar() const { return !flat_; }
  PyArrayObject* flat() const { return reinterpret_cast<PyArrayObject*>(flat_.get()); }
  // _isscalar_or_has_len(value, n)
  bool fits(Py_ssize_t n) const {
    return scalar() || PyArray_SIZE(reinterpret_cast<PyArrayObject*>(flat_.get())) == n;
  }
  // _get_element(value, i): numpy's IndexError past the end.
  Ref at(Py_ssize_t i) const {
    if (scalar()) return value_;
    return plain(Ref::check(PySequence_GetItem(flat_.get(), i)));
  }
  PyObject* value() const { return value_.get(); }

 private:
  Ref value_;
  Ref flat_;
};

bool is_numpy_scalar(PyObject* value) {
  Ref result = Ref::check(PyObject_CallOneArg(state.isscalar, value));
  return check(PyObject_IsTrue(result.get()));
}

// --- addVar

// A column's entries in existing rows: its rows sorted, each once with its
// coefficients summed (a zero sum stays: the row shows the column).
std::vector<Entry> column_entries(QVXmodel mdl, PyObject* column) {
  std::vector<Entry> entries;
  ColumnObject* c = as_column(column);
  if (c->coeffs_ == Py_None || c->constrs_ == Py_None) return entries;
  // Copies: reading a subclass's index runs Python code.
  Ref coeffs = Ref::check(PySequence_Tuple(c->coeffs_));
  Ref constrs = Ref::check(PySequence_Tuple(c->constrs_));
  if (PyTuple_GET_SIZE(coeffs.get()) != PyTuple_GET_SIZE(constrs.get()))
    raise(PyExc_ValueError, "The column's coefficients and constraints differ in number");
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(constrs.get()); ++k) {
    PyObject* constr = PyTuple_GET_ITEM(constrs.get(), k);
    if (!PyObject_TypeCheck(constr, &ConstrType)) raise_error("Expect a constr");
    const int row = own_index(mdl, constr, &ConstrType, "column");
    entries.push_back({row, number_value(PyTuple_GET_ITEM(coeffs.get(), k))});
  }
  sort_and_merge(entries, 0);
  return entries;
}

// addVar(lb, ub, obj, vtype, name, column); NULL for an omitted argument.
Ref add_var(PyObject* self, PyObject* lb_arg, PyObject* ub_arg, PyObject* obj_arg,
            PyObject* vtype, PyObject* name, PyObject* column) {
  const double lb = lb_arg ? number_value(lb_arg) : 0.0;
  const double ub = ub_arg ? number_value(ub_arg) : slots.add_var_ub;
  const double obj = obj_arg ? number_value(obj_arg) : 0.0;
  if (!vtype) vtype = slots.add_var_vtype;
  if (!name) name = ZDD_NAME("");
  if (!column) column = Py_None;
  require_type(vtype, &PyUnicode_Type, "vtype", true, true);
  require_type(name, &PyUnicode_Type, "name", true, true);
  require_type(column, &ColumnType, "column", true, false);
  const char* name_text = name == Py_None ? nullptr : str_utf8(name);
  const char type = str_utf8(vtype)[0];  // "" gives the byte 0, which the library refuses
  QVXmodel mdl = live_model(self);
  ScratchArray<int> rows;
  ScratchArray<double> coeffs;
  int nnz = 0;
  if (column != Py_None) {
    const std::vector<Entry> entries = column_entries(mdl, column);
    nnz = library_count(entries.size());
    split_entries(entries, rows, coeffs);
  }
  AddedObjects added(self);
  check_entry_status(QVXaddvar(mdl, nnz, nnz ? rows.get() : nullptr, nnz ? coeffs.get() : nullptr,
                               type, name_text, obj, lb, ub),
                     [&](int entry) -> std::string {
                       return entry < nnz ? constraint_coefficient(mdl, rows[size_t(entry)]) : "";
                     });
  Ref var = append_handle(self, &ModelObject::varlist_, &VarType);
  added.keep();
  return var;
}

// The model's own addVar, looked up on the object so that a subclass's
// runs: five positional arguments.
Ref call_add_var(PyObject* self, PyObject* lb, PyObject* ub, PyObject* obj, PyObject* vtype,
                 PyObject* name) {
  if (Py_IS_TYPE(self, &ModelType)) return add_var(self, lb, ub, obj, vtype, name, nullptr);
  PyObject* args[] = {self, lb, ub, obj, vtype, name};
  return Ref::check(PyObject_VectorcallMethod(ZDD_NAME("addVar"), args,
                                              6 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

PyObject* add_var_defaults() {
  return entry([&] {
    Ref infinity = qvx_constant("INFINITY");
    slots.add_var_ub = number_value(infinity.get());
    Py_XSETREF(slots.add_var_vtype, continuous_type().release());
    Ref shown_ub = Ref::check(PyFloat_FromDouble(number_value(qvx_constant("INFINITY").get())));
    Ref shown_vtype = continuous_type();
    return Py_BuildValue("(dOdOsO)", 0.0, shown_ub.get(), 0.0, shown_vtype.get(), "", Py_None);
  });
}

// --- addMVar and addVars share the slots of ub and vtype.

void fill_array_slots(PyObject*& ub, PyObject*& vtype) {
  Py_XSETREF(ub, qvx_constant("INFINITY").release());
  Py_XSETREF(vtype, qvx_constant("CONTINUOUS").release());
}

PyObject* add_mvar_defaults() {
  return entry([&] {
    fill_array_slots(slots.add_mvar_ub, slots.add_mvar_vtype);
    Ref ub = qvx_constant("INFINITY"), vtype = qvx_constant("CONTINUOUS");
    return Py_BuildValue("(dOdOs)", 0.0, ub.get(), 0.0, vtype.get(), "");
  });
}

PyObject* add_vars_defaults() {
  return entry([&] {
    fill_array_slots(slots.add_vars_ub, slots.add_vars_vtype);
    Ref ub = qvx_constant("INFINITY"), vtype = qvx_constant("CONTINUOUS");
    return Py_BuildValue("{s:d,s:O,s:d,s:O,s:s}", "lb", 0.0, "ub", ub.get(), "obj", 0.0, "vtype",
                         vtype.get(), "name", "");
  });
}

// The five per-variable arguments of addMVar and addVars.
struct PerVariableArguments {
  PerVariable lb, ub, obj, vtype, name;
};

PerVariableArguments per_variable(PyObject* const values[5], PyObject* ub_slot,
                                  PyObject* vtype_slot) {
  return {PerVariable(values[0] ? values[0] : state.zero_float),
          PerVariable(values[1] ? values[1] : ub_slot),
          PerVariable(values[2] ? values[2] : state.zero_float),
          PerVariable(values[3] ? values[3] : vtype_slot),
          PerVariable(values[4] ? values[4] : ZDD_NAME(""))};
}

Ref add_one(PyObject* self, const PerVariableArguments& a, Py_ssize_t i, PyObject* name) {
  Ref lb = a.lb.at(i), ub = a.ub.at(i), obj = a.obj.at(i), vtype = a.vtype.at(i);
  return call_add_var(self, lb.get(), ub.get(), obj.get(), vtype.get(), name);
}

// --- addMVar without a Python object per variable

// A per-variable number that needs no Python object to read: one float
// value (of a float or an int, whose conversion runs no Python code), or
// the elements of a float64 array.
struct PlainNumbers {
  double value = 0.0;
  const char* data = nullptr;  // the array's elements, `stride` bytes apart
  npy_intp stride = 0;
  double at(npy_intp i) const {
    return data ? *reinterpret_cast<const double*>(data + i * stride) : value;
  }
};

bool read_plain_numbers(const PerVariable& p, PlainNumbers& out) {
  if (!p.scalar()) {
    PyArrayObject* a = p.flat();
    // Exactly an ndarray: a subclass (a masked array) may give other elements.
    if (!PyArray_CheckExact(a) || PyArray_NDIM(a) != 1 || PyArray_TYPE(a) != NPY_DOUBLE ||
        !PyArray_ISALIGNED(a) || !PyArray_ISNOTSWAPPED(a))
      return false;
    out.data = static_cast<const char*>(PyArray_DATA(a));
    out.stride = PyArray_STRIDE(a, 0);
    return true;
  }
  PyObject* v = p.value();
  if (!PyFloat_Check(v) && !PyLong_CheckExact(v)) return false;
  out.value = PyFloat_AsDouble(v);
  if (out.value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();  // addVar raises it at the first variable
    return false;
  }
  return true;
}

// The text of a str, or NULL (the error cleared) where str_utf8 fails.
const char* plain_text(PyObject* text) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
  if (!utf8 || std::strlen(utf8) != size_t(size)) {
    PyErr_Clear();
    return nullptr;
  }
  return utf8;
}

// The arguments of variables that the exact Model's addVar takes without
// running Python code: lb, ub and obj plain numbers (PlainNumbers), one
// vtype of exactly str, checked once as addVar checks it for the first
// variable. False when this does not apply (then addVar itself takes them,
// and raises what it refuses).
struct PlainVariables {
  PlainNumbers lb, ub, obj;
  char type = 0;

  // Room for `count` variables in every array-valued number.
  bool covers(npy_intp count, const PerVariableArguments& a) const {
    for (const PerVariable* p : {&a.lb, &a.ub, &a.obj})
      if (!p->scalar() && PyArray_SIZE(p->flat()) < count) return false;
    return true;
  }
  // One variable, with name `name` (None or a str) for the library.
  Ref add(PyObject* self, npy_intp i, PyObject* name) const {
    const char* text = name == Py_None ? nullptr : str_utf8(name);
    check_status(QVXaddvar(live_model(self), 0, nullptr, nullptr, type, text, obj.at(i), lb.at(i),
                           ub.at(i)));
    return append_handle(self, &ModelObject::varlist_, &VarType);
  }
};

bool read_plain_variables(PyObject* self, const PerVariableArguments& a, PlainVariables& out) {
  if (!Py_IS_TYPE(self, &ModelType) || !as_model(self)->mdl_) return false;
  if (!read_plain_numbers(a.lb, out.lb) || !read_plain_numbers(a.ub, out.ub) ||
      !read_plain_numbers(a.obj, out.obj))
    return false;
  if (!a.vtype.scalar() || !PyUnicode_CheckExact(a.vtype.value())) return false;
  const char* type = plain_text(a.vtype.value());
  if (!type) return false;
  out.type = type[0];
  return true;
}

// The variables of addMVar as the exact Model's addVar adds them, one
// library call each, when their arguments are plain (PlainVariables) and
// they have one name (exactly a str, followed by each variable's index; or
// None); false, with nothing added, when this does not apply.
bool add_plain_variables(PyObject* self, const PerVariableArguments& a, bool one_name,
                         const std::vector<Py_ssize_t>& dims, PyObject** cells, npy_intp size,
                         AddedObjects& added) {
  PlainVariables plain;
  if (size == 0 || !read_plain_variables(self, a, plain)) return false;
  PyObject* name = a.name.value();
  if (!a.name.scalar()) return false;
  if (name != Py_None && !(PyUnicode_CheckExact(name) && one_name)) return false;
  const char* prefix = name == Py_None ? nullptr : plain_text(name);
  if (name != Py_None && !prefix) return false;
  QVXmodel mdl = as_model(self)->mdl_;
  std::string text;
  for (npy_intp i = 0; i < size; ++i) {
    if (prefix) {
      text.assign(prefix);
      append_index_suffix(text, dims.data(), int(dims.size()), i);
    }
    check_status(QVXaddvar(mdl, 0, nullptr, nullptr, plain.type, prefix ? text.c_str() : nullptr,
                           plain.obj.at(i), plain.lb.at(i), plain.ub.at(i)));
    Ref var = append_handle(self, &ModelObject::varlist_, &VarType);
    added.record(var.get());
    Py_XSETREF(cells[i], var.release());
  }
  return true;
}

// A count of objects to add, held at 2^31 once beyond the library's 32-bit
// numbering: all such counts are refused alike.
size_t saturated_product(size_t count, size_t factor) {
  constexpr size_t kBeyond = size_t(1) << 31;
  return std::min(std::min(count, kBeyond) * std::min(factor, kBeyond), kBeyond);
}

// The number of cells of an array of shape `shape`, as numpy reads a shape,
// without making the array: refused (require_room) when the model cannot
// take that many more variables. A shape numpy would refuse is left to
// numpy.
void require_room_for_shape(PyObject* self, PyObject* shape) {
  PyArray_Dims dims = {nullptr, 0};
  if (!PyArray_IntpConverter(shape, &dims)) {
    PyErr_Clear();
    return;
  }
  size_t cells = 1;
  bool counted = true;
  for (int k = 0; k < dims.len; ++k) {
    if (dims.ptr[k] < 0) counted = false;
    cells = counted ? saturated_product(cells, size_t(dims.ptr[k])) : 0;
  }
  PyDimMem_FREE(dims.ptr);
  if (counted) require_room(self, &ModelObject::varlist_, cells, "variables");
}

PyObject* add_mvar(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kw) {
  return entry([&] {
    PyObject* values[6];
    parse_arguments({"addMVar", {"shape", "lb", "ub", "obj", "vtype", "name"}, 1}, args, nargs, kw,
                    values);
    PyObject* shape = values[0];
    require_room_for_shape(self, shape);
    Ref empty = Ref::check(PyObject_GetAttrString(state.numpy, "empty"));
    Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "dtype", &VarType));
    Ref shape_args = Ref::check(PyTuple_Pack(1, shape));
    Ref array = Ref::check(PyObject_Call(empty.get(), shape_args.get(), kwargs.get()));
    const Py_ssize_t rank = PyObject_Length(shape);
    if (rank < 0) throw PyError{};
    if (rank == 0) raise(PyExc_ValueError, "empty shape");
    PyArrayObject* cells = reinterpret_cast<PyArrayObject*>(array.get());
    const npy_intp size = PyArray_SIZE(cells);
    PerVariableArguments a = per_variable(values + 1, slots.add_mvar_ub, slots.add_mvar_vtype);
    const struct {
      const PerVariable& value;
      const char* message;
    } counted[] = {{a.lb, "lb doesn't have enough elements"},
                   {a.ub, "ub doesn't have enough elements"},
                   {a.obj, "obj doesn't have enough elements"},
                   {a.vtype, "vtype doesn't have enough elements"},
                   {a.name, "name doesn't have enough elements"}};
    for (const auto& c : counted)
      if (!c.value.fits(size)) raise(PyExc_ValueError, c.message);
    const std::vector<Py_ssize_t> dims(PyArray_DIMS(cells), PyArray_DIMS(cells) + PyArray_NDIM(cells));
    const bool one_name = is_numpy_scalar(a.name.value());
    auto** slots_of_cells = static_cast<PyObject**>(PyArray_DATA(cells));
    AddedObjects added(self);
    if (!add_plain_variables(self, a, one_name, dims, slots_of_cells, size, added)) {
      for (npy_intp i = 0; i < size; ++i) {
        Ref name = a.name.at(i);
        if (name.get() != Py_None && one_name)
          name = with_suffix(name.get(), index_suffix(dims.data(), int(dims.size()), i).get());
        Ref var = add_one(self, a, i, name.get());
        added.record(var.get());
        Py_XSETREF(slots_of_cells[i], var.release());
      }
    }
    Ref mvar = wrap_array(&MVarType, array.get());
    added.keep();
    return mvar.release();
  });
}

// The number of combinations of addVars' positional arguments, counted
// before their values are made (an int n stands for n values, a sized
// iterable for its length; one without a length counts once made): refused
// (require_room) when the model cannot take that many more variables.
void require_room_for_combinations(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
  size_t combinations = 1;
  for (Py_ssize_t k = 0; k < nargs; ++k) {
    Py_ssize_t n = 0;
    if (PyLong_Check(args[k])) {
      int overflow = 0;
      const long long value = PyLong_AsLongLongAndOverflow(args[k], &overflow);
      if (value == -1 && PyErr_Occurred()) throw PyError{};
      n = overflow > 0 ? PY_SSIZE_T_MAX : Py_ssize_t(std::max(0LL, value));
    } else {
      n = PyObject_Length(args[k]);
      if (n < 0) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw PyError{};
        PyErr_Clear();
        continue;
      }
    }
    combinations = saturated_product(combinations, size_t(n));
  }
  require_room(self, &ModelObject::varlist_, combinations, "variables");
}

// The index values of one positional argument of addVars: an int n is 0 .. n-1.
Ref index_values(PyObject* indices) {
  if (!PyLong_Check(indices)) return Ref::check(PySequence_Tuple(indices));
  const Py_ssize_t n = PyLong_AsSsize_t(indices);
  if (n == -1 && PyErr_Occurred()) throw PyError{};
  Ref values = Ref::check(PyTuple_New(n > 0 ? n : 0));
  for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(values.get(), i, checked(PyLong_FromSsize_t(i)));
  return values;
}

PyObject* add_vars(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kw) {
  return entry([&] {
    static const char* const kNames[] = {"lb", "ub", "obj", "vtype", "name"};
    PyObject* values[5] = {};
    const Py_ssize_t nkw = kw ? PyTuple_GET_SIZE(kw) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* key = PyTuple_GET_ITEM(kw, k);
      int found = -1;
      for (int j = 0; j < 5; ++j)
        if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, kNames[j]) == 0) found = j;
      if (found < 0)
        raise_format(PyExc_TypeError, "addVars() got an unexpected keyword argument '%S'", key);
      values[found] = args[nargs + k];
    }
    Ref result = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
    if (nargs == 0) raise(PyExc_ValueError, "empty indices");
    require_room_for_combinations(self, args, nargs);
    std::vector<Ref> dimensions;
    size_t combinations = 1;
    for (Py_ssize_t k = 0; k < nargs; ++k) {
      dimensions.push_back(index_values(args[k]));
      const Py_ssize_t values = PyTuple_GET_SIZE(dimensions.back().get());
      combinations = saturated_product(combinations, size_t(values));
    }
    require_room(self, &ModelObject::varlist_, combinations, "variables");
    PerVariableArguments a = per_variable(values, slots.add_vars_ub, slots.add_vars_vtype);
    const bool suffixed = !is_empty_name(a.name.value()) && is_numpy_scalar(a.name.value());
    // Plain arguments and a name of None or a str go straight to the library.
    PlainVariables plain;
    const bool fast = read_plain_variables(self, a, plain) &&
                      plain.covers(npy_intp(combinations), a) && a.name.scalar() &&
                      (a.name.value() == Py_None || PyUnicode_CheckExact(a.name.value()));
    // The combinations in itertools.product order: the last index fastest.
    std::vector<Py_ssize_t> at(dimensions.size(), 0);
    for (const Ref& s : dimensions)
      if (PyTuple_GET_SIZE(s.get()) == 0) return result.release();
    AddedObjects added(self);
    DictFiller items(result.get());
    for (Py_ssize_t i = 0;; ++i) {
      Ref key = Ref::check(PyTuple_New(Py_ssize_t(dimensions.size())));
      for (size_t k = 0; k < dimensions.size(); ++k)
        PyTuple_SET_ITEM(key.get(), Py_ssize_t(k), Py_NewRef(PyTuple_GET_ITEM(dimensions[k].get(), at[k])));
      untrack_if_plain(key.get());
      Ref name = a.name.at(i);
      if (suffixed) name = with_suffix(name.get(), name_suffix(key.get()).get());
      if (dimensions.size() == 1) key = Ref::borrow(PyTuple_GET_ITEM(key.get(), 0));
      Ref var = fast ? plain.add(self, i, name.get()) : add_one(self, a, i, name.get());
      added.record(var.get());
      items.add(key.get(), var.get());
      size_t k = dimensions.size();
      while (k-- > 0) {
        if (++at[k] < PyTuple_GET_SIZE(dimensions[k].get())) break;
        at[k] = 0;
      }
      if (k == size_t(-1)) break;
    }
    items.flush();
    added.keep();
    return result.release();
  });
}

// --- addPsdVar

PyObject* add_psd_var(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"addPsdVar", {"dim", "obj", "name"}, 0}, args, nargs, kw, values);
    int dim = values[0] ? to_c_int(values[0]) : 0;
    PyObject* obj = values[1] ? values[1] : Py_None;
    const char* name = str_utf8(values[2] ? values[2] : ZDD_NAME(""));
    if (obj == Py_None && dim <= 0)
      raise(PyExc_ValueError, "one of arguments {`dim`, `obj`} should be provided");
    CoefficientEntries entries;
    if (obj != Py_None) {
      const bool sparse = is_sparse(obj);
      if (!sparse && !PyArray_Check(obj))
        raise(PyExc_TypeError, "obj should be a numpy 2d-array or scipy sparse matrix");
      Ref ndim = Ref::check(PyObject_GetAttrString(obj, "ndim"));
      if (to_c_int(ndim.get()) != 2)
        raise(PyExc_TypeError, "obj should be a numpy 2d-array or scipy sparse matrix");
      Ref shape = Ref::check(PyObject_GetAttrString(obj, "shape"));
      Ref rows = Ref::check(PySequence_GetItem(shape.get(), 0));
      Ref columns = Ref::check(PySequence_GetItem(shape.get(), 1));
      if (!check(PyObject_RichCompareBool(rows.get(), columns.get(), Py_EQ)))
        raise(PyExc_ValueError, "obj should be a square matrix");
      dim = to_c_int(rows.get());
      entries = coefficient_entries(obj);
    }
    const std::vector<int>& positions = entries.positions;
    QVXmodel mdl = live_model(self);
    check_entry_status(QVXaddpsdvar(mdl, dim, library_count(positions.size()),
                                    positions.empty() ? nullptr : positions.data(),
                                    positions.empty() ? nullptr : entries.values.data(), name),
                       [&positions, dim](int entry) -> std::string {
                         if (entry < 0 || size_t(entry) >= positions.size()) return "";
                         const int at = positions[size_t(entry)];
                         return "in obj at [" + std::to_string(at / dim) + ", " +
                                std::to_string(at % dim) + "]";
                       });
    return append_handle(self, &ModelObject::psdvarlist_, &PsdVarType).release();
  });
}

}  // namespace

// --- The member table's entries

// The five variable types, as the adders' documentation lists them.
#define ZDD_VARIABLE_TYPES                                                               \
  "        QVX.CONTINUOUS ('C'): continuous variable\n"                                  \
  "        QVX.BINARY ('B'): binary variable\n"                                          \
  "        QVX.INTEGER ('I'): integral variable\n"                                       \
  "        QVX.SEMICONT ('S'): semi-continuous variable\n"                               \
  "        QVX.SEMIINT ('N'): semi-integral variable\n"

PyObject* model_add_var(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* v[6];
    parse_arguments({"addVar", {"lb", "ub", "obj", "vtype", "name", "column"}, 0}, args, nargs, kw, v);
    return add_var(self, v[0], v[1], v[2], v[3], v[4], v[5]).release();
  });
}

MemberDef add_var_member() {
  return {{"addVar", model_add_var,
     "\nSIGNATURE:\n    addVar(lb=0.0, ub=QVX.INFINITY, obj=0.0, vtype=QVX.CONTINUOUS, name='',"
     " column=None)\n\nPURPOSE:\n    Add a variable\n\nARGUMENTS:\n"
     "    lb: the lower bound.\n    ub: the upper bound.\n    obj: the objective coefficient.\n"
     "    vtype: the variable type:\n" ZDD_VARIABLE_TYPES
     "    name: the variable's name; None for no name.\n    column: a Column of coefficients"
     " in existing constraints, or None.\n\nEXAMPLE:\n    x = m.addVar()\n"
     "    y = m.addVar(lb=-1.0, ub=1.0, obj=2.0, vtype=QVX.INTEGER, name='y')\n"},
    Decoration::kNone, nullptr, add_var_defaults};
}

MemberDef add_mvar_member() {
  return {{"addMVar", add_mvar,
     "\nSIGNATURE:\n    addMVar(shape, lb=0.0, ub=QVX.INFINITY, obj=0.0, vtype=QVX.CONTINUOUS,"
     " name='')\n\nPURPOSE:\n    Add an MVar\n\nARGUMENTS:\n    shape: the array's shape, a"
     " tuple or list of dimension lengths.\n    lb, ub, obj, vtype, name: one value for every"
     " variable, or an array-like with one value per variable (C order). The type is one of:\n"
     ZDD_VARIABLE_TYPES
     "    A single name is followed by each variable's index: x[0,1].\n\nEXAMPLE:\n"
     "    x = m.addMVar((2, 3), lb=0.0, name='x')\n    y = m.addMVar((4,), vtype=['C', 'B', 'I',"
     " 'C'])\n"},
    Decoration::kNone, nullptr, add_mvar_defaults};
}

MemberDef add_vars_member() {
  return {{"addVars", add_vars,
     "\nSIGNATURE:\n    addVars(*indices, lb=0.0, ub=QVX.INFINITY, obj=0.0, vtype=QVX.CONTINUOUS,"
     " name='')\n\nPURPOSE:\n    Add a set of variables, one for each combination of the"
     " indices. Return a tupledict with the index as key and the variable as value.\n\n"
     "ARGUMENTS:\n    *indices: each an int n (for 0 .. n-1) or an iterable of index values.\n"
     "    lb, ub, obj, vtype, name: one value for every variable, or an array-like with one"
     " value per variable, in the order of the combinations. The type is one of:\n"
     ZDD_VARIABLE_TYPES
     "    A non-empty single name is followed by each variable's key: x[0,1].\n\nEXAMPLE:\n"
     "    x = m.addVars(2, 3, name='x')\n    y = m.addVars(['a', 'b'], range(4), lb=-1.0)\n"},
    Decoration::kNone, nullptr, add_vars_defaults};
}

MemberDef add_psd_var_member() {
  return {{"addPsdVar", add_psd_var,
     "\nSIGNATURE:\n    addPsdVar(dim=0, obj=None, name='')\n\nPURPOSE:\n    Add a PsdVar.\n\n"
     "ARGUMENTS:\n    dim: the dimension of the matrix variable.\n    obj: the objective"
     " coefficient of the PsdVar, a symmetric square matrix (numpy 2d-array or scipy sparse"
     " matrix).\n    name: the variable's name.\n\nEXAMPLE:\n    X = m.addPsdVar(3, name='X')\n"
     "    Y = m.addPsdVar(obj=numpy.eye(2))\n\nNOTE:\n    Give exactly one of dim and obj; with"
     " obj given, dim is ignored.\n"},
    Decoration::kNone, nullptr, [] { return Py_BuildValue("(iOs)", 0, Py_None, ""); }};
}

}  // namespace zdd
