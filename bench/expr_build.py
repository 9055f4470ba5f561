"""Expression-building speed: ns per term of the four ways models write linear
expressions, against appending (coefficient, variable) pairs to a list.

    PYTHONPATH=build/dev/python python bench/expr_build.py [n ...] [--repeat R]

For each n (default 100000 and 1000000) it times, best of R runs (default 5):
  (a) e = LinExpr(); e += c[i] * x[i]
  (b) e = LinExpr(); e += x[i]
  (c) e = 0; e = e + c[i] * x[i]      (every step copies e: copy-on-write)
  (d) sum(c[i] * x[i] for i in range(n))
  (e) quicksum(c[i] * x[i] for i in range(n))
  baseline: lst.append((c[i], x[i]))
with c a list of floats and x a list of distinct Var handles of one model,
and checks that every expression has n terms.
"""
import argparse
import gc
import os
import time

# numpy's BLAS threads spin beside the interpreter and would take the timed
# processor's time.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import derozozad  # noqa: E402


def case_a(c, x, n):
    e = derozozad.LinExpr()
    for i in range(n):
        e += c[i] * x[i]
    return e


def case_b(c, x, n):
    e = derozozad.LinExpr()
    for i in range(n):
        e += x[i]
    return e


def case_c(c, x, n):
    e = 0
    for i in range(n):
        e = e + c[i] * x[i]
    return e


def case_d(c, x, n):
    return sum(c[i] * x[i] for i in range(n))


def case_e(c, x, n):
    return derozozad.quicksum(c[i] * x[i] for i in range(n))


def baseline(c, x, n):
    lst = []
    for i in range(n):
        lst.append((c[i], x[i]))
    return lst


CASES = [("baseline", baseline, len), ("a", case_a, lambda e: e.size()),
         ("b", case_b, lambda e: e.size()), ("c", case_c, lambda e: e.size()),
         ("d", case_d, lambda e: e.size()), ("e", case_e, lambda e: e.size())]


def best_time(run, check, c, x, n, repeat):
    best = float("inf")
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = run(c, x, n)
        elapsed = time.perf_counter() - start
        if check(result) != n:
            raise SystemExit("%s built %d terms, not %d" % (run.__name__, check(result), n))
        del result
        best = min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[100000, 1000000])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    model = derozozad.Model()
    x_all = [model.addVar() for _ in range(max(args.sizes))]
    print("%9s %10s %12s %8s" % ("n", "case", "ns/term", "ratio"))
    for n in args.sizes:
        c = [1.0 + (i % 7) * 0.5 for i in range(n)]
        x = x_all[:n]
        base = None
        for name, run, check in CASES:
            seconds = best_time(run, check, c, x, n, args.repeat)
            ns = seconds / n * 1e9
            if base is None:
                base = ns
            print("%9d %10s %12.1f %8.2f" % (n, name, ns, ns / base))


if __name__ == "__main__":
    main()
