// Matrix constraints, SOS and indicator constraints: addMConstr (the rows of
// A x sense b, one addConstr each), addSOS (one set in one library call) and
// addGenConstrIndicator (one indicator constraint in one library call).
#include <vector>

#include "attributes/attr_engine.hpp"
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "foundation/strings.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
#include "objects/array_wrapper.hpp"
#include "operators/operand.hpp"

namespace zdd {

namespace {

// --- addMConstr

Ref numpy_array(PyObject* value) {
  return Ref::check(PyObject_CallMethodOneArg(state.numpy, ZDD_NAME("array"), value));
}

PyArrayObject* as_ndarray(const Ref& array) {
  return reinterpret_cast<PyArrayObject*>(array.get());
}

// The checks of addMConstr's arguments, all made before any row is added;
// A as given when it is an ndarray or sparse, x as a column MVar, one sense
// byte per row and b as an ndarray.
struct MatrixRows {
  Ref a, column, b;
  Py_ssize_t rows = 0;
  std::vector<char> senses;
};

void require_matrix(MatrixRows& r, PyObject* A) {
  r.a = PyArray_Check(A) || is_sparse(A) ? Ref::borrow(A) : numpy_array(A);
  Ref ndim = Ref::check(PyObject_GetAttr(r.a.get(), ZDD_NAME("ndim")));
  if (to_c_int(ndim.get()) != 2) raise(PyExc_TypeError, "argument A shoud be a matrix");
}

// Each handle among the cells of a one-dimensional array must be a live
// variable of this model, since every row reads it; refused under the name
// of its argument before any row is made.
void require_own_variables(QVXmodel mdl, PyArrayObject* cells, const char* argument) {
  if (PyArray_TYPE(cells) != NPY_OBJECT) return;
  for (npy_intp j = 0; j < PyArray_DIM(cells, 0); ++j) {
    Ref cell = Ref::check(PyArray_GETITEM(cells, static_cast<char*>(PyArray_GETPTR1(cells, j))));
    if (is_handle(cell.get())) argument_index(mdl, cell.get(), &VarType, argument);
  }
}

// x: None for all variables; each handle among its cells must be a live
// variable of this model, since every row reads them.
void require_column(MatrixRows& r, PyObject* self, QVXmodel mdl, PyObject* x, Py_ssize_t columns) {
  Ref vars = x == Py_None ? Ref::check(PyObject_CallMethodNoArgs(self, ZDD_NAME("getVars")))
                          : Ref::borrow(x);
  if (!is_mvar(vars.get())) vars = wrap_array(&MVarType, numpy_array(vars.get()).get());
  const HeldArray held = held_array(vars.get());
  PyArrayObject* cells = held.get();
  if (PyArray_NDIM(cells) != 1)
    raise(PyExc_TypeError, "argument x shoud be a 1-D array or a matrix");
  if (PyArray_DIM(cells, 0) != columns)
    raise(PyExc_ValueError, "first dimension of x should be equal to second dimension of A");
  // Every row is A's row times these: anything but a variable would reach
  // addConstr as a comparison of numbers.
  for (npy_intp j = 0; j < PyArray_DIM(cells, 0); ++j) {
    Ref cell = Ref::check(PyArray_GETITEM(cells, static_cast<char*>(PyArray_GETPTR1(cells, j))));
    if (!is_var(cell.get()))
      raise_format(PyExc_TypeError, "argument x should hold variables, not %.200s",
                   Py_TYPE(cell.get())->tp_name);
  }
  require_own_variables(mdl, cells, "x");
  r.column = Ref::check(PyObject_CallMethod(vars.get(), "reshape", "nn", columns, Py_ssize_t(1)));
}

// One sense per row: "<", ">" or "=", a scalar standing for every row.
void require_senses(MatrixRows& r, PyObject* sense) {
  Ref s = numpy_array(sense);
  const int ndim = PyArray_NDIM(as_ndarray(s));
  if (ndim > 1) raise(PyExc_ValueError, "sense should be a scalar or 1-D array");
  if (ndim == 1 && PyArray_DIM(as_ndarray(s), 0) != r.rows)
    raise(PyExc_ValueError, "length of sense should be equal to first dimension of A");
  r.senses.reserve(size_t(r.rows));
  PyObject* const codes[] = {ZDD_NAME("<"), ZDD_NAME(">"), ZDD_NAME("=")};
  for (Py_ssize_t i = 0; i < r.rows; ++i) {
    Ref element = ndim == 0 ? Ref::borrow(sense) : Ref::check(PySequence_GetItem(s.get(), i));
    char code = 0;
    for (PyObject* candidate : codes)
      if (!code && check(PyObject_RichCompareBool(element.get(), candidate, Py_EQ)))
        code = PyUnicode_AsUTF8(candidate)[0];
    if (!code) {
      Ref message = Ref::check(PyUnicode_FromFormat("Invalid sense `%S`", sense));
      raise_error(PyUnicode_AsUTF8(message.get()));
    }
    r.senses.push_back(code);
  }
}

// b: one side per row.
void require_right_sides(MatrixRows& r, QVXmodel mdl, PyObject* b) {
  r.b = PyArray_Check(b) ? Ref::borrow(b) : numpy_array(b);
  PyArrayObject* sides = as_ndarray(r.b);
  if (PyArray_NDIM(sides) != 1) raise(PyExc_TypeError, "argument b shoud be a 1-D array");
  if (PyArray_DIM(sides, 0) != r.rows)
    raise(PyExc_ValueError, "length of b should be equal to first dimension of A");
  require_own_variables(mdl, sides, "b");
}

// "at A[i, j]": where the user wrote the coefficient of row i's column
// `column`, the variable of x[j]. When x holds that variable more than once
// the row has the sum of their cells: the variable's coefficient in row i.
std::string matrix_cell(QVXmodel mdl, PyObject* x, Py_ssize_t i, int column) {
  const HeldArray held = held_array(x);
  Ref cells = Ref::check(PyArray_Ravel(held.get(), NPY_CORDER));
  PyArrayObject* flat = as_ndarray(cells);
  Py_ssize_t found = -1, count = 0;
  for (npy_intp j = 0; j < PyArray_SIZE(flat); ++j) {
    Ref var = Ref::check(PyArray_GETITEM(flat, static_cast<char*>(PyArray_GETPTR1(flat, j))));
    if (own_column(mdl, var.get(), "x") != column) continue;
    found = j;
    ++count;
  }
  if (count == 1) return "at A[" + std::to_string(i) + ", " + std::to_string(found) + "]";
  return variable_coefficient(mdl, column) + " in row " + std::to_string(i) + " of A";
}

// Row i's comparison: e <= b[i], e >= b[i], or the range e == [b[i], b[i]].
Ref row_comparison(PyObject* expr, char sense, PyObject* side) {
  if (sense == '<') return Ref::check(PyObject_RichCompare(expr, side, Py_LE));
  if (sense == '>') return Ref::check(PyObject_RichCompare(expr, side, Py_GE));
  Ref both = Ref::check(PyList_New(2));
  Py_INCREF(side);
  PyList_SET_ITEM(both.get(), 0, side);
  Py_INCREF(side);
  PyList_SET_ITEM(both.get(), 1, side);
  return Ref::check(PyObject_RichCompare(expr, both.get(), Py_EQ));
}

PyObject* add_m_constr(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    PyObject* values[5];
    parse_arguments({"addMConstr", {"A", "x", "sense", "b", "name"}, 4}, args, nargs, kw, values);
    PyObject* name = values[4] ? values[4] : ZDD_NAME("");
    MatrixRows r;
    require_matrix(r, values[0]);
    r.rows = shape_extent(r.a.get(), 0);
    require_column(r, self, live_model(self), values[1], shape_extent(r.a.get(), 1));
    require_senses(r, values[2]);
    require_right_sides(r, live_model(self), values[3]);

    // The product holds the rows' expressions; each goes to addConstr as it
    // is, with no list of them made on the way.
    Ref product = Ref::check(PyNumber_MatrixMultiply(r.a.get(), r.column.get()));
    const bool matrix = PyObject_TypeCheck(product.get(), &MLinExprType);
    const HeldArray held = matrix ? held_array(product.get()) : HeldArray(Ref());
    PyArrayObject* cells = held.get();
    std::vector<Ref> handles;
    handles.reserve(size_t(r.rows));
    AddedObjects added(self);
    Py_ssize_t row = 0;  // the row being added, for the place of a refused coefficient
    const std::function<std::string(int)> cell = [&](int column) {
      return matrix_cell(live_model(self), r.column.get(), row, column);
    };
    for (Py_ssize_t i = 0; i < r.rows; ++i) {
      Ref expr;
      if (cells) {
        expr = Ref::check(
            PyArray_GETITEM(cells, static_cast<char*>(PyArray_GETPTR2(cells, npy_intp(i), 0))));
      } else {
        Ref row = Ref::check(PySequence_GetItem(product.get(), i));
        expr = Ref::check(PyObject_CallMethodNoArgs(row.get(), ZDD_NAME("item")));
      }
      Ref side = Ref::check(PySequence_GetItem(r.b.get(), i));
      Ref comparison = row_comparison(expr.get(), r.senses[size_t(i)], side.get());
      Ref row_name = Ref::borrow(ZDD_NAME(""));
      if (name != Py_None) {
        Ref suffix = Ref::check(PyUnicode_FromFormat("[%zd]", i));
        row_name = with_suffix(name, suffix.get());
      }
      row = i;
      handles.push_back(call_add_constr(self, comparison.get(), row_name.get(), cell));
      added.record(handles.back().get());
    }
    std::vector<PyObject*> items;
    items.reserve(handles.size());
    for (const Ref& handle : handles) items.push_back(handle.get());
    Ref array = object_vector(items.data(), Py_ssize_t(items.size()));
    Ref mconstr = wrap_array(&MConstrType, array.get());
    added.keep();
    return mconstr.release();
  });
}

