"""Matrix constraints, SOS and indicator constraints: what each adder sends, as
read back from the library, its checks in order, and solves that need them."""
import numpy as np
import pytest
import scipy.sparse as sp

from derozozad import (GenConstr, MConstr, Model, QVX, QuorvexError, SOS, quicksum, tupledict,
                       tuplelist)
from conftest import refused

FOREIGN = "Argument '{}' holds an object of another model"
REMOVED = "The object has been removed from its model"
INF = 1e20


def terms(expr):
    return [(expr.getVar(i), expr.getCoeff(i)) for i in range(expr.size())]


def rows(m):
    """(terms, lower, upper, name) of every row."""
    return [(terms(m.getRow(c)), c.LHS, c.RHS, c.ConstrName) for c in m.getConstrs()]


@pytest.fixture
def m():
    return Model()


# --- addMConstr ---------------------------------------------------------------------------

@pytest.mark.parametrize("A", [
    np.array([[1, 2, 0], [0, 0, 3]]), [[1, 2, 0], [0, 0, 3]], sp.csr_matrix([[1, 2, 0], [0, 0, 3]]),
    sp.csr_array([[1.0, 2.0, 0.0], [0.0, 0.0, 3.0]]), sp.coo_matrix([[1, 2, 0], [0, 0, 3]]),
])
def test_matrix_rows(m, A):
    x = m.addMVar((3,))
    v = m.getVars()
    c = m.addMConstr(A, x, "<", [1, 2])
    assert type(c) is MConstr and c.shape == (2,) and c.tolist() == m.getConstrs()
    assert rows(m) == [([(v[0], 1.0), (v[1], 2.0)], -INF, 1.0, "[0]"), ([(v[2], 3.0)], -INF, 2.0, "[1]")]


@pytest.mark.parametrize("sense, name, sides, names", [
    ([QVX.LESS_EQUAL, QVX.GREATER_EQUAL], "c", [(-INF, 5.0), (6.0, INF)], ["c[0]", "c[1]"]),
    (np.array(["=", "<"]), None, [(5.0, 5.0), (-INF, 6.0)], ["", ""]),
    ("=", "r ", [(5.0, 5.0), (6.0, 6.0)], ["r [0]", "r [1]"]),
])
def test_matrix_senses_and_names(m, sense, name, sides, names):
    m.addVars(2)
    c = m.addMConstr(np.eye(2), None, sense, np.array([5, 6]), name)  # None: every variable
    assert [(k.LHS, k.RHS) for k in c.tolist()] == sides and [k.ConstrName for k in c.tolist()] == names


def test_matrix_checks_come_in_order_before_any_row(m):
    x = m.addMVar((2,))
    other = Model().addMVar((2,))
    gone = m.addMVar((2,))
    m.remove(gone[1:])
    A = [[1, 2], [3, 4]]
    # Every case also breaks every later check: the first one wins.
    cases = [
        (([1, 2], x[:1], [["<"]], 5), TypeError, "argument A shoud be a matrix"),
        ((A, x.reshape(2, 1), [["<"]], 5), TypeError, "argument x shoud be a 1-D array or a matrix"),
        ((A, x[:1], [["<"]], 5), ValueError,
         "first dimension of x should be equal to second dimension of A"),
        ((A, [1.5, 2], [["<"]], 5), TypeError, "argument x should hold variables, not float"),
        ((A, other, "<", [1, 2]), QuorvexError, FOREIGN.format("x")),
        ((A, gone, "<", [1, 2]), QuorvexError, REMOVED),
        ((A, x, [["<", "<"]], 5), ValueError, "sense should be a scalar or 1-D array"),
        ((A, x, ["<"], 5), ValueError, "length of sense should be equal to first dimension of A"),
        ((A, x, "<=", 5), QuorvexError, "Invalid sense `<=`"),
        ((A, x, ["<", "<="], 5), QuorvexError, "Invalid sense `['<', '<=']`"),
        ((A, x, "<", 5), TypeError, "argument b shoud be a 1-D array"),
        ((A, x, "<", [1, 2, 3]), ValueError, "length of b should be equal to first dimension of A"),
        ((A, x, "<", [1, other[0].item()]), QuorvexError, FOREIGN.format("b")),
        ((A, x, ">", [gone[1].item(), 2]), QuorvexError, REMOVED),
        ((np.ones((2, 5)), None, "<", [1, 2]), ValueError,
         "first dimension of x should be equal to second dimension of A"),
    ]
    for args, exc, text in cases:
        refused(exc, text, lambda: m.addMConstr(*args))
    assert m.NumConstrs == 0 and m.getConstrs() == []


