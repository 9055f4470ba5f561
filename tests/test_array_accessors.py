"""The plain C functions that the module's shared library exports for native code
holding numpy arrays."""
import ctypes
import sys

import numpy as np
import pytest

import derozozad

LIB = ctypes.PyDLL(derozozad.__file__)
obj = ctypes.py_object
int_p = ctypes.POINTER(ctypes.c_int)

SIGNATURES = {
    "numpy_ndim": ([obj], ctypes.c_int),
    "numpy_shape": ([obj, int_p], None),
    "numpy_strides": ([obj, int_p], None),
    "numpy_c_contiguous": ([obj], ctypes.c_int),
    "numpy_f_contiguous": ([obj], ctypes.c_int),
    "numpy_aligned": ([obj], ctypes.c_int),
    "numpy_elestride": ([obj], ctypes.c_int),
    "numpy_elepointer": ([obj], ctypes.c_int),
    "numpy_elesize": ([obj], ctypes.c_int),
    "numpy_alignment": ([obj], ctypes.c_int),
    "numpy_size": ([obj], ctypes.c_int),
    "numpy_get": ([obj, int_p], ctypes.c_void_p),
    "numpy_set_obj_and_incref": ([obj, int_p, obj], None),
    "numpy_flat": ([obj, ctypes.c_int], ctypes.c_void_p),
    "numpy_buffer": ([obj], ctypes.c_void_p),
    "numpy_char_buffer": ([obj], ctypes.c_void_p),
    "numpy_int_buffer": ([obj], ctypes.c_void_p),
    "numpy_double_buffer": ([obj], ctypes.c_void_p),
    "numpy_c2f": ([ctypes.c_void_p], ctypes.c_void_p),
    "numpy_mark_c_order": ([obj], None),
}
for _name, (_args, _res) in SIGNATURES.items():
    getattr(LIB, _name).argtypes = _args
    getattr(LIB, _name).restype = _res

F = LIB


def coords(*values):
    return (ctypes.c_int * max(len(values), 1))(*values)


def data(a):
    return a.__array_interface__["data"][0]


ARRAYS = {
    "c-f8": np.arange(12.0).reshape(3, 4),
    "f-f8": np.asfortranarray(np.arange(12.0).reshape(3, 4)),
    "c-i4-3d": np.arange(24, dtype=np.int32).reshape(2, 3, 4),
    "f-i2-3d": np.asfortranarray(np.arange(24, dtype=np.int16).reshape(2, 3, 4)),
    "strided": np.arange(40.0).reshape(5, 8)[::2, 1::3],
    "object": np.array([None, "a", 3], dtype=object),
    "bytes": np.zeros(5, dtype="S3"),
    "0-d": np.array(7.5),
    "1-d": np.arange(5, dtype=np.uint8),
}


@pytest.mark.parametrize("key", list(ARRAYS))
def test_shape_strides_and_sizes(key):
    a = ARRAYS[key]
    assert F.numpy_ndim(a) == a.ndim
    out = coords(*([-7] * 4))
    F.numpy_shape(a, out)
    assert list(out)[:a.ndim] == list(a.shape)
    assert list(out)[a.ndim:] == [-7] * (4 - a.ndim)
    out = coords(*([-7] * 4))
    F.numpy_strides(a, out)
    assert list(out)[:a.ndim] == list(a.strides)
    assert list(out)[a.ndim:] == [-7] * (4 - a.ndim)
    assert F.numpy_size(a) == a.size
    assert F.numpy_elesize(a) == a.itemsize
    assert F.numpy_alignment(a) == a.dtype.alignment


@pytest.mark.parametrize("key", list(ARRAYS))
def test_flag_tests_return_the_masked_bit(key):
    a = ARRAYS[key]
    assert F.numpy_c_contiguous(a) == (1 if a.flags.c_contiguous else 0)
    assert F.numpy_f_contiguous(a) == (2 if a.flags.f_contiguous else 0)
    assert F.numpy_aligned(a) == (256 if a.flags.aligned else 0)
    assert F.numpy_elestride(a) in (0, 128)
    assert F.numpy_elepointer(a) == (a.dtype.flags & 4)


def test_flag_examples():
    assert F.numpy_aligned(ARRAYS["c-f8"]) == 256
    assert F.numpy_elepointer(ARRAYS["object"]) == 4
    assert F.numpy_elepointer(ARRAYS["c-f8"]) == 0
    assert F.numpy_c_contiguous(ARRAYS["strided"]) == 0
    assert F.numpy_f_contiguous(ARRAYS["strided"]) == 0
    assert F.numpy_size(ARRAYS["0-d"]) == 1


