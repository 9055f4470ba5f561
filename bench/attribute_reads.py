"""Reading solver attributes one handle at a time, against one call for the
list, and numpy's conversion of a list of handles.

    PYTHONPATH=build/dev/python python bench/attribute_reads.py [--n N] [--array N] [--repeat R]

On a solved LP of N variables and N/10 rows (default N = 100000), best of R
runs (default 5), in ns per handle:
  [v.X for v in xs], [v.LB ...], [v.VarName ...], [v.getAttr("X") ...],
  [c.RHS for c in constrs], a name that is no attribute (hasattr(v, "foo"))
  and a dunder probe (hasattr(v, "__array_interface__")),
  beside m.getAttr("X", xs) and m.getAttr("LB", xs) per variable
  and the per-cell X of an MVar (mx.X over the same columns);
then numpy.array(handles, dtype=object) of --array handles (default 40000),
in ns per element, beside the same over instances of a plain Python class
(numpy probes __array__, __array_interface__ and __array_struct__ on each).
"""
import argparse
import gc
import os
import time

# numpy's BLAS threads spin beside the interpreter and would take the timed
# processor's time.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

import derozozad  # noqa: E402


class Plain:
    pass


def best(repeat, run):
    times = []
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def solved_model(n):
    m = derozozad.Model()
    rng = np.random.default_rng(1)
    mx = m.addMVar((n,), lb=0.0, ub=rng.uniform(1.0, 2.0, n), obj=-rng.uniform(0.0, 1.0, n),
                   name="x")
    rows = n // 10
    for i in range(rows):
        m.addConstr(mx[10 * i] + mx[10 * i + 1] <= 1.5, name="r%d" % i)
    m.optimize()
    return m, mx


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--n", type=int, default=100000)
    parser.add_argument("--array", type=int, default=40000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    n, repeat = args.n, args.repeat

    m, mx = solved_model(n)
    xs = mx.tolist()
    constrs = m.getConstrs()
    assert [v.X for v in xs[:5]] == list(m.getAttr("X", xs[:5]))

    cases = [
        ("m.getAttr('X', xs)", n, lambda: m.getAttr("X", xs)),
        ("m.getAttr('LB', xs)", n, lambda: m.getAttr("LB", xs)),
        ("mx.X (MVar, per cell)", n, lambda: mx.X),
        ("[v.X for v in xs]", n, lambda: [v.X for v in xs]),
        ("[v.LB for v in xs]", n, lambda: [v.LB for v in xs]),
        ("[v.VarName for v in xs]", n, lambda: [v.VarName for v in xs]),
        ("[v.getAttr('X') ...]", n, lambda: [v.getAttr("X") for v in xs]),
        ("[c.RHS for c in constrs]", len(constrs), lambda: [c.RHS for c in constrs]),
        ("hasattr(v, 'foo')", n, lambda: [hasattr(v, "foo") for v in xs]),
        ("hasattr(v, '__array_interface__')", n,
         lambda: [hasattr(v, "__array_interface__") for v in xs]),
    ]
    floor = None
    print("%-36s %12s %10s" % ("per handle (n = %d)" % n, "ns/handle", "x getAttr"))
    for label, count, run in cases:
        ns = best(repeat, run) / count * 1e9
        floor = floor or ns
        print("%-36s %12.1f %10.1f" % (label, ns, ns / floor))

    k = min(args.array, n)
    handles, plain = xs[:k], [Plain() for _ in range(k)]
    ours = best(repeat, lambda: np.array(handles, dtype=object)) / k * 1e9
    theirs = best(repeat, lambda: np.array(plain, dtype=object)) / k * 1e9
    print()
    print("%-36s %12s %10s" % ("numpy.array(..., dtype=object), %d" % k, "ns/element", "x plain"))
    print("%-36s %12.1f %10.1f" % ("Var handles", ours, ours / theirs))
    print("%-36s %12.1f %10.1f" % ("plain Python objects", theirs, 1.0))


if __name__ == "__main__":
    main()
