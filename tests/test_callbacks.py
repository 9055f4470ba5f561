"""The in-callback queries and actions of Model, end to end on the library's
branch and bound: every what-code at every where-code, cuts, branching,
proposed solutions, and the refusals of positions and handles that would
reach the wrong memory or the wrong column."""
import math

import numpy as np
import pytest

from derozozad import Model, QVX, QuorvexError, quicksum
from conftest import mark_removed, new_var

MIPSTART, MIPSOL, MIPNODE = 3, 4, 5
OUTSIDE = "method can only be called in callback function"
REMOVED = "The object has been removed from its model"
INVALID_WHAT = QVX.Error.CB_INVALID_WHAT

# A knapsack whose search is known: weights, profits, capacity, and the
# profits of its incumbents in the order the search finds them.
WEIGHTS = [37, 22, 34, 38, 23, 11, 18, 40, 26, 25]
PROFITS = [38, 21, 36, 38, 27, 9, 21, 37, 25, 22]
INCUMBENT_PROFITS = [122, 124, 139, 141, 143, 144]
OFFSET = 1000


def knapsack():
    """min OFFSET - profit.x over the knapsack, with a second row that never binds
    (so that rows, nonzeros and columns differ in number): incumbents
    OFFSET - INCUMBENT_PROFITS, in that order."""
    m = Model("knapsack")
    x = [m.addVar(vtype=QVX.BINARY, name="x%d" % j) for j in range(10)]
    m.addConstr(quicksum(WEIGHTS[j] * x[j] for j in range(10)) <= 137)
    m.addConstr(quicksum(x) <= 10)
    m.setObjective(OFFSET - quicksum(PROFITS[j] * x[j] for j in range(10)), QVX.MINIMIZE)
    return m, x


COSTS = [[4, 1, 3], [2, 0, 5], [3, 2, 2]]


def assignment():
    """A 3x3 assignment problem (optimum 5: 0->1, 1->0, 2->2); its variables row by row.
    Fixing some assignments leaves a relaxation with an integral optimum."""
    m = Model("assignment")
    x = [[m.addVar(vtype=QVX.BINARY) for _ in range(3)] for _ in range(3)]
    for i in range(3):
        m.addConstr(quicksum(x[i]) == 1)
        m.addConstr(quicksum(x[k][i] for k in range(3)) == 1)
    m.setObjective(quicksum(COSTS[i][j] * x[i][j] for i in range(3) for j in range(3)))
    return m, [v for row in x for v in row]


def outcome(call):
    """What a call gives: its value, or the exception's type (with errno for QuorvexError)."""
    try:
        return call()
    except QuorvexError as e:
        return (QuorvexError, e.errno)
    except Exception as e:  # noqa: BLE001 - the type is the outcome
        return type(e)


def strangers(m):
    """A Var of another model (returned with that model, which must stay alive) and a
    handle of m's column 3 marked as removed."""
    other = Model()
    removed = new_var(m, 3)
    mark_removed(removed)
    return other, other.addVar(vtype=QVX.BINARY), removed


def answer_cases(cases):
    """Runs a table {name: (call, expected outcome)} inside a callback: {name: (outcome,
    expected)}, checked afterwards by assert_answers."""
    return {name: (outcome(call), expected) for name, (call, expected) in cases.items()}


def assert_answers(answers):
    for name, (got, expected) in answers.items():
        assert got == expected, name


def failure(call):
    """The exception a call raises."""
    with pytest.raises(Exception) as info:
        call()
    return info.value


# --- Queries -------------------------------------------------------------------------------