// --- addGenConstrIndicator

// The linear constraint of an indicator, read into `reader`: its sense (a
// str, or whatever the caller gave) and its right-hand side before the
// expression's constant is taken off.
struct IndicatorRow {
  Ref sense;
  Ref rhs;
  double constant = 0.0;
};

bool is_direct_form(PyObject* lhs) { return is_number(lhs) || is_var(lhs) || is_lin_expr(lhs); }

IndicatorRow read_indicator_row(RowReader& reader, PyObject* lhs, PyObject* sense, PyObject* rhs) {
  IndicatorRow row;
  if (is_direct_form(lhs)) {
    row.constant = reader.add_converted(lhs);
    row.sense = Ref::borrow(sense);
    row.rhs = Ref::borrow(rhs);
    return row;
  }
  if (!PyObject_TypeCheck(lhs, &TempConstrType)) {
    reader.add(Py_None);  // TypeError "Expect a LinExpr"
    return row;
  }
  if (sense != Py_None || rhs != Py_None)
    raise(PyExc_ValueError, "both 'sense' and 'rhs' should be None if lhs is TempConstr");
  TempConstrObject* t = as_temp_constr(lhs);
  Ref expr = Ref::borrow(t->expr_), lower = Ref::borrow(t->lhs_), upper = Ref::borrow(t->rhs_);
  // A range over a bare Var (x == [1, 5]) keeps the Var as its expression:
  // linear too.
  if (!is_lin_expr(expr.get()) && !is_var(expr.get()))
    raise(PyExc_TypeError, "indicator constraints can only be in linear form");
  if (lower.get() == Py_None) {
    row.sense = Ref::borrow(ZDD_NAME("<"));
    row.rhs = upper;
  } else if (upper.get() == Py_None) {
    row.sense = Ref::borrow(ZDD_NAME(">"));
    row.rhs = lower;
  } else {
    // A range has no place in an indicator: only equal sides make one "=".
    if (check(PyObject_RichCompareBool(lower.get(), upper.get(), Py_NE)))
      raise(PyExc_ValueError, "indicator constraints cannot be ranges: both sides must be equal");
    row.sense = Ref::borrow(ZDD_NAME("="));
    row.rhs = upper;
  }
  row.constant = reader.add_converted(expr.get());
  return row;
}

