"""Model-building speed and memory: one LP built three ways with derozozad, against
the library's floor (the same columns and rows handed over from C++) and against
PyOptInterface's HiGHS model when it is installed.

    PYTHONPATH=build/dev/python python bench/model_build.py [N ...] [--repeat R]

The LP, for i, j < N (default N = 100 and 300): 2N^2 columns x[i,j], y[i,j] >= 0;
rows x[i,j] - y[i,j] >= i and x[i,j] + y[i,j] >= 0; minimise sum 2x + y.

  scalar     addVar and addConstr in loops, setObjective(quicksum(...))
  keyed      addVars, then addConstrs from generators, setObjective(2 * x.sum() + y.sum())
  matrix     addMVar (objective coefficients given there), addConstr(A @ z >= b) with A a
             scipy CSR matrix
  floor      bench/model_build_floor (C++): the library calls alone
  poi        PyOptInterface: add_variable and add_linear_constraint loops, set_objective

Each time is the best of R runs (default 3) of building the model until it sits in the
library, split into expression building (Python operators: x - y >= i, A @ z >= b and the
objective's expression), library time (the same library calls replayed from C++: one call
per row for the scalar and keyed ways, one call for all rows in the matrix way) and
conversion, the rest (the module's own work: arguments, handles, names, expressions to
arrays). Expressions made inside a loop that adds rows are timed in a loop of their own
that makes and drops them. Peak memory is how far building the model once lifts a fresh
process's peak resident set above its resident set before the build.
"""
import argparse
import gc
import os
import subprocess
import sys
import time

os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402
import scipy.sparse as sp  # noqa: E402

import derozozad  # noqa: E402
from derozozad import QVX, Model, quicksum  # noqa: E402

FLOOR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(derozozad.__file__))), "bin",
                     "model_build_floor")


class Clock:
    """Named phases of one build, in seconds."""

    def __init__(self):
        self.phases = {}
        self.last = time.perf_counter()

    def lap(self, name):
        now = time.perf_counter()
        self.phases[name] = self.phases.get(name, 0.0) + now - self.last
        self.last = now


def scalar(n, clock):
    m = Model()
    x, y = {}, {}
    for i in range(n):
        for j in range(n):
            x[i, j] = m.addVar()
            y[i, j] = m.addVar()
    clock.lap("vars")
    # The expressions of the row loop, made and dropped: their share of it.
    for i in range(n):
        for j in range(n):
            x[i, j] - y[i, j] >= i
            x[i, j] + y[i, j] >= 0
    clock.lap("inside rows")
    for i in range(n):
        for j in range(n):
            m.addConstr(x[i, j] - y[i, j] >= i)
            m.addConstr(x[i, j] + y[i, j] >= 0)
    clock.lap("rows")
    objective = quicksum(2 * x[k] + y[k] for k in x)
    clock.lap("expressions")
    m.setObjective(objective, QVX.MINIMIZE)
    clock.lap("rows")
    return m


def keyed(n, clock):
    m = Model()
    x = m.addVars(n, n)
    y = m.addVars(n, n)
    clock.lap("vars")
    # The expressions the generators make inside addConstrs, timed apart as an
    # estimate of their share: not part of the build's total.
    for _ in (x[i, j] - y[i, j] >= i for i in range(n) for j in range(n)):
        pass
    for _ in (x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n)):
        pass
    clock.lap("inside rows")
    m.addConstrs(x[i, j] - y[i, j] >= i for i in range(n) for j in range(n))
    m.addConstrs(x[i, j] + y[i, j] >= 0 for i in range(n) for j in range(n))
    clock.lap("rows")
    objective = 2 * x.sum() + y.sum()
    clock.lap("expressions")
    m.setObjective(objective, QVX.MINIMIZE)
    clock.lap("rows")
    return m