ALL, NODE = {MIPSTART, MIPSOL, MIPNODE}, {MIPNODE}
# code: (type of its values, its array's length (None: one value), where-codes that answer it)
WHAT_CODES = {
    200: (int, None, ALL), 201: (int, None, ALL), 202: (int, None, ALL),
    203: (float, "n", ALL), 204: (float, "n", ALL), 205: (float, "m", ALL),
    206: (float, "m", ALL), 207: (float, "n", ALL), 208: (int, "n", ALL),
    209: (float, "nz", ALL), 210: (int, "nz", ALL), 211: (int, "n", ALL),
    212: (float, None, ALL),
    300: (float, None, ALL), 301: (float, None, ALL), 302: (float, None, NODE),
    303: (float, "n", ALL), 304: (float, "n", NODE), 305: (float, "n", NODE),
    306: (int, None, ALL), 307: (int, None, ALL), 308: (int, None, ALL), 309: (int, None, ALL),
    310: (int, None, ALL), 311: (int, None, ALL), 312: (int, None, ALL),
    313: (float, "n", NODE), 314: (float, "n", NODE), 316: (float, "n", ALL),
    317: (float, "n", NODE),
}
LENGTHS = {"n": 10, "m": 2, "nz": 20}


def test_every_what_code_at_every_where_code(capsys):
    m, x = knapsack()
    steps = []

    def callback(model, where):
        step = {"where": where}
        for code, (_, length, _) in WHAT_CODES.items():
            if length is None:
                step[code] = outcome(lambda: model.cbGet(code))
            else:
                n = LENGTHS[length]
                step[code] = outcome(lambda: model.cbGet(code, range(n)))
                step[code, "outside"] = [outcome(lambda: model.cbGet(code, p))
                                         for p in (n, -1, 10**6, 10**30)]
        steps.append(step)

    m.optimize(callback)
    assert m.ObjVal == OFFSET - 144
    assert {s["where"] for s in steps} == ALL
    for step in steps:
        where, has_incumbent = step["where"], step[300] < 1e20
        for code, (kind, length, wheres) in WHAT_CODES.items():
            value = step[code]
            if where not in wheres:
                assert value == (QuorvexError, QVX.Error.CB_INVALID_WHERE), (code, where)
            elif code in (303, 316) and not has_incumbent:
                assert value == (QuorvexError, QVX.Error.NO_SOLN), (code, where)
            elif length is None:
                assert type(value) is kind, (code, where)
            else:
                assert type(value) is list and len(value) == LENGTHS[length], (code, where)
                assert {type(v) for v in value} == {kind}, (code, where)
                assert step[code, "outside"] == [IndexError] * 4, (code, where)

    # The presolved model is the model itself.
    for step in steps:
        assert (step[200], step[201], step[202], step[212]) == (10, 2, 20, OFFSET)
        for code, attribute in ((203, "LB"), (204, "UB"), (207, "Obj")):
            assert step[code] == list(m.getAttr(attribute, x))
        assert (step[205], step[206]) == ([-1e20, -1e20], [137.0, 10.0])
        assert step[207] == [-p for p in map(float, PROFITS)] and step[208] == [1] * 10
        assert step[211] == list(range(0, 20, 2)) and step[210] == [0, 1] * 10
        assert step[209] == [v for w in WEIGHTS for v in (w, 1.0)]
    # Values agree with each other along the search.
    sols = [s for s in steps if s["where"] == MIPSOL]
    assert [s[300] for s in sols] == [OFFSET - p for p in INCUMBENT_PROFITS]
    assert sols[-1][316] == [v.X for v in x]
    for step in steps:
        assert step[300] >= step[301]  # minimising: the incumbent is no better than the bound
        if step["where"] in (MIPSOL, MIPNODE) and step[300] < 1e20:
            assert step[303] == step[316]
        if step["where"] == MIPNODE:
            assert step[304] == step[317]
            assert all(lo - 1e-9 <= v <= up + 1e-9
                       for lo, v, up in zip(step[313], step[317], step[314]))
            assert step[302] == pytest.approx(OFFSET - np.dot(PROFITS, step[317]))
    for code in (306, 307, 308):
        counts = [s[code] for s in steps]
        assert counts == sorted(counts), code
    assert steps[-1][307] >= len(INCUMBENT_PROFITS)


