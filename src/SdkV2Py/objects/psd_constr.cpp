// PsdConstr: a handle to one semi-definite constraint.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&PsdConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&PsdConstrType>()};

}  // namespace

PyTypeObject PsdConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_constr_type() {
  declare_class(PsdConstrType, {"derozozad.PsdConstr", sizeof(PsdConstrObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_psd_constr_members() { install_members(&PsdConstrType, "PsdConstr", kMembers, std::size(kMembers)); }

}  // namespace zdd
