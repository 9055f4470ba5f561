// The classes of this folder: their objects and type objects.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

struct OperandObject {
  PyObject_HEAD
};
extern PyTypeObject OperandType;
void prepare_operand_type();

}  // namespace zdd
