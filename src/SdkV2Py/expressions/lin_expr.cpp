// LinExpr: a linear expression, terms coefficient * variable in insertion
// order plus a constant.
//
// The terms live in two copy-on-write columns (term_store.hpp): coefficients
// as doubles (they are Python floats, always) and variables as owned
// references. Copies share both columns in constant time; appending to a
// copy that owns the tip of its columns is an amortised constant-time
// append, so a chain of sums built step by step never copies the terms.
//
// The collector: an exact LinExpr whose variables the collector does not
// track (plain Var handles) can be in no cycle, and models hold hundreds of
// thousands of them at once, which every full collection would walk. So an
// exact LinExpr starts untracked and is tracked as soon as its variables'
// buffer is (follow_buffer), after every change of that column; subclass
// instances, which may hold anything in their dict, are always tracked.
#include <cmath>
#include <iterator>
#include <vector>

#include "expressions/expressions.hpp"
#include "expressions/free_list.hpp"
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

LinExprObject* lin(PyObject* o) { return as_lin_expr(o); }
bool is_exact(PyObject* o) { return Py_IS_TYPE(o, &LinExprType); }

// After any change of e's variables column: an untracked expression is
// tracked once its buffer is, and otherwise marks the buffer it holds, so
// that no sharer stores a collected item in it (term_store.hpp).
void follow_buffer(PyObject* e) {
  if (lin(e)->tracked_) return;
  ObjectBuffer* b = lin(e)->vars_.buf;
  if (!b) return;
  if (b->tracked) {
    PyObject_GC_Track(e);
    lin(e)->tracked_ = true;
  } else {
    b->untracked_holder = true;
  }
}

bool is_term_sequence(PyObject* coeffs) {
  return PyList_Check(coeffs) || PyTuple_Check(coeffs) || PyObject_TypeCheck(coeffs, &ListType) ||
         PyArray_Check(coeffs);
}

void add_terms(PyObject* self, PyObject* coeffs, PyObject* vars) {
  if (is_term_sequence(coeffs)) {
    const Py_ssize_t n = PyObject_Length(coeffs);
    if (n < 0) throw PyError{};
    for (Py_ssize_t i = 0; i < n; ++i) {
      Ref c = sequence_item(coeffs, i);
      if (is_zero_coefficient(c.get())) continue;
      Ref v = sequence_item(vars, i);
      if (!is_var(v.get())) raise_error("Expect a list of var");
      lin_add_term(self, v.get(), number_value(c.get()));
    }
    return;
  }
  if (!is_var(vars)) raise_error("Expect a var");
  if (is_zero_coefficient(coeffs)) return;
  lin_add_term(self, vars, number_value(coeffs));
}

// Methods that the constructor and the operators call by name, so a
// subclass that redefines them is used.
void call_add_terms(PyObject* self, PyObject* coeffs, PyObject* vars) {
  if (is_exact(self)) {
    add_terms(self, coeffs, vars);
    return;
  }
  Ref r = Ref::check(PyObject_CallMethodObjArgs(self, ZDD_NAME("addTerms"), coeffs, vars, nullptr));
}

// addConstant(c): the constant plus c's double (never a sum in c's own
// type: numpy would add a float16 in half precision).
void add_constant_object(PyObject* self, PyObject* c) {
  lin(self)->constant_ += number_value(c);
}

void call_add_constant(PyObject* self, PyObject* c) {
  if (is_exact(self)) {
    add_constant_object(self, c);
    return;
  }
  Ref r = Ref::check(PyObject_CallMethodOneArg(self, ZDD_NAME("addConstant"), c));
}

Ref get_constant(PyObject* e) {
  if (is_exact(e)) return Ref::check(PyFloat_FromDouble(lin(e)->constant_));
  return Ref::check(PyObject_CallMethodNoArgs(e, ZDD_NAME("getConstant")));
}

// New empty term stores (copies made earlier keep theirs) and constant 0.0.
void reset(PyObject* self) {
  Releases dropped;
  lin(self)->coeffs_.fresh(dropped);
  lin(self)->vars_.fresh(dropped);
  lin(self)->constant_ = 0.0;
  follow_buffer(self);
}

