"""Model-building speed and memory: two LPs built three ways with derozozad, against
the library's floor (the same columns and rows handed over from C++) and against
PyOptInterface's HiGHS model and linopy when they are installed.

    PYTHONPATH=build/dev/python python bench/model_build.py [N ...] [--repeat R]
    PYTHONPATH=build/dev/python python bench/model_build.py --facility [F C] [--repeat R]

The LP, for i, j < N (default N = 100 and 300): 2N^2 columns x[i,j], y[i,j] >= 0;
rows x[i,j] - y[i,j] >= i and x[i,j] + y[i,j] >= 0; minimise sum 2x + y.

  scalar     addVar and addConstr in loops, setObjective(quicksum(...))
  keyed      addVars, then addConstrs from generators, setObjective(2 * x.sum() + y.sum())
  matrix     addMVar (objective coefficients given there), addConstr(A @ z >= b) with A a
             scipy CSR matrix
  floor      bench/model_build_floor (C++): the library calls alone
  poi        PyOptInterface: add_variable and add_linear_constraint loops, set_objective

The facility LP (--facility, default F = 100 facilities and C = 3334 customers, about
10^6 nonzeros): columns y[f] in [0, 1] (fixed cost) and x[f,c] >= 0 (assignment cost);
rows sum_f x[f,c] == 1 and x[f,c] <= y[f]; minimise the total cost. Each way is that
package's own idiom: derozozad's loops with quicksum, addVars/addConstrs with
tupledict.sum and prod, and addMVar with x.sum(axis=0), x <= y broadcast and
(cost * x).sum(); PyOptInterface's keyed add_variables and constraint loops; linopy's
labelled arrays, then handed to HiGHS (to_highspy; the time apart as "solver"). Its
memory is the peak resident set's growth over the build and tracemalloc's peak (the
Python allocators alone: not the library's own memory).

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


# --- The facility LP ----------------------------------------------------------------------------

def facility_data(f, c):
    rng = np.random.default_rng(7)
    return rng.uniform(100.0, 200.0, f), rng.uniform(1.0, 10.0, (f, c))


def facility_inputs(way, data):
    """The costs in the form each idiom takes them, made before the build starts (the
    data a model is built from is given, not built): lists for the loops, dicts keyed
    like the variables for the keyed way's prod, arrays for the array ways."""
    fixed, cost = data
    if way == "keyed":
        return (dict(enumerate(fixed.tolist())),
                {(i, j): v for i, row in enumerate(cost.tolist()) for j, v in enumerate(row)})
    if way in ("scalar", "poi"):
        return fixed.tolist(), cost.tolist()
    return fixed, cost


def facility_scalar(f, c, data, clock):
    fixed, cost = data
    m = Model()
    y = [m.addVar(ub=1.0) for _ in range(f)]
    x = [[m.addVar() for _ in range(c)] for _ in range(f)]
    clock.lap("vars")
    for j in range(c):
        m.addConstr(quicksum(x[i][j] for i in range(f)) == 1)
    for i in range(f):
        yi, xi = y[i], x[i]
        for j in range(c):
            m.addConstr(xi[j] <= yi)
    clock.lap("rows")
    m.setObjective(quicksum(fixed[i] * y[i] for i in range(f)) +
                   quicksum(cost[i][j] * x[i][j] for i in range(f) for j in range(c)), QVX.MINIMIZE)
    clock.lap("objective")
    return m


def facility_keyed(f, c, data, clock):
    fixed, cost = data
    m = Model()
    y = m.addVars(f, ub=1.0)
    x = m.addVars(f, c)
    clock.lap("vars")
    m.addConstrs(x.sum("*", j) == 1 for j in range(c))
    m.addConstrs(x[i, j] <= y[i] for i in range(f) for j in range(c))
    clock.lap("rows")
    m.setObjective(y.prod(fixed) + x.prod(cost), QVX.MINIMIZE)
    clock.lap("objective")
    return m


def facility_matrix(f, c, data, clock):
    fixed, cost = data
    m = Model()
    y = m.addMVar((f,), ub=1.0)
    x = m.addMVar((f, c))
    clock.lap("vars")
    m.addConstr(x.sum(axis=0) == 1)
    m.addConstr(x <= y.reshape(f, 1))
    clock.lap("rows")
    m.setObjective((fixed @ y + (cost * x).sum()).item(), QVX.MINIMIZE)
    clock.lap("objective")
    return m


def facility_poi(f, c, data, clock):
    import pyoptinterface as poi
    from pyoptinterface import highs
    fixed, cost = data
    m = highs.Model()
    m.set_model_attribute(poi.ModelAttribute.Silent, True)
    y = m.add_variables(range(f), lb=0.0, ub=1.0)
    x = m.add_variables(range(f), range(c), lb=0.0)
    clock.lap("vars")
    for j in range(c):
        m.add_linear_constraint(poi.quicksum(x[i, j] for i in range(f)), poi.Eq, 1.0)
    for i in range(f):
        for j in range(c):
            m.add_linear_constraint(x[i, j] - y[i], poi.Leq, 0.0)
    clock.lap("rows")
    m.set_objective(poi.quicksum(fixed[i] * y[i] for i in range(f)) +
                    poi.quicksum(cost[i][j] * x[i, j] for i in range(f) for j in range(c)),
                    poi.ObjectiveSense.Minimize)
    clock.lap("objective")
    return m


