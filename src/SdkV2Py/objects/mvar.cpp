// MVar: a numpy array of variable handles.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&MVarType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&MVarType>()};

}  // namespace

PyTypeObject MVarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_mvar_type() {
  declare_class(MVarType, {"derozozad.MVar", sizeof(MVarObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_mvar_members() { install_members(&MVarType, "MVar", kMembers, std::size(kMembers)); }

}  // namespace zdd
