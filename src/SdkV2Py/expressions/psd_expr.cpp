// PsdExpr: a semidefinite expression, terms <C, X> of a coefficient matrix C
// and a PsdVar X in insertion order, beside a linear part (lin_, a LinExpr)
// that holds the linear terms and the constant.
//
// The terms live in two copy-on-write columns of objects (term_store.hpp),
// so copying an expression costs constant work. The matrices are the
// objects the callers gave, shared by every expression that holds them;
// scaling replaces them by new ones and never changes one in place.
//
// Every binary operator copies its PsdExpr operand and applies the in-place
// operator to the copy, so an unsupported operand is reported as "+=" or
// "*=" whichever operator was written.
#include <iterator>
#include <utility>
#include <vector>

#include "attributes/psd_coefficient.hpp"
#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "foundation/pickling.hpp"
#include "objects/objects.hpp"

namespace zdd {

namespace {

PsdExprObject* psd(PyObject* o) { return as_psd_expr(o); }
bool is_exact(PyObject* o) { return Py_IS_TYPE(o, &PsdExprType); }
bool is_psd_var(PyObject* o) { return PyObject_TypeCheck(o, &PsdVarType); }

bool is_sparse(PyObject* o) {
  Ref found = Ref::check(PyObject_CallOneArg(state.issparse, o));
  return check(PyObject_IsTrue(found.get()));
}

// A cleared expression refuses every use with TypeError (psd_lin).
PsdExprObject* fields(PyObject* self) {
  psd_lin(self);
  return psd(self);
}

// psdvar.getAttr(name), through the method a subclass may redefine.
Ref psd_var_attr(PyObject* psdvar, PyObject* name) {
  return Ref::check(PyObject_CallMethodOneArg(psdvar, ZDD_NAME("getAttr"), name));
}

Ref call_method(PyObject* o, PyObject* name) {
  return Ref::check(PyObject_CallMethodNoArgs(o, name));
}

// New empty term stores (copies made earlier keep theirs) and LinExpr().
void reset(PyObject* self) {
  Ref lin = new_lin_expr();
  Releases dropped;
  psd(self)->coeffs_.fresh(dropped);
  psd(self)->vars_.fresh(dropped);
  dropped.add(psd(self)->lin_);
  psd(self)->lin_ = lin.release();
}

// Both term stores take those given (a snapshot or another expression's).
void share_terms(PyObject* self, const ObjectColumn& coeffs, const ObjectColumn& vars,
                 Releases& dropped) {
  psd(self)->coeffs_.share(coeffs, dropped);
  psd(self)->vars_.share(vars, dropped);
}

// PsdExpr(other) on `self`: the term stores shared, the linear part copied.
void copy_from(PyObject* self, PyObject* other) {
  Ref lin = copy_lin_expr(psd_lin(other).get());
  Releases dropped;
  share_terms(self, psd(other)->coeffs_, psd(other)->vars_, dropped);
  dropped.add(psd(self)->lin_);
  psd(self)->lin_ = lin.release();
}

Ref copy_of(PyObject* self) {
  Ref r = Ref::check(PsdExprType.tp_alloc(&PsdExprType, 0));
  copy_from(r.get(), self);
  return r;
}

// Every matrix of a snapshot times x (a Python float), in a new buffer: the
// matrices' own code runs meanwhile.
ObjectBuffer* scaled_matrices(const ObjectColumn& coeffs, PyObject* factor) {
  return mapped_items(coeffs,
                      [factor](PyObject* m) { return scaled_coefficient(m, factor).release(); });
}

// Appends terms to both stores or to neither: room is made in both first.
// `coeffs` and `vars` may share this expression's own stores.
void append_terms(PyObject* self, const ObjectColumn& coeffs, const ObjectColumn& vars) {
  PsdExprObject* e = psd(self);
  Releases dropped;
  if (e->coeffs_.len == 0) {
    share_terms(self, coeffs, vars, dropped);
    return;
  }
  e->coeffs_.prepare_append_column(coeffs, dropped);
  e->vars_.prepare_append_column(vars, dropped);
  e->coeffs_.append_prepared_column(coeffs);
  e->vars_.append_prepared_column(vars);
}

// _addterm(mat, psdvar): both tests run before anything is stored. Only the
// first two extents of the shape count.
void add_term(PyObject* self, PyObject* mat, PyObject* psdvar) {
  Ref shape = Ref::check(PyObject_GetAttr(mat, ZDD_NAME("shape")));
  const Py_ssize_t extents = PyObject_Length(shape.get());
  if (extents < 0) throw PyError{};
  if (extents < 2) raise(PyExc_ValueError, "expect a square matrix");
  Ref rows = sequence_item(shape.get(), 0), cols = sequence_item(shape.get(), 1);
  if (check(PyObject_RichCompareBool(rows.get(), cols.get(), Py_NE)))
    raise(PyExc_ValueError, "expect a square matrix");
  Ref dim = psd_var_attr(psdvar, ZDD_NAME("Dim"));  // read for every term: the library decides
  if (check(PyObject_RichCompareBool(rows.get(), dim.get(), Py_NE)))
    raise(PyExc_ValueError, "coefficient has different dim from psd variable");
  PsdExprObject* e = psd(self);
  Releases dropped;
  e->coeffs_.prepare_append(1, is_collected(mat), dropped);
  e->vars_.prepare_append(1, is_collected(psdvar), dropped);
  e->coeffs_.append_prepared(mat);
  e->vars_.append_prepared(psdvar);
}

// _addexpr(expr, mult): everything of `expr` is taken before `self`
// changes, so adding an expression to itself doubles it. A multiplier of 0
// adds every term, with zero matrices.
void add_expr(PyObject* self, PyObject* expr, double mult) {
  fields(self);
  ScopedColumn<PyObject*> coeffs(psd(expr)->coeffs_), vars(psd(expr)->vars_);
  Ref added = copy_lin_expr(psd_lin(expr).get());
  if (mult != 1.0) {
    Ref factor = Ref::check(PyFloat_FromDouble(mult));
    ObjectBuffer* scaled = scaled_matrices(coeffs, factor.get());
    Releases dropped;
    coeffs.adopt(scaled, coeffs.len, dropped);
    added = Ref::check(PyNumber_InPlaceMultiply(added.get(), factor.get()));
  }
  append_terms(self, coeffs, vars);
  Ref lin = psd_lin(self);
  psd_set_lin(self, Ref::check(PyNumber_InPlaceAdd(lin.get(), added.get())));
}

// The list form of addTerms takes a list, tuple or List of coefficients, or
// a numpy array of them unless `vars` is one PsdVar (then the array is the
// one coefficient of the single form).
bool is_term_sequence(PyObject* coeffs, PyObject* vars) {
  if (PyList_Check(coeffs) || PyTuple_Check(coeffs) || PyObject_TypeCheck(coeffs, &ListType))
    return true;
  return PyArray_Check(coeffs) && !is_psd_var(vars);
}

// addTerms(coeffs, vars). In the list form, terms before a failing position
// stay added; `vars` is read at positions 0 .. len(coeffs) - 1 only, and a
// shorter `vars` raises IndexError at its first missing position.
void add_terms(PyObject* self, PyObject* coeffs, PyObject* vars) {
  // Held: Python code run by the tests below may replace lin_.
  Ref lin = psd_lin(self);
  if (is_term_sequence(coeffs, vars)) {
    const Py_ssize_t n = PyObject_Length(coeffs);
    if (n < 0) throw PyError{};
    for (Py_ssize_t i = 0; i < n; ++i) {
      Ref v = sequence_item(vars, i);
      Ref c = sequence_item(coeffs, i);
      if (is_var(v.get())) {
        if (!is_number(c.get())) raise_error("Expect a list of float value as coefficients");
        lin_add_term(lin.get(), v.get(), number_value(c.get()));
      } else if (is_psd_var(v.get())) {
        if (!PyArray_Check(c.get()) && !is_sparse(c.get()))
          raise_error("Expect a list of numpy ndarray or scipy sparse matrix");
        add_term(self, c.get(), v.get());
      } else {
        raise_error("Invalid arguments");
      }
    }
    return;
  }
  if (is_var(vars)) {
    if (!is_zero_coefficient(coeffs)) lin_add_term(lin.get(), vars, number_value(coeffs));
  } else if (is_psd_var(vars)) {
    add_term(self, coeffs, vars);
  } else {
    raise_error("Expect a var");
  }
}

// The constructor calls addTerms by name, so a subclass that redefines it
// is used.
void call_add_terms(PyObject* self, PyObject* coeffs, PyObject* vars) {
  if (is_exact(self)) {
    add_terms(self, coeffs, vars);
    return;
  }
  Ref r = Ref::check(PyObject_CallMethodObjArgs(self, ZDD_NAME("addTerms"), coeffs, vars, nullptr));
}

// The value in the current solution: the linear part's value, then for each
// term the sum of the elementwise product of the coefficient's symmetric
// reading (the matrix the library solves for it) and the variable's
// solution matrix (dense or sparse, as the library gives it).
Ref value_of(PyObject* self) {
  Ref value = call_method(psd_lin(self).get(), ZDD_NAME("getValue"));
  ScopedColumn<PyObject*> coeffs(psd(self)->coeffs_), vars(psd(self)->vars_);
  if (coeffs.len == 0) return value;
  Ref attr = qvx_constant("Attr");
  Ref psdx = Ref::check(PyObject_GetAttrString(attr.get(), "PsdX"));
  for (Py_ssize_t i = 0; i < coeffs.len; ++i) {
    Ref symmetric = coo_matrix_of(symmetric_reading(coefficient_entries(coeffs[i])));
    Ref solution = psd_var_attr(vars[i], psdx.get());
    Ref product = is_sparse(solution.get())
                      ? Ref::check(PyObject_CallMethodOneArg(solution.get(), ZDD_NAME("multiply"),
                                                             symmetric.get()))
                      : Ref::check(PyObject_CallMethodOneArg(symmetric.get(), ZDD_NAME("multiply"),
                                                             solution.get()));
    Ref term = Ref::check(PyObject_CallMethodOneArg(state.numpy, ZDD_NAME("sum"), product.get()));
    value = Ref::check(PyNumber_Add(value.get(), term.get()));
  }
  return value;
}

// --- Operators

// __iadd__(o). A PsdExpr, the usual operand, is tested first: it is no
// number, so the order of the tests is not visible.
void inplace_add(PyObject* self, PyObject* other) {
  Ref lin = psd_lin(self);  // held: the number tests may run Python code
  if (is_exact(other)) {
    add_expr(self, other, 1.0);
  } else if (is_number(other)) {
    lin_add_constant(lin.get(), number_value(other));
  } else if (is_var(other)) {
    lin_add_term(lin.get(), other, 1.0);
  } else if (is_lin_expr(other)) {
    lin_add_expr(lin.get(), other, 1.0);
  } else if (is_psd_expr(other)) {
    add_expr(self, other, 1.0);
  } else {
    raise_format(PyExc_TypeError, "unsupport operation +=: `%s` and `%s`", type_name(self),
                 type_name(other));
  }
}

// __isub__(o) = __iadd__(-o): the negation fails first for an operand
// without one.
void inplace_subtract(PyObject* self, PyObject* other) {
  Ref negated = negated_subtrahend(other);
  inplace_add(self, negated.get());
}

// __imul__(o): the matrices and the linear part times o's double (new
// matrices, every term kept even for 0).
void inplace_multiply(PyObject* self, PyObject* other) {
  PsdExprObject* e = fields(self);
  if (!is_number(other))
    raise_format(PyExc_TypeError, "unsupport operation *=: `%s` and `%s`", type_name(self),
                 type_name(other));
  Ref factor = Ref::check(PyFloat_FromDouble(number_value(other)));
  {
    // The matrices' code may change the expression: the products are taken
    // over the terms as they were, and both stores installed together.
    ScopedColumn<PyObject*> coeffs(e->coeffs_), vars(e->vars_);
    ObjectBuffer* scaled = scaled_matrices(coeffs, factor.get());
    Releases dropped;
    e->coeffs_.adopt(scaled, coeffs.len, dropped);
    e->vars_.share(vars, dropped);
  }
  Ref lin = psd_lin(self);
  psd_set_lin(self, Ref::check(PyNumber_InPlaceMultiply(lin.get(), factor.get())));
}

Ref sum(PyObject* self, PyObject* other) {
  Ref r = copy_of(self);
  inplace_add(r.get(), other);
  return r;
}

Ref difference(PyObject* self, PyObject* other) {
  Ref r = copy_of(self);
  inplace_subtract(r.get(), other);
  return r;
}

Ref product(PyObject* self, PyObject* other) {
  Ref r = copy_of(self);
  inplace_multiply(r.get(), other);
  return r;
}

// o - self, computed as self * -1 + o.
Ref reflected_difference(PyObject* self, PyObject* other) {
  Ref minus_one = Ref::check(PyLong_FromLong(-1));
  Ref r = product(self, minus_one.get());
  inplace_add(r.get(), other);
  return r;
}

Ref negative(PyObject* self) {
  Ref r = copy_of(self);
  {
    ScopedColumn<PyObject*> coeffs(psd(r.get())->coeffs_), vars(psd(r.get())->vars_);
    Ref minus_one = Ref::check(PyFloat_FromDouble(-1.0));
    ObjectBuffer* negated = scaled_matrices(coeffs, minus_one.get());
    Releases dropped;
    psd(r.get())->coeffs_.adopt(negated, coeffs.len, dropped);
    psd(r.get())->vars_.share(vars, dropped);
  }
  psd_set_lin(r.get(), negate(psd_lin(r.get()).get()));
  return r;
}

Ref equal(PyObject* self, PyObject* other) {
  if (is_scalar(other)) {
    Ref moved = Ref::check(PyNumber_Subtract(self, other));
    Ref zero = Ref::check(PyLong_FromLong(0));
    return new_temp_constr(std::move(moved), zero.get(), zero.get());
  }
  const Py_ssize_t length = PyObject_Length(other);
  if (length < 0) throw PyError{};
  if (length != 2) raise(PyExc_ValueError, "`=` expect an array with 2 elements: [ LHS, RHS ]");
  Ref lower = sequence_item(other, 0), upper = sequence_item(other, 1);
  return new_temp_constr(self, lower.get(), upper.get());
}

Ref compare(PyObject* self, PyObject* other, int op) {
  fields(self);  // the range form keeps self: not once cleared
  switch (op) {
    case Py_LE:
      return new_temp_constr(self, Py_None, other);
    case Py_GE:
      return new_temp_constr(self, other, Py_None);
    case Py_EQ:
      return equal(self, other);
    case Py_NE: {
      Ref value = equal(self, other);
      return Ref::borrow(check(PyObject_IsTrue(value.get())) ? Py_False : Py_True);
    }
    default:
      return Ref::borrow(Py_NotImplemented);
  }
}

// The binary slots: with a PsdExpr on the left the forward form decides
// alone; with one on the right only, the reflected form runs.
template <Ref (*Forward)(PyObject*, PyObject*), Ref (*Reflected)(PyObject*, PyObject*)>
PyObject* binary_slot(PyObject* left, PyObject* right) {
  if (is_psd_expr(left)) return operator_entry([&] { return Forward(left, right); });
  if (is_psd_expr(right)) return operator_entry([&] { return Reflected(right, left); });
  Py_RETURN_NOTIMPLEMENTED;
}

// The reflected methods Python code sees run the reflected forms with self
// first, never the slot wrappers (which would swap the operands).
template <Ref (*Operation)(PyObject*, PyObject*)>
PyObject* operator_method(PyObject* self, PyObject* other) {
  return operator_entry([&] { return Operation(self, other); });
}

PyObject* negative_slot(PyObject* self) {
  return operator_entry([&] { return negative(self); });
}

PyObject* richcompare_slot(PyObject* self, PyObject* other, int op) {
  return operator_entry([&] { return compare(self, other, op); });
}

// --- Slots

PyObject* psd_expr_new(PyTypeObject* type, PyObject*, PyObject*) {
  return entry([&] {
    Ref self = Ref::check(type->tp_alloc(type, 0));
    psd(self.get())->lin_ = new_lin_expr().release();
    return self.release();
  });
}

// The copy forms: of a PsdExpr, and of a LinExpr as the linear part.
bool copy_form(PyObject* self, PyObject* arg1) {
  if (is_psd_expr(arg1)) {
    copy_from(self, arg1);
  } else if (is_lin_expr(arg1)) {
    psd_set_lin(self, copy_lin_expr(arg1));
  } else {
    return false;
  }
  return true;
}

void add_constant(PyObject* self, double c) { lin_add_constant(psd_lin(self).get(), c); }

const ConstructorForms kForms = {reset, call_add_terms, copy_form, add_constant, true};

int psd_expr_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    construct_expression(kForms, self, args, kwargs);
    return 0;
  });
}

