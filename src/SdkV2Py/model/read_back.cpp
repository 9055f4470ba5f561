// Reading the model back: one column as a Column, one row as a LinExpr, one
// SOS or indicator constraint as a tuple, the whole matrix as a CSR matrix;
// objects by name; one coefficient changed or read.
//
// Reads of variable size take two library calls: the first reports the
// counts, the second fills arrays of exactly that size. The numbers the
// library reports become the handles the Model's lists hold at those
// positions, so results share handles with the Model.
#include <utility>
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
#include "objects/handle.hpp"
#include "operators/operand.hpp"

namespace zdd {

// Shared by every read that maps a library-reported number to a handle, so a mismatch between the
// library and the Model's lists raises one recognizable QuorvexError rather than returning a wrong
// or missing object.
const char* const UNKNOWN_OBJECT_MSG =
    "The model's list does not hold the object the library reported";

// PyList_GET_ITEM does no bounds check, so the list type and the range are checked first. With a
// list of 3 Vars, number 3 or -1 raises rather than reading past the list. The result is borrowed
// from the Model's list; callers that keep it take their own reference.
PyObject* reported_handle(PyObject* list, int number, PyTypeObject* type) {
  if (!PyList_Check(list) || number < 0 || number >= PyList_GET_SIZE(list))
    raise_error(UNKNOWN_OBJECT_MSG);
  PyObject* handle = PyList_GET_ITEM(list, number);
  if (!PyObject_TypeCheck(handle, type)) raise_error(UNKNOWN_OBJECT_MSG);
  return handle;
}

// Handles go through own_index, which refuses a handle of another model or a removed one. Any
// other object is accepted by its `index` attribute, converted to a C int and passed through
// library_index; an object without that attribute raises AttributeError.
int argument_index(QVXmodel mdl, PyObject* handle, PyTypeObject* type, const char* argument) {
  if (is_handle(handle)) return own_index(mdl, handle, type, argument);
  Ref index = Ref::check(PyObject_GetAttr(handle, ZDD_NAME("index")));
  return library_index(to_c_int(index.get()));
}

namespace {

// One column's, row's or SOS's entries: the numbers and the values.
struct Entries {
  // Both vectors get exactly the count the library reported in the first call, so the second
  // call's writes fit.
  explicit Entries(int count) : ind(size_t(count)), val(size_t(count)) {}
  // An empty vector yields NULL rather than data(), so a zero-entry read passes NULL arrays to the
  // second call just as to the first.
  int* indices() { return ind.empty() ? nullptr : ind.data(); }
  // Same as indices(): NULL when there are no entries.
  double* values() { return val.empty() ? nullptr : val.data(); }
  std::vector<int> ind;
  std::vector<double> val;
};

// A single entry read: `read(mdl, index, &nnz, ind, val)` first with NULL
// arrays for the count, then with arrays of that size. The index is read
// once, before both calls: a second reading could name another object,
// larger than the arrays.
template <class Read>
Entries read_entries(QVXmodel mdl, int index, Read read) {
  // Trace for a row with 3 nonzeros: the first call sets nnz to 3, Entries(3) allocates 3 ints and
  // 3 doubles, and the second call fills them and reports 3 again.
  int nnz = 0;
  check_status(read(mdl, index, &nnz, nullptr, nullptr));
  Entries entries(nnz);
  check_status(read(mdl, index, &nnz, entries.indices(), entries.values()));
  return entries;
}

// The `values` as a list of floats.
Ref float_list(const std::vector<double>& values) {
  // PyList_New leaves NULL slots, so if a float cannot be made, `checked` throws and the partly
  // filled list is released by its Ref. PyList_SET_ITEM steals each new float.
  Ref list = Ref::check(PyList_New(Py_ssize_t(values.size())));
  for (size_t i = 0; i < values.size(); ++i)
    PyList_SET_ITEM(list.get(), Py_ssize_t(i), checked(PyFloat_FromDouble(values[i])));
  return list;
}

// The handles the Model's `list` holds at the reported `numbers`.
Ref handle_list(PyObject* list, const std::vector<int>& numbers, PyTypeObject* type) {
  // The returned items are the Model's own handle objects, not copies, so they compare by identity
  // with handles the caller already holds.
  Ref out = Ref::check(PyList_New(Py_ssize_t(numbers.size())));
  for (size_t i = 0; i < numbers.size(); ++i) {
    PyObject* handle = reported_handle(list, numbers[i], type);
    // reported_handle returns a borrowed reference and PyList_SET_ITEM steals one, so the new list
    // needs its own.
    Py_INCREF(handle);
    PyList_SET_ITEM(out.get(), Py_ssize_t(i), handle);
  }
  return out;
}

// A LinExpr of the entries over the Model's variables; zero coefficients
// add no term.
Ref entries_expression(PyObject* self, const Entries& entries) {
  // Every column number is checked against varlist_ by reported_handle, so a number with no Var
  // there raises and does not become a term.
  Ref expr = new_lin_expr();
  for (size_t i = 0; i < entries.ind.size(); ++i)
    lin_add_term(expr.get(), reported_handle(as_model(self)->varlist_, entries.ind[i], &VarType),
                 entries.val[i]);
  return expr;
}

// QVXgetvars is asked for one column starting at j; its single start, `beg`, is not used. The
// indices it returns are row numbers, which is why they map into constrlist_.
PyObject* get_col(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  return entry([&] {
    PyObject* var;
    parse_arguments({"getCol", {"var"}, 1}, args, nargs, kw, &var);
    require_type(var, &VarType, "var", true, false);
    QVXmodel mdl = live_model(self);
    Entries entries = read_entries(mdl, argument_index(mdl, var, &VarType, "var"),
                                   [](QVXmodel m, int j, int* nnz, int* ind, double* val) {
                                     int beg = 0;
                                     return QVXgetvars(m, nnz, &beg, ind, val, j, 1);
                                   });
    // Explicit zeros stay: a column shows every row it is stored in.
    Ref constrs = handle_list(as_model(self)->constrlist_, entries.ind, &ConstrType);
    Ref coeffs = float_list(entries.val);
    return new_column(coeffs.get(), constrs.get()).release();
  });
}

// QVXgetconstrs reads the single row i; its column numbers become Vars through entries_expression,
// and the row's sides are not part of the result.
PyObject* get_row(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  return entry([&] {
    PyObject* constr;
    parse_arguments({"getRow", {"constr"}, 1}, args, nargs, kw, &constr);
    QVXmodel mdl = live_model(self);
    Entries entries = read_entries(mdl, argument_index(mdl, constr, &ConstrType, "constr"),
                                   [](QVXmodel m, int i, int* nnz, int* ind, double* val) {
                                     int beg = 0;
                                     return QVXgetconstrs(m, nnz, &beg, ind, val, i, 1);
                                   });
    return entries_expression(self, entries).release();
  });
}

// The lambda captures `type` by reference, so both library calls write it; the value from the
// second call is the one returned.
PyObject* get_sos(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  return entry([&] {
    PyObject* sos;
    parse_arguments({"getSOS", {"sos"}, 1}, args, nargs, kw, &sos);
    require_type(sos, &SOSType, "sos", true, false);
    QVXmodel mdl = live_model(self);
    int type = 0;
    Entries entries = read_entries(mdl, argument_index(mdl, sos, &SOSType, "sos"),
                                   [&type](QVXmodel m, int k, int* nnz, int* ind, double* wt) {
                                     int beg = 0;
                                     return QVXgetsos(m, nnz, &type, &beg, ind, wt, k, 1);
                                   });
    Ref vars = handle_list(as_model(self)->varlist_, entries.ind, &VarType);
    Ref weights = float_list(entries.val);
    // The "O" format adds its own references to the lists, so the Refs still release theirs.
    return Py_BuildValue("(iOO)", type, vars.get(), weights.get());
  });
}

// binvar, binval, sense and rhs are written by both calls. binvar is mapped to a Var only after
// the second call, through reported_handle like the expression's columns.
PyObject* get_gen_constr_indicator(PyObject* self, PyObject*, PyObject* const* args,
                                   Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* genconstr;
    parse_arguments({"getGenConstrIndicator", {"genconstr"}, 1}, args, nargs, kw, &genconstr);
    require_type(genconstr, &GenConstrType, "genconstr", true, false);
    QVXmodel mdl = live_model(self);
    int binvar = 0, binval = 0;
    char sense = 0;
    double rhs = 0.0;
    Entries entries = read_entries(mdl, argument_index(mdl, genconstr, &GenConstrType, "genconstr"),
                                   [&](QVXmodel m, int g, int* nnz, int* ind, double* val) {
                                     return QVXgetgenconstrIndicator(m, g, &binvar, &binval, nnz,
                                                                     ind, val, &sense, &rhs);
                                   });
    PyObject* var = reported_handle(as_model(self)->varlist_, binvar, &VarType);
    Ref expr = entries_expression(self, entries);
    // The char is widened through unsigned char so that a byte above 127 gives code points 128 to
    // 255 rather than a negative ordinal that PyUnicode_FromOrdinal would refuse.
    Ref sense_text = Ref::check(PyUnicode_FromOrdinal(static_cast<unsigned char>(sense)));
    return Py_BuildValue("(OOOOd)", var, binval != 0 ? Py_True : Py_False, expr.get(),
                         sense_text.get(), rhs);
  });
}

