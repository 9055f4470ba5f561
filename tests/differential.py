"""Differential checking of solve statuses: small random models, an independent answer for
each, and a verdict on what the library reports.

Every model is small enough (2-6 columns, 1-4 rows, integer boxes of at most 9 values)
that its answer is found without any solver: the integer, SOS, semi-continuous and
indicator choices are enumerated, and the continuous remainder of each choice is solved
by trying every face of its polyhedron (below). Semidefinite models are planted: their
data are built around a strictly feasible primal and dual pair, a ray or a Farkas
certificate, so their status is known, and an OPTIMAL answer must come with a primal
matrix and multipliers that numpy verifies.

The generator writes each model as the Python code that builds it; that code is what the
library runs, so a failing case is reproduced by running its snippet. Families:

    lp, qp                  continuous; bounded, unbounded by construction, infeasible by
                            construction, random, random sides over nonnegative columns;
                            ranged rows, free columns, columns that nothing touches
    milp, miqp              small integer boxes and binaries, a few continuous columns,
                            sometimes MIP/Cutoff
    sos, indicator,         SOS1/SOS2 sets, indicator rows, semi-continuous and
    semicont                semi-integer columns (our own branch-and-bound); among them
                            models whose relaxation is unbounded along a column that an
                            SOS or an indicator holds at zero
    cuts                    rows withheld from the model and added back by cbCut at
                            MIPNODE when violated, against the whole model without a
                            callback
    sdp                     2x2 and 3x3 PSD variables, one to three rows

Run as a script, the module is the worker that `run_isolated` starts: it solves the
seeds it is given and writes one JSON line per outcome, so that a crash or a solve that
never returns costs one case, not the run.
"""
import itertools
import json
import math
import os
import random
import select
import subprocess
import sys
import time
from dataclasses import dataclass, field

import numpy as np

INF = math.inf
FAMILIES = ("lp", "qp", "milp", "miqp", "sos", "indicator", "semicont", "cuts", "sdp")

# How each family is solved: every path is one solve compared with the same answer.
#   lp / qp / sdp   the continuous engine as configured by default
#   lp-nopresolve   the same with Presolve 0
#   mip             HiGHS's MIP engine (no callback)
#   bnb             our own branch-and-bound (a callback that does nothing forces it)
#   full / cuts     the whole model without a callback, and the model without its
#                   withheld rows, which a MIPNODE callback adds back as cuts
PATHS = {
    "lp": ("lp", "lp-nopresolve"), "qp": ("qp",), "milp": ("mip", "bnb"), "miqp": ("bnb",),
    "sos": ("bnb",), "indicator": ("bnb",), "semicont": ("bnb",), "cuts": ("full", "cuts"),
    "sdp": ("sdp",),
}

STATUS_NAMES = {0: "UNKNOWN", 1: "OPTIMAL", 2: "INFEASIBLE", 3: "UNBOUNDED", 4: "INF_OR_UBD",
                5: "SUB_OPTIMAL"}

# Tolerances of the verdicts, in one place. The library's own defaults are a primal
# tolerance of 1e-7 scaled by max(1, |side|), integrality 1e-6 and relative MIP gap 1e-4;
# the checks here are an order looser so that only real disagreements count.
TOL = {
    "feasibility": 1e-6,     # row, bound and PSD-row violation, times max(1, |side|)
    "integrality": 1e-5,
    "nonzero": 1e-6,         # an SOS member or semi-continuous column counts as nonzero
    "objective": 1e-6,       # |value - answer| <= this * max(1, |answer|) (+ the MIP gaps)
    "mip_gap_rel": 1e-4, "mip_gap_abs": 1e-6,   # the library's default gaps
    "stationarity": 1e-6,    # KKT of a continuous OPTIMAL, relative to the gradient's scale
    "complementarity": 1e-6,  # sum |multiplier| x slack, relative to max(1, |objective|)
    "psd_eigen": 1e-6,       # smallest eigenvalue of a returned PsdX, times max(1, |X|)
    "sdp_dual": 1e-4,        # multipliers are accurate to about sqrt(IPM/GapTolerance)
}
# Honest but weak outcomes (UNKNOWN, SUB_OPTIMAL with a valid point, an error raised) are
# counted, not failed, up to this fraction of a family's outcomes.
WEAK_FRACTION = 0.05
# Limits of the enumeration, so that the answer stays exact and quick.
MAX_INTEGER_POINTS = 6561       # integer assignments of a pure integer model
MAX_MIXED_POINTS = 1000          # integer assignments x structural choices with continuous columns


class RefereeError(Exception):
    """The independent answer failed its own check: a fault of this module, never a verdict."""


# --- Models -----------------------------------------------------------------------------------

@dataclass
class Problem:
    """A linear or quadratic model, kept in minimising form: c'x + x'Qx + const, with Q
    symmetric positive semidefinite; `maximize` makes the library see the negation under
    MAXIMIZE. rows: (coefficients over all columns, lower, upper)."""
    family: str
    seed: int
    kind: str
    lb: list
    ub: list
    vtype: list
    c: list
    Q: list
    rows: list
    const: float = 0.0
    maximize: bool = False
    withheld: list = field(default_factory=list)   # row positions the "cuts" path leaves out
    sos: list = field(default_factory=list)         # (type, columns, weights)
    indicators: list = field(default_factory=list)  # (binary column, value, coefficients, sense, rhs)
    params: dict = field(default_factory=dict)      # in the library's sense
    cutoff_offset: float = None   # when set, MIP/Cutoff = optimum + this (minimising terms)

    @property
    def n(self):
        return len(self.lb)


@dataclass
class SdpProblem:
    """min (or max) <C, X> + cx*x subject to <A_i, X> + a_i*x = b_i, X PSD of dimension
    dim, x >= 0 when `linear` (one column). Integer data built around a certificate of
    the status, which sdp_referee checks: for a bounded model a primal point X, x and
    multipliers y; for an unbounded one a primal point and a direction D; for an
    infeasible one multipliers y (a Farkas certificate)."""
    family: str
    seed: int
    kind: str
    dim: int
    A: list
    b: list
    C: list
    linear: bool
    a: list
    cx: float
    maximize: bool
    certificate: dict
    params: dict = field(default_factory=dict)


@dataclass
class Answer:
    status: str                 # OPTIMAL, INFEASIBLE or UNBOUNDED
    value: float = None         # minimising form (an SDP's: bounds (lower, upper))
    x: np.ndarray = None        # an optimal point, or a feasible point of an unbounded model
    ray: np.ndarray = None      # for UNBOUNDED


# --- The generator ----------------------------------------------------------------------------

def _rng(family, seed):
    return random.Random("%s/%d" % (family, seed))


def _coefficients(rng, n, density=0.6, size=9):
    row = [rng.randint(-size, size) if rng.random() < density else 0 for _ in range(n)]
    if not any(row):
        row[rng.randrange(n)] = rng.choice([-1, 1]) * rng.randint(1, size)
    return row


def _continuous_bounds(rng, shape=None):
    shape = shape or rng.choice(["nonneg", "nonneg", "box", "box", "free", "lower", "upper"])
    lo = rng.randint(-6, 3)
    return {"nonneg": (0, INF), "box": (lo, lo + rng.randint(0, 8)), "free": (-INF, INF),
            "lower": (lo, INF), "upper": (-INF, lo + rng.randint(0, 6))}[shape]


def _point_in(rng, lo, hi, integer):
    a = lo if lo > -INF else (hi - rng.randint(0, 5) if hi < INF else rng.randint(-4, 4))
    b = hi if hi < INF else a + rng.randint(0, 5)
    v = rng.randint(math.ceil(a), math.floor(b)) if integer else a + (b - a) * rng.choice([0, 0.5, 1, 0.25])
    return float(v)


def _sides(rng, activity, sense=None):
    """Sides of a row around the activity of the planted point (feasible there)."""
    sense = sense or rng.choice(["<", ">", "=", "range", "<", ">"])
    gap = lambda: rng.randint(0, 4)  # noqa: E731
    if sense == "<":
        return (-INF, math.ceil(activity) + gap())
    if sense == ">":
        return (math.floor(activity) - gap(), INF)
    if sense == "=":
        return (activity, activity)
    return (math.floor(activity) - gap(), math.ceil(activity) + gap() + 1)


def _random_sides(rng, size=15):
    s = rng.randint(-size, size)
    return rng.choice([(-INF, s), (s, INF), (s, s), (s, s + rng.randint(1, 9))])


