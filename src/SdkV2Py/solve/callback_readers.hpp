// The four readers of callback data (cbint, cbdbl, cbintat, cbdblat) as the
// what table holds them: one Python callable per row.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

enum class CallbackReader { kInt, kDouble, kIntArray, kDoubleArray };

Ref make_callback_reader(CallbackReader reader);

}  // namespace zdd
