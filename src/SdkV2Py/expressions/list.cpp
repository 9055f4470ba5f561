// List: the copy-on-write term store of expressions.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "expressions/expressions.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

PyTypeObject ListType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_list_type() {
  declare_class(ListType, {"derozozad.List", sizeof(ListObject), nullptr, nullptr, nullptr,
                          nullptr, true, false});
}

}  // namespace zdd
