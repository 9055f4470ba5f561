// The classes of this folder: their objects and type objects, the typed
// building functions the operators, the matrix-product kernels and the model
// use, and the readers through which the model reads expressions.
#pragma once

#include <functional>
#include <vector>

#include "expressions/term_store.hpp"
#include "foundation/args.hpp"
#include "foundation/function.hpp"
#include "foundation/module_state.hpp"
#include "foundation/ref.hpp"
#include "operators/operand.hpp"

namespace zdd {

// ---------------------------------------------------------------------------
// List: the term store as Python sees it.

struct ListObject {
  PyObject_HEAD
  ObjectColumn column;  // list_ and len_
  int none_;            // list_ is None: before __init__ and after a collector clear
};
extern PyTypeObject ListType;
void prepare_list_type();
void install_list_members();
extern const FunctionDef kListUnpickleDef;

// ---------------------------------------------------------------------------
// LinExpr: coefficients are Python floats, always, so they are kept as
// doubles; the variables are owned references (normally Var handles, but
// the matrix-product kernels may store other objects).

struct LinExprObject {
  OperandObject base;
  DoubleColumn coeffs_;
  ObjectColumn vars_;
  double constant_;
  bool tracked_;  // the collector tracks it (lin_expr.cpp)
};
extern PyTypeObject LinExprType;
void prepare_lin_expr_type();
void install_lin_expr_members();
extern const FunctionDef kLinExprUnpickleDef;
extern const char* const kLinExprInitDoc;

inline LinExprObject* as_lin_expr(PyObject* o) { return reinterpret_cast<LinExprObject*>(o); }
inline bool is_lin_expr(PyObject* o) { return PyObject_TypeCheck(o, &LinExprType); }

// ---------------------------------------------------------------------------
// QuadExpr

struct QuadExprObject {
  OperandObject base;
  DoubleColumn coeffs_;
  ObjectColumn vars1_;
  ObjectColumn vars2_;
  PyObject* lin_;  // a LinExpr; NULL only after a collector clear
};
extern PyTypeObject QuadExprType;
void prepare_quad_expr_type();
void install_quad_expr_members();
extern const FunctionDef kQuadExprUnpickleDef;
extern const char* const kQuadExprInitDoc;

inline QuadExprObject* as_quad_expr(PyObject* o) { return reinterpret_cast<QuadExprObject*>(o); }
inline bool is_quad_expr(PyObject* o) { return PyObject_TypeCheck(o, &QuadExprType); }

// ---------------------------------------------------------------------------
// Typed building functions. They make no Python call for the module's own
// types, check no argument types (the caller passes a LinExpr or QuadExpr
// where one is named, any object as a variable) and throw PyError on failure.
//
//   new_lin_expr()                 LinExpr()
//   blank_lin_expr()               a LinExpr without term stores yet, for a
//                                  result that comes to share another's at once
//                                  (equal to LinExpr() followed by that sharing)
//   copy_lin_expr(e)               LinExpr(e): shares e's term stores; e's
//                                  constant through e.getConstant() when e's
//                                  class redefines it
//   lin_add_term(e, var, c)        e._addterm(var, c): nothing when c == 0
//   lin_add_expr(e, f, mult)       e._addexpr(f, mult): nothing when mult == 0;
//                                  onto an empty e with mult 1 e comes to share
//                                  f's term stores (constant work)
//   lin_add_constant(e, c)         e.addConstant(c) for a double c
//   lin_reserve(e, n)              room for n more terms, so that the next n
//                                  lin_add_term calls do not grow e's stores
//   lin_room(e)                    where the room lin_reserve made begins, for
//                                  a kernel that writes terms there itself
//   lin_commit_owed_terms(e, n)    takes the n terms written at lin_room(e),
//                                  none with a zero coefficient, of variables
//                                  the collector does not track (exact Vars),
//                                  without adding their references: the
//                                  caller owes each variable one per term
//   new_quad_expr()                QuadExpr()
//   blank_quad_expr()              the same for QuadExpr (its lin_ blank too)
//   copy_quad_expr(g)              QuadExpr(g)
//   quad_add_term(g, x, y, c)      g._addterm(x, y, c): the pair stored with
//                                  the smaller index first
//   quad_add_expr(g, h, mult)      g._addexpr(h, mult)
//   quad_lin(g)                    g.lin_ as a new reference (TypeError once
//                                  cleared): held across any call that can
//                                  run Python code, which may replace lin_
Ref new_lin_expr();
Ref blank_lin_expr();
Ref copy_lin_expr(PyObject* e);
void lin_add_term(PyObject* e, PyObject* var, double coeff);
void lin_add_expr(PyObject* e, PyObject* other, double mult);
void lin_add_constant(PyObject* e, double c);
void lin_reserve(PyObject* e, Py_ssize_t extra);
struct LinRoom {
  double* coeffs;
  PyObject** vars;
};
inline LinRoom lin_room(PyObject* e) {
  return {as_lin_expr(e)->coeffs_.room(), as_lin_expr(e)->vars_.room()};
}
inline void lin_commit_owed_terms(PyObject* e, Py_ssize_t n) {
  as_lin_expr(e)->coeffs_.commit_owed(n);
  as_lin_expr(e)->vars_.commit_owed(n);
}
Ref new_quad_expr();
Ref blank_quad_expr();
Ref copy_quad_expr(PyObject* g);
void quad_add_term(PyObject* g, PyObject* first, PyObject* second, double coeff);
void quad_add_expr(PyObject* g, PyObject* other, double mult);
Ref quad_lin(PyObject* g);

// Term counts the way the operators read them: `size()`, a method call for a
// subclass that redefines it.
Py_ssize_t lin_expr_size(PyObject* e);

// ---------------------------------------------------------------------------
// Readers for the model. For an expression of exactly the class they read
// the term stores directly, with no Python call and no allocation; for a
// subclass they call its size(), getCoeff(i), getVar(i)/getVar1(i)/
// getVar2(i) and getConstant(), which it may redefine. A reader of an exact
// expression shares the term stores it read at its start, so Python code run
// meanwhile (a Var subclass's index) cannot change what it reads; the
// variables it returns are borrowed and stay valid while the reader lives.
// A subclass's variable stays valid until the next call on the reader.
// Variables are whatever the expression holds: check the type before
// reading a handle's fields. A reader holds the expression it reads: a
// subclass's methods may drop every other reference to it (replace the
// linear part that holds it, say).

class LinExprReader {
 public:
  explicit LinExprReader(PyObject* expr);
  Py_ssize_t size() const { return size_; }
  double coeff(Py_ssize_t i) const;
  PyObject* var(Py_ssize_t i);
  double constant() const { return constant_; }

