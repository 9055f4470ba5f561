// QuadExpr: a quadratic expression, terms coefficient * x * y in insertion
// order beside a linear part (lin_) that holds the linear terms and the
// constant.
//
// The quadratic terms live in three copy-on-write columns (term_store.hpp):
// coefficients, as doubles, and the two variables.
#include <iterator>
#include <vector>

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

QuadExprObject* quad(PyObject* o) { return as_quad_expr(o); }
bool is_exact(PyObject* o) { return Py_IS_TYPE(o, &QuadExprType); }

// Takes over the reference that `lin` owns, and releases the old linear part only after `lin_`
// already points at the new one, so any code that the release runs sees a usable expression.
void set_lin(PyObject* self, Ref lin) {
  PyObject* old = quad(self)->lin_;
  quad(self)->lin_ = lin.release();
  Py_XDECREF(old);
}

// New empty term stores; copies made earlier keep theirs.
void reset_terms(PyObject* self) {
  // The stores give up their old buffers into `dropped` rather than inside each call, so that all
  // three are replaced before anything is released.
  Releases dropped;
  quad(self)->coeffs_.fresh(dropped);
  quad(self)->vars1_.fresh(dropped);
  quad(self)->vars2_.fresh(dropped);
}

// The three term stores share those given (a snapshot or another
// expression's).
void share_terms(PyObject* self, const DoubleColumn& coeffs, const ObjectColumn& first,
                 const ObjectColumn& second, Releases& dropped) {
  // Shares the given columns rather than copying them: later writes to either side leave the other
  // unchanged.
  quad(self)->coeffs_.share(coeffs, dropped);
  quad(self)->vars1_.share(first, dropped);
  quad(self)->vars2_.share(second, dropped);
}

// One checked quadratic term, ready to append.
struct PendingTerm {
  PyObject* first;
  PyObject* second;
  double coeff;
};

// Appends `k` checked terms to the three stores: room in each first, so
// that they never differ in length.
void append_terms(PyObject* self, const PendingTerm* terms, Py_ssize_t k, bool collected) {
  // Each store is prepared for all `k` terms before any term is written, so nothing can fail
  // between writing one column and the next. The coefficient store gets `false` for `collected`
  // because it holds doubles, not objects.
  QuadExprObject* q = quad(self);
  Releases dropped;
  q->coeffs_.prepare_append(k, false, dropped);
  q->vars1_.prepare_append(k, collected, dropped);
  q->vars2_.prepare_append(k, collected, dropped);
  for (Py_ssize_t i = 0; i < k; ++i) {
    const PendingTerm& t = terms[size_t(i)];
    q->coeffs_.append_prepared(t.coeff);
    q->vars1_.append_prepared(t.first);
    q->vars2_.append_prepared(t.second);
  }
}

// The scalar form's rules for one term: both variables must be Vars (the
// first tested before the zero skip), the coefficient converts as float().
bool check_term(PyObject* coeff, PyObject* first, PyObject* second, PendingTerm& out) {
  if (!is_var(first)) raise_error("Expect a var");
  if (is_zero_coefficient(coeff)) return false;
  if (!is_var(second)) raise_error("Expect a var");
  out = {first, second, number_value(coeff)};
  return true;
}