def facility_linopy(f, c, data, clock):
    import linopy
    import xarray as xr
    fixed = xr.DataArray(data[0], dims=["f"])
    cost = xr.DataArray(data[1], dims=["f", "c"])
    m = linopy.Model()
    y = m.add_variables(lower=0.0, upper=1.0, coords=[range(f)], dims=["f"], name="y")
    x = m.add_variables(lower=0.0, coords=[range(f), range(c)], dims=["f", "c"], name="x")
    clock.lap("vars")
    m.add_constraints(x.sum("f") == 1, name="demand")
    m.add_constraints(x - y <= 0, name="open")
    clock.lap("rows")
    m.add_objective((fixed * y).sum() + (cost * x).sum())
    clock.lap("objective")
    solver = m.to_highspy()  # where the other ways' models already are: in a solver
    clock.lap("solver")
    return m, solver


FACILITY_WAYS = {"scalar": facility_scalar, "keyed": facility_keyed, "matrix": facility_matrix,
                 "poi": facility_poi, "linopy": facility_linopy}


def have_linopy():
    try:
        import linopy  # noqa: F401
        return True
    except Exception:
        return False


def facility_build(way, f, c, repeat):
    """The best of `repeat` builds: seconds per phase."""
    data = facility_inputs(way, facility_data(f, c))
    FACILITY_WAYS[way](2, 2, facility_inputs(way, facility_data(2, 2)), Clock())  # lazy imports
    best = None
    for _ in range(repeat):
        gc.collect()
        clock = Clock()
        model = FACILITY_WAYS[way](f, c, data, clock)
        phases = dict(clock.phases)
        del model
        if best is None or sum(phases.values()) < sum(best.values()):
            best = phases
    return best


def measure_facility_memory(way, f, c, traced):
    """In this process, over one build after a tiny one has done the package's lazy
    imports: KiB of peak resident set growth, or (`traced`) KiB of tracemalloc's peak,
    whose own bookkeeping would swell the resident set."""
    import tracemalloc
    data = facility_inputs(way, facility_data(f, c))
    FACILITY_WAYS[way](2, 2, facility_inputs(way, facility_data(2, 2)), Clock())
    gc.collect()
    if traced:
        tracemalloc.start()
        model = FACILITY_WAYS[way](f, c, data, Clock())
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
        return peak // 1024
    with open("/proc/self/clear_refs", "w") as out:
        out.write("5")
    before = memory_kib("VmRSS")
    model = FACILITY_WAYS[way](f, c, data, Clock())
    grown = memory_kib("VmHWM") - before
    del model
    return grown


def facility_memory(way, f, c):
    """(MiB of peak RSS growth, MiB of tracemalloc's peak), each in a fresh process."""
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([os.path.dirname(os.path.abspath(__file__))]
                                                      + sys.path))
    figures = []
    for traced in (False, True):
        code = "import model_build as b; print(b.measure_facility_memory(%r, %d, %d, %r))" % (
            way, f, c, traced)
        out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                             check=True, env=env).stdout
        figures.append(int(out.split()[-1]) / 1024.0)
    return figures


def facility_main(f, c, repeat):
    ways = ["scalar", "keyed", "matrix"] + (["poi"] if have_poi() else []) + \
        (["linopy"] if have_linopy() else [])
    print("facility LP: %d facilities, %d customers: %d columns, %d rows, %d nonzeros"
          % (f, c, f + f * c, c + f * c, 3 * f * c))
    print("%8s %9s %9s %9s %9s %9s %10s %10s" % ("way", "total ms", "vars", "rows", "objective",
                                                  "solver", "RSS MiB", "traced MiB"))
    totals = {}
    for way in ways:
        phases = facility_build(way, f, c, repeat)
        totals[way] = sum(phases.values())
        rss, traced = facility_memory(way, f, c)
        print("%8s %9.1f %9.1f %9.1f %9.1f %9.1f %10.1f %10.1f"
              % (way, totals[way] * 1e3, phases.get("vars", 0.0) * 1e3,
                 phases.get("rows", 0.0) * 1e3, phases.get("objective", 0.0) * 1e3,
                 phases.get("solver", 0.0) * 1e3, rss, traced))
    floor = min((subprocess.run([FLOOR, "facility", str(f), str(c)], capture_output=True,
                                text=True, check=True).stdout.split() for _ in range(repeat)),
                key=lambda figures: float(figures[0]) + float(figures[1]))
    floor_total = float(floor[0]) + float(floor[1])
    print("%8s %9.1f %9.1f %9.1f %9s %9s %10.1f" % ("floor", floor_total * 1e3, float(floor[0]) * 1e3,
                                                    float(floor[1]) * 1e3, "", "",
                                                    int(floor[2]) / 1024.0))
    for ours in ("scalar", "keyed", "matrix"):
        print("%8s / floor time: %.2f" % (ours, totals[ours] / floor_total))
        for peer in ("poi", "linopy"):
            if peer in totals:
                print("%8s / %s time: %.2f" % (ours, peer, totals[ours] / totals[peer]))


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
    parser.add_argument("sizes", nargs="*", type=int, default=None)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--facility", action="store_true",
                        help="the facility LP: sizes are F and C (default 100 3334)")
    args = parser.parse_args()
    if args.facility:
        f, c = args.sizes or (100, 3334)
        facility_main(f, c, args.repeat)
        return
    args.sizes = args.sizes or [100, 300]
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
