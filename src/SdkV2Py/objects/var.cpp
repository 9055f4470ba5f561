// Var: a handle to one variable (column) of a model.
//
// Everything but its operators (Operand's) is the shared handle behaviour of
// handle.hpp, with the kind tag "v".
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"
#include "objects/handle.hpp"

namespace zdd {

namespace {

// The table the shared handle templates read for Var: kind tag "v", name attribute "VarName",
// argument name "var", and the sameAs, getAttr, setAttr and index docstrings.
HandleClass kVarClass = {
    &VarType,
    "Var",
    "v",
    "VarName",
    "var",
    "\nSIGNATURE:\n    sameAs(var)\n\nPURPOSE:\n    Test whether two handles name the same"
    " variable of the same model.\n\nARGUMENTS:\n    var: another Var.\n\nEXAMPLE:\n"
    "    x.sameAs(m.getVars()[0])\n\nNOTE:\n    Use sameAs, not ==, to compare variables: =="
    " builds a constraint.\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver attribute of"
    " the variable.\n\nARGUMENTS:\n    attrname: the attribute's name, in any letter case, with"
    " '_' for '/'.\n\nEXAMPLE:\n    lb = x.getAttr('LB')\n    value = x.getAttr(QVX.Attr.X)\n\n"
    "NOTE:\n    Reading an attribute by name, x.LB, does the same.\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a solver"
    " attribute of the variable.\n\nARGUMENTS:\n    attrname: the attribute's name, in any letter"
    " case, with '_' for '/'.\n    attrvalue: the new value.\n\nEXAMPLE:\n"
    "    x.setAttr('UB', 10.0)\n\nNOTE:\n    Assigning an attribute by name, x.UB = 10.0, does the"
    " same.\n",
    "The index position of the variable.",
    nullptr,
};

}  // namespace

PyTypeObject VarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_var_type() {
  // Operand is the base, so Var gets Operand's operator slots; sizeof(VarObject) works because
  // Operand instances carry no fields of their own.
  declare_class(VarType, {"derozozad.Var", sizeof(VarObject), &OperandType,
                          handle_methods<&VarType, &kVarClass>()});
  prepare_handle_slots<&kVarClass>();
}

void install_var_members() { install_handle_members<&VarType, &kVarClass>(); }

Ref var_name(PyObject* var) {
  // An exact Var reads VarName through the C path; a subclass goes through ordinary attribute
  // lookup, so its own overrides take effect.
  if (Py_IS_TYPE(var, &VarType)) return handle_get_attr(kVarClass, var, ZDD_NAME("VarName"));
  return Ref::check(PyObject_GetAttr(var, ZDD_NAME("VarName")));
}

Ref var_get_attr(PyObject* var, PyObject* attrname) {
  if (Py_IS_TYPE(var, &VarType)) return handle_get_attr(kVarClass, var, attrname);
  return Ref::check(PyObject_CallMethodOneArg(var, ZDD_NAME("getAttr"), attrname));
}

// For an exact Var this compares mdl_ and index_, raising TypeError naming argument "var" unless
// other is a Var; a subclass's sameAs is called instead.
bool var_same_as(PyObject* var, PyObject* other) {
  return same_entity(&VarType, "var", var, other);
}

bool var_index_less(PyObject* var, PyObject* other) {
  // Both exact: the index_ fields are compared directly, e.g. 2 and 5 give true.
  if (Py_IS_TYPE(var, &VarType) && Py_IS_TYPE(other, &VarType))
    return as_handle(var)->index_ < as_handle(other)->index_;
  // Otherwise each index comes from handle_index, which may go through a subclass's index, and
  // Python's < compares them.
  Ref a = handle_index(var, &VarType), b = handle_index(other, &VarType);
  return check(PyObject_RichCompareBool(a.get(), b.get(), Py_LT));
}

}  // namespace zdd
