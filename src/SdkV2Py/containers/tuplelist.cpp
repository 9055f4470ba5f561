// tuplelist: a list of scalars or equal-length tuples with wildcard selection.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "containers/containers.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&tuplelistType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&tuplelistType>()};

}  // namespace

PyTypeObject tuplelistType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_tuplelist_type() {
  declare_class(tuplelistType, {"derozozad.tuplelist", sizeof(tuplelistObject), &PyList_Type, kMethods, nullptr,
                          nullptr, true, false});
}

void install_tuplelist_members() { install_members(&tuplelistType, "tuplelist", kMembers, std::size(kMembers)); }

}  // namespace zdd
