// MVar: a numpy array of Var handles of one model, with numpy's shape
// vocabulary, solver attributes read and written for all cells in one call,
// and the operators of Operand (code mv).
//
// Everything but the shape operations, fromvar and the operators is the
// shared array behaviour of array_wrapper.hpp.
#include <iterator>

#include "expressions/expressions.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/module_state.hpp"
#include "foundation/pickling.hpp"
#include "objects/array_wrapper.hpp"
#include "objects/objects.hpp"

namespace zdd {

// The unpickling function under the name "_unpickle_MVar". kMVarClass holds its address, and the
// reduce member built from that table uses it.
const FunctionDef kMVarUnpickleDef{"_unpickle_MVar", unpickle_instance, nullptr};

namespace {

// Element type VarType with kind tag "v" for the attribute engine. The expression type
// MLinExprType is what sum produces, as its doc states.
ArrayClass kMVarClass = {
    &MVarType,
    "MVar",
    "MVar contains more than 1 variable",
    &kMVarUnpickleDef,
    &VarType,
    "v",
    nullptr,
    &MLinExprType,
    nullptr,
    nullptr,
    {},
    {},
};

// reshape(*shape, order="C")
PyObject* reshape_method(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  // Runs inside entry, so raise_format and failed checks in the body leave through it.
  return entry([&] {
    // Default order when no keyword is given; numpy's own default is also "C".
    PyObject* order = ZDD_NAME("C");
    // kwnames is null when the call has no keywords.
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    // In a vectorcall the keyword values follow the positional ones, hence args[nargs + k].
    for (Py_ssize_t k = 0; k < nkw; ++k) {
      PyObject* name = PyTuple_GET_ITEM(kwnames, k);
      // Any keyword other than order raises TypeError.
      if (PyUnicode_CompareWithASCIIString(name, "order") != 0)
        raise_format(PyExc_TypeError, "reshape() got an unexpected keyword argument '%U'", name);
      order = args[nargs + k];
    }
    // The positional arguments become the argument tuple for numpy's reshape, which accepts both
    // forms: x.reshape(2, 3) calls reshape(2, 3, order='C'), and x.reshape((2, 3)) passes the one
    // tuple on.
    Ref shape = Ref::check(PyTuple_New(nargs));
    for (Py_ssize_t i = 0; i < nargs; ++i) {
      // PyTuple_SET_ITEM steals a reference, and args are borrowed, so each one is increfed first.
      Py_INCREF(args[i]);
      PyTuple_SET_ITEM(shape.get(), i, args[i]);
    }
    // order is passed unchecked; numpy validates it and raises on a bad value.
    Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "order", order));
    Ref reshape = Ref::check(PyObject_GetAttrString(held_array(self).object(), "reshape"));
    Ref view = Ref::check(PyObject_Call(reshape.get(), shape.get(), kwargs.get()));
    // The reshaped result, often a numpy view, is wrapped in a new MVar.
    return wrap_array(&MVarType, view.get()).release();
  });
}

// The default keyword values given with the reshape member; they match the "C" default in
// reshape_method.
PyObject* reshape_defaults() { return Py_BuildValue("{s:s}", "order", "C"); }

// fromvar(var): a one-dimensional MVar of one cell; None passes the check.
PyObject* from_var_method(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                          PyObject* kwnames) {
  // A static method, so the self argument is unused.
  return entry([&] {
    PyObject* var;
    parse_arguments({"fromvar", {"var"}, 1}, args, nargs, kwnames, &var);
    // The first flag lets None through the check, so fromvar(None) also makes a one-cell array.
    require_type(var, &VarType, "var", true, false);
    // object_vector builds a one-dimensional array of the one pointer. For example, fromvar(x0)
    // has shape (1,), and item() gives x0.
    return wrap_array(&MVarType, object_vector(&var, 1).get()).release();
  });
}

// Only __getmetaclass__ and the __getattr__ fallback; the operators come from the Operand base.
PyMethodDef kMethods[] = {
    metaclass_method<&MVarType>(),
    array_getattr_entry<&kMVarClass>(),
    {nullptr, nullptr, 0, nullptr},
};

