// Operand: the common base of the modelling types that carry the arithmetic and comparison operators.
//
// Its members arrive with the subsystem that builds it; until then the class
// exists, is readied in its place and refuses instantiation.
#include "operators/operand.hpp"

#include <iterator>

#include "foundation/classes.hpp"

namespace zdd {

PyTypeObject OperandType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_operand_type() {
  declare_class(OperandType, {"derozozad.Operand", sizeof(OperandObject), nullptr, nullptr, nullptr,
                          nullptr, true, false});
}

}  // namespace zdd