int psd_expr_traverse(PyObject* self, visitproc visit, void* arg) {
  PsdExprObject* e = psd(self);
  Py_VISIT(e->coeffs_.buffer_object());
  Py_VISIT(e->vars_.buffer_object());
  Py_VISIT(e->lin_);
  return 0;
}

int psd_expr_clear(PyObject* self) {
  Releases dropped;
  psd(self)->coeffs_.release(dropped);
  psd(self)->vars_.release(dropped);
  dropped.add(psd(self)->lin_);
  psd(self)->lin_ = nullptr;
  return 0;
}

void psd_expr_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  psd_expr_clear(self);
  Py_TYPE(self)->tp_free(self);
}

// " + (rows, cols) * name" per term, then the linear part's text.
PyObject* psd_expr_str(PyObject* self) {
  return entry([&] {
    PsdExprObject* e = fields(self);
    ScopedColumn<PyObject*> coeffs(e->coeffs_), vars(e->vars_);
    Ref pieces = Ref::check(PyList_New(0));
    for (Py_ssize_t i = 0; i < coeffs.len; ++i) {
      Ref name = psd_var_attr(vars[i], ZDD_NAME("PsdVarName"));
      append_term(pieces.get(), coeffs[i], name.get(), nullptr, false);
    }
    append_linear_text(pieces.get(), psd_lin(self).get());
    return framed_text("PsdExpr", pieces.get()).release();
  });
}

