// PsdExpr: a semi-definite expression.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/args.hpp"
#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&PsdExprType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&PsdExprType>()};

}  // namespace

PyTypeObject PsdExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_expr_type() {
  declare_class(PsdExprType, {"derozozad.PsdExpr", sizeof(PsdExprObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

// Until PsdExpr is built, the PsdVar product refuses every operand.
PyObject* psd_var_product(PyObject* psdvar, PyObject* other) {
  PyErr_Format(PyExc_TypeError, "unsupported operand type(s) for *: `%s` and `%s`",
               type_name(psdvar), type_name(other));
  return nullptr;
}

void install_psd_expr_members() { install_members(&PsdExprType, "PsdExpr", kMembers, std::size(kMembers)); }

}  // namespace zdd
