// MLinExpr: a numpy array of linear expressions.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&MLinExprType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&MLinExprType>()};

}  // namespace

PyTypeObject MLinExprType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mlin_expr_type() {
  declare_class(MLinExprType, {"derozozad.MLinExpr", sizeof(MLinExprObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_mlin_expr_members() { install_members(&MLinExprType, "MLinExpr", kMembers, std::size(kMembers)); }

}  // namespace zdd
