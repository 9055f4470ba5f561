// Var: a handle to one variable (column) of a model.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&VarType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&VarType>()};

}  // namespace

PyTypeObject VarType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_var_type() {
  declare_class(VarType, {"derozozad.Var", sizeof(VarObject), &OperandType, kMethods, nullptr,
                          nullptr, true, false});
}

void install_var_members() { install_members(&VarType, "Var", kMembers, std::size(kMembers)); }

}  // namespace zdd
