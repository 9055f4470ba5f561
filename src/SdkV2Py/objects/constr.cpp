// Constr: a handle to one linear constraint (row) of a model.
//
// The model keeps one Constr and one PsdConstr for every row, with the same
// index, renumbered together.
//
// Everything it does is the shared handle behaviour of handle.hpp, with the
// kind tag "lin".
#include "objects/handle.hpp"

namespace zdd {

namespace {

HandleClass kConstrClass = {
    &ConstrType,
    "Constr",
    "lin",
    "ConstrName",
    "constr",
    "\nSIGNATURE:\n    sameAs(constr)\n\nPURPOSE:\n    Test whether two handles name the"
    " same constraint of the same model.\n\nARGUMENTS:\n    constr: another"
    " Constr.\n\nEXAMPLE:\n    c.sameAs(m.getConstrs()[0])\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver"
    " attribute of the constraint.\n\nARGUMENTS:\n    attrname: the attribute's name, in"
    " any letter case, with '_' for '/'.\n\nEXAMPLE:\n    rhs ="
    " c.getAttr('RHS')\n\nNOTE:\n    Reading an attribute by name, c.RHS, does the"
    " same.\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a"
    " solver attribute of the constraint.\n\nARGUMENTS:\n    attrname: the attribute's"
    " name, in any letter case, with '_' for '/'.\n    attrvalue: the new"
    " value.\n\nEXAMPLE:\n    c.setAttr('RHS', 10.0)\n\nNOTE:\n    Assigning an attribute"
    " by name does the same.\n",
    "The index of the constraint.",
    nullptr,
};

}  // namespace

PyTypeObject ConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_constr_type() {
  prepare_entity_handle<&ConstrType, &kConstrClass>("derozozad.Constr");
}

void install_constr_members() { install_handle_members<&ConstrType, &kConstrClass>(); }

}  // namespace zdd
