"""Semidefinite expressions: PsdExpr built by its constructor, addTerms, add
and the PsdVar product, combined by its operators and comparisons, printed,
pickled, evaluated against a solved semidefinite model, read the way the
model reads it, and taken apart by the garbage collector."""
import gc
import pickle
import types
import weakref

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import (LIB, add_psd_row, add_psd_var, check, clear_as_the_collector_does, handle_of,
                      name_vars, new_handle, new_model, new_var, rows_of)
from derozozad import QVX, Constr, LinExpr, List, Model, PsdExpr, PsdVar, QuorvexError, read

A_ = [[1.0, 2.0], [2.0, 3.0]]  # the dense coefficient A
S_ = [[0.0, 1.0], [1.0, 0.0]]  # the sparse coefficient S


def scaled(matrix, factor):
    return [[factor * v for v in row] for row in matrix]


def dense(matrix):
    return (matrix.toarray() if sp.issparse(matrix) else np.asarray(matrix)).tolist()


def described(e):
    """([(coefficient as lists, PsdVar index)], [(coefficient, Var index)], constant)."""
    lin = e.getLinExpr()
    return ([(dense(e.getCoeff(i)), e.getVar(i).index) for i in range(e.size())],
            [(lin.getCoeff(i), lin.getVar(i).index) for i in range(lin.size())], e.getConstant())


@pytest.fixture
def n():
    """Columns x, y and PSD variables X (2 x 2), Y (3 x 3) of one model, named so; the
    coefficients A (dense) and S (sparse); `gone`, a PsdVar of a model freed since."""
    m = new_model(2, psd_dims=[2, 3])
    name_vars(m, ["x", "y"])
    m.setAttr("PsdVarName", m.getPsdVars(), ["X", "Y"])
    freed = new_model(0, psd_dims=[2])
    gone = new_handle(PsdVar, freed, 0)
    LIB.QVXfreemodel(handle_of(freed))
    return types.SimpleNamespace(m=m, x=new_var(m, 0), y=new_var(m, 1), X=new_handle(PsdVar, m, 0),
                                 Y=new_handle(PsdVar, m, 1), A=np.array(A_), S=sp.csr_matrix(S_),
                                 gone=gone)


def base(n):
    """A * X + 2 x + 1"""
    return PsdExpr(n.A, n.X) + 2 * n.x + 1


BASE = ([(A_, 0)], [(2.0, 0)], 1.0)


# --- construction ------------------------------------------------------------------------------

@pytest.mark.parametrize("build, expected", [
    (lambda n: PsdExpr(), ([], [], 0.0)),
    (lambda n: PsdExpr(2.5), ([], [], 2.5)),
    (lambda n: PsdExpr(np.float64(-1)), ([], [], -1.0)),
    (lambda n: PsdExpr(n.x), ([], [(1.0, 0)], 0.0)),
    (lambda n: PsdExpr(2 * n.y + 1), ([], [(2.0, 1)], 1.0)),
    (lambda n: PsdExpr(base(n)), BASE),
    (lambda n: PsdExpr(n.A, n.X), ([(A_, 0)], [], 0.0)),
    (lambda n: PsdExpr(arg2=n.X, arg1=n.S), ([(S_, 0)], [], 0.0)),
    (lambda n: PsdExpr(sp.eye_array(3), n.Y), ([(np.eye(3).tolist(), 1)], [], 0.0)),
    (lambda n: PsdExpr(3, n.x), ([], [(3.0, 0)], 0.0)),
    (lambda n: PsdExpr(0, n.x), ([], [], 0.0)),
    (lambda n: PsdExpr([n.A, 2.0, n.S, 0], [n.X, n.y, n.X, n.x]), ([(A_, 0), (S_, 0)], [(2.0, 1)], 0.0)),
    (lambda n: PsdExpr((n.S,), List([n.X, "ignored"])), ([(S_, 0)], [], 0.0)),
    (lambda n: PsdExpr(List([n.A]), (n.X,)), ([(A_, 0)], [], 0.0)),
    # a numpy array with a list of variables is a list of coefficients
    (lambda n: PsdExpr(np.array([n.A, 2 * n.A]), [n.X, n.X]), ([(A_, 0), (scaled(A_, 2), 0)], [], 0.0)),
    (lambda n: PsdExpr(np.array([1.0, 0.0, 2.0]), [n.x, n.y, n.y]), ([], [(1.0, 0), (2.0, 1)], 0.0)),
    (lambda n: PsdExpr([(n.A, n.X), (1, n.x), (n.S, n.X, "ignored")]),
     ([(A_, 0), (S_, 0)], [(1.0, 0)], 0.0)),
    (lambda n: PsdExpr(np.array([(2, n.y)], dtype=object)), ([], [(2.0, 1)], 0.0)),
])
def test_construction(n, build, expected):
    assert described(build(n)) == expected


