// Column: the coefficients of a new variable in existing constraints.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "objects/objects.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

namespace {

PyMethodDef kMethods[] = {
    metaclass_method<&ColumnType>(),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {metaclass_member<&ColumnType>()};

}  // namespace

PyTypeObject ColumnType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_column_type() {
  declare_class(ColumnType, {"derozozad.Column", sizeof(ColumnObject), nullptr, kMethods, nullptr,
                          nullptr, true, false});
}

void install_column_members() { install_members(&ColumnType, "Column", kMembers, std::size(kMembers)); }

}  // namespace zdd
