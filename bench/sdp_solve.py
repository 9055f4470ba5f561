"""Semidefinite solves side by side: Max-Cut and Lovasz theta relaxations of
random graphs, written as sparse SDPA files, solved by the library through the
module (derozozad.read, then optimize) and by CSDP's `csdp` when installed.

    PYTHONPATH=build/dev/python python bench/sdp_solve.py [--dir DIR] [--repeat R]
        [--reference-blas] [--only NAME ...]

Instances (random graphs G(n, p), fixed seeds):
  maxcut-100, maxcut-200   max <L/4, X>  s.t. X_ii = 1, X PSD       (p = 0.1)
  theta-50, theta-100      max <J, X>    s.t. tr X = 1, X_ij = 0 on edges, X PSD
                                                                     (p = 0.3)
The files go to DIR (default build/sdp-bench); a file already there is kept
when it holds the same text. Each solve runs in a fresh process, best of R
(default 3) by wall time: the module's time from read to the end of optimize,
csdp's from start to exit. DSDP and csdp use the BLAS of libblas.so.3, so
with --reference-blas each solver also runs with Debian's reference BLAS
(/usr/lib/x86_64-linux-gnu/blas) put first on LD_LIBRARY_PATH, beside
whichever BLAS the system's alternative selects. OPENBLAS_NUM_THREADS is
passed on as set (unset: OpenBLAS uses every core).
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

REFERENCE_DIRS = ["/usr/lib/x86_64-linux-gnu/blas", "/usr/lib/x86_64-linux-gnu/lapack"]


# --- instances -------------------------------------------------------------------------------

def random_edges(n, p, seed):
    rng = np.random.default_rng(seed)
    i, j = np.triu_indices(n, 1)
    keep = rng.random(i.size) < p
    return list(zip(i[keep].tolist(), j[keep].tolist()))


def sdpa_text(title, n, rhs, entries):
    """One PSD block of size n; entries are (matrix, row, col, value), 1-based, row <= col."""
    lines = ['" %s' % title, "%d" % len(rhs), "1", "%d" % n, " ".join("%.17g" % c for c in rhs)]
    lines += ["%d 1 %d %d %.17g" % e for e in entries]
    return "\n".join(lines) + "\n"


def maxcut(n, p, seed):
    """max <L/4, X> s.t. X_ii = 1: the Goemans-Williamson relaxation."""
    edges = random_edges(n, p, seed)
    degree = np.zeros(n)
    for i, j in edges:
        degree[i] += 1
        degree[j] += 1
    objective = [(0, i + 1, i + 1, degree[i] / 4) for i in range(n) if degree[i]]
    objective += [(0, i + 1, j + 1, -0.25) for i, j in edges]
    rows = [(k + 1, k + 1, k + 1, 1.0) for k in range(n)]
    return sdpa_text("Max-Cut n=%d p=%g seed=%d, %d edges" % (n, p, seed, len(edges)), n,
                     [1.0] * n, objective + rows)


def theta(n, p, seed):
    """max <J, X> s.t. tr X = 1, X_ij = 0 for every edge: the Lovasz theta number of the
    graph, an upper bound on its largest stable set."""
    edges = random_edges(n, p, seed)
    objective = [(0, i + 1, j + 1, 1.0) for i in range(n) for j in range(i, n)]
    trace = [(1, i + 1, i + 1, 1.0) for i in range(n)]
    rows = [(k + 2, i + 1, j + 1, 1.0) for k, (i, j) in enumerate(edges)]
    return sdpa_text("Lovasz theta n=%d p=%g seed=%d, %d edges" % (n, p, seed, len(edges)), n,
                     [1.0] + [0.0] * len(edges), objective + trace + rows)


INSTANCES = [
    ("maxcut-100", lambda: maxcut(100, 0.1, 1)),
    ("maxcut-200", lambda: maxcut(200, 0.1, 2)),
    ("theta-50", lambda: theta(50, 0.3, 3)),
    ("theta-100", lambda: theta(100, 0.3, 4)),
]


def write_instance(directory, name, make):
    path = os.path.join(directory, name + ".dat-s")
    text = make()
    if not os.path.exists(path) or open(path).read() != text:
        with open(path, "w") as f:
            f.write(text)
    return path


# --- solving, each in a fresh process --------------------------------------------------------

def solve_here(path):
    """The worker: read and optimize in this process, print one JSON line."""
    import derozozad
    start = time.perf_counter()
    m = derozozad.read(path)
    m.optimize()
    seconds = time.perf_counter() - start
    print(json.dumps({"seconds": seconds, "objective": float(m.ObjVal),
                      "status": int(m.Status), "iterations": int(m.getAttr("IPM/NumIters"))}))


def run_ours(path, env):
    out = subprocess.run([sys.executable, __file__, "--solve", path], env=env, check=True,
                         capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def run_csdp(path, env, scratch):
    start = time.perf_counter()
    done = subprocess.run(["csdp", path, scratch], env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    found = re.search(r"Primal objective value:\s*(\S+)", done.stdout)
    iterations = re.findall(r"^Iter:\s*(\d+)", done.stdout, re.M)
    return {"seconds": seconds, "objective": float(found.group(1)) if found else float("nan"),
            "status": done.returncode, "iterations": int(iterations[-1]) if iterations else -1}


def best_of(repeat, run):
    results = [run() for _ in range(repeat)]
    return min(results, key=lambda r: r["seconds"])


def environments(reference):
    base = dict(os.environ)
    setups = [("system BLAS", base)]
    if reference and all(os.path.isdir(d) for d in REFERENCE_DIRS):
        ref = dict(base)
        ref["LD_LIBRARY_PATH"] = ":".join(REFERENCE_DIRS + [base.get("LD_LIBRARY_PATH", "")])
        setups.insert(0, ("reference BLAS", ref))
    return setups


def active_blas():
    return os.path.realpath("/usr/lib/x86_64-linux-gnu/libblas.so.3")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dir", default=os.path.join("build", "sdp-bench"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--reference-blas", action="store_true")
    parser.add_argument("--only", nargs="*", default=None)
    parser.add_argument("--solve", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.solve:
        return solve_here(args.solve)

    os.makedirs(args.dir, exist_ok=True)
    scratch = os.path.join(args.dir, "csdp.sol")
    have_csdp = shutil.which("csdp") is not None
    print("system libblas.so.3: %s; OPENBLAS_NUM_THREADS=%s; csdp %s" % (
        active_blas(), os.environ.get("OPENBLAS_NUM_THREADS", "(unset)"),
        "found" if have_csdp else "not installed"))
    # The last column: the relative difference to the first BLAS's objective of the same
    # solver (csdp prints 8 digits).
    print("%-11s %-15s %-6s %9s %6s %22s %9s" % ("instance", "BLAS", "solver", "seconds", "iters",
                                                  "objective", "rel.diff"))
    for name, make in INSTANCES:
        if args.only and name not in args.only:
            continue
        path = write_instance(args.dir, name, make)
        first = {}
        for label, env in environments(args.reference_blas):
            solvers = [("ours", lambda: run_ours(path, env))]
            if have_csdp:
                solvers.append(("csdp", lambda: run_csdp(path, env, scratch)))
            for solver, run in solvers:
                r = best_of(args.repeat, run)
                base = first.setdefault(solver, r["objective"])
                diff = abs(r["objective"] - base) / max(abs(base), 1.0)
                print("%-11s %-15s %-6s %9.3f %6d %22.15g %9.1e" % (
                    name, label, solver, r["seconds"], r["iterations"], r["objective"], diff))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