// The sequence form: lengths compared first, every term checked before any
// is appended, so the three stores never differ in length.
void add_term_sequence(PyObject* self, PyObject* coeffs, PyObject* vars, PyObject* vars2) {
  // A negative length means the length query itself raised.
  const Py_ssize_t n = PyObject_Length(coeffs);
  if (n < 0) throw PyError{};
  const Py_ssize_t n1 = PyObject_Length(vars), n2 = PyObject_Length(vars2);
  if (n1 < 0 || n2 < 0) throw PyError{};
  if (n1 != n || n2 != n) raise(PyExc_ValueError, "coeffs, vars and vars2 must have the same length");
  std::vector<PendingTerm> terms;
  // `sequence_item` may return new references, while a pending term keeps only raw pointers.
  // `held` keeps each kept pair alive until `append_terms` has stored it.
  std::vector<Ref> held;
  terms.reserve(size_t(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    Ref c = sequence_item(coeffs, i), x = sequence_item(vars, i), y = sequence_item(vars2, i);
    PendingTerm t;
    // Terms with a zero coefficient are dropped here, so fewer than `n` terms may be appended.
    if (!check_term(c.get(), x.get(), y.get(), t)) continue;
    // Each pair is stored with the smaller-index variable first, so `(y, x)` and `(x, y)` are
    // stored the same way.
    if (!var_index_less(t.first, t.second)) std::swap(t.first, t.second);
    terms.push_back(t);
    held.push_back(std::move(x));
    held.push_back(std::move(y));
  }
  bool collected = false;
  // A single collected variable anywhere in the batch sets the flag for the whole append.
  for (const PendingTerm& t : terms)
    collected = collected || is_collected(t.first) || is_collected(t.second);
  // If every coefficient was zero, `k` is 0.
  append_terms(self, terms.data(), Py_ssize_t(terms.size()), collected);
}

void add_terms(PyObject* self, PyObject* coeffs, PyObject* vars, PyObject* vars2) {
  // Without `vars2` the terms are linear: the call goes by name to the linear part's `addTerms`.
  // The result is discarded, and `Ref::check` only turns a failure into an exception.
  if (vars2 == Py_None) {
    Ref lin = quad_lin(self);
    Ref r = Ref::check(
        PyObject_CallMethodObjArgs(lin.get(), ZDD_NAME("addTerms"), coeffs, vars, nullptr));
    return;
  }
  // Lists, tuples, this package's `List` and numpy arrays take the sequence form. Anything else is
  // one scalar term.
  if (PyList_Check(coeffs) || PyTuple_Check(coeffs) || PyObject_TypeCheck(coeffs, &ListType) ||
      PyArray_Check(coeffs)) {
    add_term_sequence(self, coeffs, vars, vars2);
    return;
  }
  PendingTerm t;
  // `check_term` has already skipped a zero coefficient. `quad_add_term` tests for zero again on
  // the converted double.
  if (check_term(coeffs, vars, vars2, t)) quad_add_term(self, t.first, t.second, t.coeff);
}

// The multiplier's float() runs user code, which may replace the linear
// part: it is converted before the linear part is read.
void add(PyObject* self, PyObject* expr, PyObject* mult) {
  // The type is decided before `mult` is converted. An unsupported `expr` therefore raises
  // `TypeError` without running the multiplier's conversion.
  const bool linear = is_lin_expr(expr);
  if (!linear && !is_quad_expr(expr))
    raise_format(PyExc_TypeError, "Argument `expr` cannot be %S type", Py_TYPE(expr));
  // `mult` is null only when a caller gives none. The Python method's default supplies 1.0.
  const double factor = mult ? number_value(mult) : 1.0;
  if (linear) {
    lin_add_expr(quad_lin(self).get(), expr, factor);
  } else {
    quad_add_expr(self, expr, factor);
  }
}

// Methods that the in-place addition calls by name, so a subclass that
// redefines them is used.
void call_add(PyObject* self, PyObject* expr) {
  // Only the exact type takes the direct path. A subclass goes through its own `add` method.
  if (is_exact(self)) {
    add(self, expr, nullptr);
    return;
  }
  Ref r = Ref::check(PyObject_CallMethodOneArg(self, ZDD_NAME("add"), expr));
}

void inplace_add(PyObject* self, PyObject* other) {
  if (is_number(other)) {
    // The number's double goes to the linear part, read after it: the
    // number's code may replace lin_.
    Ref value = Ref::check(PyFloat_FromDouble(number_value(other)));
    Ref lin = quad_lin(self);
    Ref r = Ref::check(PyObject_CallMethodOneArg(lin.get(), ZDD_NAME("addConstant"), value.get()));
  } else if (is_var(other)) {
    // A Var alone becomes the linear term `1 * other`: `vars2` is None, so `add_terms` sends it to
    // the linear part.
    Ref one = Ref::check(PyLong_FromLong(1));
    if (is_exact(self)) {
      add_terms(self, one.get(), other, Py_None);
    } else {
      // Called by name, as in `call_add`, so a subclass's `addTerms` is used.
      Ref r = Ref::check(PyObject_CallMethodObjArgs(self, ZDD_NAME("addTerms"), one.get(), other, nullptr));
    }
  } else if (is_lin_expr(other) || is_quad_expr(other)) {
    call_add(self, other);
  } else {
    raise_format(PyExc_TypeError, "unsupport operation +=: `%s` and `%s`", type_name(self),
                 type_name(other));
  }
}

void inplace_multiply(PyObject* self, PyObject* other) {
  if (!is_number(other))
    raise_format(PyExc_TypeError, "unsupport operation *=: `%s` and `%s`", type_name(self),
                 type_name(other));
  // Read before anything changes (a number that cannot be read leaves the
  // expression as it was), and the linear part is given its double too.
  const double factor = number_value(other);
  Ref boxed = Ref::check(PyFloat_FromDouble(factor));
  {
    Releases dropped;
    // `scale_column` works on the expression's own store. A store shared with a copy or snapshot
    // is left to the column's copy-on-write.
    scale_column(quad(self)->coeffs_, factor, dropped);
  }
  Ref lin = quad_lin(self);
  // An in-place multiply may return a different object than `lin`. Its result becomes the new
  // linear part.
  set_lin(self, Ref::check(PyNumber_InPlaceMultiply(lin.get(), boxed.get())));
}

// The terms of the snapshot but those at `drop`, installed in buffers of the
// expression's own.
void remove_terms(PyObject* self, const DoubleColumn& coeffs, const ObjectColumn& first,
                  const ObjectColumn& second, const std::vector<Py_ssize_t>& drop) {
  // `drop` must hold distinct positions within the snapshot. For example, 5 terms with `drop = {1,
  // 3}` keep 3 terms: 0, 2 and 4.
  const Py_ssize_t kept = coeffs.size() - Py_ssize_t(drop.size());
  // The first two new buffers are held in `Ref`s, so a failure while building the next one
  // releases them. The third is built last, so nothing after it can fail before it is adopted.
  Ref kept_numbers = Ref::steal(reinterpret_cast<PyObject*>(DoubleColumn::without_positions(coeffs, drop)));
  Ref kept_first = Ref::steal(reinterpret_cast<PyObject*>(ObjectColumn::without_positions(first, drop)));
  ObjectBuffer* kept_second = ObjectColumn::without_positions(second, drop);
  Releases dropped;
  QuadExprObject* q = quad(self);
  q->coeffs_.adopt(reinterpret_cast<DoubleBuffer*>(kept_numbers.release()), kept, dropped);
  q->vars1_.adopt(reinterpret_cast<ObjectBuffer*>(kept_first.release()), kept, dropped);
  q->vars2_.adopt(kept_second, kept, dropped);
}

// --- Slots

PyObject* quad_expr_new(PyTypeObject* type, PyObject*, PyObject*) {
  return entry([&] {
    Ref self = Ref::check(type->tp_alloc(type, 0));
    // The linear part is set at allocation, so `quad_lin` works even if `__init__` is never
    // called.
    quad(self.get())->lin_ = new_lin_expr().release();
    return self.release();
  });
}

int quad_expr_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    PyObject* expr;
    parse_tuple_arguments({"__init__", {"expr"}, 0}, args, kwargs, &expr);
    if (!expr) expr = Py_None;
    // `keep` holds `expr` while the old linear part is dropped. For example, in
    // `q.__init__(q.getLinExpr())`, `set_lin` would otherwise release the very object being read.
    Ref keep = Ref::borrow(expr);
    // Terms and linear part are reset first, so calling `__init__` again on a used expression
    // starts from empty.
    reset_terms(self);
    set_lin(self, new_lin_expr());
    if (expr == Py_None) return 0;
    if (is_quad_expr(expr)) {
      {
        Releases dropped;
        // Another QuadExpr's terms are shared, not copied, and its linear part is copied. The two
        // expressions never share a linear part.
        share_terms(self, quad(expr)->coeffs_, quad(expr)->vars1_, quad(expr)->vars2_, dropped);
      }
      set_lin(self, copy_lin_expr(quad_lin(expr).get()));
      return 0;
    }
    // Anything else goes to the `LinExpr` constructor, which decides what it accepts and raises
    // for what it does not.
    set_lin(self, Ref::check(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&LinExprType), expr)));
    return 0;
  });
}

