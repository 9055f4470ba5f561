// What the six handle classes share.
#include "objects/objects.hpp"

namespace zdd {

Ref new_handle(PyTypeObject* type, QVXmodel mdl, int index) {
  Ref handle = Ref::check(type->tp_alloc(type, 0));
  as_handle(handle.get())->mdl_ = mdl;
  as_handle(handle.get())->index_ = index;
  return handle;
}

}  // namespace zdd