@pytest.mark.parametrize("action, kind, text, left", [
    (lambda e, n: e.addTerms([n.A], [n.x]), QuorvexError,
     "Expect a list of float value as coefficients", BASE),
    (lambda e, n: e.addTerms([3.0, 1], [n.y, n.X]), QuorvexError,
     "Expect a list of numpy ndarray or scipy sparse matrix", ([(A_, 0)], [(2.0, 0), (3.0, 1)], 1.0)),
    (lambda e, n: e.addTerms([1], ["a"]), QuorvexError, "Invalid arguments", BASE),
    (lambda e, n: e.addTerms(1, "a"), QuorvexError, "Expect a var", BASE),
    (lambda e, n: e.addTerms(n.S, None), QuorvexError, "Expect a var", BASE),
    (lambda e, n: e.addTerms(n.A, None), TypeError, None, BASE),  # an array without PsdVar: a list
    (lambda e, n: e.addTerms(np.ones((3, 2)), n.Y), ValueError, "expect a square matrix", BASE),
    (lambda e, n: e.addTerms(n.A, n.Y), ValueError, "coefficient has different dim from psd variable",
     BASE),
    (lambda e, n: e.addTerms([n.S, np.eye(3)], [n.X, n.X]), ValueError,
     "coefficient has different dim from psd variable", ([(A_, 0), (S_, 0)], [(2.0, 0)], 1.0)),
    # a coefficient with fewer than two extents
    (lambda e, n: e.addTerms(np.ones(2), n.X), ValueError, "expect a square matrix", BASE),
    (lambda e, n: e.addTerms(np.array(2.0), n.X), ValueError, "expect a square matrix", BASE),
    (lambda e, n: e.addTerms([np.ones(2)], [n.X]), ValueError, "expect a square matrix", BASE),
    (lambda e, n: e.addTerms(2.0, n.X), AttributeError, None, BASE),
    # variables fewer than coefficients: the terms before the first missing one stay
    (lambda e, n: e.addTerms([n.S, 3.0, 4.0], [n.X, n.y]), IndexError, "list index out of range",
     ([(A_, 0), (S_, 0)], [(2.0, 0), (3.0, 1)], 1.0)),
    (lambda e, n: e.add(None), TypeError,
     "Argument 'expr' has incorrect type (expected derozozad.PsdExpr, got NoneType)", BASE),
    (lambda e, n: e.add(n.x + 1), TypeError,
     "Argument 'expr' has incorrect type (expected derozozad.PsdExpr, got derozozad.LinExpr)", BASE),
    (lambda e, n: e.add(e, "2"), TypeError, None, BASE),
    (lambda e, n: e.remove("a"), TypeError, "Argument `item` should be an integer or Var", BASE),
    (lambda e, n: e.getCoeff(1), IndexError, "list index out of range", BASE),
    (lambda e, n: e.getVar(-1), IndexError, "list index out of range", BASE),
    (lambda e, n: e.addTerms(n.A, n.gone), QuorvexError, None, BASE),
    (lambda e, n: e.addTerms([n.S, n.A], [n.X, n.gone]), QuorvexError, None,
     ([(A_, 0), (S_, 0)], [(2.0, 0)], 1.0)),
    # the constructor starts afresh, and pairs before a bad one stay
    (lambda e, n: e.__init__([(n.S, n.X), (1,)]), QuorvexError,
     "Each element should be a tuple or list with length 2", ([(S_, 0)], [], 0.0)),
    (lambda e, n: e.__init__([1.0]), QuorvexError,
     "Each element should be a tuple or list with length 2", ([], [], 0.0)),
    (lambda e, n: e.__init__(None), TypeError, None, ([], [], 0.0)),
    (lambda e, n: e.__init__(n.X), TypeError, None, ([], [], 0.0)),
    (lambda e, n: e.__init__(1, 2, 3), TypeError, "__init__() takes at most 2 positional arguments (3 given)",
     BASE),
])
def test_construction_failures(n, action, kind, text, left):
    e = base(n)
    with pytest.raises(kind) as info:
        action(e, n)
    if text:
        assert str(info.value) == text
    assert described(e) == left


def test_terms_hold_the_objects_given(n):
    e = PsdExpr([n.A, n.S], [n.X, n.X])
    assert e.getCoeff(0) is n.A and e.getCoeff(index=1) is n.S and e.getVar(1.9) is n.X
    n.A[0, 0] = 7.0  # matrices are shared, not copied
    assert e.getCoeff(0)[0, 0] == 7.0
    lin = e.getLinExpr()
    assert lin is e.getLinExpr()
    lin.addConstant(2)
    e.addConstant(np.float64(0.5))
    assert e.getConstant() == 2.5 and type(e.getConstant()) is float
    assert PsdExpr.add.__defaults__ == (1.0,)
    assert "SIGNATURE:\n    __init__(arg1=0, arg2=None)" in PsdExpr.__init__.__doc__


def test_add_remove_and_clear(n):
    e = base(n)
    e.add(e)
    assert described(e) == ([(A_, 0), (A_, 0)], [(2.0, 0), (2.0, 0)], 2.0)
    f = PsdExpr(n.S, n.X) + n.y
    e.add(f, 0)
    assert described(e)[0][2:] == [([[0.0, 0.0], [0.0, 0.0]], 0)] and e.getConstant() == 2.0
    e.add(expr=f, mult=-1)
    assert e.getCoeff(3) is not n.S and dense(e.getCoeff(3)) == scaled(S_, -1)
    assert described(e)[1][-2:] == [(0.0, 1), (-1.0, 1)]
    e.addTerms([n.A, np.eye(3)], [n.X, n.Y])
    e.remove(5)  # a position it does not hold
    e.remove(True)
    e.remove(n.Y)
    assert [(c, v) for c, v in described(e)[0]] == [(A_, 0), ([[0.0, 0.0], [0.0, 0.0]], 0),
                                                     (scaled(S_, -1), 0), (A_, 0)]
    e.remove(new_handle(PsdVar, n.m, 0))  # every term of X, found by sameAs
    e.remove(n.x)
    assert described(e) == ([], [(0.0, 1), (-1.0, 1)], 2.0)
    e.clear()
    assert described(e) == ([], [], 0.0)
    assert described(f) == ([(S_, 0)], [(1.0, 1)], 0.0)