int quad_expr_traverse(PyObject* self, visitproc visit, void* arg) {
  QuadExprObject* q = quad(self);
  // The coefficient store holds doubles only, so only the two variable stores and the linear part
  // are visited.
  Py_VISIT(q->vars1_.buffer_object());
  Py_VISIT(q->vars2_.buffer_object());
  Py_VISIT(q->lin_);
  return 0;
}

int quad_expr_clear(PyObject* self) {
  Releases dropped;
  quad(self)->coeffs_.release(dropped);
  quad(self)->vars1_.release(dropped);
  quad(self)->vars2_.release(dropped);
  dropped.add(quad(self)->lin_);
  // After clearing, `lin_` is null and every `quad_lin` call raises `TypeError`.
  quad(self)->lin_ = nullptr;
  return 0;
}

void quad_expr_dealloc(PyObject* self) {
  // Untracked first, so the collector never visits an object that is half cleared.
  PyObject_GC_UnTrack(self);
  quad_expr_clear(self);
  Py_TYPE(self)->tp_free(self);
}

PyObject* quad_expr_str(PyObject* self) {
  return entry([&] {
    QuadExprObject* q = quad(self);
    // Snapshots of the three stores: `variable_name` may run user code that changes the expression
    // while the loop runs.
    ScopedColumn<double> coeffs(q->coeffs_);
    ScopedColumn<PyObject*> first(q->vars1_), second(q->vars2_);
    Ref pieces = Ref::check(PyList_New(0));
    for (Py_ssize_t i = 0; i < coeffs.size(); ++i) {
      Ref name1 = variable_name(first[i]);
      Ref name2 = variable_name(second[i]);
      // A term whose two variables are the same is passed to `append_term` as `square`.
      const bool square = var_same_as(first[i], second[i]);
      append_term(pieces.get(), coeffs[i], name1.get(), name2.get(), square);
    }
    append_linear_text(pieces.get(), quad_lin(self).get());
    return framed_text("QuadExpr", pieces.get()).release();
  });
}

