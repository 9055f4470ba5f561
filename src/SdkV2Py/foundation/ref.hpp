// Owned references and the one convention for Python errors inside the
// module: a function that fails with a Python exception set throws PyError,
// and each entry point called by the interpreter turns it back into NULL or
// -1 at exactly one place.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <utility>

namespace zdd {

// Thrown when a Python exception is set and must propagate.
struct PyError {};

// Whether this thread may touch Python objects, as it unwinds too: it holds
// the interpreter lock. Only a thread that the interpreter ends at exit does
// not (see caught_forced_unwind): Python ends a daemon thread as it asks for
// the lock back, wherever that is (a print, a sleep, I/O), and unwinds it
// through whatever module frames called there. What such a thread holds is
// left to the ending process, since releasing it would race the finalising
// main thread. Asked first, the interpreter's state keeps the common case to
// one call.
inline bool may_touch_python() {
#if PY_VERSION_HEX >= 0x030D0000
  const bool finalizing = Py_IsFinalizing();
#else
  const bool finalizing = _Py_IsFinalizing();
#endif
  return !finalizing || PyGILState_Check();
}

// An owned reference: it releases what it holds.
class Ref {
 public:
  Ref() = default;
  Ref(const Ref& other) : p_(other.p_) { Py_XINCREF(p_); }
  Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_ && may_touch_python()) Py_DECREF(p_);
  }

  // Takes over a new reference (NULL allowed).
  static Ref steal(PyObject* p) { return Ref(p); }
  // Adds a reference to a borrowed one.
  static Ref borrow(PyObject* p) {
    Py_XINCREF(p);
    return Ref(p);
  }
  // Takes over a new reference from a call that signals failure by NULL.
  static Ref check(PyObject* p) {
    if (!p) throw PyError{};
    return Ref(p);
  }

  PyObject* get() const { return p_; }
  // Gives up ownership to the caller.
  PyObject* release() {
    PyObject* p = p_;
    p_ = nullptr;
    return p;
  }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) : p_(p) {}
  PyObject* p_ = nullptr;
};

// For calls that return a new reference or NULL, where the reference is
// handed on at once (e.g. to PyList_SET_ITEM).
inline PyObject* checked(PyObject* p) {
  if (!p) throw PyError{};
  return p;
}

// For calls that return -1 (or another negative value) on failure.
inline int check(int status) {
  if (status < 0) throw PyError{};
  return status;
}

// Raises `type` with a message and throws.
[[noreturn]] inline void raise(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  throw PyError{};
}

template <class... A>
[[noreturn]] void raise_format(PyObject* type, const char* format, A... args) {
  PyErr_Format(type, format, args...);
  throw PyError{};
}

// Inside a catch (...): whether what was caught is a forced unwind, which
// carries no C++ exception. That is how the interpreter ends a daemon thread
// at exit (pthread_exit, as the thread asks for the interpreter lock back):
// it must go on, and the thread, which holds no thread state, must not touch
// Python on its way. (Caught by its type, abi::__forced_unwind, a reference
// is bound to no object, which UBSan reports.)
inline bool caught_forced_unwind() { return !std::current_exception(); }

// Entry points: run `body`, turning PyError (and C++ failures) into
// `failure` with the Python error set; a forced unwind goes on.
template <class R, class F>
R run_entry(F&& body, R failure) {
  try {
    return body();
  } catch (const PyError&) {
    return failure;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return failure;
  } catch (...) {
    if (caught_forced_unwind()) throw;
    PyErr_SetString(PyExc_SystemError, "derozozad: unexpected internal failure");
    return failure;
  }
}

// For methods and slots that return an object (NULL on failure).
template <class F>
PyObject* entry(F&& body) {
  return run_entry<PyObject*>(std::forward<F>(body), nullptr);
}

// For slots that return an int status (-1 on failure).
template <class F>
int entry_int(F&& body) {
  return run_entry<int>(std::forward<F>(body), -1);
}

inline PyObject* new_none() { Py_RETURN_NONE; }

}  // namespace zdd
