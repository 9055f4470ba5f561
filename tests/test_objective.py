"""The objective: setObjective replaces every part of the library model's objective,
getObjective builds it back as a LinExpr or QuadExpr."""
import numpy as np
import pytest
import scipy.sparse as sp

from derozozad import LinExpr, Model, PsdExpr, QuadExpr, QVX, QuorvexError
from conftest import mark_removed, objective_triplets, terms


@pytest.fixture
def m():
    return Model()


@pytest.fixture
def xyz(m):
    return [m.addVar(name=n) for n in "xyz"]


def dense(matrix):
    return matrix.toarray() if sp.issparse(matrix) else np.asarray(matrix)


def objs(m):
    return [v.Obj for v in m.getVars()]


def quadratic(q):
    return [(q.getCoeff(i), q.getVar1(i).index, q.getVar2(i).index) for i in range(q.size())]


def test_a_linear_objective_replaces_the_last_one(m, xyz):
    x, y, z = xyz
    m.setObjective(3 * z + 1, QVX.MAXIMIZE)
    m.setObjective(x + x + 2 * y - 7)
    assert objs(m) == [2.0, 2.0, 0.0] and m.ObjCon == -7.0 and m.ModelSense == QVX.MAXIMIZE
    got = m.getObjective()
    assert type(got) is LinExpr and terms(got) == ([(2.0, 0), (2.0, 1)], -7.0)
    # A zero sum is written as zero.
    m.setObjective(x - x + z, QVX.MINIMIZE)
    assert objs(m) == [0.0, 0.0, 1.0] and m.ModelSense == QVX.MINIMIZE and m.ObjCon == 0.0
    assert terms(m.getObjective()) == ([(1.0, 2)], 0.0)


def test_a_quadratic_objective_goes_as_triplets(m, xyz):
    x, y, z = xyz
    q = 3 * x * y + y * x + z * z + 2 * x + 5
    m.setObjective(q, QVX.MINIMIZE)
    # Not merged and not scaled, in the order the expression holds them.
    assert objective_triplets(m) == [(0, 1, 3.0), (0, 1, 1.0), (2, 2, 1.0)]
    assert objs(m) == [2.0, 0.0, 0.0] and m.ObjCon == 5.0
    got = m.getObjective()
    assert type(got) is QuadExpr and quadratic(got) == [(3.0, 0, 1), (1.0, 0, 1), (1.0, 2, 2)]
    assert terms(got.getLinExpr()) == ([(2.0, 0)], 5.0)
    # A linear objective, or a quadratic one without quadratic terms, removes them.
    m.setObjective(QuadExpr(y + 1))
    assert objective_triplets(m) == [] and objs(m) == [0.0, 1.0, 0.0]
    assert type(m.getObjective()) is LinExpr
    m.setObjective(x * y)
    m.setObjective(LinExpr())
    assert objective_triplets(m) == [] and objs(m) == [0.0] * 3
    assert terms(m.getObjective()) == ([], 0.0)


def test_the_sense_is_written_only_when_given(m, xyz):
    assert Model.setObjective.__defaults__ == (2000000000,)
    m.setObjective(xyz[0] + 0, QVX.MAXIMIZE)
    m.setObjective(xyz[1] + 0)
    m.setObjective(xyz[1] + 0, QVX.MAXINT)
    assert m.ModelSense == QVX.MAXIMIZE


@pytest.mark.parametrize("expr, sense, exc, text", [
    (lambda x: x, None, TypeError, "expr should be one of [LinExpr, QuadExpr, PsdExpr] type"),
    (lambda x: 2, None, TypeError, "expr should be one of [LinExpr, QuadExpr, PsdExpr] type"),
    (lambda x: x + 1, "max", TypeError, None),
    (lambda x: x + 1, 2 ** 40, OverflowError, None),
    (lambda x: x + 1, 3, QuorvexError, None),
])
def test_refused_objectives_change_nothing(m, xyz, expr, sense, exc, text):
    x, y, _ = xyz
    m.setObjective(2 * y + 1, QVX.MAXIMIZE)
    with pytest.raises(exc) as info:
        if sense is None:
            m.setObjective(expr(x))
        else:
            m.setObjective(expr(x), sense)
    if text is not None:
        assert str(info.value) == text
    assert objs(m) == [0.0, 2.0, 0.0] and m.ObjCon == 1.0 and m.ModelSense == QVX.MAXIMIZE


def objective_state(m):
    """Every part of the library model's objective."""
    return (m.ModelSense, m.ObjCon, [v.Obj for v in m.getVars() if v.index >= 0],
            objective_triplets(m),
            [dense(X.psdobj).tolist() for X in m.getPsdVars()])


NAN, INF = float("nan"), float("inf")