# --- operators ------------------------------------------------------------------------------

def pair(n):
    return base(n), PsdExpr(n.S, n.X) + n.y


@pytest.mark.parametrize("operation, expected, shares", [
    (lambda e, f, n: e + 2, ([(A_, 0)], [(2.0, 0)], 3.0), True),
    (lambda e, f, n: 2 + e, ([(A_, 0)], [(2.0, 0)], 3.0), True),
    (lambda e, f, n: e + np.float64(0.5), ([(A_, 0)], [(2.0, 0)], 1.5), True),
    (lambda e, f, n: e + n.x, ([(A_, 0)], [(2.0, 0), (1.0, 0)], 1.0), True),
    (lambda e, f, n: e + (3 * n.y - 1), ([(A_, 0)], [(2.0, 0), (3.0, 1)], 0.0), True),
    (lambda e, f, n: e + f, ([(A_, 0), (S_, 0)], [(2.0, 0), (1.0, 1)], 1.0), True),
    (lambda e, f, n: e.__radd__(f), ([(A_, 0), (S_, 0)], [(2.0, 0), (1.0, 1)], 1.0), True),
    (lambda e, f, n: e - n.x, ([(A_, 0)], [(2.0, 0), (-1.0, 0)], 1.0), True),
    (lambda e, f, n: e - f, ([(A_, 0), (scaled(S_, -1), 0)], [(2.0, 0), (-1.0, 1)], 1.0), True),
    (lambda e, f, n: e - e, ([(A_, 0), (scaled(A_, -1), 0)], [(2.0, 0), (-2.0, 0)], 0.0), True),
    (lambda e, f, n: 2 - e, ([(scaled(A_, -1), 0)], [(-2.0, 0)], 1.0), False),
    (lambda e, f, n: e.__rsub__(f), ([(scaled(A_, -1), 0), (S_, 0)], [(-2.0, 0), (1.0, 1)], -1.0), False),
    (lambda e, f, n: e * 3, ([(scaled(A_, 3), 0)], [(6.0, 0)], 3.0), False),
    (lambda e, f, n: 3 * e, ([(scaled(A_, 3), 0)], [(6.0, 0)], 3.0), False),
    (lambda e, f, n: e.__rmul__(True), ([(A_, 0)], [(2.0, 0)], 1.0), False),
    (lambda e, f, n: e * 0, ([(scaled(A_, 0), 0)], [(0.0, 0)], 0.0), False),
    (lambda e, f, n: -e, ([(scaled(A_, -1), 0)], [(-2.0, 0)], -1.0), False),
])
def test_operators_make_new_expressions(n, operation, expected, shares):
    e, f = pair(n)
    before = described(e), described(f)
    result = operation(e, f, n)
    assert type(result) is PsdExpr and result is not e and result is not f
    assert described(result) == expected
    assert (described(e), described(f)) == before
    assert (result.getCoeff(0) is e.getCoeff(0)) == shares
    assert result.getLinExpr() is not e.getLinExpr()


@pytest.mark.parametrize("statement, expected", [
    ("e += 1", ([(A_, 0)], [(2.0, 0)], 2.0)),
    ("e += x", ([(A_, 0)], [(2.0, 0), (1.0, 0)], 1.0)),
    ("e += 3 * y", ([(A_, 0)], [(2.0, 0), (3.0, 1)], 1.0)),
    ("e += f", ([(A_, 0), (S_, 0)], [(2.0, 0), (1.0, 1)], 1.0)),
    ("e += e", ([(A_, 0), (A_, 0)], [(2.0, 0), (2.0, 0)], 2.0)),
    ("e -= y", ([(A_, 0)], [(2.0, 0), (-1.0, 1)], 1.0)),
    ("e -= f", ([(A_, 0), (scaled(S_, -1), 0)], [(2.0, 0), (-1.0, 1)], 1.0)),
    ("e *= 2", ([(scaled(A_, 2), 0)], [(4.0, 0)], 2.0)),
    ("e *= np.float64(0.5)", ([(scaled(A_, 0.5), 0)], [(1.0, 0)], 0.5)),
])
def test_in_place_operators_change_the_left_operand(n, statement, expected):
    e, f = pair(n)
    alias = e
    names = dict(e=e, f=f, x=n.x, y=n.y, np=np)
    exec(statement, names)
    assert names["e"] is alias and described(alias) == expected
    assert described(f) == ([(S_, 0)], [(1.0, 1)], 0.0)


@pytest.mark.parametrize("statement, text", [
    ("e + 'a'", "unsupport operation +=: `PsdExpr` and `str`"),
    ("e + x * x", "unsupport operation +=: `PsdExpr` and `QuadExpr`"),
    ("e += X", "unsupport operation +=: `PsdExpr` and `PsdVar`"),
    ("e * x", "unsupport operation *=: `PsdExpr` and `Var`"),
    ("e * A", "unsupport operation *=: `PsdExpr` and `ndarray`"),
    ("e * X", "unsupport operation *=: `PsdExpr` and `PsdVar`"),
    ("e *= e", "unsupport operation *=: `PsdExpr` and `PsdExpr`"),
    ("e - 'a'", "bad operand type for unary -: 'str'"),
    ("e -= [1]", "bad operand type for unary -: 'list'"),
    ("e / 2", None), ("e ** 2", None), ("+e", None), ("abs(e)", None), ("e @ e", None),
    ("hash(e)", None), ("e < 3", None), ("e > 3", None),
])
def test_operator_refusals(n, statement, text):
    e = base(n)
    with pytest.raises(TypeError) as info:
        exec(statement, dict(e=e, x=n.x, X=n.X, A=n.A))
    if text:
        assert str(info.value) == text
    assert described(e) == BASE