// --- Python methods

template <bool Coefficient>
PyObject* get_item_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* index;
    parse_arguments({Coefficient ? "getCoeff" : "getVar", {"index"}, 1}, args, nargs, kw, &index);
    fields(self);
    const Py_ssize_t i = term_position(index, [&] { return fields(self)->coeffs_.len; });
    PsdExprObject* e = psd(self);
    return Ref::borrow(Coefficient ? e->coeffs_[i] : e->vars_[i]).release();
  });
}

PyObject* get_lin_expr_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getLinExpr", nargs, kw);
    return psd_lin(self).release();
  });
}

PyObject* add_constant_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    PyObject* c;
    parse_arguments({"addConstant", {"c"}, 1}, args, nargs, kw, &c);
    Ref lin = psd_lin(self);  // held: the number's code may replace lin_
    Ref r = Ref::check(PyObject_CallMethodOneArg(lin.get(), ZDD_NAME("addConstant"), c));
    return new_none();
  });
}

PyObject* get_constant_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getConstant", nargs, kw);
    return call_method(psd_lin(self).get(), ZDD_NAME("getConstant")).release();
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    return PyLong_FromSsize_t(fields(self)->coeffs_.len);
  });
}

PyObject* clear_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    PsdExprObject* e = fields(self);
    {
      Releases dropped;
      e->coeffs_.fresh(dropped);
      e->vars_.fresh(dropped);
    }
    Ref lin = psd_lin(self);
    Ref r = call_method(lin.get(), ZDD_NAME("clear"));
    return new_none();
  });
}

