// The four readers of callback data (cbint, cbdbl, cbintat, cbdblat) as the
// what table holds them: one Python callable per row; and the same reads for
// cbGet, which reads many positions of one array with one library call.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

enum class CallbackReader { kInt, kDouble, kIntArray, kDoubleArray };

Ref make_callback_reader(CallbackReader reader);

// cbint(model, what): the integer the library answers for `what` in the
// model's running callback; QuorvexError(status) when it refuses.
int callback_int(PyObject* model, int what);

// The one value of a scalar what-code (cbint or cbdbl) as a Python int or
// float; QuorvexError(CB_INVALID_WHAT) for an array code.
Ref callback_scalar(PyObject* model, int what);

// The library's array for an array what-code (cbintat or cbdblat), asked
// once, with its length. The array belongs to the library and stays valid
// until the running callback returns.
class CallbackArray {
 public:
  // QuorvexError(CB_INVALID_WHAT) for a scalar code, QuorvexError(status)
  // when the library refuses the code here.
  CallbackArray(PyObject* model, int what);
  // Element `position` as a Python int or float; IndexError outside the
  // array: the library's memory is never read past the data it describes.
  Ref at(long long position) const;

 private:
  const void* data_ = nullptr;
  int length_ = 0;
  bool integers_ = false;
};

}  // namespace zdd
