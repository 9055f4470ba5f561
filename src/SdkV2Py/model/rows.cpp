// Adding rows: addConstr (a comparison), addConstrs (a generator of them),
// addLConstr (sides and a sense) and addRange (an expression between two
// numbers), over the internal adders of one linear row, of many rows in one
// library call and of one semidefinite row.
//
// Every row is a range row, lower <= expression <= upper, whose sides are
// shifted by the expression's constant. Every row, whatever its kind, gets a
// Constr and a PsdConstr with the same index.
#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "containers/containers.hpp"
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/strings.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "foundation/numpy.hpp"
#include "model/model.hpp"
#include "objects/array_wrapper.hpp"
#include "operators/operand.hpp"

namespace zdd {

namespace {

// The Constr of a new row, recorded for the undo; its PsdConstr is owed
// until asked for (psd_constr_list).
Ref append_row(PyObject* self, AddedObjects& added) {
  Ref constr = append_handle(self, &ModelObject::constrlist_, &ConstrType);
  added.record(constr.get());
  ++as_model(self)->psd_rows_owed_;
  return constr;
}

// A row's name for the library: None stands for the empty name.
const char* row_name(PyObject* name) { return str_utf8(name == Py_None ? ZDD_NAME("") : name); }

// A refused coefficient of a row, told by its column: where `column_place`
// says the user wrote it, else as the coefficient of the column's variable.
auto row_entry_place(QVXmodel mdl, const RowArrays& arrays, const EntryPlace& column_place) {
  return [&arrays, &column_place, mdl](int entry) -> std::string {
    if (entry < 0 || entry >= arrays.nnz) return "";
    const int column = arrays.ind[size_t(entry)];
    std::string where = column_place ? column_place(column) : "";
    return where.empty() ? variable_coefficient(mdl, column) : where;
  };
}

// _addConstr: one linear row, `expr` between `lower` and `upper`. `expr` is
// a LinExpr, or (`convert`) whatever LinExpr(expr) takes. `argument` names
// the argument in the refusal of another model's handle; `column_place`, when
// given, where the user wrote a column's coefficient.
Ref add_linear_row(PyObject* self, PyObject* expr, bool convert, PyObject* lower, PyObject* upper,
                   PyObject* name, const char* argument, const EntryPlace& column_place = {}) {
  const char* row = row_name(name);
  QVXmodel mdl = live_model(self);
  RowReader reader(mdl, argument);
  const double constant = convert ? reader.add_converted(expr) : reader.add(expr);
  RowArrays arrays = reader.finish(false);
  const auto [low, up] = row_sides(lower, upper, constant);
  AddedObjects added(self);
  check_entry_status(
      QVXaddrangeconstr(mdl, arrays.nnz, arrays.ind.get(), arrays.val.get(), row, low, up),
      row_entry_place(mdl, arrays, column_place));
  Ref constr = append_row(self, added);
  added.keep();
  return constr;
}

// _addPsdConstr: one row with semidefinite terms beside its linear ones;
// returns its PsdConstr.
Ref add_psd_row(PyObject* self, PyObject* expr, PyObject* lower, PyObject* upper, PyObject* name,
                const char* argument) {
  const char* row = row_name(name);
  QVXmodel mdl = live_model(self);
  PsdExprReader terms(expr);
  RowReader reader(mdl, argument);
  reader.add(terms.linear());
  RowArrays linear = reader.finish(false);
  PsdArrays psd = psd_arrays(mdl, terms, argument);
  const auto [low, up] = row_sides(lower, upper, terms.constant());
  AddedObjects added(self);
  check_entry_status(
      QVXaddrangepsdconstr(mdl, linear.nnz, psd.npsd, psd.pnnz, linear.ind.get(), linear.val.get(),
                           psd.psdvar.get(), psd.psdbeg.get(), psd.psdind.get(), psd.psdval.get(),
                           row, low, up),
      row_entry_place(mdl, linear, {}), [&psd, mdl](int entry) -> std::string {
        if (entry < 0 || entry >= psd.pnnz) return "";
        int term = 0;
        while (term + 1 < psd.npsd && psd.psdbeg[size_t(term) + 1] <= entry) ++term;
        return psd_matrix_place(mdl, psd.psdvar[size_t(term)], psd.psdind[size_t(entry)]);
      });
  append_row(self, added);
  PyObject* psd_list = psd_constr_list(self);
  Ref psd_constr = Ref::borrow(PyList_GET_ITEM(psd_list, PyList_GET_SIZE(psd_list) - 1));
  added.keep();
  return psd_constr;
}

// The rows of an MLinExpr (_addConstrs), added in one library call in the
// row-major order of its array, each between `lower` and `upper` shifted by
// its own constant (a side that is None for all rows goes as no array at
// all), their handles returned as an MConstr of the same shape. A name that
// is neither None nor empty is each row's prefix, followed by its index.
Ref add_matrix_rows(PyObject* self, PyObject* expr, PyObject* lower, PyObject* upper,
                    PyObject* name) {
  // Rows the operations left as such are read as they are (no cell made),
  // each variable checked once.
  const std::shared_ptr<const LinearRowsData> as_rows = shared_rows(expr);
  std::vector<npy_intp> dims;
  Py_ssize_t count;
  std::vector<Ref> held;
  size_t terms = 0;
  if (as_rows) {
    dims.assign(as_rows->dims, as_rows->dims + as_rows->nd);
    count = as_rows->cells();
  } else {
    const HeldArray whole = held_array(expr);
    PyArrayObject* array = whole.get();
    Ref cells = Ref::check(PyArray_Ravel(array, NPY_CORDER));
    dims.assign(PyArray_DIMS(array), PyArray_DIMS(array) + PyArray_NDIM(array));
    PyArrayObject* ordered = reinterpret_cast<PyArrayObject*>(cells.get());
    count = PyArray_SIZE(ordered);
    if (PyArray_TYPE(ordered) != NPY_OBJECT || !PyArray_IS_C_CONTIGUOUS(ordered))
      raise(PyExc_TypeError, "The MLinExpr does not hold an object array");
    // The cells are held for the call: a subclass's methods may change the
    // array. The terms of the exact ones are counted, to make room for all
    // rows at once.
    PyObject* const* cell = static_cast<PyObject* const*>(PyArray_DATA(ordered));
    held.reserve(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i) {
      held.push_back(Ref::borrow(cell[i] ? cell[i] : Py_None));
      if (cell[i] && Py_IS_TYPE(cell[i], &LinExprType))
        terms += size_t(as_lin_expr(cell[i])->coeffs_.len);
    }
  }
  std::vector<Ref> named;  // the rows' names as str, when they have any
  if (!is_empty_name(name)) {
    named.reserve(size_t(count));
    for (Py_ssize_t i = 0; i < count; ++i)
      named.push_back(with_suffix(name, index_suffix(dims.data(), int(dims.size()), i).get()));
  }
  std::vector<char*> names(size_t(count), const_cast<char*>(""));
  for (size_t k = 0; k < named.size(); ++k) names[k] = const_cast<char*>(row_name(named[k].get()));
  QVXmodel mdl = live_model(self);
  RowArrays rows;
  std::vector<double> read_constants;
  if (as_rows) {
    rows = rows_arrays(mdl, "constr", *as_rows);
  } else {
    RowReader reader(mdl, "constr");
    reader.reserve(held.size(), terms);
    read_constants.reserve(held.size());
    for (const Ref& row : held) read_constants.push_back(reader.add(row.get()));
    rows = reader.finish(true);
  }
  const std::vector<double>& constants = as_rows ? as_rows->constants : read_constants;
  Ref infinity = lower == Py_None && upper == Py_None ? Ref::borrow(Py_None) : infinity_now();
  std::vector<double> lows, ups;
  for (const double constant : constants) {
    if (lower != Py_None) lows.push_back(side_value(dec_bound(lower, constant, infinity.get())));
    if (upper != Py_None) ups.push_back(side_value(dec_bound(upper, constant, infinity.get())));
  }
  npy_intp flat_size[1] = {count};
  Ref flat = Ref::check(PyArray_EMPTY(1, flat_size, NPY_OBJECT, 0));
  AddedObjects added(self);
  // A refused coefficient is told by its column's variable and its row's
  // index in the array (a 0-d array's one row has none).
  const auto place = [&](int entry) -> std::string {
    if (entry < 0 || entry >= rows.nnz) return "";
    std::string where = variable_coefficient(mdl, rows.ind[size_t(entry)]);
    if (dims.empty()) return where;
    const int* row_end = std::upper_bound(rows.beg.get(), rows.beg.get() + rows.rows, entry);
    where += " in row ";
    append_index_suffix(where, dims.data(), int(dims.size()), row_end - rows.beg.get() - 1);
    return where;
  };
  check_entry_status(QVXaddrangeconstrs(mdl, rows.rows, rows.nnz, rows.beg.get(), rows.ind.get(),
                                        rows.val.get(), lower == Py_None ? nullptr : lows.data(),
                                        upper == Py_None ? nullptr : ups.data(), names.data()),
                     place);
  auto** constrs = static_cast<PyObject**>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(flat.get())));
  added.record_rows_at_tail();
  for (Py_ssize_t i = 0; i < count; ++i) {
    Ref constr = append_handle(self, &ModelObject::constrlist_, &ConstrType);
    ++as_model(self)->psd_rows_owed_;
    Py_XSETREF(constrs[i], constr.release());
  }
  PyArray_Dims shape = {dims.data(), int(dims.size())};
  Ref shaped = Ref::check(PyArray_Newshape(reinterpret_cast<PyArrayObject*>(flat.get()), &shape,
                                           NPY_CORDER));
  Ref mconstr = wrap_array(&MConstrType, shaped.get());
  added.keep();
  return mconstr;
}