// Both term stores take the buffers given (owned), `n` items each.
void install_terms(PyObject* self, DoubleBuffer* coeffs, ObjectBuffer* vars, Py_ssize_t n,
                   Releases& dropped) {
  lin(self)->coeffs_.adopt(coeffs, n, dropped);
  lin(self)->vars_.adopt(vars, n, dropped);
  follow_buffer(self);
}

// Both term stores share those of `other` (an exact snapshot or expression).
void share_terms(PyObject* self, const DoubleColumn& coeffs, const ObjectColumn& vars,
                 Releases& dropped) {
  lin(self)->coeffs_.share(coeffs, dropped);
  lin(self)->vars_.share(vars, dropped);
  follow_buffer(self);
}

// The in-place operators; each returns the expression itself.
void inplace_add(PyObject* self, PyObject* other) {
  if (is_exact(other)) {  // e += c * x: the usual case, tested first (it is no number nor Var)
    lin_add_expr(self, other, 1.0);
  } else if (is_number(other)) {
    lin(self)->constant_ += number_value(other);
  } else if (is_var(other)) {
    lin_add_term(self, other, 1.0);
  } else if (is_lin_expr(other)) {
    lin_add_expr(self, other, 1.0);
  } else {
    raise_format(PyExc_TypeError, "unsupport operation +=: `%s` and `%s`", type_name(self),
                 type_name(other));
  }
}

void inplace_multiply(PyObject* self, PyObject* other) {
  if (!is_number(other))
    raise_format(PyExc_TypeError, "unsupport operation *=: `%s` and `%s`", type_name(self),
                 type_name(other));
  // Read before anything changes: a number that cannot be read leaves the
  // expression as it was.
  const double factor = number_value(other);
  Releases dropped;
  scale_column(lin(self)->coeffs_, factor, dropped);
  lin(self)->constant_ *= factor;
}

// --- Slots

// The operators make and drop a LinExpr per term written: exact ones are
// kept for reuse.
FreeList<256> free_lin_exprs;

// Exact expressions start untracked, subclass instances tracked.
PyObject* alloc_lin_expr(PyTypeObject* type) {
  if (type != &LinExprType) {
    PyObject* self = type->tp_alloc(type, 0);  // tracked
    if (self) lin(self)->tracked_ = true;
    return self;
  }
  PyObject* self = free_lin_exprs.take();
  if (!self) {
    self = reinterpret_cast<PyObject*>(PyObject_GC_New(LinExprObject, &LinExprType));
    if (!self) return nullptr;
  }
  lin(self)->coeffs_ = {nullptr, 0};
  lin(self)->vars_ = {nullptr, 0};
  lin(self)->constant_ = 0.0;
  lin(self)->tracked_ = false;
  return self;
}

PyObject* lin_expr_init_new(PyTypeObject* type, PyObject*, PyObject*) {
  return alloc_lin_expr(type);
}

// The copy form: the term stores shared, the constant through getConstant()
// of a subclass.
bool copy_form(PyObject* self, PyObject* arg1) {
  if (!is_lin_expr(arg1)) return false;
  Ref keep = Ref::borrow(arg1);
  {
    Releases dropped;
    share_terms(self, lin(arg1)->coeffs_, lin(arg1)->vars_, dropped);
  }
  call_add_constant(self, get_constant(arg1).get());
  return true;
}

void set_constant(PyObject* self, double c) { lin(self)->constant_ = c; }

const ConstructorForms kForms = {reset, call_add_terms, copy_form, set_constant, false};

int lin_expr_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    construct_expression(kForms, self, args, kwargs);
    return 0;
  });
}

int lin_expr_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(lin(self)->vars_.buffer_object());
  return 0;
}

// A cleared expression is an empty one: every method keeps working.
int lin_expr_clear(PyObject* self) {
  Releases dropped;
  lin(self)->coeffs_.release(dropped);
  lin(self)->vars_.release(dropped);
  return 0;
}

