// SOS: a handle to one SOS constraint.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&SOSType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&SOSType>()};

}  // namespace

PyTypeObject SOSType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_sos_type() {
  declare_class(SOSType, {"derozozad.SOS", sizeof(SOSObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_sos_members() { install_members(&SOSType, "SOS", kMembers, std::size(kMembers)); }

}  // namespace zdd
