"""Model file readers side by side: ours (through the module) and HiGHS's (highspy, for
the benchmark only), on ~100 MB MPS and LP files written by HiGHS and by our library.

    PYTHONPATH=build/rel/python python bench/read_files.py [--dir build/bench-files] [--mb 100]
    PYTHONPATH=build/rel/python python bench/read_files.py --layout [--terms 2000000 8000000]

The files are generated once into --dir (never committed) from a random sparse LP
built in highspy. Each read runs in a fresh process; the table gives the file's size,
the reading speed in MB/s (the median of --repeat runs) and the peak growth of the
process's resident memory while reading (the model included).

With --layout, our LP reader alone on an objective of --terms terms written on one line
and one term a line (generated LP files often write a whole objective on one line): the
seconds of each, and their ratio, which should stay near 1 at every size."""
import argparse
import os
import statistics
import subprocess
import sys
import time

READ = r"""
import sys, time
def status_kb(field):  # VmHWM starts afresh in each process, unlike ru_maxrss
    with open("/proc/self/status") as f:
        return next(int(l.split()[1]) for l in f if l.startswith(field + ":"))
reader, path = sys.argv[1], sys.argv[2]
if reader == "ours":
    import derozozad
    def read():
        return derozozad.read(path)
else:
    import highspy
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    def read():
        assert h.readModel(path) != highspy.HighsStatus.kError
        return h
before = status_kb("VmRSS")
t = time.perf_counter()
model = read()
seconds = time.perf_counter() - t
peak = status_kb("VmHWM")
print("RESULT", seconds, (peak - before) / 1024.0)
"""


# Bytes per matrix entry in HiGHS's files of the model below, to size it.
BYTES_PER_ENTRY = {".mps": 64, ".lp": 40}


def generate(directory, megabytes):
    """Per format, a random sparse LP sized so that HiGHS's file of it has about
    `megabytes` MB, written by HiGHS and by our library."""
    os.makedirs(directory, exist_ok=True)
    files = []
    for kind, per_entry in BYTES_PER_ENTRY.items():
        pair = [os.path.join(directory, who + kind) for who in ("highs", "ours")]
        if not all(os.path.exists(f) for f in pair):
            write_model(pair, int(megabytes * 1e6 / (4 * per_entry)))
        files += pair
    return files


def write_model(paths, ncols):
    import numpy as np
    import highspy

    rng = np.random.default_rng(7)
    per_col = 4
    nrows = ncols // 5
    rows = rng.integers(0, nrows, size=(ncols, per_col))
    rows.sort(axis=1)
    keep = np.ones_like(rows, dtype=bool)
    keep[:, 1:] = rows[:, 1:] != rows[:, :-1]
    index = rows[keep].astype(np.int32)
    start = np.concatenate([[0], np.cumsum(keep.sum(axis=1))]).astype(np.int32)
    value = np.round(rng.uniform(-10, 10, size=index.size), 3)
    lp = highspy.HighsLp()
    lp.num_col_, lp.num_row_ = ncols, nrows
    lp.col_cost_ = np.round(rng.uniform(-5, 5, ncols), 2)
    lp.col_lower_ = np.zeros(ncols)
    lp.col_upper_ = np.round(rng.uniform(1, 100, ncols), 1)
    lp.row_lower_ = np.full(nrows, -highspy.kHighsInf)
    lp.row_upper_ = np.round(rng.uniform(10, 1000, nrows), 1)
    lp.a_matrix_.format_ = highspy.MatrixFormat.kColwise
    lp.a_matrix_.start_ = start
    lp.a_matrix_.index_ = index
    lp.a_matrix_.value_ = value
    lp.a_matrix_.num_col_, lp.a_matrix_.num_row_ = ncols, nrows
    lp.col_names_ = [f"x{j}" for j in range(ncols)]
    lp.row_names_ = [f"c{i}" for i in range(nrows)]
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    h.passModel(lp)
    h.writeModel(paths[0])
    import derozozad
    derozozad.read(paths[0]).write(paths[1])


def write_objective(path, terms, separator):
    """An LP file whose objective holds `terms` columns, the terms joined by
    `separator`, and one row."""
    with open(path, "w") as f:
        f.write("Minimize\n obj: x0")
        step = 1 << 16
        for first in range(1, terms, step):
            f.write("".join(f"{separator}+ {1 + j % 7} x{j}" for j in range(first, min(terms, first + step))))
        f.write("\nSubject To\n c: x0 + x1 >= 1\nEnd\n")


def layout(directory, sizes, repeat):
    os.makedirs(directory, exist_ok=True)
    print(f"{'terms':>9} {'MB':>6} | {'one line s':>10} {'RSS MB':>7} | {'a line each s':>13} "
          f"{'RSS MB':>7} | {'ratio':>5}")
    for terms in sizes:
        seconds, growths = [], []
        for name, separator in (("one_line", " "), ("line_each", "\n ")):
            path = os.path.join(directory, f"objective_{name}_{terms}.lp")
            if not os.path.exists(path):
                write_objective(path, terms, separator)
            t, growth = measure("ours", path, repeat)
            seconds.append(t)
            growths.append(growth)
        size = os.path.getsize(path) / 1e6
        print(f"{terms:9d} {size:6.0f} | {seconds[0]:10.2f} {growths[0]:7.0f} | {seconds[1]:13.2f} "
              f"{growths[1]:7.0f} | {seconds[0] / seconds[1]:5.2f}")


def measure(reader, path, repeat):
    runs = []
    for _ in range(repeat):
        out = subprocess.run([sys.executable, "-c", READ, reader, path], check=True,
                             capture_output=True, text=True).stdout
        result = [line for line in out.splitlines() if line.startswith("RESULT")][-1].split()
        runs.append((float(result[1]), float(result[2])))
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=os.path.join("build", "bench-files"))
    parser.add_argument("--mb", type=float, default=100)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--layout", action="store_true",
                        help="an LP objective on one line against one term a line")
    parser.add_argument("--terms", type=int, nargs="+", default=[2000000, 8000000])
    args = parser.parse_args()
    if args.layout:
        layout(args.dir, args.terms, args.repeat)
        return
    files = generate(args.dir, args.mb)
    print(f"{'file':<12} {'MB':>7} | {'ours MB/s':>9} {'RSS MB':>8} | {'HiGHS MB/s':>10} {'RSS MB':>8}")
    for path in files:
        size = os.path.getsize(path) / 1e6
        cells = []
        for reader in ("ours", "highs"):
            seconds, growth = measure(reader, path, args.repeat)
            cells.append((size / seconds, growth))
        print(f"{os.path.basename(path):<12} {size:7.1f} | {cells[0][0]:9.1f} {cells[0][1]:8.0f} | "
              f"{cells[1][0]:10.1f} {cells[1][1]:8.0f}")


if __name__ == "__main__":
    main()
