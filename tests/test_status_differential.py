"""Statuses and optima against independent answers: small random models of every family
(see differential.py), each solved on each of its paths in a child process and compared
with an answer found by enumeration or planted with a certificate. No wrong status, no
wrong OPTIMAL, no OPTIMAL whose multipliers fail KKT; honest but weak outcomes (UNKNOWN,
SUB_OPTIMAL with a valid point, a numerical error raised) only up to a small fraction.

The referee is tested first, on its own, against models whose answers are known."""
import math

import numpy as np
import pytest

import differential as d
from differential import INF, Outcome, Problem

# Seeds per family: fixed, so every run solves the same models.
SEEDS = {"lp": 100, "qp": 80, "milp": 100, "miqp": 80, "sos": 100, "indicator": 100,
         "semicont": 100, "cuts": 100, "sdp": 80}
# A solve of these models takes milliseconds; a case silent this long does not
# return, even on a loaded machine under the sanitizers (a true hang costs this
# much once).
SILENCE = 120.0


def problem(lb, ub, c, rows, vtype=None, Q=None, **extra):
    n = len(lb)
    return Problem("known", 0, "known", list(lb), list(ub), list(vtype or "C" * n), list(c),
                   Q if Q is not None else [[0] * n for _ in range(n)], rows, **extra)


# (name, model, status, optimum in minimising form)
KNOWN = [
    # min (x+y)^2 + x, x, y free: x + y = 0 and x -> -inf.
    ("unbounded convex QP", problem([-INF] * 2, [INF] * 2, [1, 0], [([1, 1], -INF, 100)],
                                    Q=[[1, 1], [1, 1]]), "UNBOUNDED", None),
    # min x^2 - 4x + z, x in [0, 6], z >= -5 with z = -4, y >= -3 in nothing: -8.
    ("bounded QP with an idle column", problem([0, -3, -5], [6, INF, INF], [-4, 0, 1],
                                               [([0, 0, 1], -4, -4)],
                                               Q=[[1, 0, 0], [0, 0, 0], [0, 0, 0]]), "OPTIMAL", -8.0),
    # min -a - 9b + 4c over -6a + b - c <= 22, -a + 2b >= 4, 7b - 4c >= -2, a, b, c >= 0.
    ("unbounded LP", problem([0] * 3, [INF] * 3, [-1, -9, 4],
                             [([-6, 1, -1], -INF, 22), ([-1, 2, 0], 4, INF), ([0, 7, -4], -2, INF)]),
     "UNBOUNDED", None),
    # c integer in a box leaves the ray (1, 1, 0).
    ("the same with c integer", problem([0] * 3, [INF, INF, 20], [-1, -9, 4],
                                        [([-6, 1, -1], -INF, 22), ([-1, 2, 0], 4, INF),
                                         ([0, 7, -4], -2, INF)], vtype="CCI"), "UNBOUNDED", None),
    # max -4x0 + x1 + 3f: the optimum is -8 at (2, -3, 100, 1), s integer in [0, 100].
    ("MIP with a free column", problem([0, -3, 0, -INF], [2, -2.5, 100, INF], [4, -1, 0, -3],
                                       [([0, -1, 2, 2], 5, INF), ([3, -1, 0, -2], 7, INF)],
                                       vtype="CCIC", maximize=True), "OPTIMAL", 8.0),
    # max b, a in [0, 1], w, v binary, w + v + a = 1, w - v = 0, SOS1 {a, b}: 0.
    ("SOS1 with an unbounded member", problem([0, 0, 0, 0], [1, INF, 1, 1], [0, -1, 0, 0],
                                              [([1, 0, 1, 1], 1, 1), ([0, 0, 1, -1], 0, 0)],
                                              vtype="CCBB", maximize=True, sos=[(1, [0, 1], [1, 2])]),
     "OPTIMAL", 0.0),
    ("the same with an indicator z = 0 -> b <= 0",
     problem([0, 0, 0, 0, 0], [1, INF, 1, 1, 1], [0, -1, 0, 0, 0],
             [([1, 0, 1, 1, 0], 1, 1), ([0, 0, 1, -1, 0], 0, 0), ([1, 0, 0, 0, 1], 1, 1)],
             vtype="CCBBB", maximize=True, indicators=[(4, False, [0, 1, 0, 0, 0], "<", 0.0)]),
     "OPTIMAL", 0.0),
    # min x + y, x, y integer in [0, 3], 2x + 2y >= 3: 2.
    ("integer rounding", problem([0, 0], [3, 3], [1, 1], [([2, 2], 3, INF)], vtype="II"), "OPTIMAL", 2.0),
    # min (3s + 2y)^2, 0.5y = 0, -4.5y + 2x = -1.5, s semi-continuous in {0} u [1, 4]: 0.
    ("semi-continuous", problem([1, -INF, -INF], [4, INF, INF], [0, 0, 0],
                                [([0, 0.5, 0], 0, 0), ([0, -4.5, 2], -1.5, -1.5)], vtype="SCC",
                                Q=[[9, 6, 0], [6, 4, 0], [0, 0, 0]]), "OPTIMAL", 0.0),
    # x integer in [0, 4] with 2x = 3: no integer point, though the relaxation has one.
    ("parity", problem([0, -INF], [4, INF], [0, 1], [([2, 0], 3, 3), ([0, 1], 0, INF)], vtype="IC"),
     "INFEASIBLE", None),
    # x + y >= 3, x + y <= 1 (a ranged pair that crosses).
    ("crossed rows", problem([-INF, 0], [INF, 5], [1, 1], [([1, 1], 3, INF), ([1, 1], -INF, 1)]),
     "INFEASIBLE", None),
]


