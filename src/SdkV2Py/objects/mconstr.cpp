// MConstr: a numpy array of constraint handles.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&MConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&MConstrType>()};

}  // namespace

PyTypeObject MConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mconstr_type() {
  declare_class(MConstrType, {"derozozad.MConstr", sizeof(MConstrObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_mconstr_members() { install_members(&MConstrType, "MConstr", kMembers, std::size(kMembers)); }

}  // namespace zdd
