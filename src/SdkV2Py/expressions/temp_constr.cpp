// TempConstr: a constraint value made by a comparison.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&TempConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&TempConstrType>()};

}  // namespace

PyTypeObject TempConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_temp_constr_type() {
  declare_class(TempConstrType, {"derozozad.TempConstr", sizeof(TempConstrObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_temp_constr_members() { install_members(&TempConstrType, "TempConstr", kMembers, std::size(kMembers)); }

}  // namespace zdd