void lin_expr_dealloc(PyObject* self) {
  if (lin(self)->tracked_) PyObject_GC_UnTrack(self);
  lin_expr_clear(self);
  if (Py_IS_TYPE(self, &LinExprType) && free_lin_exprs.keep(self)) return;
  Py_TYPE(self)->tp_free(self);
}

PyObject* lin_expr_str(PyObject* self) {
  return entry([&] {
    ScopedColumn<double> coeffs(lin(self)->coeffs_);
    ScopedColumn<PyObject*> vars(lin(self)->vars_);
    const double constant = lin(self)->constant_;
    Ref pieces = Ref::check(PyList_New(0));
    for (Py_ssize_t i = 0; i < coeffs.len; ++i) {
      Ref name = variable_name(vars[i]);
      append_term(pieces.get(), coeffs[i], name.get(), nullptr, false);
    }
    append_term(pieces.get(), constant, nullptr, nullptr, false);
    return framed_text("LinExpr", pieces.get()).release();
  });
}

// --- Python methods

PyObject* get_coeff_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    PyObject* index;
    parse_arguments({"getCoeff", {"index"}, 1}, args, nargs, kw, &index);
    const Py_ssize_t i = term_position(index, [&] { return lin(self)->coeffs_.len; });
    return PyFloat_FromDouble(lin(self)->coeffs_[i]);
  });
}

PyObject* get_var_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kw) {
  return entry([&] {
    PyObject* index;
    parse_arguments({"getVar", {"index"}, 1}, args, nargs, kw, &index);
    const Py_ssize_t i = term_position(index, [&] { return lin(self)->vars_.len; });
    return Ref::borrow(lin(self)->vars_[i]).release();
  });
}

// The value in the current solution: one attribute query per term, Python
// arithmetic, coefficient on the left.
Ref value_of(PyObject* self) {
  ScopedColumn<double> coeffs(lin(self)->coeffs_);
  ScopedColumn<PyObject*> vars(lin(self)->vars_);
  Ref value = Ref::check(PyFloat_FromDouble(lin(self)->constant_));
  if (coeffs.len == 0) return value;
  Ref attr = qvx_constant("Attr");
  Ref x_name = Ref::check(PyObject_GetAttrString(attr.get(), "X"));
  for (Py_ssize_t i = 0; i < coeffs.len; ++i) {
    Ref x = var_get_attr(vars[i], x_name.get());
    Ref coeff = Ref::check(PyFloat_FromDouble(coeffs[i]));
    Ref term = Ref::check(PyNumber_Multiply(coeff.get(), x.get()));
    value = Ref::check(PyNumber_Add(value.get(), term.get()));
  }
  return value;
}

PyObject* add_constant_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    PyObject* c;
    parse_arguments({"addConstant", {"c"}, 1}, args, nargs, kw, &c);
    add_constant_object(self, c);
    return new_none();
  });
}

PyObject* get_constant_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                              PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getConstant", nargs, kw);
    return PyFloat_FromDouble(lin(self)->constant_);
  });
}

PyObject* size_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                      PyObject* kw) {
  return entry([&] {
    parse_no_arguments("size", nargs, kw);
    return PyLong_FromSsize_t(lin(self)->coeffs_.len);
  });
}

PyObject* clear_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                       PyObject* kw) {
  return entry([&] {
    parse_no_arguments("clear", nargs, kw);
    reset(self);
    return new_none();
  });
}

// The terms of the snapshot but those at `drop`, installed in buffers of
// the expression's own (removal always gives it those, even of nothing).
void remove_terms(PyObject* self, const DoubleColumn& coeffs, const ObjectColumn& vars,
                  const std::vector<Py_ssize_t>& drop) {
  Ref kept_coeffs = Ref::steal(
      reinterpret_cast<PyObject*>(DoubleColumn::without_positions(coeffs, drop)));
  ObjectBuffer* kept_vars = ObjectColumn::without_positions(vars, drop);
  Releases dropped;
  install_terms(self, reinterpret_cast<DoubleBuffer*>(kept_coeffs.release()), kept_vars,
                coeffs.len - Py_ssize_t(drop.size()), dropped);
}

