// The four readers of callback data (cbint, cbdbl, cbintat, cbdblat) as the
// what table holds them: one Python callable per row.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

enum class CallbackReader { kInt, kDouble, kIntArray, kDoubleArray };

Ref make_callback_reader(CallbackReader reader);

// cbint(model, what): the integer the library answers for `what` in the
// model's running callback; QuorvexError(status) when it refuses.
int callback_int(PyObject* model, int what);

}  // namespace zdd