PyObject* add_gen_constr_indicator(PyObject* self, PyObject*, PyObject* const* args,
                                   Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[6];
    parse_arguments(
        {"addGenConstrIndicator", {"binvar", "binval", "lhs", "sense", "rhs", "name"}, 3}, args,
        nargs, kw, values);
    PyObject* binvar = values[0];
    PyObject* binval = values[1];
    PyObject* sense = values[3] ? values[3] : Py_None;
    PyObject* rhs = values[4] ? values[4] : Py_None;
    PyObject* name = values[5] ? values[5] : ZDD_NAME("");
    require_type(binvar, &VarType, "binvar", true, false);
    require_type(name, &PyUnicode_Type, "name", true, true);
    if (!PyBool_Check(binval)) raise(PyExc_TypeError, "binval should be a boolean value");
    if (rhs != Py_None && !is_number(rhs)) raise(PyExc_TypeError, "rhs should be a numeric value");
    QVXmodel mdl = live_model(self);
    RowReader reader(mdl, "lhs");
    IndicatorRow row = read_indicator_row(reader, values[2], sense, rhs);
    // In doubles: numpy would subtract in a float16 side's own precision.
    const double value = number_value(row.rhs.get()) - row.constant;
    RowArrays arrays = reader.finish(true);
    Ref name_bytes = str2chars(name);
    const int column = argument_index(mdl, binvar, &VarType, "binvar");
    Ref sense_bytes = str2chars(row.sense.get());
    if (PyBytes_GET_SIZE(sense_bytes.get()) == 0) raise(PyExc_IndexError, "index out of range");
    AddedObjects added(self);
    check_entry_status(
        QVXaddgenconstrIndicator(mdl, chars_of(name_bytes), column, binval == Py_True, arrays.nnz,
                                 arrays.ind.get(), arrays.val.get(), chars_of(sense_bytes)[0],
                                 value),
        [&](int entry) -> std::string {
          return entry < arrays.nnz ? variable_coefficient(mdl, arrays.ind[size_t(entry)]) : "";
        });
    Ref constr = append_handle(self, &ModelObject::genconstrlist_, &GenConstrType);
    added.keep();
    return constr.release();
  });
}