// The terms of the snapshot but those at `drop`, installed in buffers of the
// expression's own.
void remove_terms(PyObject* self, const ObjectColumn& coeffs, const ObjectColumn& vars,
                  const std::vector<Py_ssize_t>& drop) {
  const Py_ssize_t kept = coeffs.len - Py_ssize_t(drop.size());
  Ref kept_coeffs =
      Ref::steal(reinterpret_cast<PyObject*>(ObjectColumn::without_positions(coeffs, drop)));
  ObjectBuffer* kept_vars = ObjectColumn::without_positions(vars, drop);
  Releases dropped;
  psd(self)->coeffs_.adopt(reinterpret_cast<ObjectBuffer*>(kept_coeffs.release()), kept, dropped);
  psd(self)->vars_.adopt(kept_vars, kept, dropped);
}

PyObject* remove_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* item;
    parse_arguments({"remove", {"item"}, 1}, args, nargs, kw, &item);
    PsdExprObject* e = fields(self);
    // Positions refer to the terms as they were when remove began: a PsdVar
    // subclass's sameAs may change the expression meanwhile.
    ScopedColumn<PyObject*> coeffs(e->coeffs_), vars(e->vars_);
    if (PyLong_Check(item)) {
      remove_terms(self, coeffs, vars, removed_position(item, coeffs.len));
    } else if (is_psd_var(item)) {
      std::vector<Py_ssize_t> drop;
      for (Py_ssize_t i = 0; i < vars.len; ++i)
        if (same_entity(&PsdVarType, "var", vars[i], item)) drop.push_back(i);
      if (!drop.empty()) remove_terms(self, coeffs, vars, drop);
    } else if (is_var(item)) {
      Ref lin = psd_lin(self);  // held: a Var subclass's sameAs may replace lin_
      Ref r = Ref::check(PyObject_CallMethodOneArg(lin.get(), ZDD_NAME("remove"), item));
    } else {
      raise(PyExc_TypeError, "Argument `item` should be an integer or Var");
    }
    return new_none();
  });
}

