// PsdVar: a handle to one positive semi-definite matrix variable of a model.
//
// The shared handle behaviour of handle.hpp, with the kind tag "psdv", plus
// one operator: the product with a coefficient matrix, on either side, which
// makes a PsdExpr (psd_var_product). Its __array_priority__ makes a numpy
// array on the left leave the product to it; numpy defers only to a class
// that has the same number slot, hence nb_multiply.
#include <iterator>

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/module_state.hpp"
#include "objects/handle.hpp"

namespace zdd {

namespace {

HandleClass kPsdVarClass = {
    &PsdVarType,
    "PsdVar",
    "psdv",
    "PsdVarName",
    "var",
    "\nSIGNATURE:\n    sameAs(var)\n\nPURPOSE:\n    Test whether two handles name the same"
    " psd variable of the same model.\n\nARGUMENTS:\n    var: another PsdVar.\n\nEXAMPLE:\n"
    "    X.sameAs(m.getPsdVars()[0])\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver attribute"
    " of the psd variable.\n\nARGUMENTS:\n    attrname: the attribute's name, in any letter"
    " case, with '_' for '/'.\n\nEXAMPLE:\n    value = X.getAttr('PsdX')\n\nNOTE:\n"
    "    Reading an attribute by name, X.PsdX, does the same.\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a solver"
    " attribute of the psd variable.\n\nARGUMENTS:\n    attrname: the attribute's name, in any"
    " letter case, with '_' for '/'.\n    attrvalue: the new value.\n\nEXAMPLE:\n"
    "    X.setAttr('PsdVarName', 'X')\n\nNOTE:\n    Assigning an attribute by name does the"
    " same.\n",
    "The index position of the psd variable.",
    nullptr,
};

bool is_psd_var(PyObject* o) { return PyObject_TypeCheck(o, &PsdVarType); }

// Both written orders run the product with the PsdVar first; a subclass on
// the right is asked through its own __rmul__.
PyObject* psd_var_multiply(PyObject* left, PyObject* right) {
  if (is_psd_var(left)) return psd_var_product(left, right);
  if (is_psd_var(right)) {
    if (Py_IS_TYPE(right, &PsdVarType)) return psd_var_product(right, left);
    return entry([&] { return PyObject_CallMethodOneArg(right, ZDD_NAME("__rmul__"), left); });
  }
  Py_RETURN_NOTIMPLEMENTED;
}

// __mul__ and __rmul__ as methods of their own, without the slot wrappers'
// documentation, so that dir() keeps to the documented members.
PyObject* product_method(PyObject* self, PyObject* other) { return psd_var_product(self, other); }

PyObject* array_priority(PyObject*, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("__array_priority__", nargs, kw);
    return Ref::borrow(state.thousand_float).release();
  });
}

PyMethodDef kMethods[] = {
    metaclass_method<&PsdVarType>(),
    getattr_method_entry<&kPsdVarClass>(),
    ZDD_REFUSE_PICKLING(kModelField),
    {"__mul__", product_method, METH_O | METH_COEXIST, nullptr},
    {"__rmul__", product_method, METH_O | METH_COEXIST, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {
    metaclass_member<&PsdVarType>(),
    same_as_member<&kPsdVarClass>(),
    get_attr_member<&kPsdVarClass>(),
    set_attr_member<&kPsdVarClass>(),
    {{"__array_priority__", array_priority, nullptr}, Decoration::kConstant},
    index_member<&kPsdVarClass>(),
};

PyNumberMethods kNumber = {};

}  // namespace

PyTypeObject PsdVarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_var_type() {
  prepare_entity_handle<&PsdVarType, &kPsdVarClass>("derozozad.PsdVar", kMethods);
  kNumber.nb_multiply = psd_var_multiply;
  PsdVarType.tp_as_number = &kNumber;
}

void install_psd_var_members() {
  install_members(&PsdVarType, "PsdVar", kMembers, std::size(kMembers));
}

}  // namespace zdd