PyObject* remove_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    PyObject* item;
    parse_arguments({"remove", {"item"}, 1}, args, nargs, kw, &item);
    // Positions refer to the terms as they were when remove began: a Var
    // subclass's sameAs may change the expression meanwhile.
    ScopedColumn<double> coeffs(lin(self)->coeffs_);
    ScopedColumn<PyObject*> vars(lin(self)->vars_);
    if (PyLong_Check(item)) {
      remove_terms(self, coeffs, vars, removed_position(item, coeffs.len));
    } else if (is_var(item)) {
      std::vector<Py_ssize_t> drop;
      for (Py_ssize_t i = 0; i < vars.len; ++i)
        if (var_same_as(vars[i], item)) drop.push_back(i);
      if (!drop.empty()) remove_terms(self, coeffs, vars, drop);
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
    // The term stores pickle as Lists: len_ and the whole backing list.
    // From snapshots: making the Lists may start a collection whose
    // finalisers change the expression.
    ScopedColumn<double> coeff_terms(lin(self)->coeffs_);
    ScopedColumn<PyObject*> var_terms(lin(self)->vars_);
    Ref coeffs = list_of_items(column_to_list(coeff_terms, true).get(), coeff_terms.len);
    Ref vars = list_sharing(var_terms);
    Ref fields = Ref::check(Py_BuildValue("(OdO)", coeffs.get(), lin(self)->constant_, vars.get()));
    return reduce_to_state(self, kLinExprUnpickleDef, fields).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    require_state(fields, 3);
    ListObject* coeffs = pickled_list(PyTuple_GET_ITEM(fields, 0));
    const double constant = number_value(PyTuple_GET_ITEM(fields, 1));
    ListObject* vars = pickled_list(PyTuple_GET_ITEM(fields, 2));
    if (coeffs->column.len != vars->column.len)
      raise(PyExc_ValueError, "The pickled coefficients and variables differ in number");
    const Py_ssize_t n = coeffs->column.len;
    ScopedColumn<PyObject*> held_vars(vars->column);
    Ref items = column_to_list(coeffs->column, true);
    DoubleBuffer* numbers = double_buffer_from_list(items.get());
    Releases dropped;
    lin(self)->coeffs_.adopt(numbers, n, dropped);
    lin(self)->vars_.share(held_vars, dropped);
    follow_buffer(self);
    lin(self)->constant_ = constant;
    return new_none();
  });
}

PyObject* add_defaults() { return Py_BuildValue("(d)", 1.0); }