def _ray_vector(rng, n, support):
    """An integer direction over the columns in `support`, one entry of it +-1 (so that
    integer data can be made orthogonal to it)."""
    d = [0] * n
    for j in support:
        d[j] = rng.choice([-2, -1, 0, 0, 1, 1, 2])
    d[rng.choice(support)] = rng.choice([-1, 1])
    return d


def _dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def _orthogonal_to(row, d):
    """row adjusted at one +-1 entry of d so that row . d = 0."""
    j = next(j for j, v in enumerate(d) if abs(v) == 1)
    row = list(row)
    row[j] -= _dot(row, d) * d[j]
    return row


def _psd_factor(rng, n, rank):
    return [[rng.randint(-3, 3) for _ in range(n)] for _ in range(rank)]


def _gram(B, n):
    M = np.array(B, dtype=float).reshape(-1, n)
    return (M.T @ M).astype(int).tolist() if len(B) else [[0] * n for _ in range(n)]


def _plant_rows(rng, kind, n, m, x0, d, recession_ok):
    """m rows feasible at x0; with a ray d, each row also keeps d a recession direction."""
    rows = []
    for _ in range(m):
        a = _coefficients(rng, n)
        act = _dot(a, x0)
        if d is not None:
            ad = _dot(a, d)
            sense = ">" if ad > 0 else "<" if ad < 0 else None
        else:
            sense = None
        if kind == "wild" or (kind == "random" and rng.random() < 0.35):
            lo, hi = _random_sides(rng, 25 if kind == "wild" else 15)
            if d is not None and not recession_ok(a, lo, hi):
                lo, hi = _sides(rng, act, sense)
        else:
            lo, hi = _sides(rng, act, sense)
        rows.append((a, lo, hi))
    return rows


def _farkas_row(rng, rows, n):
    """A row that contradicts a nonnegative combination of rows with a finite lower side:
    sum l_i a_i x >= sum l_i lo_i and -sum l_i a_i x >= -sum l_i lo_i + t, t >= 1."""
    with_lower = [i for i, (_, lo, _) in enumerate(rows) if lo > -INF]
    if not with_lower:
        a, lo, hi = rows[0]
        rows[0] = (a, (hi if hi < INF else 0) - rng.randint(0, 3), INF)
        with_lower = [0]
    chosen = rng.sample(with_lower, rng.randint(1, len(with_lower)))
    weights = {i: rng.randint(1, 2) for i in chosen}
    a = [-sum(weights[i] * rows[i][0][j] for i in chosen) for j in range(n)]
    side = -sum(weights[i] * rows[i][1] for i in chosen) + rng.randint(1, 3)
    return (a, side, rng.choice([INF, side + rng.randint(0, 5)]))


def _lp_or_qp(family, seed):
    rng = _rng(family, seed)
    quadratic = family == "qp"
    n, m = rng.randint(2, 6), rng.randint(1, 4)
    kind = rng.choice(["random", "random", "bounded", "unbounded", "unbounded", "infeasible",
                       "wild", "wild"])
    d = _ray_vector(rng, n, range(n)) if kind == "unbounded" else None
    lb, ub = [], []
    for j in range(n):
        if kind == "wild":  # random sides over mostly nonnegative columns
            lo, hi = _continuous_bounds(rng, "nonneg" if rng.random() < 0.8 else None)
        elif kind == "bounded":
            lo, hi = _continuous_bounds(rng, "box")
        elif d is not None and d[j] > 0:
            lo, hi = rng.choice([(-INF, INF), _continuous_bounds(rng, "lower"), (0, INF)])
        elif d is not None and d[j] < 0:
            lo, hi = rng.choice([(-INF, INF), _continuous_bounds(rng, "upper")])
        else:
            lo, hi = _continuous_bounds(rng)
        lb.append(lo)
        ub.append(hi)
    x0 = [_point_in(rng, lb[j], ub[j], True) for j in range(n)]

    def recession_ok(a, lo, hi):
        ad = _dot(a, d)
        return (ad >= 0 or lo == -INF) and (ad <= 0 or hi == INF) and (ad == 0 or lo < hi)

    rows = _plant_rows(rng, kind, n, m, x0, d, recession_ok)
    if kind == "infeasible":
        if m == 1:  # a x >= a x0 and a x <= a x0 - t
            a = rows[0][0]
            rows = [(a, _dot(a, x0), INF), ([-v for v in a], -_dot(a, x0) + rng.randint(1, 3), INF)]
        else:
            head = rows[:-1]
            rows = head + [_farkas_row(rng, head, n)]
    c = _coefficients(rng, n, density=0.8)
    B = _psd_factor(rng, n, rng.randint(1, n - 1)) if quadratic else []
    if d is not None:
        j = next(j for j, v in enumerate(d) if abs(v) == 1)
        c[j] -= (_dot(c, d) + rng.randint(1, 3)) * d[j]
        B = [_orthogonal_to(b, d) for b in B]
    if rng.random() < 0.2:
        # A column that cannot matter: zero cost, in no row and no quadratic term.
        j = rng.randrange(n)
        c[j] = 0
        rows = [(a[:j] + [0] + a[j + 1:], lo, hi) for a, lo, hi in rows]
        rows = [r for r in rows if any(r[0])] or [([int(i != j) for i in range(n)], -INF, 50)]
        B = [b[:j] + [0] + b[j + 1:] for b in B]
        lb[j], ub[j] = rng.choice([(-3, INF), (0, INF), (-INF, INF), (-3, 10)])
    return Problem(family, seed, kind, lb, ub, ["C"] * n, c, _gram(B, n), rows,
                   maximize=rng.random() < 0.3)


def _integer_box(rng, binary_share=0.3):
    if rng.random() < binary_share:
        return (0, 1, "B")
    lo = rng.randint(-4, 2)
    return (lo, lo + rng.randint(1, 8), "I")


def _domain_size(lb, ub, vtype):
    if vtype == "B":
        lb, ub = max(lb, 0), min(ub, 1)
    size = math.floor(ub) - math.ceil(lb) + 1
    return size + (1 if vtype == "N" and not (lb <= 0 <= ub) else 0)