// A one-dimensional, C-ordered array of `count` zeros of numpy dtype `type`. Zero filling means
// any element the library does not write reads 0.
Ref zeros(npy_intp count, int type) { return Ref::check(PyArray_ZEROS(1, &count, type, 0)); }

template <class T>
T* array_data(const Ref& array) {
  return static_cast<T*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(array.get())));
}

// The library fills the numpy buffers in place and they become the matrix's
// own arrays: no copy of the matrix and no Python object per nonzero.
PyObject* get_a(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  // The counts are read through getAttr before live_model, so a subclass's counts set the matrix
  // shape. The rows + 1 start offsets are sized in npy_intp, so a count of 2147483647 does not
  // overflow int. Trace with two rows holding 2 and 1 nonzeros: the first call reports nnz 3, the
  // library writes starts 0 and 2, and the closing entry makes beg [0, 2, 3].
  return entry([&] {
    parse_no_arguments("getA", nargs, kw);
    const int rows = model_count(self, "NumConstrs");
    const int columns = model_count(self, "NumVars");
    QVXmodel mdl = live_model(self);
    Ref beg = zeros(npy_intp(rows) + 1, NPY_INT32);
    int nnz = 0;
    check_status(QVXgetconstrs(mdl, &nnz, nullptr, nullptr, nullptr, 0, rows));
    Ref ind = zeros(nnz, NPY_INT32);
    Ref val = zeros(nnz, NPY_FLOAT64);
    // The library writes one start per row; the closing entry is ours.
    check_status(QVXgetconstrs(mdl, &nnz, array_data<int>(beg), array_data<int>(ind),
                               array_data<double>(val), 0, rows));
    array_data<int>(beg)[rows] = nnz;
    // scipy's csr_matrix((data, indices, indptr), shape) form; the explicit shape keeps trailing
    // empty columns that the indices alone would not show.
    Ref csr = Ref::check(PyObject_GetAttrString(state.sparse, "csr_matrix"));
    Ref data = Ref::check(PyTuple_Pack(3, val.get(), ind.get(), beg.get()));
    Ref shape = Ref::check(Py_BuildValue("(ii)", rows, columns));
    return PyObject_CallFunctionObjArgs(csr.get(), data.get(), shape.get(), nullptr);
  });
}