bool is_instance(PyObject* o, PyTypeObject* type) { return PyObject_TypeCheck(o, type); }

// addConstr(constr, name); `column_place` as add_linear_row takes it.
Ref add_constr(PyObject* self, PyObject* constr, PyObject* name, const EntryPlace& column_place = {}) {
  require_type(constr, &TempConstrType, "constr", false, false);
  TempConstrObject* t = as_temp_constr(constr);
  Ref lower = Ref::borrow(t->lhs_), upper = Ref::borrow(t->rhs_), expr = Ref::borrow(t->expr_);
  if (expr.get() == Py_None && PyObject_TypeCheck(lower.get(), &TempConstrType))
    raise(PyExc_TypeError,
          "an indicator constraint (condition >> constraint) is added by addGenConstrIndicator,"
          " not addConstr");
  if (is_instance(expr.get(), &MQuadExprType) || is_instance(expr.get(), &QuadExprType))
    raise(PyExc_TypeError, "quadratic constraint is not currently supported");
  if (is_mvar(expr.get())) {
    Ref zero = Ref::check(PyLong_FromLong(0));
    expr = Ref::check(PyNumber_Add(expr.get(), zero.get()));
  }
  if (is_instance(expr.get(), &MLinExprType))
    return add_matrix_rows(self, expr.get(), lower.get(), upper.get(), name);
  if (is_psd_expr(expr.get())) return add_psd_row(self, expr.get(), lower.get(), upper.get(), name, "constr");
  return add_linear_row(self, expr.get(), true, lower.get(), upper.get(), name, "constr",
                        column_place);
}

}  // namespace

