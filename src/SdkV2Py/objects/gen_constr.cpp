// GenConstr: a handle to one general (indicator) constraint.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&GenConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&GenConstrType>()};

}  // namespace

PyTypeObject GenConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_gen_constr_type() {
  declare_class(GenConstrType, {"derozozad.GenConstr", sizeof(GenConstrObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_gen_constr_members() { install_members(&GenConstrType, "GenConstr", kMembers, std::size(kMembers)); }

}  // namespace zdd