 private:
  Ref expr_;
  bool exact_;
  Py_ssize_t size_;
  double constant_;
  ScopedColumn<double> coeffs_;
  ScopedColumn<PyObject*> vars_;
  Ref held_;
};

class QuadExprReader {
 public:
  explicit QuadExprReader(PyObject* expr);
  Py_ssize_t size() const { return size_; }
  double coeff(Py_ssize_t i) const;
  PyObject* var1(Py_ssize_t i);
  PyObject* var2(Py_ssize_t i);
  // The linear part and the constant: read it with LinExprReader.
  Ref linear() const { return quad_lin(expr_.get()); }

 private:
  Ref expr_;
  bool exact_;
  Py_ssize_t size_;
  ScopedColumn<double> coeffs_;
  ScopedColumn<PyObject*> vars1_;
  ScopedColumn<PyObject*> vars2_;
  Ref held_;
};

// ---------------------------------------------------------------------------
// What the expression classes share.

// A coefficient "equals 0" by Python equality with the integer 0.
bool is_zero_coefficient(PyObject* coeff);
// sequence[i] as Python's indexing gives it (i >= 0).
Ref sequence_item(PyObject* sequence, Py_ssize_t i);
// The constructor LinExpr and PsdExpr share, (arg1=0, arg2=None): after
// `reset`, addTerms(arg1, arg2) when arg2 is given; else addTerms(1, arg1)
// for a Var; else the class's `copy` forms (true when arg1 was one); else a
// list, tuple or numpy array of pairs (for_each_pair); else
// add_constant(float(arg1)). `add_terms` is addTerms as a subclass may
// redefine it.
struct ConstructorForms {
  void (*reset)(PyObject* self);
  void (*add_terms)(PyObject* self, PyObject* coeffs, PyObject* vars);
  bool (*copy)(PyObject* self, PyObject* arg1);
  void (*add_constant)(PyObject* self, double c);
  bool arrays_are_pairs;
};
void construct_expression(const ConstructorForms& forms, PyObject* self, PyObject* args,
                          PyObject* kwargs);
// The constructors' list of pairs: for each element of `pairs` (iterated),
// which must be a list or tuple (or, with `arrays_are_pairs`, a numpy array)
// of at least two items, else QuorvexError "Each element should be a tuple
// or list with length 2", add(first item, second item). Pairs before a
// failing element stay added.
void for_each_pair(PyObject* pairs, bool arrays_are_pairs,
                   const std::function<void(PyObject*, PyObject*)>& add);
// A position argument: converted to a 32-bit int, then within [0, size),
// else IndexError "list index out of range". The conversion runs the
// index's own __int__, which may change the expression: `size_now()` is
// read after it, and nothing may run between it and reading the term.
int position_index(PyObject* index);
void require_position(int i, Py_ssize_t size);
template <class Size>
Py_ssize_t term_position(PyObject* index, Size size_now) {
  const int i = position_index(index);
  require_position(i, size_now());
  return i;
}
// remove(int): the positions to drop, none when the int names no term (the
// term stores are still given private buffers, as removal always does).
std::vector<Py_ssize_t> removed_position(PyObject* item, Py_ssize_t size);

// Term stores as the Lists that pickle them, and back.
Ref list_sharing(const ObjectColumn& column);
Ref list_of_items(PyObject* items, Py_ssize_t len);
ListObject* pickled_list(PyObject* item);

// The in-place operator slots: `Operation` changes the expression; the
// result is the expression itself. x -= y is x.__iadd__(-y) (-y as
// negated_subtrahend gives it), through the method a subclass may redefine.
template <void (*Add)(PyObject*, PyObject*)>
PyObject* inplace_add_slot(PyObject* self, PyObject* other) {
  return operator_entry([&] {
    Add(self, other);
    return Ref::borrow(self);
  });
}

template <void (*Add)(PyObject*, PyObject*)>
PyObject* inplace_subtract_slot(PyObject* self, PyObject* other) {
  return operator_entry([&] {
    Ref negated = negated_subtrahend(other);
    if (Py_TYPE(self)->tp_as_number->nb_inplace_add == inplace_add_slot<Add>) {
      Add(self, negated.get());
      return Ref::borrow(self);
    }
    return Ref::check(PyObject_CallMethodOneArg(self, ZDD_NAME("__iadd__"), negated.get()));
  });
}

template <void (*Multiply)(PyObject*, PyObject*)>
PyObject* inplace_multiply_slot(PyObject* self, PyObject* other) {
  return operator_entry([&] {
    Multiply(self, other);
    return Ref::borrow(self);
  });
}

// Method bodies that LinExpr and PsdExpr share, over the class's own
// functions: addTerms(coeffs, vars), add(expr, mult=1.0) with `expr` of
// `Type` (TypeError "Argument 'expr' has incorrect type ..." otherwise, None
// included) and `mult` converted as float(), and getValue().
template <void (*AddTerms)(PyObject*, PyObject*, PyObject*)>
PyObject* add_terms_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"addTerms", {"coeffs", "vars"}, 2}, args, nargs, kw, values);
    AddTerms(self, values[0], values[1]);
    return new_none();
  });
}