# --- addSOS -------------------------------------------------------------------------------

def test_sos_round_trip(m):
    x = m.addVars(4)
    s = m.addSOS(QVX.SOS_TYPE1, [x[0], x[1], x[2]])
    assert type(s) is SOS and s.index == 0 and m.getSOSs() == [s]
    assert m.getSOS(s) == (1, [x[0], x[1], x[2]], [1.0, 2.0, 3.0])
    s2 = m.addSOS(QVX.SOS_TYPE2, [x[3], x[0]], [5, 1.5])
    assert s2.index == 1 and m.getSOS(s2) == (2, [x[3], x[0]], [5.0, 1.5])
    held = tupledict({"a": x[1], "b": x[2]})
    assert m.getSOS(m.addSOS(type=1, vars=list(held.values()), wts=None))[1] == [x[1], x[2]]
    assert m.getSOS(m.addSOS(2, []))[1:] == ([], [])
    assert m.NumSOS == 4


def test_sos_refusals(m):
    x = m.addVars(3)
    other = Model().addVar()
    m.remove(x[2])
    cases = [
        ((1, (x[0], x[1])), TypeError, "Argument 'vars' has incorrect type (expected list, got tuple)"),
        ((1, tuplelist([x[0]])), TypeError,
         "Argument 'vars' has incorrect type (expected list, got derozozad.tuplelist)"),
        ((1, [x[0]], (1,)), TypeError, "Argument 'wts' has incorrect type (expected list, got tuple)"),
        ((1, None), TypeError, "'NoneType' object is not iterable"),
        ((1, [x[0], x[1]], [1, 2, 3]), ValueError, "wts doesn't have enough elements"),
        ((1, [x[0], x[1]], [1]), ValueError, "wts doesn't have enough elements"),
        ((1, [x[0], other]), QuorvexError, FOREIGN.format("vars")),
        ((2, [x[0], x[2]]), QuorvexError, REMOVED),
        (("1", [x[0]]), TypeError, "an integer is required"),
    ]
    for args, exc, text in cases:
        refused(exc, text, lambda: m.addSOS(*args))
    for args in [(3, [x[0]]), (1, [x[0], x[0]])]:  # the library's own checks
        assert refused(QuorvexError, None, lambda: m.addSOS(*args)).errno < -1
    assert m.NumSOS == 0 and m.getSOSs() == []


# --- addGenConstrIndicator ----------------------------------------------------------------

@pytest.fixture
def xyz(m):
    x, y = m.addVar(name="x"), m.addVar(name="y")
    return x, y, m.addVar(vtype=QVX.BINARY, name="z")


@pytest.mark.parametrize("make, row, sense, rhs", [
    (lambda x, y: (x + 2 * y <= 3,), [(0, 1.0), (1, 2.0)], "<", 3.0),
    (lambda x, y: (x >= 1,), [(0, 1.0)], ">", 1.0),
    (lambda x, y: (x == 2,), [(0, 1.0)], "=", 2.0),
    (lambda x, y: (x + y + 1 == [4, 4],), [(0, 1.0), (1, 1.0)], "=", 3.0),
    (lambda x, y: (x == [4, 4],), [(0, 1.0)], "=", 4.0),
    (lambda x, y: (x + 2, "<", 5), [(0, 1.0)], "<", 3.0),
    (lambda x, y: (y, QVX.GREATER_EQUAL, 1.5), [(1, 1.0)], ">", 1.5),
    (lambda x, y: (3, "=", 5), [], "=", 2.0),
    (lambda x, y: (x - x + y, "<=", np.float64(2)), [(1, 1.0)], "<", 2.0),  # the first byte only
])
def test_indicator_forms(m, xyz, make, row, sense, rhs):
    x, y, z = xyz
    g = m.addGenConstrIndicator(z, True, *make(x, y), name="g")
    assert type(g) is GenConstr and g.index == 0 and m.getGenConstrs() == [g]
    binvar, binval, expr, got_sense, got_rhs = m.getGenConstrIndicator(g)
    assert binvar is z and binval is True and (got_sense, got_rhs) == (sense, rhs)
    assert [(v.index, c) for v, c in terms(expr)] == row and expr.getConstant() == 0.0
    assert m.getGenConstrIndicator(m.addGenConstrIndicator(z, False, x <= 1))[1] is False


