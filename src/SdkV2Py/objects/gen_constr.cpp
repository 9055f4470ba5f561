// GenConstr: a handle to one general (indicator) constraint of a model.
//
// Everything it does is the shared handle behaviour of handle.hpp, with the
// kind tag "gen".
#include "objects/handle.hpp"

namespace zdd {

namespace {

// Fields in order are type, class name, kind tag, name attribute, sameAs argument, the three
// method docs and the index doc. The trailing null is kind_text; it and kind_code (default -1) are
// filled from "gen" only when fill_handle_slots runs. Because the name attribute is
// "GenConstrName", str() shows "<GenConstr ind1>" for a constraint named ind1.
HandleClass kGenConstrClass = {
    &GenConstrType,
    "GenConstr",
    "gen",
    "GenConstrName",
    "genconstr",
    "\nSIGNATURE:\n    sameAs(genconstr)\n\nPURPOSE:\n    Test whether two handles name"
    " the same general constraint of the same model.\n\nARGUMENTS:\n    genconstr:"
    " another GenConstr.\n\nEXAMPLE:\n    g.sameAs(m.getGenConstrs()[0])\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver"
    " attribute of the general constraint.\n\nARGUMENTS:\n    attrname: the attribute's"
    " name, in any letter case, with '_' for '/'.\n\nEXAMPLE:\n    name ="
    " g.getAttr('GenConstrName')\n\nNOTE:\n    Reading an attribute by name,"
    " g.GenConstrName, does the same.\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a"
    " solver attribute of the general constraint.\n\nARGUMENTS:\n    attrname: the"
    " attribute's name, in any letter case, with '_' for '/'.\n    attrvalue: the new"
    " value.\n\nEXAMPLE:\n    g.setAttr('GenConstrName', 'ind1')\n\nNOTE:\n    Assigning"
    " an attribute by name does the same.\n",
    "The index position of the general constraint.",
    nullptr,
};

}  // namespace

// Starts empty apart from the object header; the class name, size, methods and slots are put in
// only by prepare_gen_constr_type.
PyTypeObject GenConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_gen_constr_type() {
  // Declares the class on object with the default handle method table, then sets the shared
  // creation, attribute and text slots and the hash by index.
  prepare_entity_handle<&GenConstrType, &kGenConstrClass>("derozozad.GenConstr");
}

// The members go in as __getmetaclass__, sameAs, getAttr, setAttr, index.
void install_gen_constr_members() { install_handle_members<&GenConstrType, &kGenConstrClass>(); }

}  // namespace zdd
