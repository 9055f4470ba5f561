"""The Model object and its life cycle."""
import ctypes

from conftest import seam

# Offsets in the type object of a 64-bit CPython 3.11.
TP_FLAGS, TP_CLEAR = 21 * 8, 24 * 8


def clear_as_the_collector_does(obj):
    """Runs the tp_clear slot of obj's type on obj."""
    base = id(type(obj))
    assert ctypes.c_ulong.from_address(base + TP_FLAGS).value == type(obj).__flags__
    slot = ctypes.c_void_p.from_address(base + TP_CLEAR).value
    ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(slot)(obj)


def test_a_cleared_model_holds_none():
    m = seam.new_model()
    clear_as_the_collector_does(m)
    assert m.Params is None and m.params is None