def value_of(constraint):
    """(expr, lhs, rhs) of a TempConstr."""
    return constraint.__reduce__()[2]


def test_comparisons_make_constraint_values(n):
    e, f = pair(n)
    moved = ([(A_, 0)], [(2.0, 0)], -2.0)  # e - 3
    for constraint, lhs, rhs in [(e <= 3, None, 0), (e >= 3, 0, None), (3 >= e, None, 0),
                                 (3 <= e, 0, None), (e == 3, 0, 0), (3 == e, 0, 0),
                                 (e == np.float64(3), 0, 0)]:
        expr, low, high = value_of(constraint)
        assert (low, high, described(expr)) == (lhs, rhs, moved)
        assert expr is not e
    expr, low, high = value_of(e <= f)
    assert (low, high, described(expr)[0]) == (None, 0, [(A_, 0), (scaled(S_, -1), 0)])
    for sides in ([1, 2], (1, 2), np.array([1.0, 2.0])):
        expr, low, high = value_of(e == sides)
        assert expr is not e and described(expr) == described(e) and (low, high) == (1, 2)
    assert (e != 3) is False and (e != [1, 2]) is False
    for other, kind, text in [
        ([1], ValueError, "`=` expect an array with 2 elements: [ LHS, RHS ]"),
        ([1, 2, 3], ValueError, "`=` expect an array with 2 elements: [ LHS, RHS ]"),
        ([1, "a"], TypeError, "range constraint requires numeric values"),
        (n.x, TypeError, None),
        (f, TypeError, None),
    ]:
        for compare in (lambda: e == other, lambda: e != other):
            with pytest.raises(kind) as info:
                compare()
            if text:
                assert str(info.value) == text
    with pytest.raises(TypeError):
        e <= "a"
    assert described(e) == BASE


# --- the PsdVar product ---------------------------------------------------------------------

@pytest.mark.parametrize("make", [
    lambda: [[1.0, 0.0], [0.0, 2.0]],
    lambda: np.diag([1.0, 2.0]),
    lambda: sp.csr_matrix(np.diag([1.0, 2.0])),
    lambda: sp.coo_array(np.diag([1.0, 2.0])),
])
@pytest.mark.parametrize("write", [lambda X, c: X * c, lambda X, c: c * X, lambda X, c: X.__rmul__(c)])
def test_psd_var_product(n, make, write):
    coefficient = make()
    e = write(n.X, coefficient)
    assert type(e) is PsdExpr and e.getVar(0) is n.X
    assert described(e) == ([([[1.0, 0.0], [0.0, 2.0]], 0)], [], 0.0)
    if isinstance(coefficient, list):
        assert type(e.getCoeff(0)) is np.ndarray
    else:
        assert e.getCoeff(0) is coefficient


@pytest.mark.parametrize("write, kind, text", [
    (lambda n: n.X * (1.0, 0.0), TypeError, "unsupported operand type(s) for *: `PsdVar` and `tuple`"),
    (lambda n: n.X * PsdExpr(n.A, n.X), TypeError,
     "unsupported operand type(s) for *: `PsdVar` and `PsdExpr`"),
    (lambda n: n.X * np.eye(3), ValueError, "coefficient has different dim from psd variable"),
    (lambda n: np.ones(2) * n.X, ValueError, "expect a square matrix"),
    (lambda n: n.gone * np.eye(2), QuorvexError, None),
])
def test_psd_var_product_refusals(n, write, kind, text):
    with pytest.raises(kind) as info:
        write(n)
    if text:
        assert str(info.value) == text


# --- values ---------------------------------------------------------------------------------

@pytest.fixture
def solved(capfd):
    """min <C, X> + x with x = 3 and the rows x + X00 = 4, 2 X01 + X11 = 3 (its matrix given as
    the lower triangle) and 10 X01 + X11 = 7 (given as [[0, 2], [5, 1]], read symmetrically with
    the later entry deciding), so X = [[1, 0.5], [0.5, 2]]; C is given as its upper triangle
    [[2, 1], [0, 3]]."""
    m = new_model(1, obj=[1.0], lb=[3.0], ub=[3.0])
    add_psd_var(m, 2, [0, 1, 3], [2.0, 1.0, 3.0])
    X, x = new_handle(PsdVar, m, 0), new_var(m, 0)
    add_psd_row(m, [0], [1.0], [(0, [0], [1.0])], 4.0, 4.0)
    add_psd_row(m, [], [], [(0, [2, 3], [1.0, 1.0])], 3.0, 3.0)
    add_psd_row(m, [], [], [(0, [1, 2, 3], [2.0, 5.0, 1.0])], 7.0, 7.0)
    check(LIB.QVXoptimize(handle_of(m)))
    capfd.readouterr()
    assert m.Status == QVX.Status.OPTIMAL
    activity = m.getAttr("Activity", [new_handle(Constr, m, i) for i in range(3)])
    activity.append(m.ObjVal)
    return types.SimpleNamespace(m=m, X=X, x=x, activity=activity)


def test_value_before_a_solve_is_refused(n):
    for e in (PsdExpr(n.A, n.X), PsdExpr(n.A, n.X) + n.x):
        with pytest.raises(QuorvexError) as info:
            e.getValue()
        assert info.value.errno == QVX.Error.NO_SOLN == -3000