def test_argument_forms_of_the_queries(capsys):
    m, x = knapsack()
    _other, foreign, removed = strangers(m)
    seen = {}

    def callback(model, where):
        if where != MIPNODE or model.cbGet(QVX.Callback.MIP_SOLCNT) == 0 or seen:
            return
        sol, rel = model.cbGet(316, range(10)), model.cbGet(317, range(10))
        seen["sol"], seen["rel"] = sol, rel
        cases = {
            "scalar position": (lambda: model.cbGet(316, 2), sol[2]),
            "list": (lambda: model.cbGet(316, [2, 0]), [sol[2], sol[0]]),
            "tuple": (lambda: model.cbGet(316, (0, 1)), sol[:2]),
            "range": (lambda: model.cbGet(316, range(2)), sol[:2]),
            "bool": (lambda: model.cbGet(316, True), sol[1]),
            "by keyword": (lambda: model.cbGet(what=316, index=[1]), [sol[1]]),
            "empty list": (lambda: model.cbGet(316, []), []),
            "scalar code, empty list": (lambda: model.cbGet(300, []), []),
            "numpy position": (lambda: model.cbGet(316, np.int64(0)), (QuorvexError, INVALID_WHAT)),
            "numpy positions": (lambda: model.cbGet(316, np.array([0, 1])),
                                (QuorvexError, INVALID_WHAT)),
            "float in list": (lambda: model.cbGet(316, [0, 1.0]), (QuorvexError, INVALID_WHAT)),
            "array code, no index": (lambda: model.cbGet(316), (QuorvexError, INVALID_WHAT)),
            "name": (lambda: model.cbGet("MIP_OBJBST"), (QuorvexError, INVALID_WHAT)),
            "numpy code": (lambda: model.cbGet(np.int64(300)), (QuorvexError, INVALID_WHAT)),
            "no code 315": (lambda: model.cbGet(315), (QuorvexError, INVALID_WHAT)),
            "unknown code": (lambda: model.cbGet(2**40), (QuorvexError, INVALID_WHAT)),
            "scalar code, position": (lambda: model.cbGet(300, 0), TypeError),
            "scalar code, list": (lambda: model.cbGet(300, [0]), TypeError),
            "node relaxation, Var": (lambda: model.cbGetNodeRel(x[4]), rel[4]),
            "node relaxation, Vars": (lambda: model.cbGetNodeRel([x[4], x[0]]), [rel[4], rel[0]]),
            "node relaxation, Var array": (lambda: model.cbGetNodeRel(np.array(x[:2])), rel[:2]),
            "node relaxation, int": (lambda: model.cbGetNodeRel(5), rel[5]),
            "node relaxation, ints": (lambda: model.cbGetNodeRel((5, 6)), rel[5:7]),
            "node relaxation, empty": (lambda: model.cbGetNodeRel([]), []),
            "solution, Var": (lambda: model.cbGetSolution(x[2]), sol[2]),
            "solution, ints": (lambda: model.cbGetSolution([0, 1]), sol[:2]),
            "int after a Var": (lambda: model.cbGetSolution([x[0], 1]), AttributeError),
            "Var after an int": (lambda: model.cbGetSolution([0, x[1]]), (QuorvexError, INVALID_WHAT)),
            "numpy int": (lambda: model.cbGetNodeRel(np.int64(0)), (QuorvexError, INVALID_WHAT)),
            "past the end": (lambda: model.cbGetNodeRel(10), IndexError),
            "negative": (lambda: model.cbGetSolution([-1]), IndexError),
        }
        seen["cases"] = answer_cases(cases)
        seen["handles"] = [failure(lambda: read(h)) for read in (model.cbGetNodeRel,
                                                               model.cbGetSolution)
                           for h in (foreign, [x[0], foreign], removed)]

    m.optimize(callback)
    assert seen, "no MIPNODE after the first incumbent"
    assert_answers(seen["cases"])
    for error, text in zip(seen["handles"], [
            "Argument 'vars' holds an object of another model"] * 2 + [REMOVED]):
        assert isinstance(error, QuorvexError) and (error.errno, error.message) == (-1, text)
    # Outside a callback every query is refused, except that of nothing.
    assert m.cbGetNodeRel([]) == [] and m.cbGetSolution(()) == []
    for call in (lambda: m.cbGet(300), lambda: m.cbGet(999), lambda: m.cbGetNodeRel(x[0]),
                 lambda: m.cbGetSolution([0])):
        assert str(failure(call)) == OUTSIDE
    assert Model.cbGet.__text_signature__ == "cbGet(self, what)"
    assert Model.cbGet.__defaults__ == (None,)


