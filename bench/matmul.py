"""Matrix-product speed: A @ x for a scipy sparse A and an MVar x, against
scipy's numeric A @ v on the same matrix, and a dense numeric A @ x.

    PYTHONPATH=build/dev/python python bench/matmul.py [nnz ...] [--n N] [--repeat R]

For each nnz (default 100000 and 1000000) it builds a fixed-seed N x N
(default 10^4) random matrix in CSR form, once as csr_matrix and once as
csr_array, and times, best of R runs (default 5):
  A @ x       x an MVar of shape (N,)
  A @ x2      x2 the same variables in shape (N, 1)
  x @ A       the mirrored form (compressed columns)
  A @ v       scipy's numeric product with a float vector v, the yardstick
reporting ms, ns per nonzero and the ratio to A @ v; it checks that the
result holds one term per nonzero. It then times a dense numeric 1000 x 1000
A @ x (the native kernel) beside numpy's own object `@` on the same cells,
and, for scale, C1's per-term figure: e += c[i] * x[i] in a Python loop; then
the elementwise form (c * x).sum() of an MVar of N variables beside c @ x.
"""
import argparse
import gc
import os
import sys
import time

# numpy's BLAS threads spin beside the interpreter and would take the timed
# processor's time.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import scipy.sparse as sp  # noqa: E402

import derozozad  # noqa: E402


def best(run, repeat):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = run()
        times.append(time.perf_counter() - start)
        del result
    return min(times)


def terms(result):
    return sum(result[i].item().size() for i in range(result.shape[0])) if result.ndim == 1 else \
        sum(result[i, j].item().size() for i in range(result.shape[0]) for j in range(result.shape[1]))


def random_matrix(n, nnz, seed=12345):
    rng = np.random.default_rng(seed)
    rows = rng.integers(0, n, nnz)
    cols = rng.integers(0, n, nnz)
    vals = rng.uniform(0.5, 2.0, nnz)
    # Distinct positions, so that the stored entries are exactly nnz.
    keys = np.unique(rows * n + cols)
    while keys.size < nnz:
        more = rng.integers(0, n * n, nnz - keys.size)
        keys = np.unique(np.concatenate([keys, more]))
    keys = rng.permutation(keys)[:nnz]
    return sp.csr_matrix((vals, (keys // n, keys % n)), shape=(n, n))


def per_term_reference(x, repeat):
    c = [1.0 + (i % 7) * 0.5 for i in range(len(x))]

    def loop():
        e = derozozad.LinExpr()
        for i in range(len(x)):
            e += c[i] * x[i]
        return e
    return best(loop, repeat) / len(x) * 1e9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[100000, 1000000])
    parser.add_argument("--n", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    n = args.n
    model = derozozad.Model()
    model.addVars(n)
    variables = model.getVars()
    x = derozozad.MVar.fromlist(variables)
    x2 = x.reshape(n, 1)
    v = np.linspace(0.0, 1.0, n)
    print("%8s %11s %8s %10s %10s %8s" % ("nnz", "matrix", "form", "ms", "ns/nnz", "x scipy"))
    for nnz in args.sizes:
        base = random_matrix(n, nnz)
        for name, A in (("csr_matrix", base), ("csr_array", sp.csr_array(base))):
            numeric = best(lambda: A @ v, args.repeat)
            forms = (("A @ x", lambda: A @ x), ("A @ x2", lambda: A @ x2), ("x @ A", lambda: x @ A))
            for form, run in forms:
                seconds = best(run, args.repeat)
                got = terms(run())
                if got != nnz:
                    raise SystemExit("%s built %d terms, not %d" % (form, got, nnz))
                print("%8d %11s %8s %10.1f %10.1f %8.2f" % (
                    nnz, name, form, seconds * 1e3, seconds / nnz * 1e9, seconds / numeric))
            print("%8d %11s %8s %10.3f %10.2f %8.2f" % (
                nnz, name, "A @ v", numeric * 1e3, numeric / nnz * 1e9, 1.0))

    dense_n = 1000
    rng = np.random.default_rng(7)
    D = rng.uniform(-1.0, 1.0, (dense_n, dense_n))
    xd = derozozad.MVar.fromlist(variables[:dense_n])
    cells = np.array(variables[:dense_n], dtype=object)
    native = best(lambda: D @ xd, args.repeat)
    reference = best(lambda: D @ cells, min(args.repeat, 2))
    print("dense %dx%d A @ x: native %.1f ms (%.1f ns/entry), numpy object @ %.1f ms, %.1fx" % (
        dense_n, dense_n, native * 1e3, native / dense_n ** 2 * 1e9, reference * 1e3,
        reference / native))
    print("C1 per-term figure, e += c[i] * x[i]: %.1f ns/term (n = %d)" % (
        per_term_reference(variables, args.repeat), n))
    xv = derozozad.MVar.fromlist(variables)
    c = rng.uniform(1.0, 2.0, n)
    elementwise = best(lambda: (c * xv).sum().item(), args.repeat)
    product = best(lambda: c @ xv, args.repeat)
    print("(c * x).sum() of an MVar: %.1f ns/term, c @ x %.1f ns/term, ratio %.2f (n = %d)" % (
        elementwise / n * 1e9, product / n * 1e9, elementwise / product, n))


if __name__ == "__main__":
    main()
