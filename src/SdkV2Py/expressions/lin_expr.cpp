// LinExpr: a linear expression.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&LinExprType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&LinExprType>()};

}  // namespace

PyTypeObject LinExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_lin_expr_type() {
  declare_class(LinExprType, {"derozozad.LinExpr", sizeof(LinExprObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_lin_expr_members() { install_members(&LinExprType, "LinExpr", kMembers, std::size(kMembers)); }

}  // namespace zdd