# --- Cuts ----------------------------------------------------------------------------------

def floor_cut(form, x, j, bound):
    """x[j] <= bound in each form of cbCut, as (method name, arguments)."""
    return {
        "expression": ("cbCut", (x[j], QVX.LESS_EQUAL, bound)),
        "sides swapped": ("cbCut", (bound, QVX.GREATER_EQUAL, x[j])),
        "constants": ("cbCut", (x[j] + 2 * x[0] + 3, "<", 3 + bound + 2 * x[0])),
        "array": ("cbCut", ([1.0], [j], "<", bound)),
        "numpy array": ("cbCut", (np.array([1.0]), np.array([j]), "<=", bound)),
        "presolved": ("_cbCutP", ([1.0], [j], "<", bound)),
    }[form]


@pytest.mark.parametrize("form", ["expression", "sides swapped", "constants", "array",
                                  "numpy array", "presolved"])
def test_a_cut_removing_the_relaxation_point_changes_the_node_relaxation(form, capsys):
    m, x = knapsack()
    root = []

    def callback(model, where):
        if where != MIPNODE or model.cbGet(QVX.Callback.MIP_NODEID) != 0:
            return
        rel = model.cbGetNodeRel(x)
        root.append((rel, model.cbGet(QVX.Callback.MIP_RELVAL), model.cbGet(QVX.Callback.MIP_CUTCNT)))
        if len(root) == 1:
            j = next(j for j, v in enumerate(rel) if 1e-6 < v < 1 - 1e-6)
            name, args = floor_cut(form, x, j, math.floor(rel[j]))
            root.append((j, getattr(model, name)(*args)))

    m.optimize(callback)
    (rel, value, cuts), (j, status), (rel_after, value_after, cuts_after) = root[:3]
    assert status == 0 and (cuts, cuts_after) == (0, 1)
    # The root came back with the cut in its relaxation: the point moved off the cut.
    assert rel_after[j] <= math.floor(rel[j]) + 1e-9 and value_after > value
    assert m.Status == QVX.Status.OPTIMAL


