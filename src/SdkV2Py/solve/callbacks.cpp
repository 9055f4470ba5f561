// The in-callback methods of Model: the queries cbGet, cbGetNodeRel and
// cbGetSolution; the actions cbCut (with _cbCutP), cbBranch, cbSetSolution
// and cbUseSolution; and terminate(), the stop request.
//
// Each works only while a callback of its model runs (callback_context).
// A column is named either by a Var, a column of the model itself, or by an
// int position, a column of the presolved model: the library functions
// ending in "p" take the second kind. The first element of a sequence
// decides its kind. Handles of another model and removed handles are refused
// wherever they enter, like everywhere else in the model.
#include <climits>
#include <optional>

#include "attributes/attr_engine.hpp"
#include "foundation/args.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numbers.hpp"
#include "foundation/numpy.hpp"
#include "foundation/strings.hpp"
#include "model/conversion.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"
#include "solve/callback_readers.hpp"

namespace zdd {

namespace {

[[noreturn]] void raise_invalid_what() { raise_code(QVX_ERR_CB_INVALID_WHAT); }

// A position the way cbGet and cbSetSolution read it: a Python int (a bool
// counts; numpy integers do not). A value beyond 64 bits names no position
// of any array: LLONG_MIN or LLONG_MAX by its sign.
long long position_of(PyObject* integer) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
  if (value == -1 && PyErr_Occurred()) throw PyError{};
  if (overflow) return overflow < 0 ? LLONG_MIN : LLONG_MAX;
  return value;
}

// The model's own column that a Var names: a handle must be one of this
// model and not removed; any other object is read by its `index` attribute.
int var_column(PyObject* self, PyObject* var, const char* argument) {
  if (is_handle(var)) return own_index(live_model(self), var, &VarType, argument);
  Ref index = Ref::check(PyObject_GetAttr(var, ZDD_NAME("index")));
  return to_c_int(index.get());
}

// The result of a cut, branch or solution call: a negative status is a
// failure; 0, 1 and 2 are answers for the caller.
Ref action_status(int status) {
  if (status < 0) raise_status(status);
  return Ref::check(PyLong_FromLong(status));
}

// --- Queries

// A scalar what-code given a position: its reader takes none and says so
// with its own TypeError.
[[noreturn]] void refuse_position(CallbackReader reader, PyObject* self, PyObject* what,
                                  PyObject* position) {
  Ref function = make_callback_reader(reader);
  Ref ignored =
      Ref::check(PyObject_CallFunctionObjArgs(function.get(), self, what, position, nullptr));
  raise(PyExc_SystemError, "a scalar callback reader accepted a position");
}

// cbGet(what, index): the value of a scalar code (no index), or the values
// of an array code at an int position or at each int of an iterable, in
// order; the library's array is asked for once.
Ref callback_get(PyObject* self, PyObject* what, PyObject* index) {
  callback_context(self);
  if (!PyLong_Check(what)) raise_invalid_what();
  const long long code = position_of(what);
  CallbackReader reader;
  if (code < INT_MIN || code > INT_MAX || !what_reader(int(code), &reader)) raise_invalid_what();
  const bool scalar = reader == CallbackReader::kInt || reader == CallbackReader::kDouble;
  if (index == Py_None) {
    if (!scalar) raise_invalid_what();
    return callback_scalar(self, int(code));
  }
  if (!has_dimensions(index)) {
    if (!PyLong_Check(index)) raise_invalid_what();
    if (scalar) refuse_position(reader, self, what, index);
    return CallbackArray(self, int(code)).at(position_of(index));
  }
  Ref values = Ref::check(PyList_New(0));
  Ref iterator = Ref::check(PyObject_GetIter(index));
  std::optional<CallbackArray> array;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!PyLong_Check(item.get())) raise_invalid_what();
    if (scalar) refuse_position(reader, self, what, item.get());
    if (!array) array.emplace(self, int(code));
    check(PyList_Append(values.get(), array->at(position_of(item.get())).get()));
  }
  if (PyErr_Occurred()) throw PyError{};
  return values;
}

