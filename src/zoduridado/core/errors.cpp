// QVXexplainerror and QVXversion, the two functions that take no handle, and
// the test of whether an int is a known error code.
#include "core/tables.hpp"
#include "zoduridado.h"

extern "C" QVX_API const char* QVXexplainerror(int code) {
  switch (code) {
#define QVX_EXPLAIN(name, value, text) \
  case value:                          \
    return text;
    QVX_ERROR_TABLE(QVX_EXPLAIN)
#undef QVX_EXPLAIN
    default:
      return "Unknown error code.";
  }
}

extern "C" QVX_API void QVXversion(int* major, int* minor, int* technical) {
  if (major) *major = QVX_VERSION_MAJOR;
  if (minor) *minor = QVX_VERSION_MINOR;
  if (technical) *technical = QVX_VERSION_TECHNICAL;
}

bool qvx::is_error_code(int code) {
  switch (code) {
#define QVX_KNOWN(name, value, text) case value:
    QVX_ERROR_TABLE(QVX_KNOWN)
#undef QVX_KNOWN
    return true;
    default:
      return false;
  }
}

const char* qvx::status_name(int status) {
  switch (status) {
#define QVX_STATUS_NAME(name, value) \
  case value:                        \
    return #name;
    QVX_STATUS_TABLE(QVX_STATUS_NAME)
#undef QVX_STATUS_NAME
    default:
      return "?";
  }
}