// getConstrByName and getVarByName: the stored handle, or None.
template <int (*Find)(QVXmodel, const char*, int*), PyObject* ModelObject::*List,
          PyTypeObject* Type>
PyObject* by_name(const char* method, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  // Instantiated once per kind with the library lookup, the Model list and the handle class, so
  // getConstrByName and getVarByName share one body. The name is converted to a C string for the
  // lookup. An index left at -1 means no object has that name and gives None; any other index must
  // name a handle of the right class in the list.
  return entry([&] {
    PyObject* name;
    parse_arguments({method, {"name"}, 1}, args, nargs, kw, &name);
    require_type(name, &PyUnicode_Type, "name", true, true);
    Ref text = str2chars(name);
    int index = -1;
    check_status(Find(live_model(self), chars_of(text), &index));
    if (index == -1) return new_none();
    PyObject* handle = reported_handle(as_model(self)->*List, index, Type);
    Py_INCREF(handle);
    return handle;
  });
}

// The constraint instantiation: names are looked up among rows and mapped through constrlist_.
PyObject* get_constr_by_name(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kw) {
  return by_name<QVXgetconstrbyname, &ModelObject::constrlist_, &ConstrType>("getConstrByName",
                                                                             self, args, nargs, kw);
}

// The variable instantiation: names are looked up among columns and mapped through varlist_.
PyObject* get_var_by_name(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return by_name<QVXgetvarbyname, &ModelObject::varlist_, &VarType>("getVarByName", self, args,
                                                                    nargs, kw);
}