def test_cut_answers_and_refusals(capsys):
    m, x = knapsack()
    _other, foreign, removed = strangers(m)
    results = {}

    def callback(model, where):
        if where != MIPNODE:
            results.setdefault(where, model.cbCut(x[0] + x[1], "<", 1))
            return
        if "node" in results:
            return
        cases = {
            "violated by no point": (lambda: model.cbCut(x[0] + x[1], "<", 2), 1),
            "badly scaled": (lambda: model.cbCut(x[0] + 1e-13 * x[1], "<", 0.5), 1),
            "sense the library refuses": (lambda: model.cbCut(x[0], "x", 0),
                                          (QuorvexError, QVX.Error.INVALID_ARGUMENT)),
            "infinite side": (lambda: model.cbCut(x[0], "<", math.inf),
                              (QuorvexError, QVX.Error.CB_INVALID_SUBMISSION)),
            "presolved column past the end": (lambda: model.cbCut([1.0], [10], "<", 0),
                                              (QuorvexError, QVX.Error.MODEL_INVALID_COL_IDX)),
            "empty sense": (lambda: model.cbCut(x[0], "", 0), IndexError),
            "sense not a str": (lambda: model.cbCut(x[0], b"<", 0), TypeError),
            "quadratic lhs": (lambda: model.cbCut(x[0] * x[1], "<", 1), TypeError),
            "rhs not an expression": (lambda: model.cbCut(x[0], "<", "1"), TypeError),
            "array form needs a str sense": (lambda: model.cbCut([1.0], [0], 5.0), TypeError),
            # Without a side the side is 0: x0 >= 0 holds everywhere.
            "array form without a side": (lambda: model.cbCut([1.0], [0], ">"), 1),
            "fewer coefficients": (lambda: model.cbCut([1.0], [0, 1], "<", 1), ValueError),
            "more coefficients": (lambda: model._cbCutP([1.0, 1.0, 1.0], [0, 1], "<", 1),
                                  ValueError),
            # A complex number has no double, where numpy's cast takes its real part.
            "complex side": (lambda: model.cbCut(x[0], "<", np.complex128(1)), TypeError),
            "complex coefficients": (lambda: model.cbCut(np.array([1 + 0j]), [0], "<", 1),
                                     TypeError),
            "complex presolved side": (lambda: model.cbCut([1.0], [0], "<", np.complex64(1)),
                                       TypeError),
        }
        results["node"] = answer_cases(cases)
        results["handles"] = [failure(lambda: model.cbCut(*args)) for args in [
            (x[0] + foreign, "<", 1), (x[0], "<", foreign + 1), (x[0], ">", removed)]]
        results["cuts"] = model.cbGet(QVX.Callback.MIP_CUTCNT)

    m.optimize(callback)
    assert_answers(results["node"])
    # Outside MIPNODE a cut is answered 2, not added; nothing was added at all.
    assert results[MIPSTART] == results[MIPSOL] == 2 and results["cuts"] == 0
    assert [(e.errno, e.message) for e in results["handles"]] == [
        (-1, "Argument 'lhs' holds an object of another model"),
        (-1, "Argument 'rhs' holds an object of another model"), (-1, REMOVED)]
    assert m.ObjVal == OFFSET - 144
    for call in (lambda: m.cbCut(x[0], "<", 1), lambda: m._cbCutP([1.0], [0], "<", 1)):
        assert str(failure(call)) == OUTSIDE
    assert Model.cbCut.__text_signature__ == "cbCut(self, lhs, sense, rhs)"
    assert Model.cbCut.__defaults__ == (None,) and Model._cbCutP.__doc__ is None


# --- Branching -----------------------------------------------------------------------------

@pytest.mark.parametrize("way", [-1, 1])
@pytest.mark.parametrize("by", ["Var", "position"])
def test_a_branch_choice_shows_in_the_children(way, by, capsys):
    m, x = knapsack()
    nodes, statuses = [], []

    def callback(model, where):
        if where != MIPNODE:
            return
        nodes.append((model.cbGet(QVX.Callback.MIP_NODEID), model.cbGet(QVX.Callback.MIP_DEPTH),
                      model.cbGet(313, [0])[0], model.cbGet(314, [0])[0]))
        if len(nodes) == 1:
            # Column 0 is at 1 in the root's relaxation: the library would not pick it.
            assert model.cbGetNodeRel(x[0]) == 1.0
            statuses.append(model.cbBranch(x[0] if by == "Var" else 0, 0.5, way))

    m.optimize(callback)
    assert statuses == [0]
    children = [(lo, up) for node, depth, lo, up in nodes if depth == 1]
    assert nodes[1][:2] == ((1 if way < 0 else 2), 1)
    assert children[0] == ((0.0, 0.0) if way < 0 else (1.0, 1.0))
    assert set(children) <= {(0.0, 0.0), (1.0, 1.0)}
    assert m.ObjVal == OFFSET - 144


