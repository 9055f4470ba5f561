"""Expressions into library rows: columns sorted, duplicates summed, zero sums kept,
constants moved into the sides, infinite sides unshifted; read back through the library's
C API and checked by solving small models with known optima."""
import numpy as np
import pytest
import scipy.sparse as sp

from derozozad import Constr, LinExpr, Model, PsdConstr, QVX, QuorvexError
from conftest import mark_removed, rows_of

INF = 1e20


@pytest.fixture
def m():
    return Model()


@pytest.fixture
def xyz(m):
    return [m.addVar(lb=-INF, name=n) for n in "xyz"]


@pytest.mark.parametrize("add, row", [
    (lambda m, x, y, z: m.addConstr(3 * y + 2 * x <= 4), ([0, 1], [2.0, 3.0], -INF, 4.0)),
    (lambda m, x, y, z: m.addConstr(x + x >= 1), ([0], [2.0], 1.0, INF)),
    (lambda m, x, y, z: m.addConstr(x - x == 0), ([0], [0.0], 0.0, 0.0)),
    (lambda m, x, y, z: m.addConstr(z + y + x + y - 2 * z <= 0), ([0, 1, 2], [1.0, 2.0, -1.0], -INF, 0.0)),
    (lambda m, x, y, z: m.addConstr(x + 2 <= 5), ([0], [1.0], -INF, 3.0)),
    (lambda m, x, y, z: m.addConstr(2 * x + 3 <= y + 1), ([0, 1], [2.0, -1.0], -INF, -2.0)),
    (lambda m, x, y, z: m.addConstr(x + 5 == [1, 7]), ([0], [1.0], -4.0, 2.0)),
    (lambda m, x, y, z: m.addConstr(2 * x == 4), ([0], [2.0], 4.0, 4.0)),
    (lambda m, x, y, z: m.addConstr(LinExpr(3) <= 5), ([], [], -INF, 2.0)),
    (lambda m, x, y, z: m.addConstr(x >= 1), ([0], [1.0], 1.0, INF)),
    (lambda m, x, y, z: m.addRange(x + 1, 2, 1e30), ([0], [1.0], 1.0, INF)),
    (lambda m, x, y, z: m.addRange(x, -1e25, None), ([0], [1.0], -INF, INF)),
    (lambda m, x, y, z: m.addRange(y + 1, -float("inf"), 3), ([1], [1.0], -INF, 2.0)),
    (lambda m, x, y, z: m.addRange(x - 2.5, -3, 10 ** 30), ([0], [1.0], -0.5, INF)),
    (lambda m, x, y, z: m.addRange(x + 1, -10 ** 400, 10 ** 400), ([0], [1.0], -INF, INF)),
    (lambda m, x, y, z: m.addRange(z, np.float64(1.5), np.int32(4)), ([2], [1.0], 1.5, 4.0)),
    (lambda m, x, y, z: m.addRange(x + 1, None, 1e20), ([0], [1.0], -INF, INF)),
])
def test_rows_reach_the_library_sorted_and_summed(m, xyz, add, row):
    c = add(m, *xyz)
    assert rows_of(m) == [row]
    assert m.getConstrs() == [c] and type(c) is Constr and c.index == 0
    assert [p.index for p in m.getPsdConstrs()] == [0]


def test_rows_share_columns_and_keep_their_order(m, xyz):
    x, y, z = xyz
    for expr in (x + y <= 1, y >= 0, LinExpr() <= 2, z - x + 4 * z == [0, 1]):
        m.addConstr(expr)
    assert rows_of(m) == [([0, 1], [1.0, 1.0], -INF, 1.0), ([1], [1.0], 0.0, INF),
                          ([], [], -INF, 2.0), ([0, 2], [-1.0, 5.0], 0.0, 1.0)]
    assert [c.index for c in m.getConstrs()] == [0, 1, 2, 3]
    assert [c.index for c in m.getPsdConstrs()] == [0, 1, 2, 3]


def test_subclasses_are_read_through_their_methods(m, xyz):
    x, y, _ = xyz

    class Doubled(LinExpr):
        def getCoeff(self, i):
            return 2 * LinExpr.getCoeff(self, i)

        def getConstant(self):
            return 10.0

    e = Doubled(x + 3 * y)
    m.addRange(e, 0, 20)
    assert rows_of(m) == [([0, 1], [2.0, 6.0], -10.0, 10.0)]


@pytest.mark.parametrize("side, exc", [("a", TypeError), ([1], TypeError), (1j, TypeError)])
def test_sides_must_be_numbers(m, xyz, side, exc):
    with pytest.raises(exc):
        m.addRange(xyz[0], side, 1)
    with pytest.raises(exc):
        m.addRange(xyz[0], 0, side)
    assert rows_of(m) == [] and m.getConstrs() == [] and m.getPsdConstrs() == []