class SparseSolution(PsdVar):
    """Hands out its solution matrix in sparse form."""

    def getAttr(self, attrname):
        value = PsdVar.getAttr(self, attrname)
        return sp.coo_matrix(value) if attrname == "PsdX" else value


@pytest.mark.parametrize("coefficient, with_x, value, row", [
    (np.array([[1.0, 0.0], [0.0, 0.0]]), True, 4.0, 0),
    (sp.csr_matrix([[0.0, 0.0], [1.0, 1.0]]), False, 3.0, 1),  # one triangle
    (np.array([[0.0, 2.0], [5.0, 1.0]]), False, 7.0, 2),  # the later entry decides both
    (sp.csr_array([[2.0, 1.0], [0.0, 3.0]]), True, 12.0, 3),  # the objective
    (np.array([[2, 1], [1, 3]]), True, 12.0, 3),
    # the matrix's value decides, not the order its entries are stored in
    (sp.coo_matrix(([5.0, 2.0, 1.0], ([1, 0, 1], [0, 1, 1])), shape=(2, 2)), False, 7.0, 2),
    # a position stored twice holds the sum, as toarray() gives it
    (sp.coo_matrix(([1.0, 4.0], ([0, 0], [0, 0])), shape=(2, 2)), False, 5.0, None),
])
@pytest.mark.parametrize("handle_class", [PsdVar, SparseSolution])
def test_value_in_a_solved_model(solved, coefficient, with_x, value, row, handle_class):
    e = PsdExpr(coefficient, new_handle(handle_class, solved.m, 0))
    if with_x:
        e += solved.x
    got = e.getValue()
    assert got == pytest.approx(value, abs=1e-6) and type(got) is np.float64
    if row is not None:
        assert got == pytest.approx(solved.activity[row], abs=1e-9)


U_ = np.array([[0.0, 1.0], [0.0, 0.0]])


@pytest.mark.parametrize("build, value", [
    # One PsdVar, several terms with matrices that are not symmetric: each term is read
    # symmetrically before they are summed, so U X + U' X stands for 4 X01.
    (lambda X: X * U_ + X * U_.T, 2.0),
    (lambda X: PsdExpr([U_, sp.csr_matrix(U_.T), U_], [X, X, X]), 3.0),
    (lambda X: X * np.array([[0.0, 2.0], [5.0, 1.0]]) + sp.csr_matrix([[0.0, 1.0], [0.0, 1.0]]) * X,
     10.0),
    # one sparse term: its value [[0, 2], [5, 1]] decides, whatever the storage order
    (lambda X: X * sp.coo_matrix(([5.0, 2.0, 1.0], ([1, 0, 1], [0, 1, 1])), shape=(2, 2)), 7.0),
    # one sparse term storing a position twice: the sum counts
    (lambda X: X * sp.coo_matrix(([1.0, 4.0], ([0, 0], [0, 0])), shape=(2, 2)), 5.0),
    (lambda X: X * np.array([[2.0, 1.0], [0.0, 3.0]]), 9.0),
])
def test_the_model_solves_what_get_value_reads(capfd, build, value):
    """A row and the objective made of a PsdExpr hold, in the solved model, the value getValue
    gives for the same expression. X is fixed at [[1, 0.5], [0.5, 2]] by rows of its own."""
    m = Model()
    X, x = m.addPsdVar(2), m.addVar(lb=3, ub=3)
    for matrix, side in ([[1.0, 0.0], [0.0, 0.0]], 1), ([[0.0, 0.0], [0.0, 1.0]], 2), (S_, 1):
        m.addConstr(X * np.array(matrix) == side)
    e = build(X)
    m.addRange(e, -1e20, 1e20)
    m.setObjective(e + x)
    m.optimize()
    capfd.readouterr()
    assert m.Status == QVX.Status.OPTIMAL
    assert e.getValue() == pytest.approx(value, abs=1e-6)
    assert m.getConstrs()[3].getAttr("Activity") == pytest.approx(value, abs=1e-6)
    assert m.ObjVal == pytest.approx(value + 3, abs=1e-6)
    assert m.getObjective().getValue() == pytest.approx(value + 3, abs=1e-6)


def test_value_without_semidefinite_terms(solved):
    assert (PsdExpr(solved.x) + 1).getValue() == 4.0 and type(PsdExpr(2).getValue()) is float


# --- one reading of a coefficient on every path -----------------------------------------------

def symmetric_reading(value):
    """The symmetric matrix a coefficient of this value stands for: its nonzero entries in
    row-major order, each setting both of its mirrored positions, a later one winning."""
    s = np.zeros_like(value)
    for (r, c), v in np.ndenumerate(value):
        if v != 0:
            s[r, c] = s[c, r] = v
    return s


def shuffled_coo(value, rng):
    r, c = np.nonzero(value)
    order = rng.permutation(len(r))
    return sp.coo_matrix((value[r, c][order], (r[order], c[order])), shape=value.shape)


def coo_with_repeats(value, rng):
    """Each entry stored as two parts, and two entries that cancel at a zero position off the
    diagonal, below it where there is one (a kept zero there would overwrite its mirror),
    all in shuffled order."""
    r, c = np.nonzero(value)
    rows, cols, data = list(r) * 2, list(c) * 2, list(value[r, c] - 0.5) + [0.5] * len(r)
    below, above = np.argwhere(np.tril(value == 0, -1)), np.argwhere(np.triu(value == 0, 1))
    zr, zc = (below if len(below) else above)[0]
    rows += [zr, zr]
    cols += [zc, zc]
    data += [2.0, -2.0]
    order = rng.permutation(len(data))
    return sp.coo_matrix((np.array(data)[order], (np.array(rows)[order], np.array(cols)[order])),
                         shape=value.shape)