// --- Python methods

PyObject* add_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"add", {"expr", "mult"}, 1}, args, nargs, kw, values);
    add(self, values[0], values[1]);
    return new_none();
  });
}

PyObject* add_constant_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    PyObject* c;
    parse_arguments({"addConstant", {"c"}, 1}, args, nargs, kw, &c);
    // Converted before the linear part is read, for the same reason as in `add`.
    const double value = number_value(c);
    lin_add_constant(quad_lin(self).get(), value);
    return new_none();
  });
}

PyObject* get_constant_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getConstant", nargs, kw);
    return PyObject_CallMethodNoArgs(quad_lin(self).get(), ZDD_NAME("getConstant"));
  });
}

PyObject* add_terms_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"addTerms", {"coeffs", "vars", "vars2"}, 2}, args, nargs, kw, values);
    // A missing `vars2` becomes None, which selects the linear form.
    add_terms(self, values[0], values[1], values[2] ? values[2] : Py_None);
    return new_none();
  });
}

PyObject* clear_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    // The linear part is cleared first. If that raises, the quadratic terms are left as they were.
    Ref r = Ref::check(PyObject_CallMethodNoArgs(quad_lin(self).get(), ZDD_NAME("clear")));
    reset_terms(self);
    return new_none();
  });
}

PyObject* copy_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    parse_no_arguments("copy", nargs, kw);
    return copy_quad_expr(self).release();
  });
}

template <int Which>
PyObject* get_item_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  // `Which` picks both the method name used in error messages and the column read: 0 for
  // coefficients, 1 and 2 for the variables.
  static const char* const names[] = {"getCoeff", "getVar1", "getVar2"};
  return entry([&] {
    PyObject* index;
    parse_arguments({names[Which], {"i"}, 1}, args, nargs, kw, &index);
    QuadExprObject* q = quad(self);
    // The size is handed over as a callback, not as a value read beforehand.
    const Py_ssize_t i = term_position(index, [&] { return q->coeffs_.size(); });
    if (Which == 0) return PyFloat_FromDouble(q->coeffs_[i]);
    const ObjectColumn& vars = Which == 1 ? q->vars1_ : q->vars2_;
    // The store holds the variable; the caller gets a new reference of its own.
    return Ref::borrow(vars[i]).release();
  });
}

PyObject* get_lin_expr_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getLinExpr", nargs, kw);
    // The live linear part: changes made through it change this expression.
    return quad_lin(self).release();
  });
}

