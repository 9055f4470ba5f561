// Queries from inside a solve callback.
//
// A callback context exists only while a callback runs, and callbacks run
// only in our own branch-and-bound, which is not part of the library yet:
// so no pointer is ever a live context, and every query is refused as an
// invalid handle, as the contract says for a context that is not running.
#include "api/objects.hpp"

extern "C" QVX_API int QVXcbget(void* cbdata, int where, int what, void* out) {
  (void)cbdata, (void)where, (void)what, (void)out;
  return QVX_ERR_INVALID_ARGUMENT;
}
