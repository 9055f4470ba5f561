// Constr: a handle to one linear constraint (row) of a model.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&ConstrType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&ConstrType>()};

}  // namespace

PyTypeObject ConstrType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_constr_type() {
  declare_class(ConstrType, {"derozozad.Constr", sizeof(ConstrObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_constr_members() { install_members(&ConstrType, "Constr", kMembers, std::size(kMembers)); }

}  // namespace zdd