PyObject* cb_get(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"cbGet", {"what", "index"}, 1}, args, nargs, kw, values);
    return callback_get(self, values[0], values[1] ? values[1] : Py_None).release();
  });
}

// cbGetNodeRel(vars) and cbGetSolution(vars): VarCode for Vars (the model's
// own columns), PresolvedCode for int positions.
template <int VarCode, int PresolvedCode>
PyObject* values_of(const char* method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* vars;
    parse_arguments({method, {"vars"}, 1}, args, nargs, kw, &vars);
    if (!has_dimensions(vars)) {
      callback_context(self);
      const bool by_var = is_var(vars);
      Ref position =
          by_var ? Ref::check(PyLong_FromLong(var_column(self, vars, "vars"))) : Ref::borrow(vars);
      Ref code = Ref::check(PyLong_FromLong(by_var ? VarCode : PresolvedCode));
      Ref one = Ref::check(Py_BuildValue("[O]", position.get()));
      Ref values = callback_get(self, code.get(), one.get());
      return Py_NewRef(PyList_GET_ITEM(values.get(), 0));
    }
    Ref items = Ref::check(PySequence_List(vars));
    const Py_ssize_t count = PyList_GET_SIZE(items.get());
    if (count == 0) return items.release();
    callback_context(self);
    const bool by_var = is_var(PyList_GET_ITEM(items.get(), 0));
    if (by_var) {
      for (Py_ssize_t k = 0; k < count; ++k) {
        const int column = var_column(self, PyList_GET_ITEM(items.get(), k), "vars");
        PyList_SetItem(items.get(), k, checked(PyLong_FromLong(column)));
      }
    }
    Ref code = Ref::check(PyLong_FromLong(by_var ? VarCode : PresolvedCode));
    return callback_get(self, code.get(), items.get()).release();
  });
}

PyObject* cb_get_node_rel(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return values_of<QVX_CB_MIP_REL, QVX_CB_MIP_RELPRE>("cbGetNodeRel", self, args, nargs, kw);
}

PyObject* cb_get_solution(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return values_of<QVX_CB_MIP_SOL, QVX_CB_MIP_SOLPRE>("cbGetSolution", self, args, nargs, kw);
}

// --- Cuts

// The sense byte of a cut: the first byte of the sense's UTF-8 text, sent
// unchecked (the library refuses a byte that is no sense).
char sense_byte(PyObject* sense) {
  Ref bytes = str2chars(sense);
  if (PyBytes_GET_SIZE(bytes.get()) == 0) raise(PyExc_IndexError, "index out of range");
  return PyBytes_AS_STRING(bytes.get())[0];
}

// _cbCutP: coefficients and presolved-column indices, one of each per entry.
Ref cut_presolved(PyObject* self, PyObject* coeffs, PyObject* indices, PyObject* sense,
                  PyObject* rhs) {
  void* cbdata = callback_context(self);
  Ref index_array =
      Ref::check(PyArray_FROM_OTF(indices, NPY_INT32, NPY_ARRAY_IN_ARRAY | NPY_ARRAY_FORCECAST));
  Ref coeff_array = float64_array(coeffs);
  PyArrayObject* ind = reinterpret_cast<PyArrayObject*>(index_array.get());
  PyArrayObject* val = reinterpret_cast<PyArrayObject*>(coeff_array.get());
  // The index count is the only count the library gets: it would read that
  // many coefficients.
  if (PyArray_SIZE(ind) != PyArray_SIZE(val))
    raise(PyExc_ValueError, "coeffs and indices differ in length");
  const int count = library_count(size_t(PyArray_SIZE(ind)));
  const char byte = sense_byte(sense);
  const double side = rhs == Py_None ? 0.0 : number_value(rhs);
  return action_status(QVXcbcutp(cbdata, count, static_cast<const int*>(PyArray_DATA(ind)),
                                 static_cast<const double*>(PyArray_DATA(val)), byte, side));
}