PyObject* get_value_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getValue", nargs, kw);
    QuadExprObject* q = quad(self);
    // The value is the linear part's value plus each `coeff * X(first) * X(second)`. For example,
    // a linear value of 1 plus `2*x*y` with `x = 3` and `y = 4` gives `1 + 2*3*4 = 25`.
    Ref value = Ref::check(PyObject_CallMethodNoArgs(quad_lin(self).get(), ZDD_NAME("getValue")));
    ScopedColumn<double> coeffs(q->coeffs_);
    ScopedColumn<PyObject*> first(q->vars1_), second(q->vars2_);
    // With no quadratic terms, the linear part's value is returned as is.
    if (coeffs.size() == 0) return value.release();
    Ref attr = qvx_constant("Attr");
    // The attribute name is read once, outside the loop.
    Ref x_name = Ref::check(PyObject_GetAttrString(attr.get(), "X"));
    for (Py_ssize_t i = 0; i < coeffs.size(); ++i) {
      Ref x1 = var_get_attr(first[i], x_name.get());
      Ref x2 = var_get_attr(second[i], x_name.get());
      Ref coeff = Ref::check(PyFloat_FromDouble(coeffs[i]));
      Ref partial = Ref::check(PyNumber_Multiply(coeff.get(), x1.get()));
      Ref term = Ref::check(PyNumber_Multiply(partial.get(), x2.get()));
      value = Ref::check(PyNumber_Add(value.get(), term.get()));
    }
    return value.release();
  });
}

PyObject* remove_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* item;
    parse_arguments({"remove", {"item"}, 1}, args, nargs, kw, &item);
    // Positions refer to the terms as they were when remove began: a Var
    // subclass's sameAs may change the expression meanwhile.
    ScopedColumn<double> coeffs(quad(self)->coeffs_);
    ScopedColumn<PyObject*> first(quad(self)->vars1_), second(quad(self)->vars2_);
    // `bool` is a subclass of `int`, so `remove(True)` removes the term at position 1. A position
    // out of range removes nothing and raises nothing.
    if (PyLong_Check(item)) {
      remove_terms(self, coeffs, first, second, removed_position(item, coeffs.size()));
    } else if (is_var(item)) {
      std::vector<Py_ssize_t> drop;
      // Drops every term in which the Var appears on either side. The Var is then also removed
      // from the linear part.
      for (Py_ssize_t i = 0; i < first.len; ++i)
        if (var_same_as(first[i], item) || var_same_as(second[i], item)) drop.push_back(i);
      // No rebuild is needed when the Var appears in no quadratic term.
      if (!drop.empty()) remove_terms(self, coeffs, first, second, drop);
      Ref r = Ref::check(PyObject_CallMethodOneArg(quad_lin(self).get(), ZDD_NAME("remove"), item));
    } else {
      raise(PyExc_TypeError, "Argument `item` should be an integer or Var");
    }
    return new_none();
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    return PyLong_FromSsize_t(quad(self)->coeffs_.size());
  });
}

PyObject* reduce_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kw);
    // From snapshots: making the Lists may start a collection whose
    // finalisers change the expression.
    ScopedColumn<double> coeff_terms(quad(self)->coeffs_);
    ScopedColumn<PyObject*> first(quad(self)->vars1_), second(quad(self)->vars2_);
    // The coefficients go out as a `List` of floats. The variable lists share the snapshot's
    // columns.
    Ref coeffs = list_of_items(column_to_list(coeff_terms, true).get(), coeff_terms.size());
    Ref vars1 = list_sharing(first), vars2 = list_sharing(second);
    // The linear part as a copy: copy.copy hands the state on unchanged, and
    // the copy must not share the linear part it goes on to change.
    Ref lin = copy_lin_expr(quad_lin(self).get());
    Ref fields =
        Ref::check(Py_BuildValue("(OOOO)", coeffs.get(), lin.get(), vars1.get(), vars2.get()));
    return reduce_to_state(self, kQuadExprUnpickleDef, fields).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    // The state must be a tuple of four.
    require_state(fields, 4);
    ListObject* coeffs = pickled_list(PyTuple_GET_ITEM(fields, 0));
    PyObject* lin = PyTuple_GET_ITEM(fields, 1);
    require_type(lin, &LinExprType, "lin_", false, false);
    ListObject* vars1 = pickled_list(PyTuple_GET_ITEM(fields, 2));
    ListObject* vars2 = pickled_list(PyTuple_GET_ITEM(fields, 3));
    // All three lists must have the same length, or `ValueError` is raised before anything
    // changes.
    if (coeffs->column.len != vars1->column.len || coeffs->column.len != vars2->column.len)
      raise(PyExc_ValueError, "The pickled coefficients and variables differ in number");
    const Py_ssize_t n = coeffs->column.len;
    ScopedColumn<PyObject*> first(vars1->column), second(vars2->column);
    Ref items = column_to_list(coeffs->column, true);
    // The coefficients pass through a Python list into a new buffer of doubles. The variable
    // stores share the pickled lists' columns directly.
    DoubleBuffer* numbers = double_buffer_from_list(items.get());
    Releases dropped;
    QuadExprObject* q = quad(self);
    q->coeffs_.adopt(numbers, n, dropped);
    q->vars1_.share(first, dropped);
    q->vars2_.share(second, dropped);
    // The pickled `LinExpr` itself becomes the linear part, not a copy. The old part is released
    // through `dropped`.
    dropped.add(q->lin_);
    Py_INCREF(lin);
    q->lin_ = lin;
    return new_none();
  });
}