Ref call_add_constr(PyObject* self, PyObject* constr, PyObject* name,
                    const EntryPlace& column_place) {
  if (Py_IS_TYPE(self, &ModelType)) return add_constr(self, constr, name, column_place);
  PyObject* args[] = {self, constr, name};
  return Ref::check(PyObject_VectorcallMethod(ZDD_NAME("addConstr"), args,
                                              3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

namespace {

PyObject* add_constr_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"addConstr", {"constr", "name"}, 1}, args, nargs, kw, values);
    return add_constr(self, values[0], values[1] ? values[1] : ZDD_NAME("")).release();
  });
}

// --- addConstrs

// The names a generator takes from its enclosing scope. An iterator that is
// no generator raises the AttributeError of its missing frame here.
Ref free_variables(PyObject* generator) {
  Ref frame = Ref::check(PyObject_GetAttr(generator, ZDD_NAME("gi_frame")));
  Ref code = Ref::check(PyObject_GetAttr(generator, ZDD_NAME("gi_code")));
  return Ref::check(PyObject_GetAttr(code.get(), ZDD_NAME("co_freevars")));
}

// One int object per value among the keys of one addConstrs: a loop makes a
// new int for every value past 256, and the keys, kept with the rows, would
// keep every one of them (32 bytes a row).
class SharedInts {
 public:
  // `value`, or the equal int met first (borrowed).
  PyObject* shared(PyObject* value) {
    if (!PyLong_CheckExact(value)) return value;
    int overflow = 0;
    const long n = PyLong_AsLongAndOverflow(value, &overflow);
    if (overflow || n < 257 || n >= kLimit) return value;  // the interpreter shares the small ones
    if (size_t(n) >= by_value_.size())
      by_value_.resize(std::min(size_t(kLimit), std::max(2 * by_value_.size(), size_t(n) + 1)));
    Ref& slot = by_value_[size_t(n)];
    if (!slot) slot = Ref::borrow(value);
    return slot.get();
  }