PyObject* cb_cut_p(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                   PyObject* kw) {
  return entry([&] {
    PyObject* values[4];
    parse_arguments({"_cbCutP", {"coeffs", "indices", "sense", "rhs"}, 4}, args, nargs, kw, values);
    return cut_presolved(self, values[0], values[1], values[2], values[3]).release();
  });
}

// cbCut(lhs, sense, rhs): the cut lhs - rhs (sense) 0 over the model's own
// columns; cbCut(coeffs, indices, sense, rhs) in the presolved columns.
PyObject* cb_cut(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[4];
    parse_arguments({"cbCut", {"lhs", "sense", "rhs", "obj"}, 3}, args, nargs, kw, values);
    PyObject* lhs = values[0];
    PyObject* sense = values[1];
    PyObject* rhs = values[2];
    void* cbdata = callback_context(self);
    if (has_dimensions(lhs) && has_dimensions(sense) && PyUnicode_Check(rhs))
      return cut_presolved(self, lhs, sense, rhs, values[3] ? values[3] : Py_None).release();
    if (!is_linear_side(lhs))
      raise(PyExc_TypeError, "`lhs` shoud be one of [number, Var, LinExpr] type");
    if (!is_linear_side(rhs))
      raise(PyExc_TypeError, "`rhs` shoud be one of [number, Var, LinExpr] type");
    QVXmodel mdl = live_model(self);
    // The right side is read on its own first, so that a handle of another
    // model there is reported under its own name.
    if (!is_number(rhs)) RowReader(mdl, "rhs").add_converted(rhs);
    Ref expr = new_lin_expr();
    expr = Ref::check(PyNumber_InPlaceAdd(expr.get(), lhs));
    expr = Ref::check(PyNumber_InPlaceSubtract(expr.get(), rhs));
    RowReader reader(mdl, "lhs");
    const double constant = reader.add(expr.get());
    RowArrays row = reader.finish(false);
    const char byte = sense_byte(sense);
    return action_status(QVXcbcut(cbdata, row.nnz, row.ind.get(), row.val.get(), byte, -constant))
        .release();
  });
}

// --- Branching

PyObject* cb_branch(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"cbBranch", {"var", "value", "way"}, 3}, args, nargs, kw, values);
    const double value = number_value(values[1]);
    const int way = to_c_int(values[2]);
    void* cbdata = callback_context(self);
    PyObject* var = values[0];
    const int status = PyLong_Check(var)
                           ? QVXcbbranchp(cbdata, to_c_int(var), way, value)
                           : QVXcbbranch(cbdata, var_column(self, var, "var"), way, value);
    return action_status(status).release();
  });
}

// --- Proposed solutions

// Where cbSetSolution stores a value and the flag that records the kind of
// position: 2 for an int (a presolved column), 1 for a Var. A negative
// position is refused before anything changes: numpy would count it from
// the end of the buffer and set another column.
struct SolutionPosition {
  Py_ssize_t position;
  unsigned char flag;
};

SolutionPosition solution_position(PyObject* self, PyObject* position) {
  long long p;
  unsigned char flag;
  if (PyLong_Check(position)) {
    p = position_of(position);
    flag = 2;
  } else {
    p = var_column(self, position, "vars");
    flag = 1;
  }
  if (p < 0) raise(PyExc_IndexError, "solution position out of range");
  return {p > PY_SSIZE_T_MAX ? PY_SSIZE_T_MAX : Py_ssize_t(p), flag};
}

// A numpy item assignment, so the buffer converts the value as numpy does,
// but for a complex number, whose real part numpy would store.
void store_solution_value(PyObject* self, const SolutionPosition& at, PyObject* value) {
  if (is_complex(value)) refuse_complex(value);
  check(PySequence_SetItem(as_model(self)->cbsol_, at.position, value));
}

