// QuorvexError, the module's one exception class, and the two ways the
// module raises it.
#pragma once

#include "foundation/ref.hpp"

namespace zdd {

extern PyTypeObject QuorvexErrorType;

// Raises QuorvexError(status) for the status a library call has just
// returned: errno is the status, message the library's account of that
// failure (the argument it refused and its value, when it names one).
[[noreturn]] void raise_status(int status);
// The same with the library's account retold by the caller (`message`,
// UTF-8).
[[noreturn]] void raise_status(int status, const char* message);
// Raises QuorvexError(code) for a code the module decides itself, no
// library call having failed: message is the code's explanation.
[[noreturn]] void raise_code(int code);
// Raises QuorvexError(text): errno is -1.
[[noreturn]] void raise_error(const char* text);
// Raises when a library call failed.
inline void check_status(int status) {
  if (status != 0) raise_status(status);
}

void prepare_quorvex_error_type();
// Installs errno, message and the rest once the class is readied.
void install_quorvex_error_members();

}  // namespace zdd
