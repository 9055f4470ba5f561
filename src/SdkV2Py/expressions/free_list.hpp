// Objects of one exact type kept for reuse once their last reference has
// gone, as CPython keeps tuples: for the types the operators and the
// comparisons make and drop once per term or per row.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

template <int Size>
class FreeList {
 public:
  // A kept object with a new reference, or NULL when none is kept.
  PyObject* take() {
    if (count_ == 0) return nullptr;
    PyObject* self = items_[--count_];
    _Py_NewReference(self);
    return self;
  }
  // Keeps a deallocated object (references dropped, untracked); false when
  // full: then the caller frees it.
  bool keep(PyObject* self) {
    if (count_ == Size) return false;
    items_[count_++] = self;
    return true;
  }

 private:
  PyObject* items_[Size];
  int count_ = 0;
};

}  // namespace zdd