 private:
  static constexpr long kLimit = 1L << 20;
  std::vector<Ref> by_value_;
};

// Which names of a generator's locals are its loop variables: not the
// hidden ".0" argument, nor one of `free`, the names it takes from the
// enclosing scope (its code's co_freevars). The frame's names are the same
// str objects at every row: the answer for each is kept.
class LoopNames {
 public:
  explicit LoopNames(Ref free) : free_(std::move(free)) {}
  bool is_loop_variable(PyObject* name) {
    for (const auto& [known, answer] : known_)
      if (known.get() == name) return answer;
    const bool answer = classify(name);
    if (PyUnicode_CheckExact(name) && known_.size() < kKept) known_.emplace_back(Ref::borrow(name), answer);
    return answer;
  }

 private:
  bool classify(PyObject* name) {
    if (PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '.')
      return false;
    return !check(PySequence_Contains(free_.get(), name));
  }
  static constexpr size_t kKept = 32;
  Ref free_;
  std::vector<std::pair<Ref, bool>> known_;
};

// The loop variables of a generator's running frame, in frame order, as a
// tuple: the values of its locals that `names` takes for loop variables.
Ref loop_values(PyObject* generator, LoopNames& names, SharedInts& ints) {
  Ref frame = Ref::check(PyObject_GetAttr(generator, ZDD_NAME("gi_frame")));
  Ref locals = PyFrame_Check(frame.get())
                   ? Ref::check(PyFrame_GetLocals(reinterpret_cast<PyFrameObject*>(frame.get())))
                   : Ref::check(PyObject_GetAttr(frame.get(), ZDD_NAME("f_locals")));
  // Held: making the tuple may start a collection, which may run user code.
  Ref first[4];
  std::vector<Ref> more;
  size_t count = 0;
  auto take = [&](PyObject* value) {
    if (count < std::size(first)) {
      first[count] = Ref::borrow(value);
    } else {
      more.push_back(Ref::borrow(value));
    }
    ++count;
  };
  if (PyDict_CheckExact(locals.get())) {
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(locals.get(), &pos, &key, &value))
      if (names.is_loop_variable(key)) take(value);
  } else {
    Ref items = Ref::check(PyMapping_Items(locals.get()));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
      PyObject* item = PyList_GET_ITEM(items.get(), i);
      if (names.is_loop_variable(PyTuple_GET_ITEM(item, 0))) take(PyTuple_GET_ITEM(item, 1));
    }
  }
  Ref values = Ref::check(PyTuple_New(Py_ssize_t(count)));
  for (size_t k = 0; k < count; ++k) {
    PyObject* value = k < std::size(first) ? first[k].get() : more[k - std::size(first)].get();
    PyTuple_SET_ITEM(values.get(), Py_ssize_t(k), Py_NewRef(ints.shared(value)));
  }
  untrack_if_plain(values.get());
  return values;
}