// T and transpose both use kTransposeMethod; T is a constant property and transpose a method.
// fromvar is static.
const MemberDef kMembers[] = {
    metaclass_member<&MVarType>(),
    array_get_attr_member<&kMVarClass>(
        "\nSIGNATURE:\n    getAttr(attrname)\n\nPURPOSE:\n    Get the values of a solver attribute"
        " for every variable of the array, in one call.\n\nARGUMENTS:\n    attrname: the"
        " attribute's name, in any letter case, with '_' for '/'.\n\nEXAMPLE:\n"
        "    lb = x.getAttr('LB')\n\nNOTE:\n    The result has the array's shape. Reading an"
        " attribute by name, x.LB, does the same.\n"),
    array_set_attr_member<&kMVarClass>(
        "\nSIGNATURE:\n    setAttr(attrname, attrvalues)\n\nPURPOSE:\n    Set a solver attribute"
        " for every variable of the array, in one call.\n\nARGUMENTS:\n    attrname: the"
        " attribute's name, in any letter case, with '_' for '/'.\n    attrvalues: one value for"
        " every variable, or a single value for all of them.\n\nEXAMPLE:\n"
        "    x.setAttr('UB', 10.0)\n    x.setAttr('LB', [1.0, 2.0, 3.0, 4.0])\n\nNOTE:\n    Values"
        " are taken in the row-major order of the cells. Assigning an attribute by name,"
        " x.UB = 10.0, does the same.\n"),
    array_shape_member(),
    array_ndim_member(),
    array_size_member(),
    array_view_member<&kMVarClass, kTransposeMethod>("T", "The transposed array.",
                                                     Decoration::kConstant),
    array_view_member<&kMVarClass, kCopyMethod>(
        "copy",
        "\nSIGNATURE:\n    copy()\n\nPURPOSE:\n    Get a new MVar holding the same"
        " variables in an array of its own.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n"
        "    y = x.copy()\n"),
    array_view_member<&kMVarClass, kDiagonalMethod>(
        "diagonal",
        "\nSIGNATURE:\n    diagonal()\n\nPURPOSE:\n    Get the variables of the main"
        " diagonal.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    d = x.diagonal()\n"),
    array_view_member<&kMVarClass, kTransposeMethod>(
        "transpose",
        "\nSIGNATURE:\n    transpose()\n\nPURPOSE:\n    Get the transposed array, as"
        " T does.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    y = x.transpose()\n"),
    {{"reshape", reshape_method,
      "\nSIGNATURE:\n    reshape(*shape)\n\nPURPOSE:\n    Get the variables in another shape, by"
      " numpy's rules.\n\nARGUMENTS:\n    shape: the new dimensions, as integers or one tuple.\n"
      "    order: 'C' (by rows, the default), 'F' (by columns) or 'A'.\n\nEXAMPLE:\n"
      "    y = x.reshape(2, 3)\n    z = x.reshape(-1, order='F')\n"},
     Decoration::kNone,
     nullptr,
     reshape_defaults},
    array_from_list_member<&kMVarClass, kFromList>(
        "\nSIGNATURE:\n    fromlist(li)\n\nPURPOSE:\n    Make an MVar of a list of"
        " variables.\n\nARGUMENTS:\n    li: a list of Var, or nested lists of"
        " them.\n\nEXAMPLE:\n    x = MVar.fromlist([x0, x1, x2])\n"),
    {{"fromvar", from_var_method,
      "\nSIGNATURE:\n    fromvar(var)\n\nPURPOSE:\n    Make an MVar of one variable.\n\n"
      "ARGUMENTS:\n    var: a Var.\n\nEXAMPLE:\n    x = MVar.fromvar(x0)\n"},
     Decoration::kStatic},
    array_tolist_member("\nSIGNATURE:\n    tolist()\n\nPURPOSE:\n    Get the variables as nested"
                        " lists.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    vs = x.tolist()\n"),
    array_sum_member<&kMVarClass>(
        "\nSIGNATURE:\n    sum(axis=None)\n\nPURPOSE:\n    Sum the variables, all of them or along"
        " an axis, into an MLinExpr.\n\nARGUMENTS:\n    axis: None, or the axis to sum along.\n\n"
        "EXAMPLE:\n    total = x.sum()\n    rows = x.sum(axis=1)\n"),
    array_item_member<&kMVarClass>(
        "\nSIGNATURE:\n    item()\n\nPURPOSE:\n    Get the one variable of an array of one cell."
        "\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    v = x[0, 1].item()\n"),
    array_priority_member(),
    array_reduce_member<&kMVarClass>(),
    array_setstate_member(),
};

}  // namespace

// Filled in by prepare_mvar_type.
PyTypeObject MVarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// The base is OperandType, which gives MVar the Operand operators.
void prepare_mvar_type() {
  declare_class(MVarType, {"derozozad.MVar", sizeof(MVarObject), &OperandType, kMethods});
  // Runs after declare_class, so the array slots are set on the declared type.
  prepare_array_slots<&kMVarClass>(true);
}

// Installs kMembers in table order.
void install_mvar_members() { install_members(&MVarType, "MVar", kMembers, std::size(kMembers)); }

// Wraps obj through wrap_array with MVarType as the class.
Ref new_mvar(PyObject* obj) { return wrap_array(&MVarType, obj); }

}  // namespace zdd