template <PyTypeObject* Type, void (*AddExpr)(PyObject*, PyObject*, double)>
PyObject* add_expr_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"add", {"expr", "mult"}, 1}, args, nargs, kw, values);
    require_type(values[0], Type, "expr", false, false);
    const double mult = values[1] ? number_value(values[1]) : 1.0;
    AddExpr(self, values[0], mult);
    return new_none();
  });
}

template <Ref (*Value)(PyObject*)>
PyObject* get_value_method(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs,
                           PyObject* kw) {
  return entry([&] {
    parse_no_arguments("getValue", nargs, kw);
    return Value(self).release();
  });
}

// ---------------------------------------------------------------------------
// Expression text (shared by LinExpr, QuadExpr and PsdExpr).

// _term_to_str: the text of one term, from its sign on; `name`/`name2` are
// str or NULL. The fast form takes a coefficient that is a Python float.
void append_term(PyObject* pieces, PyObject* coeff, PyObject* name, PyObject* name2, bool square);
void append_term(PyObject* pieces, double coeff, PyObject* name, PyObject* name2, bool square);
// The text of a linear part after the terms before it: " + " (" - " when
// the text begins so) and the text inside "<LinExpr: ...>"; nothing when
// that is empty.
void append_linear_text(PyObject* pieces, PyObject* lin);
// The solver name of a variable, as a str (or None): one attribute query.
Ref variable_name(PyObject* var);
// Joins `pieces`, strips the leading sign and frames the result with
// "<`frame`: ...>", shortened beyond 250 characters.
Ref framed_text(const char* frame, PyObject* pieces);
// shorten(text)
Ref shorten(PyObject* text);

// ---------------------------------------------------------------------------
// TempConstr

struct TempConstrObject {
  PyObject_HEAD
  PyObject* lhs_;
  PyObject* rhs_;
  PyObject* expr_;
};
extern PyTypeObject TempConstrType;
void prepare_temp_constr_type();
void install_temp_constr_members();
extern const FunctionDef kTempConstrUnpickleDef;