def _shrink_boxes(lb, ub, vtype, limit):
    """Narrows the widest integer boxes until the enumeration fits in limit."""
    while True:
        sizes = {j: _domain_size(lb[j], ub[j], vtype[j]) for j in range(len(lb)) if vtype[j] in "IBN"}
        if math.prod(sizes.values()) <= limit:
            return
        j = max(sizes, key=lambda k: sizes[k])
        ub[j] = lb[j] + max(1, (ub[j] - lb[j]) // 2)


def _mixed(family, seed):
    """MILPs and MIQPs, with SOS, indicators, semi-continuous columns or withheld rows
    according to the family."""
    rng = _rng(family, seed)
    quadratic = family == "miqp" or (family in ("sos", "indicator", "semicont", "cuts")
                                     and rng.random() < 0.3)
    n = rng.randint(2, 6)
    n_cont = rng.randint(0 if family in ("milp", "miqp", "cuts") else 1, min(3, n - 1))
    m = rng.randint(1, 4) if family != "cuts" else rng.randint(2, 4)
    kinds = ["random", "random", "bounded", "unbounded", "infeasible", "parity", "wild"]
    if family in ("sos", "indicator"):
        kinds.append("blocked")
    if family == "cuts":
        kinds = ["random", "random", "bounded", "parity"]  # the withheld rows need bounded relaxations
    kind = rng.choice(kinds)
    if n_cont == 0 and kind == "unbounded":
        kind = "random"
    lb, ub, vtype = [], [], []
    cont = set(rng.sample(range(n), n_cont))
    for j in range(n):
        if j in cont:
            shape = "box" if kind == "bounded" or family == "cuts" else "nonneg" if kind == "wild" else None
            lo, hi = _continuous_bounds(rng, shape)
            vt = "C"
        else:
            lo, hi, vt = _integer_box(rng)
        lb.append(lo)
        ub.append(hi)
        vtype.append(vt)
    d = None
    if kind == "unbounded":
        d = _ray_vector(rng, n, sorted(cont))
        for j in cont:
            if d[j] > 0:
                lb[j], ub[j] = rng.choice([(-INF, INF), (0, INF), (rng.randint(-3, 2), INF)])
            elif d[j] < 0:
                lb[j], ub[j] = rng.choice([(-INF, INF), (-INF, rng.randint(-2, 4))])
    sos, indicators = [], []
    if family == "sos":
        for _ in range(rng.randint(1, 2)):
            members = rng.sample(range(n), rng.randint(2, min(4, n)))
            for j in members:  # members may be zero; most are nonnegative
                if vtype[j] == "C" and (lb[j] > 0 or rng.random() < 0.7):
                    lb[j] = 0
                lb[j], ub[j] = min(lb[j], 0), max(ub[j], 0 if vtype[j] != "C" else rng.randint(0, 5))
            weights = rng.sample(range(1, 10), len(members))
            sos.append((rng.choice([1, 2]), members, weights))
    if family == "semicont":
        choices = sorted(cont) + [j for j in range(n) if j not in cont]
        for j in rng.sample(choices, rng.randint(1, min(2, n))):
            lo = rng.randint(1, 4)
            if j in cont:
                vtype[j] = "S"
                lb[j], ub[j] = lo, rng.choice([lo + rng.randint(0, 6), INF])
            else:
                vtype[j] = "N"
                lb[j], ub[j] = lo, lo + rng.randint(0, 5)
    if family == "indicator":
        binaries = [j for j in range(n) if j not in cont]
        for z in rng.sample(binaries, min(len(binaries), rng.randint(1, 2))):
            lb[z], ub[z], vtype[z] = 0, 1, "B"
    for j in range(n):  # at most 9 integer values per column
        if vtype[j] in "IN":
            ub[j] = min(ub[j], lb[j] + 8)
    if kind == "unbounded":
        for j in range(n):  # the integer part stays boxed; SOS members may not pin the ray
            if j not in cont:
                d[j] = 0
    _shrink_boxes(lb, ub, vtype, MAX_INTEGER_POINTS if not cont else MAX_MIXED_POINTS // 4)
    x0 = []
    for j in range(n):
        if vtype[j] in "SN":
            x0.append(0.0 if rng.random() < 0.4 else _point_in(rng, lb[j], ub[j], True))
        else:
            x0.append(_point_in(rng, lb[j], ub[j], True))
    for _, members, weights in sos:  # the planted point keeps its SOS sets
        order = [j for _, j in sorted(zip(weights, members))]
        keep = rng.randrange(len(order))
        for j in order:
            if j != order[keep]:
                x0[j] = 0.0

    def recession_ok(a, lo, hi):
        ad = _dot(a, d)
        return (ad >= 0 or lo == -INF) and (ad <= 0 or hi == INF) and (ad == 0 or lo < hi)

    rows = _plant_rows(rng, kind, n, m, x0, d, recession_ok)
    if kind == "infeasible" and m > 1:
        head = rows[:-1]
        rows = head + [_farkas_row(rng, head, n)]
    if kind == "parity":
        ints = [j for j in range(n) if j not in cont]
        a = [2 * rng.choice([-2, -1, 1, 2]) if j in ints and rng.random() < 0.7 else 0 for j in range(n)]
        if not any(a):
            a[ints[0]] = 2
        rows[-1] = (a, 2 * rng.randint(-3, 3) + 1, 2 * rng.randint(-3, 3) + 1)
    if family == "indicator":
        for z in [j for j in range(n) if vtype[j] == "B"][:2]:
            coeffs = _coefficients(rng, n)
            coeffs[z] = 0
            if not any(coeffs):
                coeffs[(z + 1) % n] = 1
            act = _dot(coeffs, x0)
            sense = rng.choice(["<", ">", "="])
            rhs = act + (rng.randint(-3, 3) if rng.random() < 0.5 else 0)
            value = rng.random() < 0.6
            indicators.append((z, value, coeffs, sense, float(rhs)))
    c = _coefficients(rng, n, density=0.8)
    B = _psd_factor(rng, n, rng.randint(1, max(1, n - 1))) if quadratic else []
    if d is not None:
        j = next(j for j, v in enumerate(d) if abs(v) == 1)
        c[j] -= (_dot(c, d) + rng.randint(1, 3)) * d[j]
        B = [_orthogonal_to(b, d) for b in B]
    if kind == "blocked":
        _block(rng, lb, ub, vtype, c, B, rows, sos, indicators)
    withheld = sorted(rng.sample(range(len(rows)), rng.randint(1, min(3, len(rows))))) \
        if family == "cuts" else []
    p = Problem(family, seed, kind, lb, ub, vtype, c, _gram(B, len(lb)), rows,
                maximize=rng.random() < 0.3, withheld=withheld, sos=sos, indicators=indicators)
    if family in ("milp", "miqp") and rng.random() < 0.25:  # never closer than 0.5 to the optimum
        p.cutoff_offset = rng.choice([-3.5, -1.25, -0.5, 0.5, 1.25, 3.5])
    return p


def _block(rng, lb, ub, vtype, c, B, rows, sos, indicators):
    """A column u whose cost falls without limit, in no row and no quadratic term, held
    at zero only by an SOS1 set or an indicator whose other side is forced: by a row, or
    by integrality through binaries w = v (target + w + v = 1, or target = w + v), which
    the relaxation meets with w = v = 1/2 and which no single row decides. The relaxation
    is unbounded, the model is not."""
    if len(rows) >= 3:  # room for the rows that force the other side
        del rows[:len(rows) - 2]
    n = len(lb)
    if sos:
        _, members, weights = sos[0]
        sos[0] = (1, members, weights)
        u, target, value = members[0], members[1], True
        if vtype[target] == "C":
            lb[target], ub[target] = 0, rng.choice([INF, 1])
    else:
        target = next(j for j in range(n) if vtype[j] == "B")
        u = rng.choice([j for j in range(n) if j != target and vtype[j] == "C"] or
                       [j for j in range(n) if j != target])
        value = rng.random() < 0.5
    in_sets = {j for _, members, _ in sos for j in members}
    pair = [j for j in range(n) if vtype[j] in "IB" and j not in (u, target) and j not in in_sets][:2]
    while len(pair) < 2 and len(lb) < 6 and rng.random() < 0.8:
        for a, _, _ in rows:
            a.append(0)
        for b in B:
            b.append(0)
        lb.append(0), ub.append(1), vtype.append("B"), c.append(0)
        pair.append(len(lb) - 1)
    n = len(lb)
    if len(pair) == 2:
        w, v = pair
        lb[w] = lb[v] = 0
        ub[w] = ub[v] = 1
        vtype[w] = vtype[v] = "B"
        sign = 1 if value else -1
        rows.append(([int(j == target) + sign * int(j in pair) for j in range(n)],
                     float(value), float(value)))
        rows.append(([int(j == w) - int(j == v) for j in range(n)], 0.0, 0.0))
    else:
        ub[target] = max(ub[target], 1)
        rows.append(([int(j == target) for j in range(n)], *((1, INF) if value else (0, 0))))
    if not sos:
        indicators[:] = [(target, value, [int(j == u) for j in range(n)], "<", 0.0)]
    vtype[u], lb[u], ub[u] = "C", 0, INF
    for i, (a, lo, hi) in enumerate(rows):
        rows[i] = ([v if j != u else 0 for j, v in enumerate(a)], lo, hi)
    rows[:] = [r for r in rows if any(r[0])]
    c[u] = -rng.randint(1, 5)
    for b in B:
        b[u] = 0


def _symmetric(rng, dim, size=3):
    M = np.array([[rng.randint(-size, size) for _ in range(dim)] for _ in range(dim)])
    return np.triu(M) + np.triu(M, 1).T


def _positive_definite(rng, dim):
    M = np.array([[rng.randint(-2, 2) for _ in range(dim)] for _ in range(dim)])
    return M @ M.T + np.eye(dim, dtype=int)


def _sdp(family, seed):
    rng = _rng(family, seed)
    dim, m = rng.choice([2, 2, 3]), rng.randint(1, 3)
    kind = rng.choice(["bounded", "bounded", "unbounded", "infeasible"])
    linear = rng.random() < 0.4
    A = [_symmetric(rng, dim) for _ in range(m)]
    a = [rng.randint(-3, 3) for _ in range(m)] if linear else [0] * m
    if kind == "bounded":
        X0, x0 = _positive_definite(rng, dim), rng.randint(1, 2)
        y0 = [rng.randint(-3, 3) for _ in range(m)]
        C = sum(y * Ai for y, Ai in zip(y0, A)) + _positive_definite(rng, dim)
        cx = _dot(a, y0) + rng.randint(1, 3) if linear else 0
        b = [int(np.sum(Ai * X0)) + ai * x0 * linear for Ai, ai in zip(A, a)]
        certificate = {"X": X0, "x": x0 * linear, "y": y0}
    elif kind == "unbounded":
        v = np.array([rng.randint(-2, 2) for _ in range(dim)])
        r = rng.randrange(dim)
        v[r] = rng.choice([-1, 1])
        D = np.outer(v, v)
        A = [Ai - np.eye(dim, dtype=int)[r][:, None] * np.eye(dim, dtype=int)[r] * int(np.sum(Ai * D))
             for Ai in A]
        C = _symmetric(rng, dim)
        C[r, r] -= int(np.sum(C * D)) + rng.randint(1, 3)
        X0, x0 = _positive_definite(rng, dim), rng.randint(0, 2)
        cx = rng.randint(-3, 3) if linear else 0
        b = [int(np.sum(Ai * X0)) + ai * x0 * linear for Ai, ai in zip(A, a)]
        certificate = {"X": X0, "x": x0 * linear, "D": D}
    else:
        # sum y_i A_i = P (PSD) and a'y >= 0 while b'y < 0: no X PSD, x >= 0 meets the rows.
        y0 = [rng.randint(-2, 2) for _ in range(m - 1)] + [rng.choice([-1, 1])]
        P = _positive_definite(rng, dim) if rng.random() < 0.7 else np.outer(*[[1] + [0] * (dim - 1)] * 2)
        partial = sum((y * Ai for y, Ai in zip(y0[:-1], A[:-1])), np.zeros((dim, dim), dtype=int))
        A[-1] = y0[-1] * (P - partial)
        if linear:
            a[-1] = y0[-1] * (rng.randint(0, 2) - _dot(a[:-1], y0[:-1]))
        b = [rng.randint(-5, 5) for _ in range(m - 1)]
        b.append(y0[-1] * (-rng.randint(1, 3) - _dot(b, y0[:-1])))
        C = _symmetric(rng, dim)
        cx = rng.randint(-3, 3) if linear else 0
        certificate = {"y": y0}
    certificate = {k: np.asarray(v).tolist() for k, v in certificate.items()}
    return SdpProblem(family, seed, kind, dim, [Ai.tolist() for Ai in A], [int(v) for v in b],
                      np.asarray(C).tolist(), linear, [int(v) for v in a], int(cx),
                      rng.random() < 0.3, certificate)


def generate(family, seed):
    """The model of one seed of one family; the same (family, seed) always gives the same model."""
    if family in ("lp", "qp"):
        return _lp_or_qp(family, seed)
    if family == "sdp":
        return _sdp(family, seed)
    if family in FAMILIES:
        return _mixed(family, seed)
    raise ValueError("unknown family %r" % family)


# --- The referee: answers by enumeration ------------------------------------------------------

def _faces(G, lo, hi, Q, g, const):
    """min g_b'y + y'Qy + const_b subject to lo_b <= G y <= hi_b, for every row b of the
    batch at once (Q positive semidefinite). Returns (value, argmin), +inf where nothing
    was found.

    Every face of the polyhedron is tried: for each set S of rows taken at one of their
    sides, the minimiser over the affine set {G_S y = side} comes from its KKT system,
    and it counts when it meets every row. If the problem has an optimum, the optimal set
    has a minimal face, an affine set on which the objective is minimal over its whole
    affine hull (a local minimum of a convex function on a relatively open set), so the
    rows tight there give a system whose every solution is optimal and feasible: the
    minimum is found. With Q = 0 and g = 0 the same search answers feasibility."""
    B, p = lo.shape
    k = G.shape[1]
    best, arg = np.full(B, INF), np.full((B, k), np.nan)
    if k == 0:
        feasible = np.all((lo <= 1e-9 * (1 + np.abs(lo))) & (hi >= -1e-9 * (1 + np.abs(hi))), axis=1)
        best[feasible] = const[feasible]
        return best, arg
    finite_lo, finite_hi = np.isfinite(lo[0]), np.isfinite(hi[0])
    eq = [i for i in range(p) if finite_lo[i] and finite_hi[i] and np.all(lo[:, i] == hi[:, i])]
    ineq = [i for i in range(p) if (finite_lo[i] or finite_hi[i]) and i not in eq]
    rank_eq = np.linalg.matrix_rank(G[eq]) if eq else 0
    slack_lo = lo - 1e-9 * (1 + np.abs(np.where(finite_lo, lo, 0)))
    slack_hi = hi + 1e-9 * (1 + np.abs(np.where(finite_hi, hi, 0)))
    columns = np.arange(B)
    for size in range(0, k - rank_eq + 1):
        for S in itertools.combinations(ineq, size):
            rows = eq + list(S)
            GS = G[rows]
            if size and np.linalg.matrix_rank(GS) < rank_eq + size:
                continue
            K = np.block([[2 * Q, GS.T], [GS, np.zeros((len(rows), len(rows)))]])
            Kp = np.linalg.pinv(K, rcond=1e-10)
            options = [[0] if not finite_hi[i] else [1] if not finite_lo[i] else [0, 1] for i in S]
            combos = list(itertools.product(*options))
            rhs = np.empty((len(combos), B, k + len(rows)))
            rhs[:, :, :k] = -g
            rhs[:, :, k:k + len(eq)] = lo[:, eq]
            for ci, combo in enumerate(combos):
                for t, (i, side) in enumerate(zip(S, combo)):
                    rhs[ci, :, k + len(eq) + t] = hi[:, i] if side else lo[:, i]
            sol = rhs @ Kp.T
            consistent = np.abs(sol @ K.T - rhs).max(axis=2) <= 1e-9 * (1 + np.abs(rhs).max(axis=2))
            y = sol[:, :, :k]
            act = y @ G.T
            feasible = np.all((act >= slack_lo) & (act <= slack_hi), axis=2)
            value = (y * g).sum(axis=2) + np.einsum("cbi,ij,cbj->cb", y, Q, y) + const
            value = np.where(consistent & feasible, value, INF)
            pick = value.argmin(axis=0)
            v = value[pick, columns]
            better = v < best
            best[better] = v[better]
            arg[better] = y[pick, columns][better]
    return best, arg


def _recession_ray(G, finite_lo, finite_hi, Q, c):
    """A direction d with G d inside the recession cone of the rows, Q d = 0 and c'd = -1,
    or None: the continuous remainder is unbounded exactly when it is feasible and such a
    direction exists (a convex quadratic is unbounded along d only where Qd = 0)."""
    k = G.shape[1]
    if k == 0 or not np.any(c):
        return None
    w, V = np.linalg.eigh(Q)
    range_rows = V[:, w > 1e-9 * max(1.0, np.abs(w).max())].T
    rows = [G, range_rows, c[None, :]]
    lo = np.concatenate([np.where(finite_lo, 0.0, -INF), np.zeros(len(range_rows)), [-1.0]])
    hi = np.concatenate([np.where(finite_hi, 0.0, INF), np.zeros(len(range_rows)), [-1.0]])
    value, d = _faces(np.vstack(rows), lo[None, :], hi[None, :], np.zeros((k, k)), np.zeros((1, k)),
                      np.zeros(1))
    return d[0] if np.isfinite(value[0]) else None


def _patterns(p):
    """The structural choices: for each SOS the members allowed to be nonzero, for each
    semi-continuous column off or on, for each indicator active or not. Yields
    (columns an SOS forces to zero, semi-continuous columns off, indicators active)."""
    sos_choices = []
    for kind, members, weights in p.sos:
        order = [j for _, _, j in sorted(zip(weights, range(len(members)), members))]
        if kind == 1:
            allowed = [{j} for j in order] or [set()]
        else:
            allowed = [set(order[i:i + 2]) for i in range(max(1, len(order) - 1))]
        sos_choices.append([set(order) - a for a in allowed])
    semi = [j for j in range(p.n) if p.vtype[j] == "S"]
    for zeros in itertools.product(*sos_choices):
        forced = set().union(*zeros)
        for off in itertools.product((False, True), repeat=len(semi)):
            for active in itertools.product((False, True), repeat=len(p.indicators)):
                yield forced, {j for j, o in zip(semi, off) if o}, active


def _arrays(p, rows=None):
    rows = p.rows if rows is None else rows
    A = np.array([r[0] for r in rows], dtype=float).reshape(len(rows), p.n)
    return (A, np.array([r[1] for r in rows], dtype=float), np.array([r[2] for r in rows], dtype=float))


def _indicator_row(ind, n):
    _, _, coeffs, sense, rhs = ind
    return (coeffs, -INF if sense == "<" else rhs, INF if sense == ">" else rhs)


def referee(p):
    """The independent answer for a Problem, by enumeration (see the module's notes)."""
    n = p.n
    c, Q = np.array(p.c, dtype=float), np.array(p.Q, dtype=float)
    lb, ub = np.array(p.lb, dtype=float), np.array(p.ub, dtype=float)
    ints = [j for j in range(n) if p.vtype[j] in "IBN"]
    conts = [j for j in range(n) if p.vtype[j] in "CS"]
    domains = []
    for j in ints:
        lo, hi = (max(lb[j], 0), min(ub[j], 1)) if p.vtype[j] == "B" else (lb[j], ub[j])
        values = set(range(math.ceil(lo - 1e-9), math.floor(hi + 1e-9) + 1))
        if p.vtype[j] == "N":
            values.add(0)
        domains.append(sorted(values))
    points = list(itertools.product(*domains))
    grid = np.array(points, dtype=float).reshape(len(points), len(ints))
    ii, cc = np.array(ints, dtype=int), np.array(conts, dtype=int)
    best = Answer("INFEASIBLE")
    unbounded = None
    for forced, semi_off, active in _patterns(p):
        XI = grid
        keep = np.ones(len(XI), dtype=bool)
        for t, j in enumerate(ints):
            if j in forced:
                keep &= XI[:, t] == 0
        for (z, value, *_), on in zip(p.indicators, active):
            t = ints.index(z)
            keep &= (XI[:, t] == float(value)) == on
        XI = XI[keep]
        if not len(XI):
            continue
        clo, chi = lb[cc].copy(), ub[cc].copy()
        zero = [t for t, j in enumerate(conts) if j in forced or j in semi_off]
        if any(not clo[t] <= 0 <= chi[t] for t, j in enumerate(conts)
               if j in forced and p.vtype[j] == "C"):
            continue
        clo[zero] = chi[zero] = 0.0
        rows = list(p.rows) + [_indicator_row(ind, n) for ind, on in zip(p.indicators, active) if on]
        A, rlo, rhi = _arrays(p, rows)
        bounded = np.isfinite(clo) | np.isfinite(chi)
        G = np.vstack([A[:, cc], np.eye(len(conts))[bounded]])
        shift = XI @ A[:, ii].T
        lo = np.hstack([rlo - shift, np.broadcast_to(clo[bounded], (len(XI), int(bounded.sum())))])
        hi = np.hstack([rhi - shift, np.broadcast_to(chi[bounded], (len(XI), int(bounded.sum())))])
        Qcc, Qci, Qii = Q[np.ix_(cc, cc)], Q[np.ix_(cc, ii)], Q[np.ix_(ii, ii)]
        g = c[cc] + 2 * XI @ Qci.T
        const = XI @ c[ii] + np.einsum("bi,ij,bj->b", XI, Qii, XI) + p.const
        value, y = _faces(G, lo, hi, Qcc, g, const)
        missing = ~np.isfinite(value)
        found_point = None
        if missing.any():
            zero_value, zero_y = _faces(G, lo[missing], hi[missing], np.zeros_like(Qcc),
                                        np.zeros((int(missing.sum()), len(conts))),
                                        np.zeros(int(missing.sum())))
            if np.isfinite(zero_value).any():
                b = np.flatnonzero(missing)[np.argmax(np.isfinite(zero_value))]
                found_point = (XI[b], zero_y[np.argmax(np.isfinite(zero_value))])
        feasible_any = np.isfinite(value).any() or found_point is not None
        if not feasible_any:
            continue
        ray = _recession_ray(G, np.isfinite(lo[0]), np.isfinite(hi[0]), Qcc, c[cc])
        if ray is not None:
            if found_point is None:
                b = int(np.argmin(value))
                found_point = (XI[b], y[b])
            x = np.zeros(n)
            x[ii], x[cc] = found_point
            d = np.zeros(n)
            d[cc] = ray
            unbounded = unbounded or Answer("UNBOUNDED", -INF, x, d)
            continue
        if found_point is not None:
            raise RefereeError("a feasible choice without a minimum and without a ray")
        b = int(np.argmin(value))
        if value[b] < (best.value if best.value is not None else INF):
            x = np.zeros(n)
            x[ii], x[cc] = XI[b], y[b]
            best = Answer("OPTIMAL", float(value[b]), x)
    answer = unbounded or best
    _check_answer(p, answer)
    return answer


def _check_answer(p, answer):
    """The answer's own witness must hold: a feasible point of the stated value, and a
    ray along which the point stays feasible and the objective falls."""
    if answer.x is None:
        return
    problem = point_violation(p, answer.x, include_withheld=True)
    if problem[0] > 1e-7:
        raise RefereeError("the referee's point breaks %s by %g" % (problem[1], problem[0]))
    if answer.status == "OPTIMAL" and abs(objective(p, answer.x) - answer.value) > 1e-7 * (1 + abs(answer.value)):
        raise RefereeError("the referee's value does not match its point")
    if answer.status == "UNBOUNDED":
        d = answer.ray
        far = answer.x + 1e3 * d
        if point_violation(p, far, include_withheld=True)[0] > 1e-6 or \
                not objective(p, far) < objective(p, answer.x) - 1:
            raise RefereeError("the referee's ray fails")


def objective(p, x):
    x = np.asarray(x, dtype=float)
    return float(np.dot(p.c, x) + x @ np.array(p.Q, dtype=float) @ x + p.const)


def point_violation(p, x, include_withheld=True):
    """(largest scaled violation, what) of x against bounds, rows, integrality, SOS,
    semi-continuity and indicators."""
    x = np.asarray(x, dtype=float)
    worst = (0.0, "")
    if x.shape != (p.n,) or not np.all(np.isfinite(x)):
        return (INF, "finiteness")
    tol_int, nonzero = TOL["integrality"], TOL["nonzero"]

    def note(v, what):
        nonlocal worst
        if v > worst[0]:
            worst = (v, what)

    def side_violation(act, lo, hi):
        return max((lo - act) / max(1.0, abs(lo)) if lo > -INF else 0.0,
                   (act - hi) / max(1.0, abs(hi)) if hi < INF else 0.0)

    for j in range(p.n):
        lo, hi = p.lb[j], p.ub[j]
        if p.vtype[j] == "B":
            lo, hi = max(lo, 0), min(hi, 1)
        if p.vtype[j] in "SN" and abs(x[j]) <= nonzero:
            pass
        else:
            note(side_violation(x[j], lo, hi), "the bounds of x[%d]" % j)
        if p.vtype[j] in "IBN":
            note(abs(x[j] - round(x[j])) / tol_int * TOL["feasibility"], "the integrality of x[%d]" % j)
    for i, (a, lo, hi) in enumerate(p.rows):
        if include_withheld or i not in p.withheld:
            note(side_violation(float(np.dot(a, x)), lo, hi), "row %d" % i)
    for s, (kind, members, weights) in enumerate(p.sos):
        order = [j for _, _, j in sorted(zip(weights, range(len(members)), members))]
        on = [t for t, j in enumerate(order) if abs(x[j]) > nonzero]
        if len(on) > kind or (kind == 2 and len(on) == 2 and on[1] - on[0] != 1):
            note(max(abs(x[order[t]]) for t in on), "SOS %d" % s)
    for g, ind in enumerate(p.indicators):
        z, value = ind[0], ind[1]
        if abs(x[z] - float(value)) <= tol_int:
            a, lo, hi = _indicator_row(ind, p.n)
            note(side_violation(float(np.dot(a, x)), lo, hi), "indicator %d" % g)
    return worst


# --- Writing a model as the code that builds it -----------------------------------------------

def _num(v):
    if v == INF:
        return "QVX.INFINITY"
    if v == -INF:
        return "-QVX.INFINITY"
    if float(v).is_integer() and abs(v) < 1e15:
        return str(int(v))
    return repr(float(v))


def _linear(coeffs, names):
    text = ""
    for a, name in zip(coeffs, names):
        if a == 0:
            continue
        sign = " - " if a < 0 else " + "
        mag = abs(a)
        term = name if mag == 1 else "%s*%s" % (_num(mag), name)
        text += sign + term
    if not text:
        return "0*%s" % names[0]
    return text[3:] if text.startswith(" + ") else "-" + text[3:]


def _row_code(a, lo, hi, names):
    expr = _linear(a, names)
    if lo == hi:
        return "m.addConstr(%s == %s)" % (expr, _num(lo))
    if lo == -INF:
        return "m.addConstr(%s <= %s)" % (expr, _num(hi))
    if hi == INF:
        return "m.addConstr(%s >= %s)" % (expr, _num(lo))
    return "m.addRange(%s, %s, %s)" % (expr, _num(lo), _num(hi))


def _objective_code(p, names):
    sign = -1 if p.maximize else 1
    parts = []
    for i in range(p.n):
        for j in range(i, p.n):
            q = p.Q[i][j] * (1 if i == j else 2) * sign
            if q:
                parts.append((q, "%s*%s" % (names[i], names[j])))
    parts += [(sign * cj, names[j]) for j, cj in enumerate(p.c) if cj]
    if not parts:
        return "m.setObjective(0*%s, QVX.%s)" % (names[0], "MAXIMIZE" if p.maximize else "MINIMIZE")
    expr = _linear([q for q, _ in parts], [t for _, t in parts])
    if expr in names:  # setObjective takes expressions, not a Var
        expr = "1*" + expr
    if p.const:
        expr += " %s %s" % ("-" if sign * p.const < 0 else "+", _num(abs(p.const)))
    return "m.setObjective(%s, QVX.%s)" % (expr, "MAXIMIZE" if p.maximize else "MINIMIZE")


# The where-code arrives as an int (MIPNODE is 5); QVX.Callback.MIPNODE is its name.
CUT_CALLBACK = '''\
def callback(model, where):  # adds a withheld row back when the node's point breaks it
    if where != 5:  # MIPNODE
        return
    v = model.cbGetNodeRel(x)
    for a, cols, lo, hi in withheld:
        act = sum(c * v[j] for c, j in zip(a, cols))
        if act < lo - 1e-6 * max(1, abs(lo)):
            model.cbCut(a, cols, ">", lo)
        elif act > hi + 1e-6 * max(1, abs(hi)):
            model.cbCut(a, cols, "<", hi)'''


def path_params(p, path):
    params = dict(p.params)
    if path == "lp-nopresolve":
        params["Presolve"] = 0
    return params


def model_code(p, path):
    """Python code that builds p as the path solves it and calls optimize."""
    names = ["x[%d]" % j for j in range(p.n)]
    lines = ["import numpy as np", "from derozozad import *", "m = Model()"]
    variables = []
    for j in range(p.n):
        args = []
        if p.lb[j] != 0:
            args.append("lb=%s" % _num(p.lb[j]))
        if p.ub[j] != INF:
            args.append("ub=%s" % _num(p.ub[j]))
        if p.vtype[j] != "C":
            args.append("vtype=%r" % p.vtype[j])
        variables.append("m.addVar(%s)" % ", ".join(args))
    lines.append("x = [%s]" % ", ".join(variables))
    for i, (a, lo, hi) in enumerate(p.rows):
        if path == "cuts" and i in p.withheld:
            continue
        lines.append(_row_code(a, lo, hi, names))
    for kind, members, weights in p.sos:
        lines.append("m.addSOS(QVX.SOS_TYPE%d, [%s], [%s])" % (
            kind, ", ".join(names[j] for j in members), ", ".join(map(str, weights))))
    for z, value, coeffs, sense, rhs in p.indicators:
        op = {"<": "<=", ">": ">=", "=": "=="}[sense]
        lines.append("m.addGenConstrIndicator(%s, %s, %s %s %s)" % (
            names[z], value, _linear(coeffs, names), op, _num(rhs)))
    lines.append(_objective_code(p, names))
    for name, value in path_params(p, path).items():
        lines.append("m.setParam(%r, %s)" % (name, _num(value)))
    if path == "cuts":
        held = []
        for i in p.withheld:
            a, lo, hi = p.rows[i]
            cols = [j for j in range(p.n) if a[j]]
            held.append("([%s], [%s], %s, %s)" % (", ".join(_num(a[j]) for j in cols),
                                                 ", ".join(map(str, cols)), _num(lo), _num(hi)))
        lines.append("withheld = [%s]  # coefficients, columns, lower, upper" % ", ".join(held))
        lines.append(CUT_CALLBACK)
        lines.append("m.optimize(callback)")
    elif path == "bnb":
        lines.append("m.optimize(lambda model, where: None)  # a callback: our own branch-and-bound")
    else:
        lines.append("m.optimize()")
    return "\n".join(lines)


def _matrix_code(M):
    return "np.array(%s)" % json.dumps([[int(v) if float(v).is_integer() else float(v) for v in row]
                                        for row in np.asarray(M).tolist()])


def sdp_code(p):
    sign = -1 if p.maximize else 1
    lines = ["import numpy as np", "from derozozad import *", "m = Model()",
             "X = m.addPsdVar(%d)" % p.dim]
    if p.linear:
        lines.append("x = m.addVar()")
    for Ai, ai, bi in zip(p.A, p.a, p.b):
        lin = (" + %s" % _linear([ai], ["x"])) if p.linear and ai else ""
        lin = lin.replace("+ -", "- ")
        lines.append("m.addConstr(PsdExpr(%s, X)%s == %s)" % (_matrix_code(Ai), lin, _num(bi)))
    lin = (" + %s" % _linear([sign * p.cx], ["x"])) if p.linear and p.cx else ""
    lines.append("m.setObjective(PsdExpr(%s, X)%s, QVX.%s)" % (
        _matrix_code(sign * np.array(p.C)), lin.replace("+ -", "- "),
        "MAXIMIZE" if p.maximize else "MINIMIZE"))
    for name, value in p.params.items():
        lines.append("m.setParam(%r, %s)" % (name, _num(value)))
    lines.append("m.optimize()")
    return "\n".join(lines)


# --- Solving on a path ------------------------------------------------------------------------

@dataclass
class Outcome:
    status: int = None
    error: str = None
    errno: int = None
    objval: float = None
    x: list = None
    duals: list = None
    rc: list = None
    psd_x: list = None
    elapsed: float = 0.0


def _read(call):
    try:
        return call()
    except Exception:  # noqa: BLE001 - missing data is a normal answer here
        return None


def run_code(code):
    """Runs a model's code; the library's answer as an Outcome."""
    from derozozad import QuorvexError
    namespace = {}
    out = Outcome()
    started = time.perf_counter()
    try:
        exec(compile(code, "<model>", "exec"), namespace)
    except QuorvexError as e:
        out.error, out.errno = "%s (%s)" % (e.message, e.errno), e.errno
    except Exception as e:  # noqa: BLE001 - any other exception is itself a finding
        out.error = "%s: %s" % (type(e).__name__, e)
    out.elapsed = time.perf_counter() - started
    m = namespace.get("m")
    if m is None:
        return out
    if out.error is None:
        out.status = int(m.Status)
    out.objval = _read(lambda: float(m.ObjVal))
    if "x" in namespace:
        xs = namespace["x"]
        xs = xs if isinstance(xs, list) else [xs]
        out.x = _read(lambda: [float(v) for v in m.getAttr("X", xs)])
        out.rc = _read(lambda: [float(v) for v in m.getAttr("RC", xs)])
    out.duals = _read(lambda: [float(v) for v in m.getAttr("DualSoln", m.getConstrs())])
    if "X" in namespace:
        out.psd_x = _read(lambda: np.asarray(namespace["X"].PsdX, dtype=float).tolist())
    return out


# --- Verdicts ---------------------------------------------------------------------------------

AGREE, WEAK = "agree", "weak"
WRONG_STATUS, WRONG_OPTIMUM, BAD_POINT, BAD_DUALS = "wrong-status", "wrong-optimum", "bad-point", "bad-duals"
CRASH, HANG, ERROR = "crash", "hang", "error"   # ERROR: an exception that is no QuorvexError
REFEREE = "referee"   # the independent answer failed its own check: a fault of this module
FAILURES = (WRONG_STATUS, WRONG_OPTIMUM, BAD_POINT, BAD_DUALS, CRASH, HANG, ERROR, REFEREE)


def _objective_tolerance(p, value, mip):
    tol = TOL["objective"] * max(1.0, abs(value))
    if mip:
        tol += max(TOL["mip_gap_abs"], TOL["mip_gap_rel"] * max(1.0, abs(value)))
    return tol


def _is_mip(p):
    return any(v != "C" for v in p.vtype) or bool(p.sos) or bool(p.indicators)


def dual_check(p, out, sense):
    """KKT of a continuous OPTIMAL with the returned multipliers (in minimising form):
    stationarity c + 2Qx - A'y - rc = 0, multipliers only on sides that are finite, and
    the complementarity sum |y| x slack within tolerance (the duality gap). None when
    it holds, else what fails."""
    if out.duals is None or out.rc is None:
        return "no multipliers"
    x = np.asarray(out.x)
    A, rlo, rhi = _arrays(p)
    y, rc = sense * np.asarray(out.duals), sense * np.asarray(out.rc)
    grad = np.asarray(p.c) + 2 * np.asarray(p.Q, dtype=float) @ x
    scale = 1 + np.abs(grad).max() + (np.abs(A).T @ np.abs(y)).max(initial=0) + np.abs(rc).max()
    r = np.abs(grad - A.T @ y - rc).max()
    if r > TOL["stationarity"] * scale:
        return "stationarity residual %.3g" % r
    act = A @ x
    gap = 0.0
    for label, mult, value, lo, hi in (("row", y, act, rlo, rhi),
                                       ("column", rc, x, np.asarray(p.lb), np.asarray(p.ub))):
        for i, (w, v, l, h) in enumerate(zip(mult, value, lo, hi)):
            side = l if w > 0 else h
            if abs(w) <= TOL["stationarity"] * scale:
                continue
            if not np.isfinite(side):
                return "a multiplier %.3g on the infinite side of %s %d" % (w, label, i)
            gap += abs(w) * abs(v - side)
    if gap > TOL["complementarity"] * (abs(objective(p, x)) + scale):
        return "complementarity gap %.3g" % gap
    return None


def _status_verdict(name, truth, expected, point_problem, has_point):
    """The verdict on INFEASIBLE, UNBOUNDED, INF_OR_UBD and on the point of an UNBOUNDED or
    SUB_OPTIMAL answer, or None where the caller weighs the value (OPTIMAL, a valid
    SUB_OPTIMAL, UNKNOWN)."""
    if name == "INFEASIBLE":
        return (AGREE, "") if truth == "INFEASIBLE" else (WRONG_STATUS, "INFEASIBLE where %s" % expected)
    if name == "INF_OR_UBD":
        return (AGREE, "") if truth != "OPTIMAL" else (WRONG_STATUS, "INF_OR_UBD where %s" % expected)
    if name in ("UNBOUNDED", "SUB_OPTIMAL"):
        if truth != "UNBOUNDED" if name == "UNBOUNDED" else truth == "INFEASIBLE":
            return WRONG_STATUS, "%s where %s" % (name, expected)
        problem = point_problem() if has_point or name == "SUB_OPTIMAL" else None
        if problem:
            return BAD_POINT, "%s with %s" % (name, problem)
        return (AGREE, "") if name == "UNBOUNDED" else None
    return None


def judge(p, answer, out, path):
    """(verdict, reason) of the library's outcome against the independent answer."""
    name = STATUS_NAMES.get(out.status, "error")
    sense = -1 if p.maximize else 1
    mip = _is_mip(p)
    truth = answer.status
    if out.error is not None:
        return (WEAK if out.errno is not None else ERROR), "raised %s" % out.error
    lib_value = sense * out.objval if out.objval is not None else None
    cutoff = p.params.get("MIP/Cutoff")
    cutoff = sense * cutoff if cutoff is not None else None
    # Something beats the cutoff: an optimum below it, or any unbounded model.
    beats = truth == "UNBOUNDED" or (truth == "OPTIMAL" and (cutoff is None or answer.value < cutoff))
    expected = "%s %s" % (truth, _num(sense * answer.value) if truth == "OPTIMAL" else "")

    def point_problem():
        if out.x is None:
            return "no point"
        v, what = point_violation(p, out.x, include_withheld=True)
        if v == INF:
            return "X not finite"
        if v > TOL["feasibility"]:
            return "X breaks %s by %.3g" % (what, v)
        if lib_value is None or not math.isfinite(lib_value):
            return "ObjVal %s" % out.objval
        at_x = objective(p, out.x)
        if abs(at_x - lib_value) > _objective_tolerance(p, lib_value, mip):
            return "ObjVal %s but X gives %s" % (_num(out.objval), _num(sense * at_x))
        return None

    if name == "OPTIMAL":
        if truth != "OPTIMAL":
            return WRONG_STATUS, "OPTIMAL %s where %s" % (out.objval, truth)
        if not beats:
            return WRONG_STATUS, "OPTIMAL %s though nothing beats the cutoff %s (optimum %s)" % (
                out.objval, _num(sense * cutoff), _num(sense * answer.value))
        problem = point_problem()
        if problem:
            return WRONG_OPTIMUM, problem + " (expected %s)" % expected
        if abs(lib_value - answer.value) > _objective_tolerance(p, answer.value, mip):
            return WRONG_OPTIMUM, "OPTIMAL %s where the optimum is %s" % (
                _num(out.objval), _num(sense * answer.value))
        if not mip:
            failed = dual_check(p, out, sense)
            if failed:
                return BAD_DUALS, "OPTIMAL with multipliers failing KKT: " + failed
        return AGREE, ""
    verdict = _status_verdict(name, truth, expected, point_problem, out.x is not None)
    if verdict:
        return verdict
    if name == "SUB_OPTIMAL":
        if truth == "OPTIMAL" and lib_value < answer.value - _objective_tolerance(p, answer.value, mip):
            return BAD_POINT, "SUB_OPTIMAL value %s beats the optimum %s" % (
                _num(out.objval), _num(sense * answer.value))
        if cutoff is not None and not lib_value < cutoff:
            return BAD_POINT, "SUB_OPTIMAL point does not beat the cutoff"
        return WEAK, "SUB_OPTIMAL %s where %s" % (_num(out.objval), expected)
    if name == "UNKNOWN":
        if cutoff is not None and not beats:
            return AGREE, ""
        return WEAK, "UNKNOWN where %s" % expected
    return WRONG_STATUS, "status %s" % out.status


# --- Semidefinite verdicts --------------------------------------------------------------------

def _determinant(M):
    """The determinant of a small integer matrix, in integers (Laplace expansion)."""
    if len(M) == 1:
        return M[0][0]
    return sum((-1) ** j * M[0][j] * _determinant([row[:j] + row[j + 1:] for row in M[1:]])
               for j in range(len(M)))


def _positive_semidefinite(M):
    """Exactly, for an integer symmetric matrix: every principal minor is nonnegative."""
    M = [[int(v) for v in row] for row in np.asarray(M).tolist()]
    if any(v != w for row, col in zip(M, zip(*M)) for v, w in zip(row, col)):
        return False
    return all(_determinant([[M[i][j] for j in subset] for i in subset]) >= 0
               for size in range(1, len(M) + 1) for subset in itertools.combinations(range(len(M)), size))


def sdp_referee(p):
    """The status of an SdpProblem from its certificate, checked exactly (its data and
    certificate are integers): OPTIMAL with the bounds [b'y, <C, X> + cx x] on the optimum
    (minimising form), UNBOUNDED, or INFEASIBLE."""
    A = [np.array(Ai, dtype=np.int64) for Ai in p.A]
    C, a, b = np.array(p.C, dtype=np.int64), np.array(p.a, dtype=np.int64), np.array(p.b, dtype=np.int64)
    cert = {k: np.array(v, dtype=np.int64) for k, v in p.certificate.items()}

    def primal_point():
        X, x = cert["X"], int(cert["x"])
        if not _positive_semidefinite(X) or x < 0 or any(np.sum(Ai * X) + ai * x != bi for Ai, ai, bi in zip(A, a, b)):
            raise RefereeError("the planted point of an SDP is not feasible")
        return float(np.sum(C * X) + p.cx * x)

    if "y" in cert:
        y = cert["y"]
        combined = sum(yi * Ai for yi, Ai in zip(y, A))
    if p.kind == "bounded":
        upper = primal_point()
        if not _positive_semidefinite(C - combined) or (p.linear and p.cx - a @ y < 0):
            raise RefereeError("the planted multipliers of an SDP are not dual feasible")
        return Answer("OPTIMAL", (float(b @ y), upper))
    if p.kind == "unbounded":
        primal_point()
        D = cert["D"]
        if not _positive_semidefinite(D) or any(np.sum(Ai * D) != 0 for Ai in A) or not np.sum(C * D) < 0:
            raise RefereeError("the planted direction of an SDP is not a ray")
        return Answer("UNBOUNDED")
    if not _positive_semidefinite(combined) or (p.linear and a @ y < 0) or not b @ y < 0:
        raise RefereeError("the planted Farkas multipliers of an SDP fail")
    return Answer("INFEASIBLE")


def sdp_judge(p, answer, out):
    """(verdict, reason) of the library's outcome against the SDP's certified status."""
    sense = -1 if p.maximize else 1
    truth = answer.status
    name = STATUS_NAMES.get(out.status, "error")
    if out.error is not None:
        return (WEAK if out.errno is not None else ERROR), "raised %s" % out.error
    A = [np.array(Ai, dtype=float) for Ai in p.A]
    C = np.array(p.C, dtype=float)

    def primal_problem():
        if out.psd_x is None:
            return "no PsdX"
        X = np.array(out.psd_x)
        x = out.x[0] if p.linear and out.x else 0.0
        if not np.all(np.isfinite(X)) or not math.isfinite(x):
            return "PsdX not finite"
        if np.abs(X - X.T).max() > 1e-9 * (1 + np.abs(X).max()):
            return "PsdX not symmetric"
        low = np.linalg.eigvalsh(X).min()
        if low < -TOL["psd_eigen"] * max(1.0, np.abs(X).max()):
            return "PsdX has eigenvalue %.3g" % low
        if x < -TOL["feasibility"]:
            return "x = %.3g < 0" % x
        for i, (Ai, ai, bi) in enumerate(zip(A, p.a, p.b)):
            r = abs(np.sum(Ai * X) + ai * x - bi)
            if r > TOL["feasibility"] * (1 + abs(bi)):
                return "row %d missed by %.3g" % (i, r)
        value = np.sum(C * X) + p.cx * x
        if out.objval is None or abs(sense * out.objval - value) > 1e-5 * (1 + abs(value)):
            return "ObjVal %s but X gives %s" % (out.objval, sense * value)
        return None

    if name == "OPTIMAL":
        if truth != "OPTIMAL":
            return WRONG_STATUS, "OPTIMAL %s where %s" % (out.objval, truth)
        problem = primal_problem()
        if problem:
            return WRONG_OPTIMUM, problem
        value = sense * out.objval
        slack = 1e-5 * (1 + abs(value))
        lower, upper = answer.value
        if not lower - slack <= value <= upper + slack:
            return WRONG_OPTIMUM, "OPTIMAL %s outside the certified bounds [%s, %s]" % (
                out.objval, *sorted([sense * lower, sense * upper]))
        if out.duals is None:
            return BAD_DUALS, "no multipliers"
        y = sense * np.array(out.duals)
        S = C - sum(yi * Ai for yi, Ai in zip(y, A))
        scale = 1 + np.abs(C).max() + np.abs(y).max() * max(np.abs(Ai).max() for Ai in A)
        low = np.linalg.eigvalsh(S).min()
        if low < -TOL["sdp_dual"] * scale:
            return BAD_DUALS, "C - sum y_i A_i has eigenvalue %.3g" % low
        if p.linear and p.cx - np.dot(p.a, y) < -TOL["sdp_dual"] * scale:
            return BAD_DUALS, "reduced cost of x %.3g < 0" % (p.cx - np.dot(p.a, y))
        gap = value - np.dot(p.b, y)
        if abs(gap) > TOL["sdp_dual"] * (1 + abs(value)):
            return BAD_DUALS, "duality gap %.3g" % gap
        return AGREE, ""
    verdict = _status_verdict(name, truth, truth, primal_problem, out.psd_x is not None)
    if verdict:
        return verdict
    if name == "SUB_OPTIMAL":
        return WEAK, "SUB_OPTIMAL where %s" % truth
    return WEAK, "%s where %s" % (name, truth)


# --- One seed ---------------------------------------------------------------------------------

def expected_text(p, answer):
    if isinstance(p, SdpProblem):
        if answer.status == "OPTIMAL":
            lo, hi = sorted([(-1 if p.maximize else 1) * v for v in answer.value])
            return "OPTIMAL in [%s, %s]" % (_num(lo), _num(hi))
        return answer.status
    sense = -1 if p.maximize else 1
    if answer.status == "OPTIMAL":
        text = "OPTIMAL %.10g" % (sense * answer.value)
        if "MIP/Cutoff" in p.params and not sense * answer.value < sense * p.params["MIP/Cutoff"]:
            text += " (nothing beats the cutoff: UNKNOWN)"
        return text
    return answer.status


def prepare(family, seed):
    """The model, its answer, and the code of each of its paths."""
    p = generate(family, seed)
    if isinstance(p, SdpProblem):
        return p, sdp_referee(p), {"sdp": sdp_code(p)}
    answer = referee(p)
    if p.cutoff_offset is not None:
        base = answer.value if answer.status == "OPTIMAL" else float(_rng(family, seed).randint(-20, 20))
        p.params["MIP/Cutoff"] = (-1 if p.maximize else 1) * (base + p.cutoff_offset)
    return p, answer, {path: model_code(p, path) for path in PATHS[family]}


def record(family, seed, path, p, answer, code, verdict, reason, out=None):
    r = {"family": family, "seed": seed, "path": path, "kind": p.kind, "verdict": verdict,
         "reason": reason, "expected": expected_text(p, answer),
         "status": STATUS_NAMES.get(out.status, "error") if out else None,
         "objval": out.objval if out else None, "elapsed": out.elapsed if out else None}
    if verdict != AGREE:
        r["code"] = code
    return r


def run_seed(family, seed, on_start=None):
    """Yields the record of each path of one seed as soon as it is judged."""
    try:
        p, answer, codes = prepare(family, seed)
    except RefereeError as e:
        for path in PATHS[family]:
            yield {"family": family, "seed": seed, "path": path, "kind": "?", "verdict": REFEREE,
                   "reason": str(e), "expected": "?", "status": None, "objval": None,
                   "elapsed": None, "code": "# generate(%r, %d)" % (family, seed)}
        return
    for path, code in codes.items():
        if on_start:
            on_start(path)
        out = run_code(code)
        if isinstance(p, SdpProblem):
            verdict, reason = sdp_judge(p, answer, out)
        else:
            verdict, reason = judge(p, answer, out, path)
        yield record(family, seed, path, p, answer, code, verdict, reason, out)


# --- Running in a child process ---------------------------------------------------------------

def _worker(family, seeds):
    """Writes one JSON line per event to the original standard output; the library's own
    log goes to /dev/null."""
    sink = os.fdopen(os.dup(1), "w")
    devnull = os.open(os.devnull, os.O_WRONLY)
    os.dup2(devnull, 1)
    sys.stdout = open(os.devnull, "w")
    for seed in seeds:
        def started(path, seed=seed):
            sink.write(json.dumps({"event": "start", "seed": seed, "path": path}) + "\n")
            sink.flush()
        for r in run_seed(family, seed, on_start=started):
            sink.write(json.dumps(r) + "\n")
            sink.flush()
        sink.write(json.dumps({"event": "done", "seed": seed}) + "\n")
        sink.flush()


def _lines(fd, timeout):
    """The lines written to fd, and None once nothing comes for `timeout` seconds. Read
    from the descriptor itself: a buffered reader would hold lines that select() no
    longer sees, and a case that never returns would be blamed on the one before."""
    pending = b""
    while True:
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            yield line.decode()
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            yield None
            return
        chunk = os.read(fd, 1 << 16)
        if not chunk:
            return
        pending += chunk


def run_isolated(family, seeds, timeout=60.0):
    """Solves the seeds in a child process and yields one record per (seed, path): a crash
    or a solve silent for `timeout` seconds becomes that case's record (crash or hang),
    and the run goes on with the next seed."""
    seeds = list(seeds)
    while seeds:
        proc = subprocess.Popen([sys.executable, os.path.abspath(__file__), family,
                                 ",".join(map(str, seeds))],
                                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        current, done, verdict = None, set(), None
        try:
            for line in _lines(proc.stdout.fileno(), timeout):
                if line is None:
                    verdict = HANG
                    break
                event = json.loads(line)
                if event.get("event") == "start":
                    current = (event["seed"], event["path"])
                elif event.get("event") == "done":
                    done.add(event["seed"])
                    current = None
                else:
                    yield event
        finally:
            if proc.poll() is None:
                proc.kill()
            proc.wait()
            proc.stdout.close()
        seeds = [s for s in seeds if s not in done]
        if not seeds:
            return
        verdict = verdict or CRASH
        seed, path = current or (seeds[0], PATHS[family][0])
        p, answer, codes = prepare(family, seed)
        reason = ("the process died (exit %s)" % proc.returncode if verdict == CRASH
                  else "no answer within %g s" % timeout)
        yield record(family, seed, path, p, answer, codes[path], verdict, reason)
        seeds = seeds[seeds.index(seed) + 1:]


if __name__ == "__main__":
    _worker(sys.argv[1], [int(s) for s in sys.argv[2].split(",") if s])