PyObject* reduce_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kw);
    PsdExprObject* e = fields(self);
    ScopedColumn<PyObject*> coeff_terms(e->coeffs_), var_terms(e->vars_);
    Ref coeffs = list_sharing(coeff_terms), vars = list_sharing(var_terms);
    // The linear part as a copy: copy.copy hands the state on unchanged, and
    // the copy must not share the linear part it goes on to change.
    Ref lin = copy_lin_expr(psd_lin(self).get());
    Ref state = Ref::check(PyTuple_Pack(3, coeffs.get(), lin.get(), vars.get()));
    return reduce_to_state(self, kPsdExprUnpickleDef, state).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* state;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &state);
    require_state(state, 3);
    ListObject* coeffs = pickled_list(PyTuple_GET_ITEM(state, 0));
    PyObject* lin = PyTuple_GET_ITEM(state, 1);
    require_type(lin, &LinExprType, "lin_", false, false);
    ListObject* vars = pickled_list(PyTuple_GET_ITEM(state, 2));
    if (coeffs->column.len != vars->column.len)
      raise(PyExc_ValueError, "The pickled coefficients and variables differ in number");
    Releases dropped;
    share_terms(self, coeffs->column, vars->column, dropped);
    dropped.add(psd(self)->lin_);
    Py_INCREF(lin);
    psd(self)->lin_ = lin;
    return new_none();
  });
}

