// TempConstr: the constraint value a comparison produces: expr_ between lhs_
// and rhs_ (None for a missing side), or, from c >> t, an indicator form with
// the condition in lhs_, the implied constraint in rhs_ and no expr_.
//
// The model reads the three fields directly (TempConstrObject); every value
// is made by new_temp_constr, which TempConstr.new exposes.
//
// The collector: a model is often built from comparisons kept in a list, and
// every collection would walk them. So a value whose fields can close no
// cycle is left untracked (settle_tracking): numbers, None, Var handles, and
// the exact LinExprs the collector does not track that the value alone
// holds (its own difference or copy: their tracking changes only with their
// terms, which nobody else reaches). Once a field leaves (__reduce__ hands
// them out) or arrives from outside (__setstate__), the value is tracked.
#include <iterator>

#include "expressions/expressions.hpp"
#include "expressions/free_list.hpp"
#include "expressions/linear_rows.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"
#include "foundation/pickling.hpp"
#include "operators/operand.hpp"

namespace zdd {

namespace {

TempConstrObject* tc(PyObject* o) { return as_temp_constr(o); }
bool is_temp_constr(PyObject* o) { return PyObject_TypeCheck(o, &TempConstrType); }

void set_field(PyObject** field, PyObject* value) {
  Py_INCREF(value);
  Py_XSETREF(*field, value);
}

// Whether `field`, held by a constraint value, can be in no cycle the
// collector would have to find through the value.
bool closes_no_cycle(PyObject* field) {
  if (!PyObject_IS_GC(field)) return true;
  return Py_IS_TYPE(field, &LinExprType) && !PyObject_GC_IsTracked(field) && Py_REFCNT(field) == 1;
}

void track(PyObject* self) {
  if (!PyObject_GC_IsTracked(self)) PyObject_GC_Track(self);
}

// Tracked unless every field closes no cycle.
void settle_tracking(PyObject* self) {
  TempConstrObject* t = tc(self);
  if (closes_no_cycle(t->lhs_) && closes_no_cycle(t->rhs_) && closes_no_cycle(t->expr_)) {
    PyObject_GC_UnTrack(self);
  } else {
    track(self);
  }
}

// A model built row by row makes and drops a value per row: exact ones are
// kept for reuse.
FreeList<64> free_temp_constrs;

// A value with three None fields, untracked.
PyObject* alloc_temp_constr(PyTypeObject* type) {
  PyObject* self = type == &TempConstrType ? free_temp_constrs.take() : nullptr;
  if (!self) {
    self = type->tp_alloc(type, 0);
    if (!self) return nullptr;
    PyObject_GC_UnTrack(self);
  }
  tc(self)->lhs_ = Py_NewRef(Py_None);
  tc(self)->rhs_ = Py_NewRef(Py_None);
  tc(self)->expr_ = Py_NewRef(Py_None);
  return self;
}

// Calling the class gives a value with three None fields; arguments are
// ignored.
PyObject* temp_constr_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = alloc_temp_constr(type);
  if (self) PyObject_GC_Track(self);
  return self;
}

int temp_constr_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(tc(self)->lhs_);
  Py_VISIT(tc(self)->rhs_);
  Py_VISIT(tc(self)->expr_);
  return 0;
}

int temp_constr_clear(PyObject* self) {
  set_field(&tc(self)->lhs_, Py_None);
  set_field(&tc(self)->rhs_, Py_None);
  set_field(&tc(self)->expr_, Py_None);
  return 0;
}

void temp_constr_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  Py_CLEAR(tc(self)->lhs_);
  Py_CLEAR(tc(self)->rhs_);
  Py_CLEAR(tc(self)->expr_);
  if (Py_IS_TYPE(self, &TempConstrType) && free_temp_constrs.keep(self)) return;
  Py_TYPE(self)->tp_free(self);
}

Ref formatted(PyObject* value) { return Ref::check(PyObject_Format(value, nullptr)); }