PyObject* add_constrs(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&]() -> PyObject* {
    PyObject* values[2];
    parse_arguments({"addConstrs", {"generator", "name"}, 1}, args, nargs, kw, values);
    PyObject* generator = values[0];
    PyObject* name = values[1] ? values[1] : ZDD_NAME("");
    Ref result = Ref::check(PyObject_CallNoArgs(reinterpret_cast<PyObject*>(&tupledictType)));
    if (!PyIter_Check(generator))
      raise_format(PyExc_TypeError, "%.200s object is not an iterator", Py_TYPE(generator)->tp_name);
    long counter = 0;
    std::optional<LoopNames> names;  // made from the generator's code at its first item
    SharedInts ints;
    DictFiller items(result.get());
    AddedObjects added(self);
    try {
      while (Ref item = Ref::steal(PyIter_Next(generator))) {
        if (!PyObject_TypeCheck(item.get(), &TempConstrType))
          raise(PyExc_TypeError, "only accept generator which generates TempConstr value");
        if (!names) names.emplace(free_variables(generator));
        Ref keys = loop_values(generator, *names, ints);
        if (PyTuple_GET_SIZE(keys.get()) == 0) keys = Ref::check(Py_BuildValue("(l)", counter++));
        Ref row = Ref::borrow(name);
        if (!is_empty_name(name))
          row = with_suffix(name, name_suffix(keys.get()).get());
        Ref key = PyTuple_GET_SIZE(keys.get()) == 1 ? Ref::borrow(PyTuple_GET_ITEM(keys.get(), 0))
                                                     : keys;
        Ref constr = call_add_constr(self, item.get(), row.get());
        added.record(constr.get());
        items.add(key.get(), constr.get());
      }
      if (PyErr_Occurred()) throw PyError{};
    } catch (const PyError&) {
      // A StopIteration from anywhere in the loop ends it like the
      // generator's own end.
      if (!PyErr_ExceptionMatches(PyExc_StopIteration)) throw;
      PyErr_Clear();
    }
    items.flush();
    added.keep();
    return result.release();
  });
}

// --- addLConstr

PyObject* add_l_constr(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    PyObject* values[4];
    parse_arguments({"addLConstr", {"lhs", "sense", "rhs", "name"}, 1}, args, nargs, kw, values);
    PyObject* lhs = values[0];
    PyObject* sense = values[1] ? values[1] : Py_None;
    PyObject* rhs = values[2] ? values[2] : Py_None;
    PyObject* name = values[3] ? values[3] : ZDD_NAME("");
    if (PyObject_TypeCheck(lhs, &TempConstrType)) {
      if (sense != Py_None || rhs != Py_None)
        raise(PyExc_ValueError, "sense and rhs should be None if lhs is s TempConstr");
      if (!is_linear_side(as_temp_constr(lhs)->expr_))
        raise(PyExc_TypeError, "expression in TempConstr shoud be one of [constant, Var, LinExpr] type");
      return call_add_constr(self, lhs, name).release();
    }
    if (!is_linear_side(lhs))
      raise(PyExc_TypeError, "lhs shoud be one of [constant, Var, LinExpr, TempConstr] type");
    if (sense == Py_None || rhs == Py_None)
      raise(PyExc_ValueError, "sense and rhs can not be None if lhs is not a TempConstr");
    if (!is_linear_side(rhs))
      raise(PyExc_TypeError, "rhs shoud be one of [constant, Var, LinExpr, TempConstr] type");
    Ref left = Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&LinExprType), lhs));
    Ref difference = Ref::check(PyNumber_Subtract(left.get(), rhs));
    Ref zero = Ref::check(PyLong_FromLong(0));
    Ref comparison;
    if (check(PyObject_RichCompareBool(sense, ZDD_NAME(">"), Py_EQ))) {
      comparison = Ref::check(PyObject_RichCompare(difference.get(), zero.get(), Py_GE));
    } else if (check(PyObject_RichCompareBool(sense, ZDD_NAME("="), Py_EQ))) {
      Ref both = Ref::check(Py_BuildValue("[ii]", 0, 0));
      comparison = Ref::check(PyObject_RichCompare(difference.get(), both.get(), Py_EQ));
    } else if (check(PyObject_RichCompareBool(sense, ZDD_NAME("<"), Py_EQ))) {
      comparison = Ref::check(PyObject_RichCompare(difference.get(), zero.get(), Py_LE));
    } else {
      Ref text = Ref::check(PyUnicode_FromFormat("Invalid sense `%S`", sense));
      raise_error(PyUnicode_AsUTF8(text.get()));
    }
    return call_add_constr(self, comparison.get(), name).release();
  });
}