PyObject* add_defaults() { return Py_BuildValue("(d)", 1.0); }

const MemberDef kMembers[] = {
    metaclass_member<&PsdExprType>(),
    {{"addTerms", add_terms_method<add_terms>,
      "\nSIGNATURE:\n    addTerms(coeffs, vars)\n\nPURPOSE:\n    Add one term, or a list of terms,"
      " to the expression: semidefinite terms of a coefficient matrix and a PsdVar, or linear"
      " terms of a number and a Var.\n\nARGUMENTS:\n    coeffs: a matrix (numpy array or scipy"
      " sparse matrix) or a number, or a list, tuple or numpy array of them.\n    vars: a PsdVar"
      " or a Var, or a list of them as long as coeffs.\n\nEXAMPLE:\n"
      "    expr.addTerms(numpy.eye(2), X)\n    expr.addTerms([mat1, 2.0], [X, x])\n\nNOTE:\n"
      "    A matrix must be square, of the PsdVar's dimension. A numpy array with a single PsdVar"
      " is one matrix.\n"}},
    {{"add", add_expr_method<&PsdExprType, add_expr>,
      "\nSIGNATURE:\n    add(expr, mult=1.0)\n\nPURPOSE:\n    Add a semidefinite expression,"
      " times a multiplier, to the expression.\n\nARGUMENTS:\n    expr: a PsdExpr.\n    mult:"
      " the multiplier, 1.0 unless given.\n\nEXAMPLE:\n    expr.add(mat * X, 2.0)\n"},
     Decoration::kNone, nullptr, add_defaults},
    {{"getCoeff", get_item_method<true>,
      "\nSIGNATURE:\n    getCoeff(index)\n\nPURPOSE:\n    Get the coefficient matrix of a"
      " semidefinite term (the object itself, not a copy).\n\nARGUMENTS:\n    index: the term's"
      " position, from 0.\n\nEXAMPLE:\n    mat = expr.getCoeff(0)\n"}},
    {{"getVar", get_item_method<false>,
      "\nSIGNATURE:\n    getVar(index)\n\nPURPOSE:\n    Get the PsdVar of a semidefinite term.\n\n"
      "ARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n    X = expr.getVar(0)\n"}},
    {{"getLinExpr", get_lin_expr_method,
      "\nSIGNATURE:\n    getLinExpr()\n\nPURPOSE:\n    Get the linear part of the expression"
      " (not a copy).\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    lin = expr.getLinExpr()\n"}},
    {{"getValue", get_value_method<value_of>,
      "\nSIGNATURE:\n    getValue()\n\nPURPOSE:\n    Get the value of the expression in the"
      " current solution.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    value = expr.getValue()\n\n"
      "NOTE:\n    A coefficient means its value (entries stored twice summed, stored zeros"
      " dropped), read as the symmetric matrix the solver reads: in row-major order, each"
      " nonzero entry at row r, column c also stands at row c, column r, and of two such"
      " entries the later counts. A symmetric matrix stands for itself, one triangle for its"
      " symmetric completion.\n"}},
    {{"addConstant", add_constant_method,
      "\nSIGNATURE:\n    addConstant(c)\n\nPURPOSE:\n    Add a number to the expression's"
      " constant.\n\nARGUMENTS:\n    c: the number.\n\nEXAMPLE:\n    expr.addConstant(2.0)\n"}},
    {{"getConstant", get_constant_method,
      "\nSIGNATURE:\n    getConstant()\n\nPURPOSE:\n    Get the expression's constant.\n\n"
      "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    c = expr.getConstant()\n"}},
    {{"size", size_method,
      "\nSIGNATURE:\n    size()\n\nPURPOSE:\n    Get the number of semidefinite terms (linear"
      " terms are not counted).\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    n = expr.size()\n"}},
    {{"clear", clear_method,
      "\nSIGNATURE:\n    clear()\n\nPURPOSE:\n    Remove every term and set the constant to"
      " 0.0.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    expr.clear()\n"}},
    {{"remove", remove_method,
      "\nSIGNATURE:\n    remove(item)\n\nPURPOSE:\n    Remove the semidefinite term at a position,"
      " every term of a PsdVar, or every linear term of a Var.\n\nARGUMENTS:\n    item: a"
      " position (int), a PsdVar or a Var.\n\nEXAMPLE:\n    expr.remove(0)\n    expr.remove(X)\n"}},
    {{"__reduce__", reduce_method, nullptr}},
    {{"__setstate__", setstate_method, nullptr}},
};