def test_indicator_refusals(m, xyz):
    x, y, z = xyz
    w = m.addVar()
    gone = m.addVar(vtype="B")
    m.remove(gone)
    other = Model()
    ox, oz = other.addVar(), other.addVar(vtype="B")
    cases = [
        ((z, 1, x <= 1), TypeError, "binval should be a boolean value"),
        ((z, np.bool_(True), x <= 1), TypeError, "binval should be a boolean value"),
        ((z, True, x, "<", "3"), TypeError, "rhs should be a numeric value"),
        ((z, True, x <= 1, "<"), ValueError, "both 'sense' and 'rhs' should be None if lhs is TempConstr"),
        ((z, True, x <= 1, None, 1), ValueError,
         "both 'sense' and 'rhs' should be None if lhs is TempConstr"),
        ((z, True, x * x <= 1), TypeError, "indicator constraints can only be in linear form"),
        ((z, True, x * y), TypeError, "Expect a LinExpr"),
        ((z, True, x == [1, 5]), ValueError, "indicator constraints cannot be ranges: both sides must be equal"),
        ((z, True, x + y == [0, 2]), ValueError, "indicator constraints cannot be ranges: both sides must be equal"),
        ((z, True, x, "<"), TypeError, None),
        ((z, True, x, None, 1), TypeError, None),
        ((z, True, x, "", 1), IndexError, None),
        ((None, True, x <= 1), AttributeError, None),
        ((x + 0, True, x <= 1), TypeError,
         "Argument 'binvar' has incorrect type (expected derozozad.Var, got derozozad.LinExpr)"),
        ((oz, True, x <= 1), QuorvexError, FOREIGN.format("binvar")),
        ((z, True, x + ox <= 1), QuorvexError, FOREIGN.format("lhs")),
        ((gone, True, x <= 1), QuorvexError, REMOVED),
        ((z, True, gone <= 1), QuorvexError, REMOVED),
        ((w, True, x <= 1), QuorvexError, None),   # not binary: the library refuses it
        ((z, True, x, "!", 1), QuorvexError, None),  # the sense byte goes unchecked to the library
    ]
    for args, exc, text in cases:
        refused(exc, text, lambda: m.addGenConstrIndicator(*args))
    refused(TypeError, "Argument 'name' has incorrect type (expected str, got int)",
            lambda: m.addGenConstrIndicator(z, True, x <= 1, name=3))
    assert m.NumGenConstrs == 0 and m.getGenConstrs() == []


# --- Solving with them --------------------------------------------------------------------

def test_solves_respect_sos_and_indicators(m):
    x = m.addMVar((3,), ub=1.0)
    m.addSOS(QVX.SOS_TYPE1, x.tolist())
    m.setObjective(quicksum(c * v for c, v in zip([1, 2, 3], x.tolist())), QVX.MAXIMIZE)
    m.optimize()
    assert m.ObjVal == pytest.approx(3.0) and x.X.tolist() == pytest.approx([0, 0, 1])

    n = Model()
    u, v = n.addVar(ub=10), n.addVar(ub=10)
    z = n.addVar(vtype=QVX.BINARY)
    on = n.addGenConstrIndicator(z, True, u + v <= 3)
    n.addGenConstrIndicator(z, False, u, QVX.LESS_EQUAL, 1)
    n.setObjective(u + v + 10 * z, QVX.MAXIMIZE)
    n.optimize()
    assert n.ObjVal == pytest.approx(13.0) and z.X == pytest.approx(1.0)
    n.remove(on)  # the solver sees the removal
    n.optimize()
    assert n.ObjVal == pytest.approx(30.0)
