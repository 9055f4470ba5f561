// Accessors over numpy arrays for native code that holds them: plain C
// functions exported from the module, checking nothing and taking no lock.
// They keep their int interface, but compute offsets in npy_intp with
// signed strides, so arrays beyond 2 GiB or with negative strides address
// correctly.
#include "foundation/numpy.hpp"

#define ZDD_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

PyArrayObject* array(PyObject* a) { return reinterpret_cast<PyArrayObject*>(a); }

npy_intp offset_of(PyArrayObject* a, const int* coords) {
  npy_intp offset = 0;
  const npy_intp* strides = PyArray_STRIDES(a);
  for (int k = 0; k < PyArray_NDIM(a); ++k) offset += npy_intp(coords[k]) * strides[k];
  return offset;
}

}  // namespace

ZDD_EXPORT int numpy_ndim(PyObject* a) { return PyArray_NDIM(array(a)); }

ZDD_EXPORT void numpy_shape(PyObject* a, int* out) {
  for (int k = 0; k < PyArray_NDIM(array(a)); ++k) out[k] = static_cast<int>(PyArray_DIMS(array(a))[k]);
}

ZDD_EXPORT void numpy_strides(PyObject* a, int* out) {
  for (int k = 0; k < PyArray_NDIM(array(a)); ++k)
    out[k] = static_cast<int>(PyArray_STRIDES(array(a))[k]);
}

ZDD_EXPORT int numpy_c_contiguous(PyObject* a) { return PyArray_FLAGS(array(a)) & NPY_ARRAY_C_CONTIGUOUS; }
ZDD_EXPORT int numpy_f_contiguous(PyObject* a) { return PyArray_FLAGS(array(a)) & NPY_ARRAY_F_CONTIGUOUS; }
ZDD_EXPORT int numpy_aligned(PyObject* a) { return PyArray_FLAGS(array(a)) & NPY_ARRAY_ALIGNED; }
ZDD_EXPORT int numpy_elestride(PyObject* a) { return PyArray_FLAGS(array(a)) & NPY_ARRAY_ELEMENTSTRIDES; }

ZDD_EXPORT int numpy_elepointer(PyObject* a) {
  return static_cast<int>(PyDataType_FLAGS(PyArray_DESCR(array(a))) & NPY_ITEM_IS_POINTER);
}

ZDD_EXPORT int numpy_elesize(PyObject* a) { return static_cast<int>(PyArray_ITEMSIZE(array(a))); }

ZDD_EXPORT int numpy_alignment(PyObject* a) {
  return static_cast<int>(PyDataType_ALIGNMENT(PyArray_DESCR(array(a))));
}

ZDD_EXPORT int numpy_size(PyObject* a) {
  npy_intp size = 1;
  for (int k = 0; k < PyArray_NDIM(array(a)); ++k) size *= PyArray_DIMS(array(a))[k];
  return static_cast<int>(size);
}

ZDD_EXPORT char* numpy_get(PyObject* a, const int* coords) {
  return PyArray_BYTES(array(a)) + offset_of(array(a), coords);
}

// Stores an object in an element of an object array: the element's previous
// object is released and the new one gains a reference.
ZDD_EXPORT void numpy_set_obj_and_incref(PyObject* a, const int* coords, PyObject* object) {
  auto** slot = reinterpret_cast<PyObject**>(numpy_get(a, coords));
  Py_XINCREF(object);
  Py_XSETREF(*slot, object);
}

ZDD_EXPORT char* numpy_flat(PyObject* a, int n) {
  PyArrayObject* arr = array(a);
  if (PyArray_FLAGS(arr) & NPY_ARRAY_C_CONTIGUOUS)
    return PyArray_BYTES(arr) + npy_intp(n) * PyArray_ITEMSIZE(arr);
  npy_intp rest = n, offset = 0;
  for (int k = PyArray_NDIM(arr) - 1; k >= 0; --k) {
    const npy_intp dim = PyArray_DIMS(arr)[k];
    offset += (rest % dim) * PyArray_STRIDES(arr)[k];
    rest /= dim;
  }
  return PyArray_BYTES(arr) + offset;
}

ZDD_EXPORT void* numpy_buffer(PyObject* a) { return PyArray_DATA(array(a)); }
ZDD_EXPORT char* numpy_char_buffer(PyObject* a) { return PyArray_BYTES(array(a)); }
ZDD_EXPORT int* numpy_int_buffer(PyObject* a) { return static_cast<int*>(PyArray_DATA(array(a))); }
ZDD_EXPORT double* numpy_double_buffer(PyObject* a) {
  return static_cast<double*>(PyArray_DATA(array(a)));
}

ZDD_EXPORT void* numpy_c2f(void* value) { return value; }

// Relabels a Fortran-ordered array as C-ordered over the same bytes: C
// strides for its shape; every flag but the two contiguity ones is kept.
ZDD_EXPORT void numpy_mark_c_order(PyObject* a) {
  PyArrayObject* arr = array(a);
  if (!(PyArray_FLAGS(arr) & NPY_ARRAY_F_CONTIGUOUS)) return;
  npy_intp stride = PyArray_ITEMSIZE(arr);
  for (int k = PyArray_NDIM(arr) - 1; k >= 0; --k) {
    PyArray_STRIDES(arr)[k] = stride;
    stride *= PyArray_DIMS(arr)[k];
  }
  PyArray_CLEARFLAGS(arr, NPY_ARRAY_F_CONTIGUOUS);
  PyArray_ENABLEFLAGS(arr, NPY_ARRAY_C_CONTIGUOUS);
}