@pytest.mark.parametrize("name, model, status, value", KNOWN, ids=[k[0] for k in KNOWN])
def test_the_referee_answers_known_models(name, model, status, value):
    answer = d.referee(model)
    assert answer.status == status
    if value is not None:
        assert answer.value == pytest.approx(value, abs=1e-9)
    if status == "UNBOUNDED":
        assert np.abs(answer.ray).max() > 0.1 and d.point_violation(model, answer.x)[0] < 1e-9


def test_the_referee_weighs_every_integer_value():
    """With every column boxed the same model has an optimum: the least of the LPs with c
    fixed at each of its integer values."""
    rows = KNOWN[2][1].rows
    model = problem([0, 0, 0], [20, 20, 20], [-1, -9, 4], rows, vtype="CCI")
    answer = d.referee(model)
    assert answer.status == "OPTIMAL" and answer.x[2] == round(answer.x[2])
    best = min(d.referee(problem([0, 0, c], [20, 20, c], [-1, -9, 4], rows)).value for c in range(21))
    assert answer.value == pytest.approx(best)


@pytest.mark.parametrize("matrix, psd", [
    ([[1, 1], [1, 1]], True), ([[1, 2], [2, 1]], False), ([[0, 0], [0, -1]], False),
    ([[2, -1, 0], [-1, 2, -1], [0, -1, 2]], True), ([[1, 0, 1], [0, 0, 0], [1, 0, 1]], True),
    ([[1, 0, 2], [0, 0, 0], [2, 0, 1]], False), ([[1, 1], [0, 1]], False),
])
def test_semidefiniteness_is_decided_exactly(matrix, psd):
    assert d._positive_semidefinite(matrix) is psd


def test_planted_semidefinite_certificates_hold():
    kinds = {"bounded": "OPTIMAL", "unbounded": "UNBOUNDED", "infeasible": "INFEASIBLE"}
    for seed in range(200):
        model = d.generate("sdp", seed)
        answer = d.sdp_referee(model)
        assert answer.status == kinds[model.kind]
        if answer.status == "OPTIMAL":
            assert answer.value[0] <= answer.value[1]