def csr_with_stored_zeros(value, rng):
    """Every position stored, zeros included: the zeros stand at the mirrors of entries."""
    r, c = np.indices(value.shape)
    return sp.csr_matrix((value.ravel(), (r.ravel(), c.ravel())), shape=value.shape)


def storage(matrix):
    """What a matrix stores, entry order and repeats included."""
    if not sp.issparse(matrix):
        return np.asarray(matrix).tolist()
    return [getattr(matrix, name).tolist() for name in ("data", "indices", "indptr", "row", "col")
            if hasattr(matrix, name)]


FORMS = {
    "dense": lambda v, rng: v.copy(),
    "np.matrix": lambda v, rng: np.asmatrix(v),
    "int dense": lambda v, rng: v.astype(np.int64),
    "csr": lambda v, rng: sp.csr_matrix(v),
    "csc array": lambda v, rng: sp.csc_array(v),
    "coo shuffled": shuffled_coo,
    "coo with repeats": coo_with_repeats,
    "stored zeros": csr_with_stored_zeros,
}

VALUES = {
    "symmetric": np.array([[2.0, -1.0, 0.0], [-1.0, 3.0, 1.0], [0.0, 1.0, 1.0]]),
    "upper triangle": np.array([[1.0, 2.0, 3.0], [0.0, -1.0, 1.0], [0.0, 0.0, 2.0]]),
    "asymmetric": np.array([[1.0, 2.0, 0.0], [5.0, 3.0, -1.0], [4.0, 0.0, 2.0]]),
}


def write_objective(m, X, path, terms):
    """The objective min <C, X> through `path`; the expression of the terms."""
    expr = PsdExpr([c for c, _ in terms], [X] * len(terms))
    if path == "psdobj":
        X.psdobj = terms[0][0]
    elif path == "setObjective":
        m.setObjective(expr, QVX.MINIMIZE)
    elif path == "addConstr":
        t = m.addVar(lb=-QVX.INFINITY, name="t")
        m.addConstr(expr <= t)
        m.setObjective(t + 0.0, QVX.MINIMIZE)
    return expr


@pytest.mark.filterwarnings("ignore:the matrix subclass:PendingDeprecationWarning")
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("value", VALUES)
@pytest.mark.parametrize("path, several", [("addPsdVar", False), ("psdobj", False),
                                           ("setObjective", False), ("addConstr", False),
                                           ("setObjective", True), ("addConstr", True)])
def test_one_matrix_means_one_model_on_every_path(capfd, form, value, path, several):
    """min <C, X> subject to tr X = 1 is the least eigenvalue of the symmetric reading of C's
    value (the sum of the readings of several terms), whatever C's storage and whichever path
    writes it; the model's value, getValue, a row's Activity and the read-back agree."""
    rng = np.random.default_rng(7)
    v = VALUES[value]
    make = FORMS[form]
    # several terms: C and its transpose, each in the same storage
    terms = [(make(v, rng), v)] + ([(make(v.T.copy(), rng), v.T)] if several else [])
    given = [dense(c) for c, _ in terms]
    assert given == [meant.tolist() for _, meant in terms]
    expected = sum(symmetric_reading(meant) for _, meant in terms)
    stored_as = [storage(c) for c, _ in terms]

    m = Model()
    X = m.addPsdVar(obj=terms[0][0]) if path == "addPsdVar" else m.addPsdVar(3)
    m.addConstr(X * np.eye(3) == 1)
    expr = write_objective(m, X, path, terms)
    m.addRange(expr, -QVX.INFINITY, QVX.INFINITY)
    m.ModelSense = QVX.MINIMIZE
    m.optimize()
    capfd.readouterr()

    least = np.linalg.eigvalsh(expected)[0]
    assert m.Status == QVX.Status.OPTIMAL
    assert m.ObjVal == pytest.approx(least, abs=1e-6)
    assert m.getObjective().getValue() == pytest.approx(m.ObjVal, abs=1e-9)
    assert expr.getValue() == pytest.approx(m.ObjVal, abs=1e-6)
    assert m.getConstrs()[-1].Activity == pytest.approx(m.ObjVal, abs=1e-6)
    if path != "addConstr":
        # a lone term reads back as the matrix given, several as their summed readings
        stored = expected.tolist() if several else given[0]
        assert dense(X.psdobj) == stored
        assert dense(m.getObjective().getCoeff(0)) == stored
    assert [storage(c) for c, _ in terms] == stored_as  # the user's matrices untouched


def five_cycle_laplacian():
    """A quarter of the 5-cycle's Laplacian, assembled the usual way: one (i, i), (j, j),
    (i, j), (j, i) group per edge, so each diagonal position is stored twice."""
    rows, cols, data = [], [], []
    for a in range(5):
        b = (a + 1) % 5
        rows += [a, b, a, b]
        cols += [a, b, b, a]
        data += [0.25, 0.25, -0.25, -0.25]
    return sp.coo_matrix((data, (rows, cols)), shape=(5, 5))


