// tupledict: a dict keyed like a tuplelist, with selection and sums over key patterns.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "containers/containers.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&tupledictType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&tupledictType>()};

}  // namespace

PyTypeObject tupledictType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_tupledict_type() {
  declare_class(tupledictType, {"derozozad.tupledict", sizeof(tupledictObject), &PyDict_Type, kMethods, nullptr,
                          nullptr, true, false});
}

void install_tupledict_members() { install_members(&tupledictType, "tupledict", kMembers, std::size(kMembers)); }

}  // namespace zdd