def test_handles_of_another_model_or_removed_ones_are_refused(m, xyz):
    x, y, _ = xyz
    other = Model()
    w = other.addVar()
    with pytest.raises(QuorvexError) as info:
        m.addConstr(x + w <= 1)
    assert info.value.errno == -1 and info.value.message == \
        "Argument 'constr' holds an object of another model"
    with pytest.raises(QuorvexError, match="Argument 'expr' holds"):
        m.addRange(w, 0, 1)
    gone = m.addVar()
    mark_removed(gone)
    with pytest.raises(QuorvexError) as info:
        m.addConstr(y + gone >= 0)
    assert info.value.errno == -1 and info.value.message == "The object has been removed from its model"
    assert rows_of(m) == [] and rows_of(other) == [] and m.getConstrs() == []


@pytest.mark.parametrize("build, objective, sense, optimum", [
    # min x + y  s.t.  x + 2y >= 4, x - y in [-1, 1]: x = 2/3, y = 5/3.
    (lambda m, x, y: [m.addConstr(x + 2 * y + 1 >= 5), m.addConstr(x - y == [-1, 1])],
     lambda x, y: x + y, QVX.MINIMIZE, 7 / 3),
    # max 3x + 2y  s.t.  x + y <= 4 (constants on both sides), x <= 3.
    (lambda m, x, y: [m.addConstr(x + 3 <= 7 - y), m.addRange(x, None, 3)],
     lambda x, y: 3 * x + 2 * y, QVX.MAXIMIZE, 11.0),
    # min x  s.t.  2x - x + x >= 3: one column after summing.
    (lambda m, x, y: [m.addLConstr(2 * x - x + x, ">", 3)], lambda x, y: LinExpr(x),
     QVX.MINIMIZE, 1.5),
])
def test_small_models_solve_to_their_optimum(build, objective, sense, optimum, capsys):
    m = Model()
    x, y = m.addVar(), m.addVar()
    build(m, x, y)
    m.setObjective(objective(x, y), sense)
    m.optimize()
    assert m.Status == QVX.Status.OPTIMAL
    assert m.ObjVal == pytest.approx(optimum)


# --- semidefinite rows ------------------------------------------------------------------------

E00 = np.array([[1.0, 0.0], [0.0, 0.0]])


def test_semidefinite_rows_reach_the_library(m, capsys):
    x = m.addVar(name="x")
    X = m.addPsdVar(2, name="X")
    Y = m.addPsdVar(1, name="Y")
    Z = m.addPsdVar(2, name="Z")
    # X[0,0] = 1: two terms on X summed, one of them a CSR matrix with a stored zero.
    stored_zero = sp.csr_matrix(([1.0, 0.0], [0, 1], [0, 2, 2]), shape=(2, 2))
    row = m.addConstr(E00 * X + stored_zero * X + 3 == 5)
    # Terms on Z and Y first, then X: the PSD variables go to the library in index order.
    m.addRange(np.eye(2) * Z + np.array([[1.0]]) * Y + E00 * X + x, 4, None)
    m.addConstr(np.array([[2.0]]) * Y <= 6)
    assert type(row) is PsdConstr and row.index == 0
    assert [c.index for c in m.getConstrs()] == [0, 1, 2]
    # The linear parts and the sides: the constants moved into them.
    assert rows_of(m) == [([], [], 2.0, 2.0), ([0], [1.0], 4.0, INF), ([], [], -INF, 6.0)]
    m.setObjective(np.eye(2) * X + np.array([[1.0]]) * Y + np.eye(2) * Z + x, QVX.MINIMIZE)
    m.optimize()
    # X[0,0] = 1 makes trace(X) at least 1, and the second row asks for
    # trace(Z) + Y + x >= 3: the least objective is 4.
    assert m.Status == QVX.Status.OPTIMAL
    assert m.ObjVal == pytest.approx(4.0, abs=1e-5)
    assert X.PsdX[0, 0] == pytest.approx(1.0, abs=1e-5)
    # The expression's own matrices are never changed by the summing.
    assert stored_zero.nnz == 2 and np.array_equal(E00, [[1.0, 0.0], [0.0, 0.0]])


def test_semidefinite_rows_refuse_other_models_and_bad_sides(m):
    X = m.addPsdVar(2)
    other_model = Model()
    other = other_model.addPsdVar(2)
    for expr in (E00 * other <= 1, E00 * X + E00 * other >= 0):
        with pytest.raises(QuorvexError) as info:
            m.addConstr(expr)
        assert info.value.message == "Argument 'constr' holds an object of another model"
    with pytest.raises(QuorvexError, match="Argument 'expr' holds"):
        m.addRange(E00 * other, 0, 1)
    with pytest.raises(TypeError):
        m.addRange(E00 * X, None, None)
    with pytest.raises(TypeError):
        m.addRange(E00 * X, "a", 1)
    assert m.getConstrs() == [] and m.getPsdConstrs() == [] and m.NumConstrs == 0