PyObject* cb_set_solution(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"cbSetSolution", {"vars", "sol"}, 2}, args, nargs, kw, values);
    PyObject* vars = values[0];
    PyObject* sol = values[1];
    callback_context(self);
    // Each flag goes in before its value: a value the buffer refuses still
    // leaves it.
    unsigned char& mode = as_model(self)->cbsolmode_;
    if (!has_dimensions(vars)) {
      const SolutionPosition at = solution_position(self, vars);
      mode |= at.flag;
      store_solution_value(self, at, sol);
      return new_none();
    }
    const Py_ssize_t count = check(PyObject_Length(vars));
    for (Py_ssize_t l = 0; l < count; ++l) {
      Ref var = Ref::check(PySequence_GetItem(vars, l));
      const SolutionPosition at = solution_position(self, var.get());
      mode |= at.flag;
      Ref value = Ref::check(PySequence_GetItem(sol, l));
      store_solution_value(self, at, value.get());
    }
    return new_none();
  });
}

// cbUseSolution(): submits the values the callback stored with cbSetSolution,
// through Var positions (mode 1) or presolved-column positions (mode 2);
// nothing is submitted for no values or for both kinds mixed.
PyObject* cb_use_solution(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    parse_no_arguments("cbUseSolution", nargs, kw);
    void* cbdata = callback_context(self);
    ModelObject* m = as_model(self);
    const unsigned char mode = m->cbsolmode_;
    m->cbsolmode_ = 0;
    if (mode != 1 && mode != 2) return Py_BuildValue("(iO)", 1000, Py_None);
    PyObject* buffer = m->cbsol_;
    if (!PyArray_Check(buffer) ||
        PyArray_TYPE(reinterpret_cast<PyArrayObject*>(buffer)) != NPY_FLOAT64 ||
        !PyArray_IS_C_CONTIGUOUS(reinterpret_cast<PyArrayObject*>(buffer)))
      raise(PyExc_TypeError, "The callback's solution buffer is not a float64 array");
    const double* values =
        static_cast<const double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(buffer)));
    double objective = 0.0;
    const int status = mode == 1 ? QVXcbsolution(cbdata, values, &objective)
                                 : QVXcbsolutionp(cbdata, values, &objective);
    if (status < 0) raise_status(status);
    return Py_BuildValue("(id)", status, objective);
  });
}

PyObject* terminate(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("terminate", nargs, kw);
    callback_context(self);
    as_model(self)->terminate_ = 1;
    return new_none();
  });
}

PyObject* none_default() { return Py_NewRef(state.none_defaults); }

}  // namespace

MemberDef cb_cut_p_member() { return {{"_cbCutP", cb_cut_p, nullptr}}; }

MemberDef cb_cut_member() {
  return {{"cbCut", cb_cut,
           "\nSIGNATURE:\n    cbCut(lhs, sense, rhs)\n\nPURPOSE:\n    Add a cutting plane to the"
           " node being explored and to the rest of the search.\n\nARGUMENTS:\n    lhs, rhs: a"
           " number, Var or LinExpr each.\n    sense: QVX.LESS_EQUAL ('<'), QVX.GREATER_EQUAL"
           " ('>') or QVX.EQUAL ('=').\n\nEXAMPLE:\n    def callback(model, where):\n"
           "        if where == QVX.Callback.MIPNODE:\n            model.cbCut(x + y,"
           " QVX.LESS_EQUAL, 1)\n\nNOTE:\n    Returns the solver's status: 0 added, 1 not added"
           " (no point within the bounds violates it), 2 not added here (only at MIPNODE)."
           " cbCut(coeffs, indices, sense, rhs) gives the cut by coefficients and presolved"
           " column positions.\n"},
          Decoration::kSignature,
          "self, lhs, sense, rhs",
          none_default};
}

MemberDef cb_branch_member() {
  return {{"cbBranch", cb_branch,
           "\nSIGNATURE:\n    cbBranch(var, value, way)\n\nPURPOSE:\n    Choose the branching of"
           " the node being explored: a child with var <= floor(value) and one with"
           " var >= floor(value) + 1.\n\nARGUMENTS:\n    var: a Var, or a presolved column"
           " position (int).\n    value: the split point.\n    way: negative to explore the down"
           " child first, positive for the up child, 0 to let the solver choose.\n\nEXAMPLE:\n"
           "    model.cbBranch(x, 2.5, -1)\n\nNOTE:\n    Returns the solver's status: 0 accepted,"
           " 1 the variable is continuous, 2 not accepted (outside MIPNODE, or a child would be"
           " empty).\n"}};
}