// --- addSOS

PyObject* add_sos(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"addSOS", {"type", "vars", "wts"}, 2}, args, nargs, kw, values);
    int type = to_c_int(values[0]);
    PyObject* vars = values[1];
    PyObject* wts = values[2] ? values[2] : Py_None;
    require_type(vars, &PyList_Type, "vars", true, true);
    require_type(wts, &PyList_Type, "wts", true, true);
    QVXmodel mdl = live_model(self);
    // The members in the given order; the list is read by iteration, as a
    // member's `index` may run code that changes it.
    std::vector<int> members;
    Ref iterator = Ref::check(PyObject_GetIter(vars));
    while (Ref var = Ref::steal(PyIter_Next(iterator.get())))
      members.push_back(argument_index(mdl, var.get(), &VarType, "vars"));
    if (PyErr_Occurred()) throw PyError{};
    Ref weights;
    if (wts == Py_None) {
      npy_intp count = npy_intp(members.size());
      weights = Ref::check(PyArray_SimpleNew(1, &count, NPY_FLOAT64));
      auto* w = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(weights.get())));
      for (npy_intp i = 0; i < count; ++i) w[i] = double(i + 1);
    } else {
      weights = float64_array(wts);
    }
    auto* weight_array = reinterpret_cast<PyArrayObject*>(weights.get());
    if (PyArray_SIZE(weight_array) != npy_intp(members.size()))
      raise(PyExc_ValueError, "wts doesn't have enough elements");
    const int n = library_count(members.size());
    const int beg = 0;
    AddedObjects added(self);
    check_status(QVXaddsos(mdl, 1, n, &type, &beg, members.data(),
                           static_cast<double*>(PyArray_DATA(weight_array))));
    Ref sos = append_handle(self, &ModelObject::soslist_, &SOSType);
    added.keep();
    return sos.release();
  });
}

}  // namespace

