"""Node throughput of the branch-and-bound on medium convex integer QPs: a seeded family of
maximised models, each solved under a time limit, with the nodes per second, the status and
the objective of each, and the totals.

    PYTHONPATH=build/dev/python python bench/miqp_nodes.py [--seeds 101-130] [--max-time 20]
        [--verify] [--jobs 1]

The family (seed s, numpy's default generator): 280-340 columns, 40 of them integer in boxes
of 2-12 values; the rest continuous, a quarter each in [0, u], [l, u], [0, inf) and free;
70-90 sparse rows of whole coefficients in [-9, 9], each <=, >=, ranged or an equality,
planted around a point that is feasible and integral; maximise c'x - x'Qx/2 with
Q = B'B for a sparse B of rank n/10 to n, on half the seeds plus a positive diagonal on every
column without a finite box. On the other half the curvature is B's alone, and the optimum may
be infinite; the node QPs of such models once ran past HiGHS's QP iteration budget and went to
the checked solve's second engine.

--verify solves each model with SCIP (pyscipopt, when installed) for an independent optimum
and prints it beside ours. Each solve runs in a child process of its own (--jobs at a time):
the figures are only comparable between runs with the same --jobs on a quiet machine.
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
import time

import numpy as np
import scipy.sparse as sp


def generate(seed):
    """The data of model `seed`: bounds, types, the row matrix and sides, c and Q."""
    rng = np.random.default_rng(seed)
    inf = np.inf
    n = int(rng.integers(280, 341))
    m = int(rng.integers(70, 91))
    rank = int(rng.integers(n // 10, n))
    integer = rng.choice(n, 40, replace=False)
    vtype = np.array(["C"] * n)
    vtype[integer] = "I"
    lb, ub = np.zeros(n), np.full(n, inf)
    shape = rng.integers(0, 4, size=n)
    for j in range(n):
        if vtype[j] == "I":
            lo = int(rng.integers(-5, 3))
            lb[j], ub[j] = lo, lo + int(rng.integers(1, 12))
        elif shape[j] == 0:
            lb[j], ub[j] = 0, float(rng.integers(1, 20))
        elif shape[j] == 1:
            lb[j], ub[j] = float(rng.integers(-10, 0)), float(rng.integers(1, 15))
        elif shape[j] == 3:
            lb[j] = -inf
    x0 = np.where(np.isfinite(ub), (np.maximum(lb, -10) + np.minimum(ub, 10)) / 2, 0.0)
    x0 = np.clip(x0 + rng.normal(size=n), lb, ub)
    x0[integer] = np.round(x0[integer])
    density = rng.uniform(0.03, 0.12)
    entries = np.random.RandomState(seed + 1)
    a = sp.random(m, n, density=density, random_state=np.random.RandomState(seed), format="csr",
                  data_rvs=lambda k: entries.randint(-9, 10, size=k).astype(float))
    activity = a @ x0
    sense = rng.integers(0, 4, size=m)  # <=, >=, ranged, equality
    slack = rng.uniform(0, 5, size=m)
    lo = np.where(sense == 0, -inf, activity - slack)
    hi = np.where(sense == 1, inf, activity + slack)
    lo[sense == 3] = hi[sense == 3] = activity[sense == 3]
    b = rng.normal(size=(rank, n)) * (rng.random(size=(rank, n)) < rng.uniform(0.03, 0.3))
    q = b.T @ b
    if rng.random() < 0.5:  # else only B curves the objective, as in the models that failed
        open_cols = ~(np.isfinite(lb) & np.isfinite(ub))
        q[open_cols, open_cols] += rng.uniform(0.01, 1, size=int(open_cols.sum()))
    c = rng.normal(scale=10, size=n)
    return dict(n=n, m=m, vtype=vtype, lb=lb, ub=ub, a=a, lo=lo, hi=hi, q=q, c=c)


def build(model, d):
    from derozozad import QVX
    x = model.addMVar((d["n"],), lb=d["lb"], ub=d["ub"], vtype=list(d["vtype"]))
    a, lo, hi = d["a"], d["lo"], d["hi"]
    equal = lo == hi
    lower = np.isfinite(lo) & ~equal
    upper = np.isfinite(hi) & ~equal
    for rows, add in ((equal, lambda e, r: e == hi[r]), (lower, lambda e, r: e >= lo[r]),
                      (upper, lambda e, r: e <= hi[r])):
        if rows.any():
            model.addConstr(add(a[rows] @ x, rows))
    model.setObjective((d["c"] @ x - 0.5 * (x @ d["q"] @ x)).item(), QVX.MAXIMIZE)
    return x


def solve_one(seed, max_time, verify):
    """Runs in a child process; prints one JSON line."""
    from derozozad import Env, Model
    d = generate(seed)
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "solve.log")
        model = Model(env=Env(log))
        build(model, d)
        model.setParam("MaxTime", max_time)
        start = time.perf_counter()
        model.optimize()
        seconds = time.perf_counter() - start
        text = open(log).read()
        nodes = re.findall(r"Branch-and-bound: (\d+) nodes", text)
        status = model.Status
        out = {"seed": seed, "columns": d["n"], "rows": d["m"], "status": int(status),
               "objective": model.ObjVal if status in (1, 5) else None,
               "nodes": int(nodes[-1]) if nodes else 0, "seconds": seconds}
        if verify:
            mps = os.path.join(tmp, "model.mps")
            model.write(mps)
            out["scip"] = scip_optimum(mps, max(60.0, 3 * max_time))
    print(json.dumps(out), flush=True)


def scip_optimum(path, time_limit):
    try:
        import pyscipopt
    except ImportError:
        return None
    m = pyscipopt.Model()
    m.hideOutput()
    m.readProblem(path)
    m.setParam("limits/time", time_limit)
    m.optimize()
    return float(m.getObjVal()) if m.getStatus() == "optimal" else m.getStatus()


def seeds_of(text):
    first, _, last = text.partition("-")
    return list(range(int(first), int(last or first) + 1))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seeds", default="101-130", help="a seed or a range first-last")
    parser.add_argument("--max-time", type=float, default=20.0, help="MaxTime of each solve")
    parser.add_argument("--verify", action="store_true", help="compare with SCIP's optimum")
    parser.add_argument("--jobs", type=int, default=1, help="solves at a time")
    parser.add_argument("--child", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child is not None:
        solve_one(args.child, args.max_time, args.verify)
        return

    def run(seed):
        cmd = [sys.executable, __file__, "--child", str(seed), "--max-time", str(args.max_time)]
        if args.verify:
            cmd.append("--verify")
        done = subprocess.run(cmd, capture_output=True, text=True)
        lines = [line for line in done.stdout.splitlines() if line.startswith("{")]
        return json.loads(lines[-1]) if lines else {"seed": seed, "error": done.stderr[-300:]}

    names = {1: "OPTIMAL", 2: "INFEASIBLE", 3: "UNBOUNDED", 5: "SUB_OPTIMAL", 0: "UNKNOWN"}
    print("%5s %5s %4s %-12s %16s %7s %8s %9s %s" % ("seed", "cols", "rows", "status",
                                                     "objective", "nodes", "seconds",
                                                     "nodes/s", "SCIP" if args.verify else ""))
    total_nodes = total_seconds = optimal = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for r in pool.map(run, seeds_of(args.seeds)):
            if "error" in r:
                print("%5d failed: %s" % (r["seed"], r["error"]))
                continue
            total_nodes += r["nodes"]
            total_seconds += r["seconds"]
            optimal += r["status"] == 1
            objective = "%16.6f" % r["objective"] if r["objective"] is not None else "%16s" % "-"
            scip = r.get("scip")
            print("%5d %5d %4d %-12s %s %7d %8.1f %9.1f %s" % (
                r["seed"], r["columns"], r["rows"], names.get(r["status"], r["status"]),
                objective, r["nodes"], r["seconds"], r["nodes"] / max(r["seconds"], 1e-9),
                "" if scip is None else ("%.6f" % scip if isinstance(scip, float) else scip)),
                flush=True)
    print("total: %d nodes in %.1f s, %.1f nodes/s; %d optimal" % (
        total_nodes, total_seconds, total_nodes / max(total_seconds, 1e-9), optimal))


if __name__ == "__main__":
    main()