inline TempConstrObject* as_temp_constr(PyObject* o) {
  return reinterpret_cast<TempConstrObject*>(o);
}
// TempConstr.new(expr, lhs, rhs)
Ref new_temp_constr(PyObject* expr, PyObject* lhs, PyObject* rhs);
// The same for an expression the caller made for it and hands over: a range
// keeps it as it is (instead of a copy).
Ref new_temp_constr(Ref made, PyObject* lhs, PyObject* rhs);

// ---------------------------------------------------------------------------
// PsdExpr: semidefinite terms, each a coefficient matrix (the object the
// caller gave: a numpy array or a scipy sparse matrix or array) with a
// PsdVar, in two parallel term stores, beside a linear part (lin_) that
// holds the linear terms and the constant. Not an Operand: its operators
// are its own.

struct PsdExprObject {
  PyObject_HEAD
  ObjectColumn coeffs_;
  ObjectColumn vars_;
  PyObject* lin_;  // a LinExpr; NULL only after a collector clear
};
extern PyTypeObject PsdExprType;
void prepare_psd_expr_type();
void install_psd_expr_members();
extern const FunctionDef kPsdExprUnpickleDef;
extern const char* const kPsdExprInitDoc;

inline PsdExprObject* as_psd_expr(PyObject* o) { return reinterpret_cast<PsdExprObject*>(o); }
inline bool is_psd_expr(PyObject* o) { return PyObject_TypeCheck(o, &PsdExprType); }

// Typed building functions, as those of LinExpr and QuadExpr above:
//
//   new_psd_expr()              PsdExpr()
//   psd_add_term(e, mat, pv)    e._addterm(mat, pv): ValueError "expect a
//                               square matrix" unless mat.shape has two equal
//                               leading extents, ValueError "coefficient has
//                               different dim from psd variable" unless they
//                               equal pv's "Dim" (one library query); nothing
//                               stored on failure
//   psd_lin(e)                  e.lin_ as a new reference (TypeError once
//                               cleared), as quad_lin
//   psd_set_lin(e, lin)         e.lin_ = lin (a LinExpr)
Ref new_psd_expr();
void psd_add_term(PyObject* e, PyObject* mat, PyObject* psdvar);
Ref psd_lin(PyObject* e);
void psd_set_lin(PyObject* e, Ref lin);

// The model's reader, as LinExprReader: for an exact PsdExpr it reads the
// term stores, which it shares for its own lifetime, so the matrices and
// PsdVars it returns stay valid as long as the reader, whatever Python code
// runs meanwhile; for a subclass it calls size(), getCoeff(i), getVar(i) and
// getConstant(), the returned objects valid until the next call of the same
// kind. The linear part is the field lin_ in both cases.
class PsdExprReader {
 public:
  explicit PsdExprReader(PyObject* expr);
  Py_ssize_t size() const { return size_; }
  PyObject* coeff(Py_ssize_t i);  // a numpy array or scipy sparse matrix, unchecked
  PyObject* var(Py_ssize_t i);    // a PsdVar, unchecked
  PyObject* linear() const { return lin_.get(); }  // read it with LinExprReader
  double constant() const;                         // getConstant()

 private:
  Ref expr_;
  bool exact_;
  Py_ssize_t size_;
  Ref lin_;
  ScopedColumn<PyObject*> coeffs_;
  ScopedColumn<PyObject*> vars_;
  Ref held_coeff_;
  Ref held_var_;
};

// ---------------------------------------------------------------------------
// MLinExpr and MQuadExpr: the one layout of the array classes, ArrayObject
// (objects/array_wrapper.hpp), whose field array_ is linexprarr_ (a numpy
// object array, normally of LinExpr) or quadexprarr_ (of QuadExpr). The model
// reads it directly: held_array(o), raveled, one row per cell.

struct ArrayObject;
using MLinExprObject = ArrayObject;
extern PyTypeObject MLinExprType;
void prepare_mlin_expr_type();
void install_mlin_expr_members();
extern const FunctionDef kMLinExprUnpickleDef;

using MQuadExprObject = ArrayObject;
extern PyTypeObject MQuadExprType;
void prepare_mquad_expr_type();
void install_mquad_expr_members();
extern const FunctionDef kMQuadExprUnpickleDef;

// MLinExpr.new(obj), MQuadExpr.new(obj): keep an ndarray, convert anything
// else (a lone cell, numpy's total of a sum) with numpy.array.
Ref new_mlin_expr(PyObject* obj);
Ref new_mquad_expr(PyObject* obj);

// The product of a PsdVar and a coefficient matrix, in either written order
// (the PsdVar's nb_multiply and __rmul__ both come here with the PsdVar
// first): a PsdExpr, or TypeError "unsupported operand type(s) for *:
// `PsdVar` and `{}`" for any other operand. A new reference, or NULL with
// the exception set.
PyObject* psd_var_product(PyObject* psdvar, PyObject* other);

}  // namespace zdd
