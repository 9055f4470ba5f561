// The classes of this folder: their objects and type objects.
#pragma once

#include "foundation/function.hpp"
#include "foundation/ref.hpp"
#include "operators/operand.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

// The layout every handle class shares (Var, PsdVar, Constr, SOS, GenConstr,
// PsdConstr): the raw library model handle, not owned and holding no
// reference to the Model, and the object's index in the model's list of its
// kind. Removal writes index_ directly: -1 - old for a removed handle.
struct HandleObject {
  PyObject_HEAD QVXmodel mdl_;
  int index_;
};

inline HandleObject* as_handle(PyObject* o) { return reinterpret_cast<HandleObject*>(o); }

// Two handles name the same entity: the same library model and index.
inline bool same_fields(PyObject* a, PyObject* b) {
  return as_handle(a)->mdl_ == as_handle(b)->mdl_ && as_handle(a)->index_ == as_handle(b)->index_;
}

// A new handle of `type` (one of the six handle classes) naming object
// `index` of `mdl`; no library call.
Ref new_handle(PyTypeObject* type, QVXmodel mdl, int index);

// True for an object of exactly one of the six handle classes, whose
// index_ may be read without asking a subclass's `index`.
bool is_exact_handle(PyObject* o);

// handle.sameAs(other) for a handle of `type` (or a subclass): the fields
// for the exact class, the method a subclass may redefine otherwise. For the
// exact class, TypeError "Argument '<argument>' has incorrect type ..."
// unless `other` is of `type`.
bool same_entity(PyTypeObject* type, const char* argument, PyObject* handle, PyObject* other);

// Var derives from Operand, whose instances carry no fields of their own, so
// its layout is the handles' layout.
using VarObject = HandleObject;
extern PyTypeObject VarType;
void prepare_var_type();
void install_var_members();

inline bool is_var(PyObject* o) { return PyObject_TypeCheck(o, &VarType); }
// What the expressions ask of their variables, without the generic attribute
// search for exact Var handles; a subclass is asked through its own methods:
// the variable's VarName (one library query), var.getAttr(attrname),
// var.sameAs(other), and whether var.index < other.index.
Ref var_name(PyObject* var);
Ref var_get_attr(PyObject* var, PyObject* attrname);
bool var_same_as(PyObject* var, PyObject* other);
bool var_index_less(PyObject* var, PyObject* other);

// The array classes share one layout, ArrayObject (array_wrapper.hpp): its
// field array_ is vararr_ of an MVar, constrarr_ of an MConstr.
struct ArrayObject;

// MVar: base Operand, code mv.
using MVarObject = ArrayObject;
extern PyTypeObject MVarType;
void prepare_mvar_type();
void install_mvar_members();
extern const FunctionDef kMVarUnpickleDef;
// MVar.new(obj): keeps an ndarray (the model's filled object array of Var
// handles), converts anything else with numpy.array. No check of the cells.
Ref new_mvar(PyObject* obj);
inline bool is_mvar(PyObject* o) { return PyObject_TypeCheck(o, &MVarType); }

using PsdVarObject = HandleObject;
extern PyTypeObject PsdVarType;
void prepare_psd_var_type();
void install_psd_var_members();

using ConstrObject = HandleObject;
extern PyTypeObject ConstrType;
void prepare_constr_type();
void install_constr_members();

using MConstrObject = ArrayObject;
extern PyTypeObject MConstrType;
void prepare_mconstr_type();
void install_mconstr_members();
extern const FunctionDef kMConstrUnpickleDef;
// MConstr.new(obj), as new_mvar.
Ref new_mconstr(PyObject* obj);

using SOSObject = HandleObject;
extern PyTypeObject SOSType;
void prepare_sos_type();
void install_sos_members();

using GenConstrObject = HandleObject;
extern PyTypeObject GenConstrType;
void prepare_gen_constr_type();
void install_gen_constr_members();

using PsdConstrObject = HandleObject;
extern PyTypeObject PsdConstrType;
void prepare_psd_constr_type();
void install_psd_constr_members();

// The model reads both lists directly (Model.addVar): once initialised they
// are lists of equal length, coeffs_ of floats, constrs_ of Constr handles;
// None in a column whose initialiser never ran or that the collector
// cleared.
struct ColumnObject {
  PyObject_HEAD PyObject* coeffs_;
  PyObject* constrs_;
};
inline ColumnObject* as_column(PyObject* o) { return reinterpret_cast<ColumnObject*>(o); }
extern const FunctionDef kColumnUnpickleDef;
extern const char* const kColumnInitDoc;
extern PyTypeObject ColumnType;
// A new Column over `coeffs` and `constrs` themselves: lists of equal
// length, floats and Constr handles, which the caller guarantees.
Ref new_column(PyObject* coeffs, PyObject* constrs);
void prepare_column_type();
void install_column_members();

}  // namespace zdd