@pytest.mark.parametrize("expr, exc", [
    (lambda x, y, X, o: 3 * x + o["w"], QuorvexError),  # another model's variable
    (lambda x, y, X, o: o["gone"] + x, QuorvexError),  # a removed one
    (lambda x, y, X, o: 3 * x + NAN * y, QuorvexError),
    (lambda x, y, X, o: x + NAN, QuorvexError),
    (lambda x, y, X, o: x - INF, QuorvexError),
    (lambda x, y, X, o: x * o["w"] + y, QuorvexError),
    (lambda x, y, X, o: o["gone"] * x + y, QuorvexError),
    (lambda x, y, X, o: NAN * x * y + 3 * y + 2, QuorvexError),
    (lambda x, y, X, o: np.full((2, 2), NAN) * X + x, QuorvexError),
    (lambda x, y, X, o: np.eye(2) * o["W"] + x, QuorvexError),
    (lambda x, y, X, o: np.array([[1, "a"], [2, 3]], dtype=object) * X + x, TypeError),
    (lambda x, y, X, o: sp.coo_matrix(([1.0], ([5], [0])), shape=(2, 2)) * X + x, ValueError),
])
@pytest.mark.parametrize("sense", [QVX.MINIMIZE, QVX.MAXINT, 3])
def test_a_refused_objective_leaves_every_part_as_it_was(m, xyz, expr, exc, sense):
    x, y, z = xyz
    X = m.addPsdVar(2)
    other = Model()
    o = {"w": other.addVar(), "W": other.addPsdVar(2), "gone": m.addVar()}
    mark_removed(o["gone"])
    m.setObjective(x * y + 2 * x * x + x + 2 * y + 5, QVX.MAXIMIZE)
    X.psdobj = np.array([[1.0, 0.5], [0.5, 2.0]])
    before = objective_state(m)
    with pytest.raises(exc):
        m.setObjective(expr(x, y, X, o), sense)
    assert objective_state(m) == before


def test_handles_of_another_model_or_removed_ones_are_refused(m, xyz):
    x, y, _ = xyz
    w = Model().addVar()
    for expr, argument in ((x + w, "expr"), (x * w + y, "expr")):
        with pytest.raises(QuorvexError) as info:
            m.setObjective(expr)
        assert info.value.message == "Argument '%s' holds an object of another model" % argument
    assert objective_triplets(m) == []
    gone = m.addVar()
    mark_removed(gone)
    for expr in (gone + x, gone * x):
        with pytest.raises(QuorvexError) as info:
            m.setObjective(expr)
        assert info.value.message == "The object has been removed from its model"
    assert objective_triplets(m) == []


def test_the_objective_solves(m, xyz, capsys):
    x, y, _ = xyz
    m.addConstr(x + y >= 2)
    m.setObjective((x - 1) * (x - 1) + y * y + 0, QVX.MINIMIZE)
    m.optimize()
    assert m.Status == QVX.Status.OPTIMAL
    # min (x-1)^2 + y^2 on x + y >= 2: x = 1.5, y = 0.5.
    assert x.X == pytest.approx(1.5, abs=1e-5) and y.X == pytest.approx(0.5, abs=1e-5)
    assert m.ObjVal == pytest.approx(0.5, abs=1e-5)


def test_a_semidefinite_objective(m, xyz):
    x = xyz[0]
    X, Y = m.addPsdVar(2), m.addPsdVar(2)
    A = np.array([[1.0, 0.5], [0.5, 2.0]])
    S = sp.coo_matrix(([3.0], ([1], [1])), shape=(2, 2))
    m.setObjective(A * Y + 2 * x + 1, QVX.MAXIMIZE)
    m.setObjective(A * X + S * X + x - 4, QVX.MINIMIZE)
    assert np.array_equal(X.psdobj, [[1.0, 0.5], [0.5, 5.0]]) and Y.psdobj.nnz == 0
    assert objs(m) == [1.0, 0.0, 0.0] and m.ObjCon == -4.0
    got = m.getObjective()
    assert type(got) is PsdExpr and got.size() == 1 and got.getVar(0).index == 0
    assert np.array_equal(dense(got.getCoeff(0)), [[1.0, 0.5], [0.5, 5.0]])
    assert terms(got.getLinExpr()) == ([(1.0, 0)], -4.0)
    # The expression's matrices stay as they were.
    assert np.array_equal(A, [[1.0, 0.5], [0.5, 2.0]]) and S.nnz == 1
    # Sparse objective matrices come back as one term too.
    m.setObjective(S * Y + 0)
    got = m.getObjective()
    assert got.size() == 1 and got.getVar(0).index == 1
    assert np.array_equal(dense(got.getCoeff(0)), [[0.0, 0.0], [0.0, 3.0]])


def test_semidefinite_and_quadratic_terms_cannot_come_back_as_one(m, xyz):
    x = xyz[0]
    X = m.addPsdVar(2)
    m.setObjective(x * x + 0)
    X.psdobj = np.eye(2)
    with pytest.raises(QuorvexError) as info:
        m.getObjective()
    assert info.value.errno == -1 and "semidefinite and quadratic" in info.value.message
    m.setObjective(np.eye(2) * X + 0)
    assert objective_triplets(m) == [] and type(m.getObjective()) is PsdExpr