const MemberDef kMembers[] = {
    metaclass_member<&LinExprType>(),
    {{"addTerms", add_terms_method<add_terms>,
      "\nSIGNATURE:\n    addTerms(coeffs, vars)\n\nPURPOSE:\n    Add one term, or a list of"
      " terms, to the expression.\n\nARGUMENTS:\n    coeffs: a number, or a list, tuple or"
      " numpy array of numbers.\n    vars: a Var, or a list of Var of the same length.\n\n"
      "EXAMPLE:\n    expr.addTerms(2.0, x)\n    expr.addTerms([1.0, 2.0], [x, y])\n\nNOTE:\n"
      "    Terms whose coefficient is 0 are not added.\n"}},
    {{"add", add_expr_method<&LinExprType, lin_add_expr>,
      "\nSIGNATURE:\n    add(expr, mult=1.0)\n\nPURPOSE:\n    Add a linear expression, times"
      " a multiplier, to the expression.\n\nARGUMENTS:\n    expr: a LinExpr.\n    mult: the"
      " multiplier, 1.0 unless given.\n\nEXAMPLE:\n    expr.add(x + y, 2.0)\n"},
     Decoration::kNone, nullptr, add_defaults},
    {{"getCoeff", get_coeff_method,
      "\nSIGNATURE:\n    getCoeff(index)\n\nPURPOSE:\n    Get the coefficient of a term.\n\n"
      "ARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n"
      "    c = expr.getCoeff(0)\n"}},
    {{"getVar", get_var_method,
      "\nSIGNATURE:\n    getVar(index)\n\nPURPOSE:\n    Get the variable of a term.\n\n"
      "ARGUMENTS:\n    index: the term's position, from 0.\n\nEXAMPLE:\n    x = expr.getVar(0)\n"}},
    {{"getValue", get_value_method<value_of>,
      "\nSIGNATURE:\n    getValue()\n\nPURPOSE:\n    Get the value of the expression in the"
      " current solution.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    value = expr.getValue()\n"}},
    {{"addConstant", add_constant_method,
      "\nSIGNATURE:\n    addConstant(c)\n\nPURPOSE:\n    Add a number to the expression's"
      " constant.\n\nARGUMENTS:\n    c: the number.\n\nEXAMPLE:\n    expr.addConstant(2.0)\n"}},
    {{"getConstant", get_constant_method,
      "\nSIGNATURE:\n    getConstant()\n\nPURPOSE:\n    Get the expression's constant.\n\n"
      "ARGUMENTS:\n    None.\n\nEXAMPLE:\n    c = expr.getConstant()\n"}},
    {{"size", size_method,
      "\nSIGNATURE:\n    size()\n\nPURPOSE:\n    Get the number of terms, the constant not"
      " counted.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    n = expr.size()\n"}},
    {{"clear", clear_method,
      "\nSIGNATURE:\n    clear()\n\nPURPOSE:\n    Remove every term and set the constant to"
      " 0.0.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    expr.clear()\n"}},
    {{"remove", remove_method,
      "\nSIGNATURE:\n    remove(item)\n\nPURPOSE:\n    Remove the term at a position, or every"
      " term of a variable.\n\nARGUMENTS:\n    item: a position (int) or a Var.\n\nEXAMPLE:\n"
      "    expr.remove(0)\n    expr.remove(x)\n"}},
    {{"__reduce__", reduce_method, nullptr}},
    {{"__setstate__", setstate_method, nullptr}},
};

PyNumberMethods kNumber = {};

}  // namespace

const char* const kLinExprInitDoc =
    "\nSIGNATURE:\n    __init__(arg1=0, arg2=None)\n\nPURPOSE:\n    Create a linear expression."
    "\n\nARGUMENTS:\n    arg1: a number (the constant), a Var, a LinExpr (copied), a list of"
    " (coefficient, variable) pairs, or the coefficients when arg2 is given.\n    arg2: the"
    " variables for the coefficients in arg1.\n\nEXAMPLE:\n    LinExpr(2, y)\n"
    "    LinExpr((1, 2, 3), (x, y, z))\n    LinExpr([(1, x), (2, y)])\n    LinExpr(2 * x + 1)\n";

const FunctionDef kLinExprUnpickleDef{"_unpickle_LinExpr", unpickle_instance, nullptr};

PyTypeObject LinExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_lin_expr_type() {
  static PyMethodDef methods[] = {
      metaclass_method<&LinExprType>(),
      {nullptr, nullptr, 0, nullptr},
  };
  declare_class(LinExprType, {"derozozad.LinExpr", sizeof(LinExprObject), &OperandType, methods});
  LinExprType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  LinExprType.tp_new = lin_expr_init_new;
  LinExprType.tp_init = lin_expr_init;
  LinExprType.tp_traverse = lin_expr_traverse;
  LinExprType.tp_clear = lin_expr_clear;
  LinExprType.tp_dealloc = lin_expr_dealloc;
  LinExprType.tp_str = lin_expr_str;
  LinExprType.tp_repr = repr_by_str;
  kNumber.nb_inplace_add = inplace_add_slot<inplace_add>;
  kNumber.nb_inplace_subtract = inplace_subtract_slot<inplace_add>;
  kNumber.nb_inplace_multiply = inplace_multiply_slot<inplace_multiply>;
  LinExprType.tp_as_number = &kNumber;
}

void install_lin_expr_members() {
  install_members(&LinExprType, "LinExpr", kMembers, std::size(kMembers));
}