// str() of `value`, each line indented by two spaces.
Ref indented(PyObject* value) {
  Ref text = Ref::check(PyObject_Str(value));
  Ref lines = Ref::check(PyUnicode_Split(text.get(), ZDD_NAME("\n"), -1));
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(lines.get()); ++i) {
    PyObject* line = PyList_GET_ITEM(lines.get(), i);
    PyObject* shifted = checked(PyUnicode_Concat(ZDD_NAME("  "), line));
    PyList_SetItem(lines.get(), i, shifted);
  }
  return Ref::check(PyUnicode_Join(ZDD_NAME("\n"), lines.get()));
}

PyObject* temp_constr_str(PyObject* self) {
  return entry([&] {
    TempConstrObject* t = tc(self);
    if (t->expr_ != Py_None) {
      Ref lhs = formatted(t->lhs_), expr = formatted(t->expr_), rhs = formatted(t->rhs_);
      return PyUnicode_FromFormat("TempConstr:\nlhs:\n----\n%U\nexpr:\n-----\n%U\nrhs:\n----\n%U",
                                  lhs.get(), expr.get(), rhs.get());
    }
    Ref condition = indented(t->lhs_), implied = indented(t->rhs_);
    return PyUnicode_FromFormat("(\n%U\n) >> (\n%U\n)", condition.get(), implied.get());
  });
}

PyObject* temp_constr_rshift(PyObject* left, PyObject* right) {
  if (!is_temp_constr(left)) Py_RETURN_NOTIMPLEMENTED;
  return entry([&] {
    require_type(right, &TempConstrType, "r", true, false);
    return new_temp_constr(Py_None, left, right).release();
  });
}

PyObject* new_method(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"new", {"expr", "lhs", "rhs"}, 3}, args, nargs, kw, values);
    return new_temp_constr(values[0], values[1], values[2]).release();
  });
}

PyObject* reduce_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                        PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__reduce__", nargs, kw);
    TempConstrObject* t = tc(self);
    track(self);  // the fields leave: whoever gets them may change them
    Ref fields = Ref::check(PyTuple_Pack(3, t->expr_, t->lhs_, t->rhs_));
    return reduce_to_state(self, kTempConstrUnpickleDef, fields).release();
  });
}

PyObject* setstate_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* fields;
    parse_arguments({"__setstate__", {"state"}, 1}, args, nargs, kw, &fields);
    require_state(fields, 3);
    set_field(&tc(self)->expr_, PyTuple_GET_ITEM(fields, 0));
    set_field(&tc(self)->lhs_, PyTuple_GET_ITEM(fields, 1));
    set_field(&tc(self)->rhs_, PyTuple_GET_ITEM(fields, 2));
    settle_tracking(self);
    return new_none();
  });
}