MemberDef cb_get_member() {
  return {{"cbGet", cb_get,
           "\nSIGNATURE:\n    cbGet(what, index=None)\n\nPURPOSE:\n    Read data of the running"
           " solve: counts, objective bounds, the presolved model, the node's bounds, the"
           " relaxation and the best solution.\n\nARGUMENTS:\n    what: a what-code"
           " (QVX.Callback.MIP_OBJBST, 316, ...).\n    index: None for a single-valued code; a"
           " position, or a list of positions, for an array code.\n\nEXAMPLE:\n"
           "    best = model.cbGet(QVX.Callback.MIP_OBJBST)\n"
           "    values = model.cbGet(QVX.Callback.MIP_SOL, [0, 1])\n\nNOTE:\n    Each code is"
           " available at some where-codes only; elsewhere the solver refuses it. A position"
           " outside the array raises IndexError.\n"},
          Decoration::kSignature,
          "self, what",
          none_default};
}

MemberDef cb_get_node_rel_member() {
  return {{"cbGetNodeRel", cb_get_node_rel,
           "\nSIGNATURE:\n    cbGetNodeRel(vars)\n\nPURPOSE:\n    Get the relaxation values of"
           " the node being explored.\n\nARGUMENTS:\n    vars: a Var or a presolved column"
           " position (int), or a list of them (the first element decides which).\n\n"
           "EXAMPLE:\n    values = model.cbGetNodeRel([x, y])\n\nNOTE:\n    Only at MIPNODE.\n"}};
}

MemberDef cb_get_solution_member() {
  return {{"cbGetSolution", cb_get_solution,
           "\nSIGNATURE:\n    cbGetSolution(vars)\n\nPURPOSE:\n    Get the values of the best"
           " solution found so far.\n\nARGUMENTS:\n    vars: a Var or a presolved column"
           " position (int), or a list of them (the first element decides which).\n\n"
           "EXAMPLE:\n    value = model.cbGetSolution(x)\n\nNOTE:\n    The solver refuses it"
           " before the first solution is found.\n"}};
}

MemberDef cb_set_solution_member() {
  return {{"cbSetSolution", cb_set_solution,
           "\nSIGNATURE:\n    cbSetSolution(vars, sol)\n\nPURPOSE:\n    Set values of a solution"
           " to propose to the solver.\n\nARGUMENTS:\n    vars: a Var or a presolved column"
           " position (int), or a list of them.\n    sol: the value, or a list of values, one"
           " per element of vars.\n\nEXAMPLE:\n    model.cbSetSolution([x, y], [1.0, 0.0])\n\n"
           "NOTE:\n    The values are submitted by cbUseSolution, or when the callback returns;"
           " unset values are completed by the solver. Variables and presolved positions"
           " cannot be mixed in one solution.\n"}};
}

MemberDef cb_use_solution_member() {
  return {{"cbUseSolution", cb_use_solution,
           "\nSIGNATURE:\n    cbUseSolution()\n\nPURPOSE:\n    Submit the solution values set with"
           " cbSetSolution in the running callback.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
           "    model.cbSetSolution(x, 1.0)\n    status, objective = model.cbUseSolution()\n\n"
           "NOTE:\n    Returns the solver's status (0 accepted, 1 infeasible, 2 not better)"
           " and the solution's objective, or (1000, None) when nothing was set (or both"
           " variables and presolved positions were used). Values still set when the"
           " callback returns are submitted then.\n"}};
}

MemberDef terminate_member() {
  return {{"terminate", terminate,
           "\nSIGNATURE:\n    terminate()\n\nPURPOSE:\n    Stop the solve at the end of the"
           " running callback.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
           "    def callback(model, where):\n        if model.cbGet(QVX.Callback.MIP_SOLCNT) > 0:\n"
           "            model.terminate()\n\nNOTE:\n    Only inside a callback.\n"}};
}

}  // namespace zdd