PyMethodDef kMethods[] = {
    metaclass_method<&PsdExprType>(),
    {"__radd__", operator_method<sum>, METH_O | METH_COEXIST, nullptr},
    {"__rsub__", operator_method<reflected_difference>, METH_O | METH_COEXIST, nullptr},
    {"__rmul__", operator_method<product>, METH_O | METH_COEXIST, nullptr},
    {"__eq__", operator_method<equal>, METH_O | METH_COEXIST, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyNumberMethods kNumber = {};

}  // namespace

const char* const kPsdExprInitDoc =
    "\nSIGNATURE:\n    __init__(arg1=0, arg2=None)\n\nPURPOSE:\n    Create a semidefinite"
    " expression.\n\nARGUMENTS:\n    arg1: a number (the constant), a Var, a LinExpr (the linear"
    " part, copied), a PsdExpr (copied), a list of (coefficient, variable) pairs, or the"
    " coefficients when arg2 is given.\n    arg2: the variables for the coefficients in arg1.\n\n"
    "EXAMPLE:\n    PsdExpr(mat, X)\n    PsdExpr([mat1, mat2], [X1, X2])\n"
    "    PsdExpr([(mat, X), (2, x)])\n    PsdExpr(2 * x + 1)\n";

const FunctionDef kPsdExprUnpickleDef{"_unpickle_PsdExpr", unpickle_instance, nullptr};

PyTypeObject PsdExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_expr_type() {
  declare_class(PsdExprType, {"derozozad.PsdExpr", sizeof(PsdExprObject), nullptr, kMethods});
  PsdExprType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  PsdExprType.tp_new = psd_expr_new;
  PsdExprType.tp_init = psd_expr_init;
  PsdExprType.tp_traverse = psd_expr_traverse;
  PsdExprType.tp_clear = psd_expr_clear;
  PsdExprType.tp_dealloc = psd_expr_dealloc;
  PsdExprType.tp_str = psd_expr_str;
  PsdExprType.tp_repr = repr_by_str;
  // No hash: with comparisons of its own, the class is unhashable.
  PsdExprType.tp_richcompare = richcompare_slot;
  kNumber.nb_add = binary_slot<sum, sum>;
  kNumber.nb_subtract = binary_slot<difference, reflected_difference>;
  kNumber.nb_multiply = binary_slot<product, product>;
  kNumber.nb_negative = negative_slot;
  kNumber.nb_inplace_add = inplace_add_slot<inplace_add>;
  kNumber.nb_inplace_subtract = inplace_subtract_slot<inplace_add>;
  kNumber.nb_inplace_multiply = inplace_multiply_slot<inplace_multiply>;
  PsdExprType.tp_as_number = &kNumber;
}

void install_psd_expr_members() {
  install_members(&PsdExprType, "PsdExpr", kMembers, std::size(kMembers));
}

// ---------------------------------------------------------------------------
// The typed building functions and the PsdVar product.

Ref new_psd_expr() {
  Ref r = Ref::check(PsdExprType.tp_alloc(&PsdExprType, 0));
  reset(r.get());
  return r;
}

void psd_add_term(PyObject* e, PyObject* mat, PyObject* psdvar) {
  fields(e);
  add_term(e, mat, psdvar);
}

Ref psd_lin(PyObject* e) {
  PyObject* lin = psd(e)->lin_;
  if (!lin) raise(PyExc_TypeError, "The PsdExpr was cleared and has no linear part");
  return Ref::borrow(lin);
}

void psd_set_lin(PyObject* e, Ref lin) {
  PyObject* old = psd(e)->lin_;
  psd(e)->lin_ = lin.release();
  Py_XDECREF(old);
}

PyObject* psd_var_product(PyObject* psdvar, PyObject* other) {
  return entry([&] {
    Ref coefficient;
    if (PyList_Check(other)) {
      coefficient = Ref::check(PyObject_CallMethodOneArg(state.numpy, ZDD_NAME("array"), other));
    } else if (PyArray_Check(other) || is_sparse(other)) {
      coefficient = Ref::borrow(other);
    } else {
      raise_format(PyExc_TypeError, "unsupported operand type(s) for *: `%s` and `%s`",
                   type_name(psdvar), type_name(other));
    }
    Ref e = new_psd_expr();
    add_term(e.get(), coefficient.get(), psdvar);
    return e.release();
  });
}

// ---------------------------------------------------------------------------
// The reader.

PsdExprReader::PsdExprReader(PyObject* expr)
    : expr_(Ref::borrow(expr)), exact_(is_exact(expr)), size_(0), lin_(psd_lin(expr)) {
  if (exact_) {
    Releases none;  // the reader's columns hold nothing yet
    coeffs_.share(psd(expr)->coeffs_, none);
    vars_.share(psd(expr)->vars_, none);
    size_ = coeffs_.len;
    return;
  }
  Ref size = call_method(expr, ZDD_NAME("size"));
  size_ = PyLong_AsSsize_t(size.get());
  if (size_ == -1 && PyErr_Occurred()) throw PyError{};
}

PyObject* PsdExprReader::coeff(Py_ssize_t i) {
  if (exact_) return coeffs_[i];
  held_coeff_ = Ref::check(PyObject_CallMethod(expr_.get(), "getCoeff", "n", i));
  return held_coeff_.get();
}

PyObject* PsdExprReader::var(Py_ssize_t i) {
  if (exact_) return vars_[i];
  held_var_ = Ref::check(PyObject_CallMethod(expr_.get(), "getVar", "n", i));
  return held_var_.get();
}

double PsdExprReader::constant() const {
  if (exact_) return LinExprReader(lin_.get()).constant();
  return number_value(call_method(expr_.get(), ZDD_NAME("getConstant")).get());
}

}  // namespace zdd