// Default argument tuples: `mult = 1.0` for `add`, and `vars2 = None` for `addTerms`.
PyObject* add_defaults() { return Py_BuildValue("(d)", 1.0); }
PyObject* add_terms_defaults() { return Py_BuildValue("(O)", Py_None); }

const MemberDef kMembers[] = {
    metaclass_member<&QuadExprType>(),
    {{"add", add_method,
      "\nSIGNATURE:\n    add(expr, mult=1.0)\n\nPURPOSE:\n    Add a linear or quadratic"
      " expression, times a multiplier, to the expression.\n\nARGUMENTS:\n    expr: a LinExpr"
      " or QuadExpr.\n    mult: the multiplier, 1.0 unless given.\n\nEXAMPLE:\n"
      "    quad.add(x * y, 2.0)\n"},
     Decoration::kNone, nullptr, add_defaults},
    {{"addConstant", add_constant_method,
      "\nSIGNATURE:\n    addConstant(c)\n\nPURPOSE:\n    Add a number to the expression's"
      " constant.\n\nARGUMENTS:\n    c: the number.\n\nEXAMPLE:\n    quad.addConstant(2.0)\n"}},
    {{"getConstant", get_constant_method,
      "\nSIGNATURE:\n    getConstant()\n\nPURPOSE:\n    Get the expression's constant.\n\n"
      "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    c = quad.getConstant()\n"}},
    {{"addTerms", add_terms_method,
      "\nSIGNATURE:\n    addTerms(coeffs, vars, vars2=None)\n\nPURPOSE:\n    Add linear terms"
      " (vars2 not given) or quadratic terms to the expression.\n\nARGUMENTS:\n    coeffs: a"
      " number, or a list, tuple or numpy array of numbers.\n    vars: a Var, or a list of Var"
      " of the same length.\n    vars2: the second Var of each quadratic term, like vars.\n\n"
      "EXAMPLE:\n    quad.addTerms(2.0, x, y)\n    quad.addTerms([1.0, 3.0], [x, y], [y, y])\n\n"
      "NOTE:\n    Terms whose coefficient is 0 are not added; a pair is stored with the"
      " variable of smaller index first.\n"},
     Decoration::kNone, nullptr, add_terms_defaults},
    {{"clear", clear_method,
      "\nSIGNATURE:\n    clear()\n\nPURPOSE:\n    Remove every term and set the constant to"
      " 0.0.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    quad.clear()\n"}},
    {{"copy", copy_method,
      "\nSIGNATURE:\n    copy()\n\nPURPOSE:\n    Get a copy of the expression.\n\nARGUMENTS:\n"
      "    None.\n\nEXAMPLE:\n    other = quad.copy()\n"}},
    {{"getCoeff", get_item_method<0>,
      "\nSIGNATURE:\n    getCoeff(index)\n\nPURPOSE:\n    Get the coefficient of a quadratic"
      " term.\n\nARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n"
      "    c = quad.getCoeff(0)\n"}},
    {{"getVar1", get_item_method<1>,
      "\nSIGNATURE:\n    getVar1(index)\n\nPURPOSE:\n    Get the first variable of a quadratic"
      " term.\n\nARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n"
      "    x = quad.getVar1(0)\n"}},
    {{"getVar2", get_item_method<2>,
      "\nSIGNATURE:\n    getVar2(index)\n\nPURPOSE:\n    Get the second variable of a quadratic"
      " term.\n\nARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n"
      "    y = quad.getVar2(0)\n"}},
    {{"getLinExpr", get_lin_expr_method,
      "\nSIGNATURE:\n    getLinExpr()\n\nPURPOSE:\n    Get the linear part of the expression"
      " (not a copy).\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    lin = quad.getLinExpr()\n"}},
    {{"getValue", get_value_method,
      "\nSIGNATURE:\n    getValue()\n\nPURPOSE:\n    Get the value of the expression in the"
      " current solution.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    value = quad.getValue()\n"}},
    {{"remove", remove_method,
      "\nSIGNATURE:\n    remove(item)\n\nPURPOSE:\n    Remove the quadratic term at a position,"
      " or every term of a variable.\n\nARGUMENTS:\n    item: a position (int) or a Var.\n\n"
      "EXAMPLE:\n    quad.remove(0)\n    quad.remove(x)\n"}},
    {{"size", size_method,
      "\nSIGNATURE:\n    size()\n\nPURPOSE:\n    Get the number of quadratic terms.\n\n"
      "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    n = quad.size()\n"}},
    {{"__reduce__", reduce_method, nullptr}},
    {{"__setstate__", setstate_method, nullptr}},
};