@pytest.mark.parametrize("path", ["addPsdVar", "psdobj", "setObjective", "addConstr"])
def test_max_cut_bound_of_the_five_cycle(capfd, tmp_path, path):
    """max <L/4, X> subject to diag X = 1 is (25 + 5 sqrt 5) / 8 on every path, and a model
    written to an SDPA file reads back solving the same."""
    L = five_cycle_laplacian()
    m = Model()
    X = m.addPsdVar(obj=L) if path == "addPsdVar" else m.addPsdVar(5)
    for i in range(5):
        m.addConstr(X * sp.coo_matrix(([1.0], ([i], [i])), shape=(5, 5)) == 1)
    if path == "psdobj":
        X.psdobj = L
    elif path == "setObjective":
        m.setObjective(X * L)
    elif path == "addConstr":
        t = m.addVar(lb=-QVX.INFINITY)
        m.addConstr(X * L >= t)
        m.setObjective(t + 0.0)
    m.ModelSense = QVX.MAXIMIZE
    m.optimize()
    bound = (25 + 5 * np.sqrt(5)) / 8
    assert m.Status == QVX.Status.OPTIMAL
    assert m.ObjVal == pytest.approx(bound, abs=1e-6)
    assert m.getObjective().getValue() == pytest.approx(m.ObjVal, abs=1e-9)
    if path != "addConstr":  # the format holds no free column
        m.write(str(tmp_path / "cut.dat-s"))
        back = read(str(tmp_path / "cut.dat-s"))
        back.optimize()
        assert back.Status == QVX.Status.OPTIMAL
        assert back.ObjVal == pytest.approx(bound, abs=1e-6)
    capfd.readouterr()


@pytest.mark.parametrize("write", [lambda m, e: m.setObjective(e), lambda m, e: m.addConstr(e >= 0)])
def test_a_coefficient_resized_since_its_term_was_made_is_refused(write):
    """Its entries would land on other cells of the PsdVar: (1, 0) of a 3 x 3 matrix is
    position 3, the (1, 1) of a 2 x 2 one."""
    m = Model()
    X = m.addPsdVar(2)
    C = sp.csr_matrix(np.array([[0.0, 0.0], [1.0, 0.0]]))
    e = X * C
    C.resize((3, 3))
    with pytest.raises(ValueError, match="coefficient has different dim from psd variable"):
        write(m, e)
    assert m.NumConstrs == 0 and dense(X.psdobj) == [[0.0, 0.0], [0.0, 0.0]]


@pytest.mark.parametrize("write", [lambda m, e: m.setObjective(e), lambda m, e: m.addConstr(e >= 0)])
def test_a_coefficient_resized_beyond_int_positions_is_refused(write):
    """A sparse matrix's shape costs it no memory: 2^33 x 2^31 cells, whose count overflows a
    64-bit product, are refused by their extents."""
    m = Model()
    X = m.addPsdVar(2)
    C = sp.coo_matrix(np.array([[1.0, 0.0], [0.0, 0.0]]))
    e = X * C
    C.resize((2**33, 2**31))
    with pytest.raises(OverflowError):
        write(m, e)
    assert m.NumConstrs == 0 and dense(X.psdobj) == [[0.0, 0.0], [0.0, 0.0]]


COMPLEX = np.array([[1.0, 1j], [-1j, 1.0]])


@pytest.mark.parametrize("write", [
    lambda m, X: m.addPsdVar(obj=COMPLEX),
    lambda m, X: setattr(X, "psdobj", COMPLEX),
    lambda m, X: setattr(X, "psdobj", sp.csr_matrix(COMPLEX)),
    lambda m, X: m.setObjective(X * COMPLEX),
    lambda m, X: m.addConstr(X * sp.coo_matrix(COMPLEX) >= 1),
])
def test_complex_coefficients_are_refused(write):
    """Dropping the imaginary parts would solve another matrix: every path refuses it and
    leaves the model as it was."""
    m = Model()
    X = m.addPsdVar(obj=np.eye(2))
    with pytest.raises(TypeError, match="complex"):
        write(m, X)
    assert (m.NumPsdVars, m.NumConstrs) == (1, 0)
    assert dense(X.psdobj) == np.eye(2).tolist()


def added(e, mult):
    r = PsdExpr()
    r.add(e, mult)
    return r


NARROW_CELLS = {
    "uint8": np.array([[1, 2], [2, 255]], dtype=np.uint8),
    "int8": np.array([[-128, 2], [2, 127]], dtype=np.int8),
    "int64": np.array([[np.iinfo(np.int64).min, 2], [2, 1]]),
    "bool": np.array([[True, False], [False, True]]),
    "float16": np.array([[0.1, 0.2], [0.2, 0.3]], dtype=np.float16),
    "float32": np.array([[0.1, 0.2], [0.2, 0.3]], dtype=np.float32),
}


@pytest.mark.parametrize("cells, form", [
    (cells, form) for name, cells in NARROW_CELLS.items()
    for form in ([np.asarray] if name == "float16" else [np.asarray, sp.csr_matrix])  # no sparse float16
], ids=lambda p: p.dtype.name if isinstance(p, np.ndarray) else p.__name__)
@pytest.mark.parametrize("operation, factor", [
    (lambda e: -e, -1.0), (lambda e: PsdExpr(1) - e, -1.0), (lambda e: 1 - e, -1.0),
    (lambda e: e * 3, 3.0), (lambda e: 0.1 * e, 0.1), (lambda e: added(e, 3), 3.0),
])
def test_scaled_coefficients_are_computed_in_doubles(n, cells, form, operation, factor):
    """A negated or scaled term holds factor times the matrix's value: an integer or bool
    matrix negated in its own type would wrap around or be refused, a float16 one scaled would
    round to half precision. The expression and the matrix operated on stay as they were."""
    matrix = form(cells)
    e = n.X * matrix
    result = operation(e)
    assert dense(result.getCoeff(0)) == (factor * cells.astype(np.float64)).tolist()
    assert dense(e.getCoeff(0)) == cells.tolist() and dense(matrix) == cells.tolist()