MemberDef add_m_constr_member() {
  return {{"addMConstr", add_m_constr,
           "\nSIGNATURE:\n    addMConstr(A, x, sense, b, name='')\n\nPURPOSE:\n    Add the"
           " linear constraints A @ x (sense) b, one per row of A. Return an MConstr.\n\n"
           "ARGUMENTS:\n    A: a two-dimensional numpy array, scipy sparse matrix or nested"
           " list.\n    x: a one-dimensional MVar or list of variables, one per column of A; None"
           " for all the model's variables.\n    sense: QVX.LESS_EQUAL ('<'), QVX.GREATER_EQUAL"
           " ('>') or QVX.EQUAL ('='), for every row, or one per row.\n    b: the right-hand"
           " sides, one per row.\n    name: the prefix of the names, each followed by its row"
           " number, [0], [1], ...\n\nEXAMPLE:\n"
           "    c = m.addMConstr(A, x, QVX.LESS_EQUAL, b, name='c')\n"},
          Decoration::kNone,
          nullptr,
          [] { return Py_BuildValue("(s)", ""); }};
}

MemberDef add_gen_constr_indicator_member() {
  return {{"addGenConstrIndicator", add_gen_constr_indicator,
           "\nSIGNATURE:\n    addGenConstrIndicator(binvar, binval, lhs, sense=None, rhs=None,"
           " name='')\n\nPURPOSE:\n    Add an indicator constraint: when the binary variable"
           " takes the given value, the linear constraint must hold. Return a GenConstr.\n\n"
           "ARGUMENTS:\n    binvar: a binary Var.\n    binval: True or False, the value that"
           " activates the constraint.\n    lhs: a number, Var or LinExpr with sense and rhs; or"
           " a linear comparison such as x + y <= 3, with sense and rhs None.\n    sense:"
           " QVX.LESS_EQUAL ('<'), QVX.GREATER_EQUAL ('>') or QVX.EQUAL ('=').\n    rhs: a"
           " number.\n    name: the constraint's name.\n\nEXAMPLE:\n"
           "    m.addGenConstrIndicator(z, True, x + y <= 3)\n"
           "    m.addGenConstrIndicator(z, False, x + y, QVX.GREATER_EQUAL, 1)\n"},
          Decoration::kNone,
          nullptr,
          [] { return Py_BuildValue("(OOs)", Py_None, Py_None, ""); }};
}

MemberDef add_sos_member() {
  return {{"addSOS", add_sos,
           "\nSIGNATURE:\n    addSOS(type, vars, wts=None)\n\nPURPOSE:\n    Add an SOS"
           " constraint. Return an SOS.\n\nARGUMENTS:\n    type: QVX.SOS_TYPE1 (at most one"
           " member nonzero) or QVX.SOS_TYPE2 (at most two adjacent members nonzero).\n"
           "    vars: a list of the member variables.\n    wts: a list of their weights, which"
           " order them; None for 1, 2, 3, ...\n\nEXAMPLE:\n"
           "    s = m.addSOS(QVX.SOS_TYPE1, [x, y, z], [1, 2, 3])\n"},
          Decoration::kNone,
          nullptr,
          [] { return Py_BuildValue("(O)", Py_None); }};
}

}  // namespace zdd