def test_branch_answers_and_refusals(capsys):
    m, x = knapsack()
    y = m.addVar(ub=3)  # continuous
    _other, foreign, removed = strangers(m)
    results = {}

    def callback(model, where):
        if where != MIPNODE:
            results.setdefault(where, model.cbBranch(x[0], 0.5, 1))
            return
        if "node" in results:
            return
        cases = {
            "continuous column": (lambda: model.cbBranch(y, 1.5, 0), 1),
            "empty up child": (lambda: model.cbBranch(x[0], 1.5, 1), 2),
            "empty down child": (lambda: model.cbBranch(1, -0.5, -1), 2),
            "column past the end": (lambda: model.cbBranch(11, 0.5, 1),
                                    (QuorvexError, QVX.Error.MODEL_INVALID_COL_IDX)),
            "not a number": (lambda: model.cbBranch(x[0], math.nan, 1),
                             (QuorvexError, QVX.Error.CB_INVALID_SUBMISSION)),
            "foreign": (lambda: model.cbBranch(foreign, 0.5, 1), (QuorvexError, -1)),
            "removed": (lambda: model.cbBranch(removed, 0.5, 1), (QuorvexError, -1)),
        }
        results["node"] = answer_cases(cases)

    m.optimize(callback)
    assert_answers(results["node"])
    assert results[MIPSTART] == results[MIPSOL] == 2
    # value and way are converted before the callback test.
    assert isinstance(failure(lambda: m.cbBranch(x[0], "0.5", 1)), TypeError)
    assert isinstance(failure(lambda: m.cbBranch(x[0], 0.5, 2**40)), OverflowError)
    assert str(failure(lambda: m.cbBranch(x[0], 0.5, 1))) == OUTSIDE


# --- Proposed solutions --------------------------------------------------------------------

BEST_PROPOSED = [1, 0, 1, 1, 1, 0, 0, 0, 0, 0]  # profit 139, the third incumbent of the search


@pytest.mark.parametrize("by, submit", [("Var", "cbUseSolution"), ("position", "cbUseSolution"),
                                        ("Var", "on return"), ("position", "on return")])
def test_a_proposed_solution_becomes_the_incumbent(by, submit, capsys):
    m, x = knapsack()
    steps = []

    def callback(model, where):
        steps.append((where, model.cbGet(QVX.Callback.MIP_OBJBST),
                      model.cbGetSolution(x) if where == MIPSOL else None))
        if where == MIPSTART:
            model.cbSetSolution(x if by == "Var" else list(range(10)), BEST_PROPOSED)
            if submit == "cbUseSolution":
                steps.append(model.cbUseSolution())
                steps.append(model.cbUseSolution())  # nothing is left to submit

    m.optimize(callback)
    if submit == "cbUseSolution":
        assert steps[1:3] == [(0, OFFSET - 139.0), (1000, None)]
        del steps[1:3]
    # Its MIPSOL follows the callback that proposed it; the search then finds only better ones.
    assert steps[1] == (MIPSOL, OFFSET - 139.0, [float(v) for v in BEST_PROPOSED])
    assert [s[1] for s in steps if s[0] == MIPSOL] == [OFFSET - p for p in (139, 141, 143, 144)]
    assert m.ObjVal == OFFSET - 144


OPTIMUM = [0, 1, 0, 1, 0, 0, 0, 0, 1]  # of the assignment problem, cost 5
DIAGONAL = [1, 0, 0, 0, 1, 0, 0, 0, 1]  # cost 6


