// MConstr: a numpy array of Constr handles of one model, with its shape,
// indexing and constraint attributes read and written for all rows in one
// call. No operators; hashed and compared by identity.
//
// Everything it does is the shared array behaviour of array_wrapper.hpp.
#include <iterator>

#include "foundation/classes.hpp"
#include "foundation/pickling.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/objects.hpp"

namespace zdd {

// The unpickling function under the name "_unpickle_MConstr". The class table below holds its
// address, and the reduce member built from that table uses it.
const FunctionDef kMConstrUnpickleDef{"_unpickle_MConstr", unpickle_instance, nullptr};

namespace {

// The element type (ConstrType) and kind tag "lin" match Constr's, so attribute reads and writes
// on the array use the same engine kind as single rows. The slot after the kind tag holds the
// expression type; it is null here, where MVar names MLinExprType.
ArrayClass kMConstrClass = {
    &MConstrType,
    "MConstr",
    "MConstr contains more than 1 constraint",
    &kMConstrUnpickleDef,
    &ConstrType,
    "lin",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    {},
    {},
};

// Only __getmetaclass__ and the __getattr__ fallback are listed. Pickling is handled by the reduce
// and setstate members rather than refused, as it is for the handles.
PyMethodDef kMethods[] = {
    metaclass_method<&MConstrType>(),
    array_getattr_entry<&kMConstrClass>(),
    {nullptr, nullptr, 0, nullptr},
};

// Members are installed in this order. fromlist is built with kPrivateFromList and no doc, unlike
// MVar's public fromlist.
const MemberDef kMembers[] = {
    metaclass_member<&MConstrType>(),
    array_get_attr_member<&kMConstrClass>(
        "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the values of a solver attribute"
        " for every constraint of the array, in one call.\n\nARGUMENTS:\n    attrname: the"
        " attribute's name, in any letter case, with '_' for '/'.\n\nEXAMPLE:\n"
        "    rhs = c.getAttr('RHS')\n\nNOTE:\n    The result has the array's shape. Reading an"
        " attribute by name, c.RHS, does the same.\n"),
    array_set_attr_member<&kMConstrClass>(
        "\nSIGNATURE:\n    setAttr(attrname, attrvalues)\n\nPURPOSE:\n    Set a solver attribute"
        " for every constraint of the array, in one call.\n\nARGUMENTS:\n    attrname: the"
        " attribute's name, in any letter case, with '_' for '/'.\n    attrvalues: one value for"
        " every constraint, or a single value for all of them.\n\nEXAMPLE:\n"
        "    c.setAttr('ConstrName', ['c0', 'c1'])\n\nNOTE:\n    Values are taken in the row-major"
        " order of the cells. Assigning an attribute by name, c.RHS = 5.0, does the same.\n"),
    array_shape_member(),
    array_ndim_member(),
    array_size_member(),
    array_from_list_member<&kMConstrClass, kPrivateFromList>(nullptr),
    array_tolist_member("\nSIGNATURE:\n    tolist()\n\nPURPOSE:\n    Get the constraints as"
                        " nested lists.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
                        "    cs = c.tolist()\n"),
    array_item_member<&kMConstrClass>(
        "\nSIGNATURE:\n    item()\n\nPURPOSE:\n    Get the one constraint of an array of one"
        " cell.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    c0 = c[0].item()\n"),
    array_reduce_member<&kMConstrClass>(),
    array_setstate_member(),
};

}  // namespace

// Filled in by prepare_mconstr_type.
PyTypeObject MConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// The base is object (null), not Operand as for MVar, so MConstr has no arithmetic operators.
void prepare_mconstr_type() {
  declare_class(MConstrType, {"derozozad.MConstr", sizeof(MConstrObject), nullptr, kMethods});
  // Runs after declare_class, so the array slots are set on the declared type.
  prepare_array_slots<&kMConstrClass>(true);
}

// The class name is passed as "MConstr", the same text as the table's class name.
void install_mconstr_members() {
  install_members(&MConstrType, "MConstr", kMembers, std::size(kMembers));
}

// Wraps obj through wrap_array with MConstrType as the class.
Ref new_mconstr(PyObject* obj) { return wrap_array(&MConstrType, obj); }

}  // namespace zdd
