// PsdConstr: a handle to one row of a model seen as a PSD constraint.
//
// Every row has a Constr and a PsdConstr of the same index; the model
// renumbers both together and refuses to remove a PsdConstr directly.
//
// Everything it does is the shared handle behaviour of handle.hpp, with the
// kind tag "psdc".
#include "objects/handle.hpp"

namespace zdd {

namespace {

HandleClass kPsdConstrClass = {
    &PsdConstrType,
    "PsdConstr",
    "psdc",
    "PsdCName",
    "constr",
    "\nSIGNATURE:\n    sameAs(constr)\n\nPURPOSE:\n    Test whether two handles name the"
    " same psd constraint of the same model.\n\nARGUMENTS:\n    constr: another"
    " PsdConstr.\n\nEXAMPLE:\n    pc.sameAs(m.getPsdConstrs()[0])\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver"
    " attribute of the psd constraint.\n\nARGUMENTS:\n    attrname: the attribute's name,"
    " in any letter case, with '_' for '/'.\n\nEXAMPLE:\n    rhs ="
    " pc.getAttr('PsdCRHS')\n\nNOTE:\n    Reading an attribute by name, pc.PsdCRHS, does"
    " the same.\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a"
    " solver attribute of the psd constraint.\n\nARGUMENTS:\n    attrname: the"
    " attribute's name, in any letter case, with '_' for '/'.\n    attrvalue: the new"
    " value.\n\nEXAMPLE:\n    pc.setAttr('PsdCRHS', 1.0)\n\nNOTE:\n    Assigning an"
    " attribute by name does the same.\n",
    "Index position of PsdConstr",
    nullptr,
};

}  // namespace

PyTypeObject PsdConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_constr_type() {
  prepare_entity_handle<&PsdConstrType, &kPsdConstrClass>("derozozad.PsdConstr");
}

void install_psd_constr_members() { install_handle_members<&PsdConstrType, &kPsdConstrClass>(); }

}  // namespace zdd