LP = problem([0, 0], [4, 3], [-2, -3], [([1, 1], -INF, 5)])  # min -2x - 3y: -13 at (2, 3)


def solved(status=1, objval=-13.0, x=(2.0, 3.0), duals=(-2.0,), rc=(0.0, -1.0)):
    return Outcome(status=status, objval=objval, x=list(x), duals=list(duals), rc=list(rc))


@pytest.mark.parametrize("outcome, verdict", [
    (solved(), d.AGREE),
    (solved(objval=-12.0, x=(1.5, 3.0)), d.WRONG_OPTIMUM),       # a worse vertex
    (solved(objval=-14.0, x=(2.5, 3.0)), d.WRONG_OPTIMUM),       # a point that breaks the row
    (solved(objval=-13.0, x=(2.0, 3.0), duals=(0.0,), rc=(-2.0, -3.0)), d.BAD_DUALS),
    (solved(duals=(2.0,), rc=(-4.0, -5.0)), d.BAD_DUALS),        # stationary, wrong sign
    (solved(status=2), d.WRONG_STATUS),
    (solved(status=3), d.WRONG_STATUS),
    (solved(status=4), d.WRONG_STATUS),
    (solved(status=5, objval=-12.0, x=(1.5, 3.0)), d.WEAK),
    (solved(status=5, objval=-14.0, x=(2.5, 3.0)), d.BAD_POINT),
    (Outcome(status=0), d.WEAK),
    (Outcome(error="Numerical failure (-10000)", errno=-10000), d.WEAK),
])
def test_verdicts(outcome, verdict):
    answer = d.referee(LP)
    assert answer.status == "OPTIMAL" and answer.value == pytest.approx(-13.0)
    assert d.judge(LP, answer, outcome, "lp")[0] == verdict


def test_a_cutoff_that_nothing_beats_asks_for_unknown():
    model = problem([0, 0], [3, 3], [1, 1], [([2, 2], 3, INF)], vtype="II", params={"MIP/Cutoff": 1.5})
    answer = d.referee(model)
    assert d.judge(model, answer, Outcome(status=0), "mip")[0] == d.AGREE
    assert d.judge(model, answer, solved(objval=2.0, x=(1.0, 1.0)), "mip")[0] == d.WRONG_STATUS
    assert d.judge(model, answer, Outcome(status=2), "mip")[0] == d.WRONG_STATUS


def test_generation_is_deterministic_and_small():
    for family in d.FAMILIES:
        for seed in range(5):
            a = d.generate(family, seed)
            assert a == d.generate(family, seed)
            if family != "sdp":
                assert 2 <= a.n <= 6 and 1 <= len(a.rows) <= 4
                assert all(math.floor(a.ub[j]) - math.ceil(a.lb[j]) + 1 <= 9
                           for j in range(a.n) if a.vtype[j] in "IN")


def failure_report(records):
    lines = []
    for r in records:
        lines.append("%s seed %d, %s (%s): %s: %s; expected %s" % (
            r["family"], r["seed"], r["path"], r["kind"], r["verdict"], r["reason"], r["expected"]))
    for r in records[:3]:
        lines += ["", "# %s seed %d %s: %s" % (r["family"], r["seed"], r["path"], r["reason"]), r["code"]]
    return "\n".join(lines)


@pytest.mark.parametrize("family", d.FAMILIES)
def test_statuses_and_optima_agree_with_independent_answers(family):
    records = list(d.run_isolated(family, range(SEEDS[family]), timeout=SILENCE))
    assert {(r["seed"], r["path"]) for r in records} == {
        (s, p) for s in range(SEEDS[family]) for p in d.PATHS[family]} or any(
        r["verdict"] in (d.CRASH, d.HANG) for r in records)
    failures = [r for r in records if r["verdict"] in d.FAILURES]
    assert not failures, failure_report(failures)
    weak = [r for r in records if r["verdict"] == d.WEAK]
    assert len(weak) <= d.WEAK_FRACTION * len(records), failure_report(weak)