@pytest.mark.parametrize("case, use, answer, first_incumbent", [
    # x00 = x11 = 1 only: completed by the solver with x22 = 1.
    ("partial", True, (0, 6.0), (6.0, DIAGONAL)),
    ("infeasible", True, (1, 1e20), (5.0, OPTIMUM)),
    ("not better", True, (2, 6.0), (5.0, OPTIMUM)),
    ("mixed", True, (1000, None), (5.0, OPTIMUM)),
    ("mixed", False, None, (5.0, OPTIMUM)),
    ("nothing set", True, (1000, None), (5.0, OPTIMUM)),
])
def test_proposal_outcomes(case, use, answer, first_incumbent, capsys):
    m, x = assignment()
    values = {
        "partial": [(x[0], 1), (x[4], 1)],
        "infeasible": [(x[k], 1) for k in range(9)],
        "not better": [(x[k], DIAGONAL[k]) for k in range(9)],
        # The diagonal again, given by a Var and two presolved positions.
        "mixed": [(x[0], 1), (4, 1), (8, 1)],
        "nothing set": [],
    }[case]
    answers, incumbents = [], []

    def callback(model, where):
        if where == MIPSOL:
            incumbents.append((model.cbGet(QVX.Callback.MIP_OBJBST), model.cbGetSolution(x)))
        if where != MIPSTART:
            return
        if case == "not better":  # the optimum first
            model.cbSetSolution(x, OPTIMUM)
            model.cbUseSolution()
        for position, value in values:
            model.cbSetSolution(position, value)
        if use:
            answers.append(model.cbUseSolution())

    m.optimize(callback)
    assert answers == ([answer] if use else [])
    # Only an accepted proposal is an incumbent before the search finds its own.
    objective, solution = incumbents[0]
    assert (objective, [round(v) for v in solution]) == first_incumbent
    assert m.ObjVal == 5.0


def test_cbsetsolution_positions_and_handles(capsys):
    m, x = knapsack()
    _other, foreign, removed = strangers(m)
    results, complex_values = [], []

    def callback(model, where):
        if where != MIPSTART:
            return
        # Refused before the flag or the buffer changes: nothing is pending afterwards.
        for position in (-1, [-2, 0], removed, [foreign, x[1]], -2**70):
            value = [1, 1] if isinstance(position, list) else 1
            results.append((failure(lambda: model.cbSetSolution(position, value)),
                            model.cbUseSolution()))
        # A position past the end is numpy's IndexError; its flag stays, as for any store,
        # and a buffer with nothing set cannot be completed into a solution.
        results.append((failure(lambda: model.cbSetSolution(10, 1.0)), model.cbUseSolution()))
        # A complex value has no double: refused, where numpy's store takes its real part.
        complex_values.append(failure(lambda: model.cbSetSolution(x[0], np.complex128(1))))
        # Both kinds mixed are not submitted.
        model.cbSetSolution(x[0], 1)
        model.cbSetSolution(3, 1)
        results.append(model.cbUseSolution())
        # Values set earlier in the callback stay; a list of values follows its positions.
        model.cbSetSolution(x[:5], BEST_PROPOSED[:5])
        model.cbSetSolution(np.array(x[5:]), np.array(BEST_PROPOSED[5:], dtype=float))
        results.append(model.cbUseSolution())

    m.optimize(callback)
    errors = [(type(e), getattr(e, "message", None)) for e, _ in results[:5]]
    assert errors == [(IndexError, None), (IndexError, None), (QuorvexError, REMOVED),
                      (QuorvexError, "Argument 'vars' holds an object of another model"),
                      (IndexError, None)]
    assert [pending for _, pending in results[:5]] == [(1000, None)] * 5
    assert isinstance(results[5][0], IndexError) and results[5][1] == (1, 1e20)
    assert results[6:] == [(1000, None), (0, OFFSET - 139.0)]
    assert [type(e) for e in complex_values] == [TypeError]
    for call in (lambda: m.cbSetSolution(x[0], 1), lambda: m.cbUseSolution(),
                 lambda: m.terminate()):
        assert str(failure(call)) == OUTSIDE


# --- Stopping ------------------------------------------------------------------------------

def test_terminate_stops_the_solve_keeping_its_best_result(capsys):
    m, x = knapsack()
    steps = []

    def callback(model, where):
        steps.append(where)
        if where == MIPSOL and model.cbGet(QVX.Callback.MIP_OBJBST) == OFFSET - 139:
            steps.append(model.cbGetSolution(x))
            assert model.terminate() is None

    m.optimize(callback)
    # Nothing runs after the callback that asked; the incumbent of that moment is the result.
    assert steps[-2:] == [MIPSOL, [float(v) for v in BEST_PROPOSED]]
    assert m.Status == QVX.Status.SUB_OPTIMAL and m.ObjVal == OFFSET - 139
    assert [v.X for v in x] == steps[-1]