// Filled in by `prepare_quad_expr_type`.
PyNumberMethods kNumber = {};

}  // namespace

const char* const kQuadExprInitDoc =
    "\nSIGNATURE:\n    __init__(expr=None)\n\nPURPOSE:\n    Create a quadratic expression.\n\n"
    "ARGUMENTS:\n    expr: None, a QuadExpr (copied), or anything LinExpr() takes, which becomes"
    " the linear part.\n\nEXAMPLE:\n    QuadExpr()\n    QuadExpr(2 * x * x)\n";

const FunctionDef kQuadExprUnpickleDef{"_unpickle_QuadExpr", unpickle_instance, nullptr};

PyTypeObject QuadExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_quad_expr_type() {
  static PyMethodDef methods[] = {
      metaclass_method<&QuadExprType>(),
      {nullptr, nullptr, 0, nullptr},
  };
  declare_class(QuadExprType, {"derozozad.QuadExpr", sizeof(QuadExprObject), &OperandType, methods});
  // Collected because an expression holds variables and its linear part.
  QuadExprType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  QuadExprType.tp_new = quad_expr_new;
  QuadExprType.tp_init = quad_expr_init;
  QuadExprType.tp_traverse = quad_expr_traverse;
  QuadExprType.tp_clear = quad_expr_clear;
  QuadExprType.tp_dealloc = quad_expr_dealloc;
  QuadExprType.tp_str = quad_expr_str;
  QuadExprType.tp_repr = repr_by_str;
  kNumber.nb_inplace_add = inplace_add_slot<inplace_add>;
  // Subtraction uses the same `inplace_add` routine, wrapped by `inplace_subtract_slot`.
  kNumber.nb_inplace_subtract = inplace_subtract_slot<inplace_add>;
  kNumber.nb_inplace_multiply = inplace_multiply_slot<inplace_multiply>;
  QuadExprType.tp_as_number = &kNumber;
}

void install_quad_expr_members() {
  install_members(&QuadExprType, "QuadExpr", kMembers, std::size(kMembers));
}

// ---------------------------------------------------------------------------
// The typed building functions.

Ref quad_lin(PyObject* g) {
  // Returns a new reference, which keeps the linear part alive for the caller even if `lin_` is
  // replaced meanwhile.
  PyObject* lin = quad(g)->lin_;
  if (!lin) raise(PyExc_TypeError, "The QuadExpr was cleared and has no linear part");
  return Ref::borrow(lin);
}

// Unlike `new_quad_expr`, the term stores are not reset, and the linear part comes from
// `blank_lin_expr`.
Ref blank_quad_expr() {
  Ref r = Ref::check(QuadExprType.tp_alloc(&QuadExprType, 0));
  quad(r.get())->lin_ = blank_lin_expr().release();
  return r;
}

