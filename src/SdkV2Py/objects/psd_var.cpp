// PsdVar: a handle to one positive semi-definite matrix variable.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&PsdVarType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&PsdVarType>()};

}  // namespace

PyTypeObject PsdVarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_psd_var_type() {
  declare_class(PsdVarType, {"derozozad.PsdVar", sizeof(PsdVarObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_psd_var_members() { install_members(&PsdVarType, "PsdVar", kMembers, std::size(kMembers)); }

}  // namespace zdd
