"""Cost of removing objects and of reading the whole matrix back.

    PYTHONPATH=build/dev/python python bench/remove_and_read.py [n ...] [--repeat R]

For each n (default 100000 and 1000000), best of R runs (default 3):
  remove k of n variables, for k = 1, n/100, n/2 (every other one), the handles
  held in a list; reported as ns per variable of the model and ns per removed
  one, beside the library's own deletion of the same ids (QVXdelvars through
  ctypes) on an identical model. Removal must grow with n + k log k, not n * k.
  getA on a model with n rows of 5 nonzeros; reported as ns per nonzero, beside
  the library's two calls into numpy buffers alone.
"""
import argparse
import ctypes
import gc
import os
import sys
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))

import numpy as np  # noqa: E402

from conftest import LIB, handle_of, new_model  # noqa: E402

LIB.QVXdelvars.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
LIB.QVXaddrangeconstrs.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int] + [
    ctypes.c_void_p] * 6
LIB.QVXgetconstrs.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)] + [
    ctypes.c_void_p] * 3 + [ctypes.c_int, ctypes.c_int]


def best(repeat, setup, run):
    times = []
    for _ in range(repeat):
        state = setup()
        gc.collect()
        start = time.perf_counter()
        run(state)
        times.append(time.perf_counter() - start)
    return min(times)


def removal(n, k, repeat):
    ids = np.arange(0, n, max(n // k, 1), dtype=np.int32)[:k]

    def setup_module():
        m = new_model(n)
        variables = m.getVars()
        return m, [variables[i] for i in ids]

    def run_module(state):
        m, chosen = state
        m.remove(chosen)
        assert m.NumVars == n - len(ids)

    def run_library(m):
        assert LIB.QVXdelvars(handle_of(m), len(ids), ids.ctypes.data) == 0

    module = best(repeat, setup_module, run_module)
    library = best(repeat, lambda: new_model(n), run_library)
    return module, library, len(ids)


def matrix(n, repeat):
    per_row = 5
    m = new_model(n)
    # Row i has the distinct columns i + j * n / per_row (mod n), ascending.
    spread = np.arange(per_row) * (n // per_row)
    cols = np.sort((np.arange(n)[:, None] + spread) % n, axis=1).astype(np.int32).ravel()
    vals = np.random.default_rng(1).random(n * per_row)
    beg = np.arange(0, n * per_row, per_row, dtype=np.int32)
    assert LIB.QVXaddrangeconstrs(handle_of(m), n, n * per_row, beg.ctypes.data, cols.ctypes.data,
                                  vals.ctypes.data, None, None, None) == 0
    h = handle_of(m)

    def library_only(_):
        nnz = ctypes.c_int()
        assert LIB.QVXgetconstrs(h, ctypes.byref(nnz), None, None, None, 0, n) == 0
        b = np.zeros(n + 1, np.int32)
        i = np.zeros(nnz.value, np.int32)
        v = np.zeros(nnz.value)
        assert LIB.QVXgetconstrs(h, ctypes.byref(nnz), b.ctypes.data, i.ctypes.data, v.ctypes.data,
                                 0, n) == 0

    module = best(repeat, lambda: None, lambda _: m.getA())
    library = best(repeat, lambda: None, library_only)
    return module, library, m.getA().nnz


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("n", nargs="*", type=int, default=[100000, 1000000])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for n in args.n:
        for k in (1, n // 100, n // 2):
            module, library, removed = removal(n, k, args.repeat)
            print("remove %8d of %8d: %7.1f ms  %6.1f ns/var  %7.1f ns/removed"
                  "   (library alone %7.1f ms)" % (removed, n, module * 1e3, module / n * 1e9,
                                                   module / removed * 1e9, library * 1e3))
        module, library, nnz = matrix(n, args.repeat)
        print("getA %8d rows, %8d nonzeros: %7.1f ms  %5.2f ns/nonzero   (library alone %5.2f)"
              % (n, nnz, module * 1e3, module / nnz * 1e9, library / nnz * 1e9))


if __name__ == "__main__":
    main()