PyMethodDef kMethods[] = {
    metaclass_method<&TempConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {
    metaclass_member<&TempConstrType>(),
    {{"new", new_method,
      "\nSIGNATURE:\n    new(expr, lhs, rhs)\n\nPURPOSE:\n    Make a constraint value: expr"
      " between lhs and rhs, None for a missing side.\n\nARGUMENTS:\n    expr: the constrained"
      " expression (None for an indicator form).\n    lhs: the lower side, a number or None"
      " (the condition of an indicator form).\n    rhs: the upper side, a number or None (the"
      " implied constraint of an indicator form).\n\nEXAMPLE:\n"
      "    TempConstr.new(x + y, None, 10)\n    TempConstr.new(x + y, 0, 100)\n\nNOTE:\n"
      "    A one-sided value holds expr minus the given side and compares it with 0.\n"},
     Decoration::kStatic},
    {{"__reduce__", reduce_method, nullptr}},
    {{"__setstate__", setstate_method, nullptr}},
};

PyNumberMethods kNumber = {};

// The three fields of a new value (see new_temp_constr).
void fill_temp_constr(PyObject* value, PyObject* expr, PyObject* lhs, PyObject* rhs, bool fresh) {
  TempConstrObject* t = tc(value);
  if (expr == Py_None && is_temp_constr(lhs) && is_temp_constr(rhs)) {
    set_field(&t->lhs_, lhs);
    set_field(&t->rhs_, rhs);
  } else if (lhs == Py_None) {
    Ref difference = Ref::check(PyNumber_Subtract(expr, rhs));
    set_field(&t->expr_, difference.get());
    Ref zero = Ref::check(PyLong_FromLong(0));
    set_field(&t->rhs_, zero.get());
  } else if (rhs == Py_None) {
    Ref difference = Ref::check(PyNumber_Subtract(expr, lhs));
    set_field(&t->expr_, difference.get());
    Ref zero = Ref::check(PyLong_FromLong(0));
    set_field(&t->lhs_, zero.get());
  } else {
    if (!is_number(lhs) || !is_number(rhs))
      raise(PyExc_TypeError, "range constraint requires numeric values");
    // The sides are kept as given, and read when the row is added; a
    // complex one would be read as its real part by numpy.
    if (is_complex(lhs)) refuse_complex(lhs);
    if (is_complex(rhs)) refuse_complex(rhs);
    // The value of the moment, as the one-sided forms keep it: a later
    // `expr += y` must not change the constraint. Handles are values already.
    Ref kept;
    if (fresh) {
      kept = Ref::borrow(expr);
    } else if (const auto rows = shared_rows(expr)) {
      kept = lazy_mlin_expr(rows);  // rows never change: shared
    } else if (is_lin_expr(expr)) {
      kept = copy_lin_expr(expr);
    } else if (is_quad_expr(expr)) {
      kept = copy_quad_expr(expr);
    } else if (is_psd_expr(expr) || PyObject_TypeCheck(expr, &MLinExprType) ||
               PyObject_TypeCheck(expr, &MQuadExprType)) {
      Ref zero = Ref::check(PyLong_FromLong(0));
      kept = Ref::check(PyNumber_Subtract(expr, zero.get()));  // new cells, new terms
    } else {
      kept = Ref::borrow(expr);
    }
    set_field(&t->expr_, kept.get());
    set_field(&t->lhs_, lhs);
    set_field(&t->rhs_, rhs);
  }
}

}  // namespace

const FunctionDef kTempConstrUnpickleDef{"_unpickle_TempConstr", unpickle_instance, nullptr};

Ref new_temp_constr(PyObject* expr, PyObject* lhs, PyObject* rhs) {
  Ref value = Ref::check(alloc_temp_constr(&TempConstrType));
  fill_temp_constr(value.get(), expr, lhs, rhs, false);
  settle_tracking(value.get());  // the fields' temporaries are gone: their counts tell
  return value;
}

Ref new_temp_constr(Ref made, PyObject* lhs, PyObject* rhs) {
  Ref value = Ref::check(alloc_temp_constr(&TempConstrType));
  fill_temp_constr(value.get(), made.get(), lhs, rhs, true);
  made = Ref();  // the value's own from here: its count tells
  settle_tracking(value.get());  // the fields' temporaries are gone: their counts tell
  return value;
}

PyTypeObject TempConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_temp_constr_type() {
  declare_class(TempConstrType, {"derozozad.TempConstr", sizeof(TempConstrObject), nullptr, kMethods});
  TempConstrType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  TempConstrType.tp_new = temp_constr_new;
  TempConstrType.tp_traverse = temp_constr_traverse;
  TempConstrType.tp_clear = temp_constr_clear;
  TempConstrType.tp_dealloc = temp_constr_dealloc;
  TempConstrType.tp_str = temp_constr_str;
  TempConstrType.tp_repr = repr_by_str;
  kNumber.nb_rshift = temp_constr_rshift;
  TempConstrType.tp_as_number = &kNumber;
}

void install_temp_constr_members() {
  install_members(&TempConstrType, "TempConstr", kMembers, std::size(kMembers));
}

}  // namespace zdd
