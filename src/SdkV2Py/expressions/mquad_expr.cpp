// MQuadExpr: a numpy array of quadratic expressions.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&MQuadExprType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&MQuadExprType>()};

}  // namespace

PyTypeObject MQuadExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mquad_expr_type() {
  declare_class(MQuadExprType, {"derozozad.MQuadExpr", sizeof(MQuadExprObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_mquad_expr_members() { install_members(&MQuadExprType, "MQuadExpr", kMembers, std::size(kMembers)); }

}  // namespace zdd
