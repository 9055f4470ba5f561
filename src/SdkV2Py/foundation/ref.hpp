// Owned references and the one convention for Python errors inside the
// module: a function that fails with a Python exception set throws PyError,
// and each entry point called by the interpreter turns it back into NULL or
// -1 at exactly one place.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <new>
#include <utility>

namespace zdd {

// Thrown when a Python exception is set and must propagate.
struct PyError {};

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
  ~Ref() { Py_XDECREF(p_); }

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

// Entry points: run `body`, turning PyError (and C++ failures) into NULL.
template <class F>
PyObject* entry(F&& body) noexcept {
  try {
    return body();
  } catch (const PyError&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "derozozad: unexpected internal failure");
    return nullptr;
  }
}

// The same for slots that return an int status (-1 on failure).
template <class F>
int entry_int(F&& body) noexcept {
  try {
    return body();
  } catch (const PyError&) {
    return -1;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return -1;
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "derozozad: unexpected internal failure");
    return -1;
  }
}

inline PyObject* new_none() { Py_RETURN_NONE; }

}  // namespace zdd