def lp_matrix(n):
    """A, b and the objective coefficients of the LP over z = (x, y)."""
    cells = n * n
    k = np.arange(cells)
    rows = np.concatenate([k, k, cells + k, cells + k])
    cols = np.concatenate([k, cells + k, k, cells + k])
    vals = np.concatenate([np.ones(cells), -np.ones(cells), np.ones(cells), np.ones(cells)])
    a = sp.csr_matrix((vals, (rows, cols)), shape=(2 * cells, 2 * cells))
    b = np.concatenate([(k // n).astype(float), np.zeros(cells)])
    c = np.concatenate([np.full(cells, 2.0), np.ones(cells)])
    return a, b, c


def matrix(n, clock, data=None):
    a, b, c = data or lp_matrix(n)
    clock.last = time.perf_counter()
    m = Model()
    z = m.addMVar((2 * n * n,), obj=c)
    clock.lap("vars")
    rows = a @ z >= b
    clock.lap("expressions")
    m.addConstr(rows)
    clock.lap("rows")
    return m


def poi_model(n, clock):
    import pyoptinterface as poi
    from pyoptinterface import highs
    m = highs.Model()
    m.set_model_attribute(poi.ModelAttribute.Silent, True)
    x, y = {}, {}
    for i in range(n):
        for j in range(n):
            x[i, j] = m.add_variable(lb=0.0)
            y[i, j] = m.add_variable(lb=0.0)
    clock.lap("vars")
    for i in range(n):
        for j in range(n):
            x[i, j] - y[i, j]
            x[i, j] + y[i, j]
    clock.lap("inside rows")
    for i in range(n):
        for j in range(n):
            m.add_linear_constraint(x[i, j] - y[i, j], poi.Geq, i)
            m.add_linear_constraint(x[i, j] + y[i, j], poi.Geq, 0.0)
    clock.lap("rows")
    objective = poi.quicksum(2 * x[k] + y[k] for k in x)
    clock.lap("expressions")
    m.set_objective(objective, poi.ObjectiveSense.Minimize)
    clock.lap("rows")
    return m


WAYS = {"scalar": scalar, "keyed": keyed, "matrix": matrix, "poi": poi_model}


def have_matrix_product():
    """Whether A @ z with an MVar z gives rows addConstr takes (the matrix classes exist)."""
    try:
        matrix(2, Clock())
        return True
    except Exception:
        return False


def have_poi():
    try:
        import pyoptinterface  # noqa: F401
        from pyoptinterface import highs
        return highs.autoload_library()
    except Exception:
        return False


def best_build(way, n, repeat):
    best = None
    data = lp_matrix(n) if way is matrix else None
    for _ in range(repeat):
        gc.collect()
        clock = Clock()
        model = way(n, clock, data) if data is not None else way(n, clock)
        phases = dict(clock.phases)
        del model
        if best is None or build_time(phases) < build_time(best):
            best = phases
    return best


def build_time(phases):
    return sum(t for name, t in phases.items() if name != "inside rows")


def floor_times(n, mode):
    out = subprocess.run([FLOOR, str(n), mode], capture_output=True, text=True, check=True).stdout
    cols, rows = (float(v) for v in out.split())
    return cols, rows


def memory_kib(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s in /proc/self/status" % field)


def measure_peak(way, n):
    """In this process: KiB by which building the model once lifts the peak resident set
    above the resident set before it (the peak is reset first)."""
    data = lp_matrix(n) if way == "matrix" else None
    gc.collect()
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")  # resets the peak resident set (VmHWM) to the current one
    before = memory_kib("VmRSS")
    model = WAYS[way](n, Clock(), data) if data else WAYS[way](n, Clock())
    grown = memory_kib("VmHWM") - before
    del model
    return grown


def peak_growth(way, n):
    """MiB by which building the model once lifts the peak resident set, in a fresh process."""
    code = "import model_build as b; print(b.measure_peak(%r, %d))" % (way, n)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(os.path.abspath(__file__))]
                                                      + sys.path))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True, env=env).stdout
    return int(out.split()[-1]) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("sizes", nargs="*", type=int, default=[100, 300])
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    ways = ["scalar", "keyed"] + (["matrix"] if have_matrix_product() else []) + \
        (["poi"] if have_poi() else [])
    if "matrix" not in ways:
        print("addMVar and A @ z are not available in this build: the matrix way is skipped")
    if "poi" not in ways:
        print("PyOptInterface with HiGHS is not installed: its rows are skipped")
    print("%5s %8s %9s %9s %9s %9s %9s %10s" % ("N", "way", "total ms", "expr ms", "convert",
                                                  "library", "vs floor", "peak MiB"))
    for n in args.sizes:
        floor = {mode: floor_times(n, mode) for mode in ("bulk", "rows")}
        floor_total = sum(floor["bulk"])
        totals = {}
        for way in ways:
            phases = best_build(WAYS[way], n, args.repeat)
            total = build_time(phases)
            totals[way] = total
            expressions = phases.get("expressions", 0.0) + phases.get("inside rows", 0.0)
            if way == "poi":
                library = float("nan")
            else:
                library = sum(floor["bulk" if way == "matrix" else "rows"])
            convert = total - expressions - library
            print("%5d %8s %9.1f %9.1f %9.1f %9.1f %9.2f %10.1f"
                  % (n, way, total * 1e3, expressions * 1e3, convert * 1e3, library * 1e3,
                     total / floor_total, peak_growth(way, n)))
        print("%5d %8s %9.1f %9s %9s %9.1f %9.2f" % (n, "floor", floor_total * 1e3, "", "",
                                                      floor_total * 1e3, 1.0))
        if "poi" in totals:
            print("%5d scalar / poi time: %.2f" % (n, totals["scalar"] / totals["poi"]))
        if "matrix" in totals:
            print("%5d matrix / floor time: %.2f" % (n, totals["matrix"] / floor_total))


if __name__ == "__main__":
    main()
