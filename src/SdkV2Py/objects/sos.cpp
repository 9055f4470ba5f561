// SOS: a handle to one special ordered set constraint of a model.
//
// Its text shows its own index, so it prints without the library, also after
// removal.
//
// Everything it does is the shared handle behaviour of handle.hpp, with the
// kind tag "sos".
#include "objects/handle.hpp"

namespace zdd {

namespace {

HandleClass kSOSClass = {
    &SOSType,
    "SOS",
    "sos",
    nullptr,
    "sos",
    "\nSIGNATURE:\n    sameAs(sos)\n\nPURPOSE:\n    Test whether two handles name the"
    " same SOS constraint of the same model.\n\nARGUMENTS:\n    sos: another"
    " SOS.\n\nEXAMPLE:\n    s.sameAs(m.getSOSs()[0])\n",
    "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the value of a solver"
    " attribute of the SOS constraint.\n\nARGUMENTS:\n    attrname: the attribute's name,"
    " in any letter case, with '_' for '/'.\n\nEXAMPLE:\n    value = s.getAttr(name)\n",
    "\nSIGNATURE:\n    setAttr(attrname, attrvalue)\n\nPURPOSE:\n    Set the value of a"
    " solver attribute of the SOS constraint.\n\nARGUMENTS:\n    attrname: the"
    " attribute's name, in any letter case, with '_' for '/'.\n    attrvalue: the new"
    " value.\n\nEXAMPLE:\n    s.setAttr(name, value)\n\nNOTE:\n    Assigning an"
    " attribute by name does the same.\n",
    "The index position of the SOS constraint.",
    nullptr,
};

}  // namespace

PyTypeObject SOSType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_sos_type() { prepare_entity_handle<&SOSType, &kSOSClass>("derozozad.SOS"); }

void install_sos_members() { install_handle_members<&SOSType, &kSOSClass>(); }

}  // namespace zdd
