"""Differential status campaign: many seeds of the generator and referee of
tests/differential.py, each model solved on each of its family's paths in child processes,
every failure printed as its seed and as the Python code that reproduces it.

    PYTHONPATH=build/dev/python python bench/status_campaign.py --family qp --count 2000 --seed 1
        [--family lp,milp | --family all] [-j 4] [--timeout 10] [--show 3] [--jsonl FILE]

For each family: a table of outcomes per path (agreements, wrong statuses, wrong optima,
points that break the model, multipliers that fail KKT, crashes, solves silent for
--timeout seconds, and honest but weak outcomes), the library's status against the
independent one, and the failure classes (verdict and reason with the numbers taken
out), each with its seeds and its --show smallest reproducers.
"""
import argparse
import collections
import concurrent.futures
import json
import os
import re
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import differential as d  # noqa: E402

VERDICTS = (d.AGREE, d.WEAK) + d.FAILURES
TRUTHS = ("OPTIMAL", "INFEASIBLE", "UNBOUNDED")
LIBRARY = ("OPTIMAL", "INFEASIBLE", "UNBOUNDED", "INF_OR_UBD", "SUB_OPTIMAL", "UNKNOWN", "error", "none")


def failure_class(r):
    """The verdict and the reason with numbers, positions and the expectation taken out."""
    reason = re.sub(r"\(expected.*\)", "", r["reason"])
    reason = re.sub(r"[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?", "#", reason)
    return "%s: %s" % (r["verdict"], reason.strip())


def truth_of(r):
    return r["expected"].split()[0]


def run_family(family, seeds, jobs, timeout, on_record):
    chunks = [seeds[i::jobs] for i in range(jobs) if seeds[i::jobs]]
    with concurrent.futures.ThreadPoolExecutor(len(chunks)) as pool:
        futures = [pool.submit(lambda c: [on_record(r) for r in d.run_isolated(family, c, timeout)], c)
                   for c in chunks]
        for f in futures:
            f.result()


def report(family, records, show):
    paths = d.PATHS[family]
    print("\n=== %s: %d models, %d outcomes" % (family, len({r["seed"] for r in records}), len(records)))
    width = max(len(v) for v in VERDICTS)
    print("%-*s" % (width, "verdict") + "".join("%14s" % p for p in paths))
    for v in VERDICTS:
        counts = [sum(1 for r in records if r["path"] == p and r["verdict"] == v) for p in paths]
        if any(counts) or v in (d.AGREE, d.WEAK, d.WRONG_STATUS, d.WRONG_OPTIMUM):
            print("%-*s" % (width, v) + "".join("%14d" % c for c in counts))
    for p in paths:
        print("\n%s: library status (rows) against the independent answer (columns)" % p)
        print("%-12s" % "" + "".join("%12s" % t for t in TRUTHS))
        for s in LIBRARY:
            counts = [sum(1 for r in records if r["path"] == p and (r["status"] or "none") == s
                          and truth_of(r) == t) for t in TRUTHS]
            if any(counts):
                print("%-12s" % s + "".join("%12d" % c for c in counts))
    classes = collections.defaultdict(list)
    for r in records:
        if r["verdict"] != d.AGREE:
            classes[(r["path"], failure_class(r))].append(r)
    for (path, name), members in sorted(classes.items(), key=lambda kv: (kv[1][0]["verdict"] == d.WEAK,
                                                                         -len(kv[1]))):
        seeds = sorted(r["seed"] for r in members)
        print("\n--- %s %s: %s  [%d: seeds %s%s]" % (family, path, name, len(members),
                                                    " ".join(map(str, seeds[:25])),
                                                    " ..." if len(seeds) > 25 else ""))
        if members[0]["verdict"] == d.WEAK:
            continue
        for r in sorted(members, key=lambda r: (len(r["code"]), r["seed"]))[:show]:
            print("# %s seed %d, path %s: %s\n# expected %s" % (family, r["seed"], path, r["reason"],
                                                               r["expected"]))
            print(r["code"])
            print("print(m.Status, m.ObjVal if m.Status in (1, 5) else None)\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--family", action="append", default=[],
                        help="one of %s, a comma list, or all (default all)" % ", ".join(d.FAMILIES))
    parser.add_argument("--count", type=int, default=200, help="models per family")
    parser.add_argument("--seed", type=int, default=0, help="the first seed")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="child processes per family")
    parser.add_argument("--timeout", type=float, default=10.0,
                        help="seconds of silence after which a case counts as a hang")
    parser.add_argument("--show", type=int, default=3, help="reproducers printed per failure class")
    parser.add_argument("--jsonl", help="also write every outcome to this file, one JSON object a line")
    args = parser.parse_args()
    families = [f for given in (args.family or ["all"]) for f in given.split(",")]
    families = list(d.FAMILIES) if "all" in families else families
    for f in families:
        if f not in d.FAMILIES:
            parser.error("unknown family %r" % f)
    sink = open(args.jsonl, "w") if args.jsonl else None
    lock = threading.Lock()
    summary = []
    for family in families:
        records = []
        started = time.perf_counter()

        def on_record(r):
            with lock:
                records.append(r)
                if sink:
                    sink.write(json.dumps(r) + "\n")
                if r["verdict"] in d.FAILURES:
                    print("FAIL %s seed %d %s: %s: %s" % (family, r["seed"], r["path"], r["verdict"],
                                                          r["reason"]), flush=True)

        run_family(family, list(range(args.seed, args.seed + args.count)), args.jobs, args.timeout,
                   on_record)
        records.sort(key=lambda r: (r["seed"], d.PATHS[family].index(r["path"])))
        report(family, records, args.show)
        counts = collections.Counter(r["verdict"] for r in records)
        summary.append((family, len(records), counts, time.perf_counter() - started))
    print("\n=== summary (outcomes: one per model and path)")
    columns = (d.AGREE, d.WRONG_STATUS, d.WRONG_OPTIMUM, d.BAD_POINT, d.BAD_DUALS, d.CRASH, d.HANG,
               d.ERROR, d.WEAK)
    print("%-10s%9s" % ("family", "outcomes") + "".join("%14s" % c for c in columns) + "%10s" % "time")
    for family, n, counts, elapsed in summary:
        print("%-10s%9d" % (family, n) + "".join("%14d" % counts[c] for c in columns)
              + "%9.0fs" % elapsed)
    if sink:
        sink.close()


if __name__ == "__main__":
    main()