// The constraint's and the variable's numbers, the constraint's first.
std::pair<int, int> matrix_position(QVXmodel mdl, PyObject* constr, PyObject* var) {
  // The constraint is resolved before the variable, so when both arguments are bad, the error
  // names "constr".
  const int row = argument_index(mdl, constr, &ConstrType, "constr");
  const int col = argument_index(mdl, var, &VarType, "var");
  return {row, col};
}

// Called before the new value is parsed and before live_model, so an argument of the wrong class
// is reported even on a disposed model.
void require_position_types(PyObject* constr, PyObject* var) {
  require_type(constr, &ConstrType, "constr", true, false);
  require_type(var, &VarType, "var", true, false);
}

PyObject* chg_coeff(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"chgCoeff", {"constr", "var", "newvalue"}, 3}, args, nargs, kw, values);
    require_position_types(values[0], values[1]);
    double value = number_value(values[2]);
    QVXmodel mdl = live_model(self);
    auto [row, col] = matrix_position(mdl, values[0], values[1]);
    // A batch of one, taking the addresses of the locals as one-element arrays.
    check_status(QVXchgcoeffs(mdl, 1, &row, &col, &value));
    return new_none();
  });
}

PyObject* get_coeff(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"getCoeff", {"constr", "var"}, 2}, args, nargs, kw, values);
    require_position_types(values[0], values[1]);
    QVXmodel mdl = live_model(self);
    const auto [row, col] = matrix_position(mdl, values[0], values[1]);
    double value = 0.0;
    // value starts at 0.0 and is returned as the library leaves it.
    check_status(QVXgetcoeff(mdl, row, col, &value));
    return PyFloat_FromDouble(value);
  });
}

}  // namespace

// Each of these factories pairs a Python method name with its function and its docstring.
MemberDef get_col_member() {
  return {{"getCol", get_col,
           "\nSIGNATURE:\n    getCol(var)\n\nPURPOSE:\n    Get the column of a variable: its"
           " coefficients in the constraints. Return a Column.\n\nARGUMENTS:\n    var: a Var of"
           " the model.\n\nEXAMPLE:\n    col = m.getCol(x)\n\nNOTE:\n    Coefficients stored as"
           " 0.0 are kept.\n"}};
}

