// The classes of this folder: their objects and type objects.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

struct tuplelistObject {
  PyListObject base;
};
extern PyTypeObject tuplelistType;
void prepare_tuplelist_type();
void install_tuplelist_members();

struct tupledictObject {
  PyDictObject base;
};
extern PyTypeObject tupledictType;
void prepare_tupledict_type();
void install_tupledict_members();

}  // namespace zdd