// --- addRange

PyObject* add_range(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* values[4];
    parse_arguments({"addRange", {"expr", "lower", "upper", "name"}, 3}, args, nargs, kw, values);
    PyObject* expr = values[0];
    PyObject* name = values[3] ? values[3] : ZDD_NAME("");
    if (is_var(expr) || is_lin_expr(expr))
      return add_linear_row(self, expr, is_var(expr), values[1], values[2], name, "expr").release();
    if (is_psd_expr(expr)) return add_psd_row(self, expr, values[1], values[2], name, "expr").release();
    raise(PyExc_TypeError, "expr should be one of [Var, LinExpr, PsdExpr] type");
  });
}

}  // namespace

MemberDef add_constr_member() {
  return {{"addConstr", add_constr_method,
           "\nSIGNATURE:\n    addConstr(tmpConstr, name='')\n\nPURPOSE:\n    Add a constraint."
           " Return a Constr, a PsdConstr for a semidefinite row, or an MConstr for an array"
           " of rows.\n\nARGUMENTS:\n    tmpConstr: a comparison of expressions, such as"
           " x + y <= 2, 2 * x == 4 or x == [1, 5] (a range).\n    name: the constraint's name;"
           " for an array of rows, the prefix of their names, each followed by its index.\n\n"
           "EXAMPLE:\n    c = m.addConstr(x + 2 * y <= 10, name='capacity')\n"
           "    r = m.addConstr(x - y == [-1, 1])\n"},
          Decoration::kNone, nullptr, [] { return Py_BuildValue("(s)", ""); }};
}

MemberDef add_constrs_member() {
  return {{"addConstrs", add_constrs,
           "\nSIGNATURE:\n    addConstrs(generator, name='')\n\nPURPOSE:\n    Add a set of"
           " constraints. Return a tupledict.\n\nARGUMENTS:\n    generator: a generator"
           " expression of comparisons; the values of its loop variables are the keys.\n"
           "    name: the prefix of the names, each followed by its key.\n\nEXAMPLE:\n"
           "    c = m.addConstrs((x[i] + y[i] <= 1 for i in range(3)), name='c')\n"},
          Decoration::kNone, nullptr, [] { return Py_BuildValue("(s)", ""); }};
}

MemberDef add_l_constr_member() {
  return {{"addLConstr", add_l_constr,
           "\nSIGNATURE:\n    addLConstr(lhs, sense=None, rhs=None, name='')\n\nPURPOSE:\n"
           "    Add a linear constraint\n\nARGUMENTS:\n    lhs: a number, Var or LinExpr, or a"
           " comparison (then sense and rhs stay None).\n    sense: QVX.LESS_EQUAL ('<'),"
           " QVX.GREATER_EQUAL ('>') or QVX.EQUAL ('=').\n    rhs: a number, Var or LinExpr.\n"
           "    name: the constraint's name.\n\nEXAMPLE:\n"
           "    m.addLConstr(x + y, QVX.LESS_EQUAL, 1)\n    m.addLConstr(x + y <= 1)\n"},
          Decoration::kNone, nullptr, [] { return Py_BuildValue("(OOs)", Py_None, Py_None, ""); }};
}

MemberDef add_range_member() {
  return {{"addRange", add_range,
           "\nSIGNATURE:\n    addRange(expr, lower, upper, name='')\n\nPURPOSE:\n    Add a range"
           " constraint\n\nARGUMENTS:\n    expr: a Var, LinExpr or PsdExpr.\n    lower, upper:"
           " the sides; a side of magnitude QVX.INFINITY or more is infinite, and one None side"
           " is missing.\n    name: the constraint's name.\n\nEXAMPLE:\n"
           "    m.addRange(x + y, 1, 5, name='r')\n"},
          Decoration::kNone, nullptr, [] { return Py_BuildValue("(s)", ""); }};
}

}  // namespace zdd