// The note matches the code: entries_expression drops zero coefficients, while getCol keeps them
// in the Column.
MemberDef get_row_member() {
  return {{"getRow", get_row,
           "\nSIGNATURE:\n    getRow(constr)\n\nPURPOSE:\n    Get the linear expression of a"
           " constraint. Return a LinExpr.\n\nARGUMENTS:\n    constr: a Constr of the model.\n\n"
           "EXAMPLE:\n    expr = m.getRow(c)\n\nNOTE:\n    The sides of the constraint are its"
           " LHS and RHS attributes; coefficients stored as 0.0 are left out.\n"}};
}

MemberDef get_sos_member() {
  return {{"getSOS", get_sos,
           "\nSIGNATURE:\n    getSOS(sos)\n\nPURPOSE:\n    Get an SOS constraint. Return a tuple"
           " (type, variables, weights).\n\nARGUMENTS:\n    sos: an SOS of the model.\n\n"
           "EXAMPLE:\n    sostype, svars, weights = m.getSOS(s)\n"}};
}

MemberDef get_gen_constr_indicator_member() {
  return {{"getGenConstrIndicator", get_gen_constr_indicator,
           "\nSIGNATURE:\n    getGenConstrIndicator(genconstr)\n\nPURPOSE:\n    Get an indicator"
           " constraint. Return a tuple (binvar, binval, expr, sense, rhs).\n\nARGUMENTS:\n"
           "    genconstr: a GenConstr of the model.\n\nEXAMPLE:\n"
           "    binvar, binval, expr, sense, rhs = m.getGenConstrIndicator(g)\n"}};
}

// The shape comes from NumConstrs and NumVars as read through getAttr, not from the largest stored
// index, so empty rows and columns still count.
MemberDef get_a_member() {
  return {{"getA", get_a,
           "\nSIGNATURE:\n    getA()\n\nPURPOSE:\n    Get the coefficient matrix of the linear"
           " constraints. Return a scipy.sparse csr_matrix of shape (NumConstrs, NumVars).\n\n"
           "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    A = m.getA()\n"}};
}

// None corresponds to the lookup reporting -1.
MemberDef get_constr_by_name_member() {
  return {
      {"getConstrByName", get_constr_by_name,
       "\nSIGNATURE:\n    getConstrByName(name)\n\nPURPOSE:\n    Get a constraint by its"
       " name. Return the Constr, or None when no constraint has that name.\n\nARGUMENTS:\n"
       "    name: the constraint's name.\n\nEXAMPLE:\n    c = m.getConstrByName('capacity')\n"}};
}

MemberDef get_var_by_name_member() {
  return {{"getVarByName", get_var_by_name,
           "\nSIGNATURE:\n    getVarByName(name)\n\nPURPOSE:\n    Get a variable by its name."
           " Return the Var, or None when no variable has that name.\n\nARGUMENTS:\n    name: the"
           " variable's name.\n\nEXAMPLE:\n    x = m.getVarByName('x')\n"}};
}

// newvalue may be any object that number_value accepts; it is converted to a double before the
// model is touched.
MemberDef chg_coeff_member() {
  return {{"chgCoeff", chg_coeff,
           "\nSIGNATURE:\n    chgCoeff(constr, var, newvalue)\n\nPURPOSE:\n    Change the"
           " coefficient of a variable in a constraint.\n\nARGUMENTS:\n    constr: a Constr of the"
           " model.\n    var: a Var of the model.\n    newvalue: the new coefficient.\n\n"
           "EXAMPLE:\n    m.chgCoeff(c, x, 2.0)\n\nNOTE:\n    A new value of 0 removes the"
           " variable from the constraint.\n"}};
}

// Both arguments go through argument_index, so either handles or objects with an `index` attribute
// are resolved to library numbers.
MemberDef get_coeff_member() {
  return {{"getCoeff", get_coeff,
           "\nSIGNATURE:\n    getCoeff(constr, var)\n\nPURPOSE:\n    Get the coefficient of a"
           " variable in a constraint; 0.0 when it has none.\n\nARGUMENTS:\n    constr: a Constr"
           " of the model.\n    var: a Var of the model.\n\nEXAMPLE:\n    a = m.getCoeff(c, x)\n"}};
}

}  // namespace zdd