Ref new_quad_expr() {
  Ref r = Ref::check(QuadExprType.tp_alloc(&QuadExprType, 0));
  reset_terms(r.get());
  quad(r.get())->lin_ = new_lin_expr().release();
  return r;
}

Ref copy_quad_expr(PyObject* g) {
  // The linear part is copied before allocation: if the copy raises, no new object is made.
  Ref lin = copy_lin_expr(quad_lin(g).get());
  Ref r = Ref::check(QuadExprType.tp_alloc(&QuadExprType, 0));
  {
    Releases none;  // the new expression holds nothing yet
    share_terms(r.get(), quad(g)->coeffs_, quad(g)->vars1_, quad(g)->vars2_, none);
  }
  quad(r.get())->lin_ = lin.release();
  return r;
}

void quad_add_term(PyObject* g, PyObject* first, PyObject* second, double coeff) {
  // Compared on the converted double, so `-0.0` is skipped as well.
  if (coeff == 0.0) return;
  if (!var_index_less(first, second)) std::swap(first, second);
  const PendingTerm term = {first, second, coeff};
  append_terms(g, &term, 1, is_collected(first) || is_collected(second));
}

void quad_add_expr(PyObject* g, PyObject* other, double mult) {
  // A zero multiplier changes nothing, not even the linear part.
  if (mult == 0.0) return;
  // Snapshots are taken before any change. For `q.add(q)`, the terms appended are the ones `q` had
  // when the call began.
  ScopedColumn<double> coeffs(quad(other)->coeffs_);
  ScopedColumn<PyObject*> first(quad(other)->vars1_), second(quad(other)->vars2_);
  lin_add_expr(quad_lin(g).get(), quad_lin(other).get(), mult);
  Releases dropped;
  // Only the snapshot is scaled: `other`'s own coefficients stay as they were.
  if (mult != 1.0) scale_column(coeffs, mult, dropped);
  QuadExprObject* q = quad(g);
  if (q->coeffs_.size() != 0) {  // room in the three stores before any changes
    q->coeffs_.prepare_append_column(coeffs, dropped);
    q->vars1_.prepare_append_column(first, dropped);
    q->vars2_.prepare_append_column(second, dropped);
  }
  q->coeffs_.add_column(coeffs, dropped);
  q->vars1_.add_column(first, dropped);
  q->vars2_.add_column(second, dropped);
}

// ---------------------------------------------------------------------------
// The reader.

QuadExprReader::QuadExprReader(PyObject* expr)
    : expr_(Ref::borrow(expr)), exact_(is_exact(expr)), size_(0) {
  // For the exact type, the reader shares the columns and reads them directly. For a subclass,
  // each read calls the Python method by name.
  if (exact_) {
    Releases none;  // the reader's columns hold nothing yet
    coeffs_.share(quad(expr)->coeffs_, none);
    vars1_.share(quad(expr)->vars1_, none);
    vars2_.share(quad(expr)->vars2_, none);
    size_ = coeffs_.size();
    return;
  }
  Ref size = Ref::check(PyObject_CallMethodNoArgs(expr, ZDD_NAME("size")));
  size_ = PyLong_AsSsize_t(size.get());
  // -1 is also a valid return value, so the error indicator decides whether the call failed.
  if (size_ == -1 && PyErr_Occurred()) throw PyError{};
}

double QuadExprReader::coeff(Py_ssize_t i) const {
  if (exact_) return coeffs_[i];
  Ref c = Ref::check(PyObject_CallMethod(expr_.get(), "getCoeff", "n", i));
  return number_value(c.get());
}

PyObject* QuadExprReader::var1(Py_ssize_t i) {
  if (exact_) return vars1_[i];
  // `held_` keeps the returned variable alive. Each `var1` or `var2` call replaces it, so a
  // returned pointer lasts only until the next call.
  held_ = Ref::check(PyObject_CallMethod(expr_.get(), "getVar1", "n", i));
  return held_.get();
}

PyObject* QuadExprReader::var2(Py_ssize_t i) {
  if (exact_) return vars2_[i];
  held_ = Ref::check(PyObject_CallMethod(expr_.get(), "getVar2", "n", i));
  return held_.get();
}

}  // namespace zdd