@pytest.mark.parametrize("key", ["c-f8", "f-f8", "c-i4-3d", "f-i2-3d", "strided", "object"])
def test_buffers_are_the_data_pointer(key):
    a = ARRAYS[key]
    for name in ("numpy_buffer", "numpy_char_buffer", "numpy_int_buffer", "numpy_double_buffer"):
        assert getattr(F, name)(a) == data(a)


@pytest.mark.parametrize("key", ["c-f8", "f-f8", "c-i4-3d", "f-i2-3d", "strided", "1-d"])
def test_element_addresses(key):
    a = ARRAYS[key]
    for flat, index in enumerate(np.ndindex(*a.shape)):
        offset = sum(i * s for i, s in zip(index, a.strides))
        assert F.numpy_get(a, coords(*index)) == data(a) + offset
        assert F.numpy_flat(a, flat) == data(a) + offset


def test_address_examples():
    c, f = ARRAYS["c-f8"], ARRAYS["f-f8"]
    assert F.numpy_flat(c, 5) == data(c) + 40
    assert F.numpy_get(c, coords(1, 1)) == data(c) + 40
    assert F.numpy_flat(f, 5) == data(f) + 32
    assert F.numpy_get(f, coords(1, 1)) == data(f) + 32


def test_zero_dimensional_addresses():
    a = ARRAYS["0-d"]
    assert F.numpy_get(a, coords()) == data(a)
    assert F.numpy_flat(a, 0) == data(a)


@pytest.mark.parametrize("value", [0, 1, 0x7F12345678, 2 ** 64 - 1])
def test_c2f_returns_its_argument(value):
    assert (F.numpy_c2f(value) or 0) == value


def test_set_obj_and_incref():
    old, new = object(), object()
    a = np.array([None, None, None], dtype=object)
    a[1] = old
    old_count, new_count = sys.getrefcount(old), sys.getrefcount(new)
    F.numpy_set_obj_and_incref(a, coords(1), new)
    assert a[1] is new
    assert sys.getrefcount(new) == new_count + 1
    assert sys.getrefcount(old) == old_count - 1
    del a
    assert sys.getrefcount(new) == new_count


def test_set_obj_and_incref_in_two_dimensions():
    a = np.empty((2, 3), dtype=object)
    marker = ["marker"]
    F.numpy_set_obj_and_incref(a, coords(1, 2), marker)
    assert a[1, 2] is marker
    assert a[0, 0] is None and a[1, 1] is None


def test_mark_c_order_relabels_a_fortran_array():
    source = np.arange(24.0).reshape(2, 3, 4)
    a = np.asfortranarray(source)
    memory_order = a.ravel(order="K").copy()
    flags = a.flags
    writeable, aligned, owndata = flags.writeable, flags.aligned, flags.owndata
    before = data(a)
    F.numpy_mark_c_order(a)
    assert a.strides == (96, 32, 8)
    assert a.shape == (2, 3, 4)
    assert data(a) == before
    assert a.flags.c_contiguous and not a.flags.f_contiguous
    assert (a.flags.writeable, a.flags.aligned, a.flags.owndata) == (writeable, aligned, owndata)
    assert a.tolist() == memory_order.reshape(2, 3, 4).tolist()


def test_mark_c_order_of_a_small_int_array():
    a = np.asfortranarray(np.arange(6, dtype=np.int16).reshape(2, 3))
    F.numpy_mark_c_order(a)
    assert a.strides == (6, 2)
    assert a.tolist() == [[0, 3, 1], [4, 2, 5]]


@pytest.mark.parametrize("key", ["c-f8", "strided"])
def test_mark_c_order_leaves_other_arrays_alone(key):
    a = ARRAYS[key].copy() if key == "c-f8" else ARRAYS[key]
    strides, flags = a.strides, dict(
        c=a.flags.c_contiguous, f=a.flags.f_contiguous, w=a.flags.writeable,
        o=a.flags.owndata, al=a.flags.aligned)
    values = a.tolist()
    F.numpy_mark_c_order(a)
    assert a.strides == strides
    assert dict(c=a.flags.c_contiguous, f=a.flags.f_contiguous, w=a.flags.writeable,
                o=a.flags.owndata, al=a.flags.aligned) == flags
    assert a.tolist() == values


def test_every_accessor_is_exported_with_its_name():
    for name in SIGNATURES:
        assert hasattr(LIB, name)
    assert hasattr(LIB, "PyInit_derozozad")