# --- text -------------------------------------------------------------------------------------

@pytest.mark.parametrize("build, text", [
    (lambda n: PsdExpr(), "<PsdExpr: >"),
    (lambda n: PsdExpr(0.0), "<PsdExpr: >"),
    (lambda n: PsdExpr(3), "<PsdExpr: 3.0>"),
    (lambda n: PsdExpr(-n.x), "<PsdExpr: - x>"),
    (lambda n: n.X * n.A, "<PsdExpr: (2, 2) * X>"),
    (lambda n: n.X * n.A + sp.eye(3) * n.Y + 2 * n.x - 1, "<PsdExpr: (2, 2) * X + (3, 3) * Y + 2.0 * x - 1.0>"),
    (lambda n: n.X * n.A - n.x, "<PsdExpr: (2, 2) * X - x>"),
    (lambda n: -(n.X * n.A) * 0, "<PsdExpr: (2, 2) * X>"),
])
def test_text(n, build, text):
    e = build(n)
    assert str(e) == repr(e) == text


def test_long_text_is_shortened(n):
    n.X.PsdVarName = "a" * 250
    assert str(n.X * n.A) == "<PsdExpr: (2, 2) * %s ... %s>" % ("a" * 114, "a" * 123)


# --- pickling ---------------------------------------------------------------------------------

def test_pickling(n):
    restored = pickle.loads(pickle.dumps(PsdExpr(2.5)))
    assert type(restored) is PsdExpr and described(restored) == ([], [], 2.5)
    for value in (PsdExpr(n.A, n.X), PsdExpr(n.x)):
        with pytest.raises(TypeError) as info:
            pickle.dumps(value)
        assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"
    e = PsdExpr()
    state = (List([n.A]), LinExpr(n.y), List([n.X]))
    e.__setstate__(state)
    assert described(e) == ([(A_, 0)], [(1.0, 1)], 0.0) and e.getLinExpr() is state[1]
    for bad, kind in [([], TypeError), ((List([n.A]), LinExpr(), List([])), ValueError),
                      ((List([]), 1.0, List([])), TypeError), ((List(), LinExpr()), ValueError)]:
        with pytest.raises(kind):
            e.__setstate__(bad)
    assert described(e) == ([(A_, 0)], [(1.0, 1)], 0.0)


# --- the model's reader ---------------------------------------------------------------------------

def test_the_model_reads_the_stores_and_asks_subclasses(n):
    identity = sp.eye(3)
    e = base(n) + PsdExpr(identity, n.Y)
    n.m.setObjective(e)
    assert dense(n.X.psdobj) == A_ and dense(n.Y.psdobj) == np.eye(3).tolist()
    assert (n.x.Obj, n.m.ObjCon) == (2.0, 1.0)

    class Halved(PsdExpr):
        def size(self):
            return 1

        def getConstant(self):
            return -1

    n.m.setObjective(Halved(e))
    assert dense(n.X.psdobj) == A_ and dense(n.Y.psdobj) == np.zeros((3, 3)).tolist()
    # A row's sides are shifted by the expression's own constant.
    n.m.addRange(Halved(e), 2, None)
    assert rows_of(n.m) == [([0], [2.0], 3.0, 1e20)]


# --- the garbage collector ------------------------------------------------------------------------

class Matrix(np.ndarray):
    pass


class Referable(PsdVar):
    pass


class Linear(LinExpr):
    pass


@pytest.mark.parametrize("field", ["coeffs_", "vars_", "lin_"])
def test_collector_breaks_cycles_through_each_field(n, field):
    e = PsdExpr()
    if field == "coeffs_":
        holder = np.eye(2).view(Matrix)
        e.addTerms(holder, n.X)
    elif field == "vars_":
        holder = new_handle(Referable, n.m, 0)
        e.addTerms(n.A, holder)
    else:
        holder = Linear()
        e.__setstate__((List(), holder, List()))
    holder.__dict__["expr"] = e
    probe = weakref.ref(holder)
    del e, holder
    gc.collect()
    assert probe() is None


@pytest.mark.parametrize("use", [
    lambda e, n: e.size(), lambda e, n: e.getCoeff(0), lambda e, n: e.getVar(0),
    lambda e, n: e.getLinExpr(), lambda e, n: e.getValue(), lambda e, n: e.getConstant(),
    lambda e, n: e.addConstant(1), lambda e, n: e.addTerms(n.A, n.X), lambda e, n: e.add(e),
    lambda e, n: e.clear(), lambda e, n: e.remove(0), lambda e, n: str(e),
    lambda e, n: pickle.dumps(e), lambda e, n: e + 1, lambda e, n: 1 - e, lambda e, n: -e,
    lambda e, n: e * 2, lambda e, n: e.__rmul__(2), lambda e, n: e <= 1, lambda e, n: e == 1, lambda e, n: e == [1, 2], lambda e, n: e != 1,
    lambda e, n: PsdExpr(e), lambda e, n: PsdExpr().add(e), lambda e, n: n.m.setObjective(e),
    lambda e, n: n.m.addRange(e, 0, 1),
])
def test_a_cleared_expression_refuses_every_use(n, use):
    e = base(n)
    clear_as_the_collector_does(e)
    with pytest.raises(TypeError):
        use(e, n)
    e.__init__(n.A, n.X)
    assert described(e) == ([(A_, 0)], [], 0.0)
