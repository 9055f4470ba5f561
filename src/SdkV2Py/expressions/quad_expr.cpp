// QuadExpr: a quadratic expression.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&QuadExprType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&QuadExprType>()};

}  // namespace

PyTypeObject QuadExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_quad_expr_type() {
  declare_class(QuadExprType, {"derozozad.QuadExpr", sizeof(QuadExprObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_quad_expr_members() { install_members(&QuadExprType, "QuadExpr", kMembers, std::size(kMembers)); }

}  // namespace zdd