// ---------------------------------------------------------------------------
// The typed building functions.

Ref blank_lin_expr() { return Ref::check(alloc_lin_expr(&LinExprType)); }

Ref new_lin_expr() {
  Ref r = blank_lin_expr();
  reset(r.get());
  return r;
}

Ref copy_lin_expr(PyObject* e) {
  Ref r = blank_lin_expr();
  {
    Releases none;  // a blank expression holds nothing
    share_terms(r.get(), lin(e)->coeffs_, lin(e)->vars_, none);
  }
  if (is_exact(e)) {
    lin(r.get())->constant_ = 0.0 + lin(e)->constant_;
  } else {
    add_constant_object(r.get(), get_constant(e).get());
  }
  return r;
}

void lin_add_term(PyObject* e, PyObject* var, double coeff) {
  if (coeff == 0.0) return;
  LinExprObject* x = lin(e);
  Releases dropped;
  x->coeffs_.prepare_append(1, false, dropped);
  x->vars_.prepare_append(1, is_collected(var), dropped);
  x->coeffs_.append_prepared(coeff);
  x->vars_.append_prepared(var);
  follow_buffer(e);
}

void lin_add_expr(PyObject* e, PyObject* other, double mult) {
  if (mult == 0.0) return;
  // Everything of `other` is taken before `e` changes: adding an expression
  // to itself is well defined.
  ScopedColumn<double> coeffs(lin(other)->coeffs_);
  ScopedColumn<PyObject*> vars(lin(other)->vars_);
  Releases dropped;
  double constant = lin(other)->constant_;
  if (mult != 1.0) {
    scale_column(coeffs, mult, dropped);
    constant *= mult;
  }
  LinExprObject* x = lin(e);
  if (x->coeffs_.len != 0) {  // room in both stores before either changes
    x->coeffs_.prepare_append_column(coeffs, dropped);
    x->vars_.prepare_append_column(vars, dropped);
  }
  x->coeffs_.add_column(coeffs, dropped);
  x->vars_.add_column(vars, dropped);
  follow_buffer(e);
  x->constant_ = constant + x->constant_;
}

void lin_add_constant(PyObject* e, double c) { lin(e)->constant_ += c; }

void lin_reserve(PyObject* e, Py_ssize_t extra) {
  Releases dropped;
  lin(e)->coeffs_.prepare_append(extra, false, dropped);
  lin(e)->vars_.prepare_append(extra, false, dropped);
  follow_buffer(e);
}

Py_ssize_t lin_expr_size(PyObject* e) {
  if (is_exact(e)) return lin(e)->coeffs_.len;
  Ref size = Ref::check(PyObject_CallMethodNoArgs(e, ZDD_NAME("size")));
  const Py_ssize_t n = PyLong_AsSsize_t(size.get());
  if (n == -1 && PyErr_Occurred()) throw PyError{};
  return n;
}

// ---------------------------------------------------------------------------
// The reader.

LinExprReader::LinExprReader(PyObject* expr)
    : expr_(Ref::borrow(expr)), exact_(is_exact(expr)), size_(0), constant_(0.0) {
  if (exact_) {
    Releases none;  // the reader's columns hold nothing yet
    coeffs_.share(lin(expr)->coeffs_, none);
    vars_.share(lin(expr)->vars_, none);
    size_ = coeffs_.len;
    constant_ = lin(expr)->constant_;
    return;
  }
  size_ = lin_expr_size(expr);
  constant_ = number_value(get_constant(expr).get());
}

double LinExprReader::coeff(Py_ssize_t i) const {
  if (exact_) return coeffs_[i];
  Ref c = Ref::check(PyObject_CallMethod(expr_.get(), "getCoeff", "n", i));
  return number_value(c.get());
}

PyObject* LinExprReader::var(Py_ssize_t i) {
  if (exact_) return vars_[i];
  held_ = Ref::check(PyObject_CallMethod(expr_.get(), "getVar", "n", i));
  return held_.get();
}

}  // namespace zdd
