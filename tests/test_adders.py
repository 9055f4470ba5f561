"""Adding variables and rows: addVar, addVars, addPsdVar, addConstr, addConstrs, addLConstr
and addRange, with their defaults, names, per-element values, dispatch and messages."""
import numpy as np
import pytest
import scipy.sparse as sp

import derozozad
from derozozad import (Column, Constr, LinExpr, MConstr, MVar, Model, PsdConstr, PsdVar, QVX,
                       QuorvexError, TempConstr, Var, tupledict)
from conftest import mark_removed, refused, rows_of

INF = 1e20
DISPOSED = "The model has been disposed or was never created"


@pytest.fixture
def m():
    return Model()


def columns(m, *names):
    """The named attributes of every column, one tuple per column."""
    return [tuple(getattr(v, n) for n in names) for v in m.getVars()]


# --- addVar -------------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, lb, ub, obj, vtype, name", [
    ({}, 0.0, INF, 0.0, b"C", ""),
    ({"lb": -1, "ub": np.float64(2.5), "obj": 3, "vtype": "I", "name": "y"}, -1.0, 2.5, 3.0, b"I", "y"),
    ({"vtype": "Binary", "name": "bé"}, 0.0, INF, 0.0, b"B", "bé"),
    ({"vtype": QVX.SEMICONT, "name": None}, 0.0, INF, 0.0, b"S", ""),
])
def test_add_var(m, kwargs, lb, ub, obj, vtype, name):
    first = m.addVar()
    v = m.addVar(**kwargs)
    assert type(v) is Var and v.index == 1 and m.getVars() == [first, v]
    assert (v.LB, v.UB, v.Obj, v.VType, v.VarName) == (lb, ub, obj, vtype, name)


def test_add_var_takes_its_arguments_by_position(m):
    v = m.addVar(1, 2, 3, "N", "n", None)
    assert columns(m, "LB", "UB", "Obj", "VType", "VarName") == [(1.0, 2.0, 3.0, b"N", "n")]
    assert v is m.getVars()[-1]


@pytest.mark.parametrize("kwargs, exc, text", [
    ({"lb": "1"}, TypeError, "must be real number, not str"), ({"ub": None}, TypeError, None),
    ({"vtype": 1}, TypeError, "Argument 'vtype' has incorrect type (expected str, got int)"),
    ({"vtype": np.str_("C")}, TypeError,
     "Argument 'vtype' has incorrect type (expected str, got numpy.str_)"),
    ({"name": b"x"}, TypeError, "Argument 'name' has incorrect type (expected str, got bytes)"),
    ({"column": 1}, TypeError,
     "Argument 'column' has incorrect type (expected derozozad.Column, got int)"),
    ({"vtype": None}, TypeError, None),
    ({"vtype": ""}, QuorvexError, None), ({"vtype": "X"}, QuorvexError, None),
    ({"name": "a\0b"}, ValueError, "embedded null character"),
])
def test_add_var_failures_add_nothing(m, kwargs, exc, text):
    refused(exc, text, lambda: m.addVar(**kwargs))
    assert m.getVars() == [] and m.NumVars == 0


def test_add_var_with_a_column(m):
    x = m.addVar()
    rows = [m.addConstr(x >= k) for k in range(6)]
    column = Column()
    for coeff, row in [(1.0, 5), (2.0, 2), (3.0, 5), (1.0, 3), (-1.0, 3)]:
        column.addTerms(coeff, rows[row])
    v = m.addVar(obj=1.0, column=column)
    assert v.index == 1
    assert [r[:2] for r in rows_of(m)] == [([0], [1.0]), ([0], [1.0]), ([0, 1], [1.0, 2.0]),
                                           ([0, 1], [1.0, 0.0]), ([0], [1.0]), ([0, 1], [1.0, 4.0])]

    class Sub(Column):
        pass

    m.addVar(column=Sub(2.5, rows[0]))
    m.addVar(column=Column())
    assert rows_of(m)[0][:2] == ([0, 2], [1.0, 2.5]) and m.NumVars == 4


def test_add_var_refuses_rows_of_another_model_or_removed_ones(m):
    x = m.addVar()
    c = m.addConstr(x >= 0)
    other = Model()
    foreign = other.addConstr(other.addVar() >= 0)
    with pytest.raises(QuorvexError) as info:
        m.addVar(column=Column([1.0, 1.0], [c, foreign]))
    assert info.value.message == "Argument 'column' holds an object of another model"
    mark_removed(c)
    with pytest.raises(QuorvexError) as info:
        m.addVar(column=Column(1.0, c))
    assert info.value.message == "The object has been removed from its model"
    assert m.NumVars == 1 and rows_of(other)[0][:2] == ([0], [1.0])


def test_add_var_defaults_are_fixed_at_start_up(m, monkeypatch):
    assert Model.addVar.__defaults__ == (0.0, 1e20, 0.0, "C", "", None)
    assert type(Model.addVar.__defaults__[1]) is float
    monkeypatch.setattr(Model.addVar, "__defaults__", (5.0, 6.0, 7.0, "B", "z", None))
    monkeypatch.setattr(type(QVX), "INFINITY", 3.0)
    m.addVar()
    assert columns(m, "LB", "UB", "VType", "VarName") == [(0.0, INF, b"C", "")]


# --- addMVar ------------------------------------------------------------------------------

def names(m):
    return [v.VarName for v in m.getVars()]


@pytest.mark.parametrize("shape, name, expected", [
    ((2, 2), "x", ["x[0,0]", "x[0,1]", "x[1,0]", "x[1,1]"]),
    ([2, 2], "", ["[0,0]", "[0,1]", "[1,0]", "[1,1]"]),
    ((3,), "x y", ["x y[0]", "x y[1]", "x y[2]"]),
    ((2, 1, 1), None, ["", ""]),
    ((2,), ["a", np.str_("b")], ["a", "b"]),
    ((2,), np.array(["c", None], dtype=object), ["c", ""]),
])
def test_add_mvar_names(m, shape, name, expected):
    x = m.addMVar(shape, name=name)
    assert type(x) is MVar and x.shape == tuple(shape)
    assert names(m) == expected and x.tolist() == np.array(m.getVars()).reshape(shape).tolist()


def test_add_mvar_per_variable_values(m):
    x = m.addMVar((2, 2), lb=[[1, 2], [3, 4]], ub=np.full(4, 9.0), obj=0.5, vtype="CB")
    y = m.addMVar((2, 2), lb=[1, 2, 3, 4], vtype=["C", "B", "I", np.str_("C")])
    assert columns(m, "LB", "UB", "Obj", "VType")[:4] == [
        (1.0, 9.0, 0.5, b"C"), (2.0, 9.0, 0.5, b"C"), (3.0, 9.0, 0.5, b"C"), (4.0, 9.0, 0.5, b"C")]
    assert columns(m, "LB", "VType")[4:] == [(1.0, b"C"), (2.0, b"B"), (3.0, b"I"), (4.0, b"C")]
    assert [v.index for v in y.tolist()[1]] == [6, 7] and x.getAttr("LB")[0, 1] == 2.0
    empty = m.addMVar((0, 3))
    assert empty.shape == (0, 3) and m.NumVars == 8


@pytest.mark.parametrize("args, kwargs, exc, text", [
    (((),), {}, ValueError, "empty shape"),
    ((3,), {}, TypeError, None),
    (((2, 2),), {"lb": [1, 2, 3]}, ValueError, "lb doesn't have enough elements"),
    (((2, 2),), {"ub": [1, 2, 3, 4, 5]}, ValueError, "ub doesn't have enough elements"),
    (((2, 2),), {"obj": [[1, 2]]}, ValueError, "obj doesn't have enough elements"),
    (((2, 2),), {"vtype": ["C"]}, ValueError, "vtype doesn't have enough elements"),
    (((2, 2),), {"name": ["a", "b", "c"]}, ValueError, "name doesn't have enough elements"),
    (((2,),), {"vtype": [None, "C"]}, TypeError, None),
    (((2,),), {"vtype": 1}, TypeError,
     "Argument 'vtype' has incorrect type (expected str, got int)"),
    (((-1,),), {}, ValueError, None),
])
def test_add_mvar_failures(m, args, kwargs, exc, text):
    refused(exc, text, lambda: m.addMVar(*args, **kwargs))
    assert m.NumVars == 0


def test_add_mvar_failing_at_a_later_variable_adds_none(m):
    with pytest.raises(TypeError):
        m.addMVar((3,), vtype=np.array(["C", "B", None], dtype=object))
    assert m.NumVars == 0 and len(m.getVars()) == 0


def test_add_mvar_defaults(m):
    assert Model.addMVar.__defaults__ == (0.0, 1e20, 0.0, "C", "")


class CallsAddVar(Model):
    """A Model whose addMVar goes through addVar, looked up, for every variable."""


@pytest.mark.parametrize("shape, kwargs", [
    ((2, 3), {}),
    ((4,), {"lb": -1, "ub": np.float64(2.5), "obj": np.arange(4.0), "vtype": "I", "name": "x"}),
    ((2, 2), {"lb": np.arange(8.0)[::2].reshape(2, 2), "ub": [[1, 2], [3, 4]], "name": None}),
    ((3,), {"obj": np.array([1, 2, 3]), "vtype": np.str_("B"), "name": np.str_("é")}),
    ((2,), {"lb": 2 ** 1100}),
    ((2,), {"name": "bad\udc80"}),
    ((2,), {"name": "nul\0"}),
    ((2,), {"vtype": ""}),
    ((2,), {"vtype": "CB"}),
    pytest.param((2,), {"obj": np.ma.masked_array([1.0, 2.0], mask=[False, True])},
                 marks=pytest.mark.filterwarnings("ignore:Warning. converting a masked element")),
])
def test_add_mvar_adds_what_add_var_adds(shape, kwargs):
    """addMVar of a Model reads plain arguments without calling addVar per variable: the
    same columns, names, failures and messages as the per-variable calls."""
    outcomes = []
    for model in (Model(), CallsAddVar()):
        try:
            model.addMVar(shape, **kwargs)
            error = None
        except Exception as e:  # noqa: BLE001 - compared below
            error = (type(e), str(e))
        outcomes.append((error, columns(model, "LB", "UB", "Obj", "VType", "VarName")))
    assert outcomes[0] == outcomes[1]


def test_add_mvar_on_a_disposed_model():
    for model in (Model(), CallsAddVar()):
        model.dispose()
        refused(QuorvexError, DISPOSED, lambda: model.addMVar((2,)))


# --- addVars ------------------------------------------------------------------------------

def keys_and_names(td):
    return [(k, v.VarName) for k, v in td.items()]


@pytest.mark.parametrize("args, kwargs, expected", [
    ((2, 3), {}, [((i, j), "") for i in range(2) for j in range(3)]),
    ((3,), {"name": "y"}, [(0, "y[0]"), (1, "y[1]"), (2, "y[2]")]),
    ((["new york", "b"], range(1)), {"name": "c"}, [(("new york", 0), "c['newyork',0]"),
                                                     (("b", 0), "c['b',0]")]),
    ((["a", "b"],), {"name": None}, [("a", ""), ("b", "")]),
    ((True, (x for x in "pq")), {"name": "t"}, [((0, "p"), "t[0,'p']"), ((0, "q"), "t[0,'q']")]),
    ((2,), {"name": ["first", np.str_("second")]}, [(0, "first"), (1, "second")]),
    ((2,), {"name": np.array(["u", None], dtype=object)}, [(0, "u"), (1, "")]),
    ((0, 5), {}, []),
])
def test_add_vars_keys_and_names(m, args, kwargs, expected):
    td = m.addVars(*args, **kwargs)
    assert type(td) is tupledict and keys_and_names(td) == expected
    assert m.getVars() == list(td.values())


def test_add_vars_per_variable_values(m):
    td = m.addVars(2, 2, lb=[[1, 2], [3, 4]], ub=np.full((2, 2), 9.0), obj=0.5,
                   vtype=np.array(["C", "B", "I", "C"]))
    assert columns(m, "LB", "UB", "Obj", "VType") == [
        (1.0, 9.0, 0.5, b"C"), (2.0, 9.0, 0.5, b"B"), (3.0, 9.0, 0.5, b"I"), (4.0, 9.0, 0.5, b"C")]
    assert list(td) == [(0, 0), (0, 1), (1, 0), (1, 1)]


def test_add_vars_failing_at_a_later_variable_adds_none(m):
    with pytest.raises(IndexError):
        m.addVars(2, 2, lb=[1, 2, 3])
    assert columns(m, "LB") == []
    with pytest.raises(TypeError):
        m.addVars(2, vtype=[None, "C"])
    assert m.NumVars == 0
    # A key listed twice adds a second variable, whose handle replaces the first.
    td = m.addVars([7, 7])
    assert m.NumVars == 2 and list(td.values()) == [m.getVars()[1]]


@pytest.mark.parametrize("args, kwargs, exc, text", [
    ((), {}, ValueError, "empty indices"),
    ((np.int64(2),), {}, TypeError, None),
    ((None,), {}, TypeError, None),
    ((2,), {"size": 3}, TypeError, "addVars() got an unexpected keyword argument 'size'"),
])
def test_add_vars_failures(m, args, kwargs, exc, text):
    refused(exc, text, lambda: m.addVars(*args, **kwargs))
    assert m.NumVars == 0


def test_add_vars_defaults(m):
    assert Model.addVars.__defaults__ is None
    assert list(Model.addVars.__kwdefaults__.items()) == [
        ("lb", 0.0), ("ub", 1e20), ("obj", 0.0), ("vtype", "C"), ("name", "")]


def test_array_adders_call_the_models_own_add_var():
    class Counting(Model):
        calls = []

        def addVar(self, *args):
            self.calls.append(args)
            return Model.addVar(self, *args)

    m = Counting()
    m.addVars(["a"], ["b"], lb=1, name="v")
    m.addMVar((1,), ub=2.0, vtype="B", name="w")
    assert Counting.calls == [(1, 1e20, 0.0, "C", "v['a','b']"), (0.0, 2.0, 0.0, "B", "w[0]")]


# --- addPsdVar ----------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, exc, text", [
    ({}, ValueError, "one of arguments {`dim`, `obj`} should be provided"),
    ({"dim": 0}, ValueError, "one of arguments {`dim`, `obj`} should be provided"),
    ({"dim": -1}, ValueError, "one of arguments {`dim`, `obj`} should be provided"),
    ({"dim": 2, "name": None}, TypeError, None),
    ({"name": None}, TypeError, None),
    ({"obj": [[1, 0], [0, 1]]}, TypeError, "obj should be a numpy 2d-array or scipy sparse matrix"),
    ({"obj": np.ones(3)}, TypeError, "obj should be a numpy 2d-array or scipy sparse matrix"),
    ({"obj": np.ones((2, 3))}, ValueError, "obj should be a square matrix"),
    ({"dim": 2 ** 31}, OverflowError, None),
])
def test_add_psd_var_failures(m, kwargs, exc, text):
    refused(exc, text, lambda: m.addPsdVar(**kwargs))
    assert m.getPsdVars() == [] and m.NumPsdVars == 0


def dense(matrix):
    return matrix.toarray() if sp.issparse(matrix) else np.asarray(matrix)


@pytest.mark.parametrize("obj, dim, expected", [
    (None, 2, np.zeros((2, 2))),
    (np.array([[1, 2], [2, 0]]), 5, [[1, 2], [2, 0]]),
    (sp.csr_matrix(([1.0, 0.0, 2.0, 3.0], [0, 1, 0, 1], [0, 2, 4]), shape=(2, 2)), 0,
     [[1, 0], [2, 3]]),
    (sp.coo_array(([1.0, 2.0, -0.5], ([0, 1, 0], [1, 0, 1])), shape=(2, 2)), 0,
     [[0, 0.5], [2, 0]]),
    (np.zeros((3, 3)), 0, np.zeros((3, 3))),
    (np.array([[4.0]], dtype=np.float32), 0, [[4.0]]),
])
def test_add_psd_var_objective_matrices(m, obj, dim, expected):
    m.addPsdVar(1)
    v = m.addPsdVar(dim, obj, name="X")
    assert type(v) is PsdVar and v.index == 1 and m.getPsdVars()[1] is v
    assert v.PsdVarName == "X" and v.dim == len(expected)
    # Nonzero entries only, as stored: neither triangle is mirrored into the other.
    assert np.array_equal(dense(v.psdobj), np.asarray(expected, dtype=float))


def test_add_psd_var_defaults():
    assert Model.addPsdVar.__defaults__ == (0, None, "")


# --- addConstr ----------------------------------------------------------------------------

@pytest.fixture
def xy(m):
    return m.addVar(name="x"), m.addVar(name="y")


@pytest.mark.parametrize("constr, text", [
    (None, "Argument 'constr' has incorrect type (expected derozozad.TempConstr, got NoneType)"),
    (1, "Argument 'constr' has incorrect type (expected derozozad.TempConstr, got int)"),
    ("x <= 1", "Argument 'constr' has incorrect type (expected derozozad.TempConstr, got str)"),
])
def test_add_constr_takes_a_comparison(m, xy, constr, text):
    with pytest.raises(TypeError) as info:
        m.addConstr(constr)
    assert str(info.value) == text


def test_add_constr_refuses_quadratic_rows_and_indicators(m, xy):
    x, y = xy
    with pytest.raises(TypeError) as info:
        m.addConstr(x * y <= 1)
    assert str(info.value) == "quadratic constraint is not currently supported"
    with pytest.raises(TypeError) as info:
        m.addConstr((x >= 1) >> (y <= 2))
    assert str(info.value) == ("an indicator constraint (condition >> constraint) is added by"
                               " addGenConstrIndicator, not addConstr")
    assert rows_of(m) == [] and m.getConstrs() == [] and m.getPsdConstrs() == []


@pytest.mark.parametrize("constr, row", [
    (lambda x, y: TempConstr.new(x, 1, 2), ([0], [1.0], 1.0, 2.0)),
    (lambda x, y: TempConstr.new(3, None, 5), ([], [], -INF, 2.0)),
    (lambda x, y: x + y <= 1, ([0, 1], [1.0, 1.0], -INF, 1.0)),
])
def test_add_constr_converts_the_expression(m, xy, constr, row):
    c = m.addConstr(constr(*xy), name=None)
    assert type(c) is Constr and type(m.getPsdConstrs()[0]) is PsdConstr
    assert rows_of(m) == [row]


@pytest.mark.parametrize("name, exc", [(1, TypeError), (b"c", TypeError), ("a\0", ValueError)])
def test_row_names_must_be_text(m, xy, name, exc):
    for add in (lambda: m.addConstr(xy[0] <= 1, name), lambda: m.addRange(xy[0], 0, 1, name),
                lambda: m.addLConstr(xy[0], "<", 1, name)):
        with pytest.raises(exc):
            add()
    assert m.getConstrs() == [] and rows_of(m) == []


def test_row_names_reach_the_library(m, xy, tmp_path, capsys):
    x, y = xy
    m.addConstr(x <= 1, "cap")
    m.addConstr(x >= 0, None)
    m.addRange(y, 0, 1, None)
    m.addLConstr(x, "<", 4, name=None)
    m.addLConstr(y, ">", 0, "low")
    path = tmp_path / "m.lp"
    m.write(str(path))
    text = path.read_text()
    assert "cap:" in text and "low:" in text


# --- matrix rows ----------------------------------------------------------------------------

def test_add_constr_of_a_matrix_adds_its_rows_in_one_call(m, tmp_path, capsys):
    X = m.addMVar((2, 2), name="X")
    rows = m.addConstr(X <= 1, name="c")
    assert type(rows) is MConstr and rows.shape == (2, 2)
    assert [c.index for c in rows.tolist()[1]] == [2, 3] and m.getConstrs() == [
        c for row in rows.tolist() for c in row]
    assert [c.index for c in m.getPsdConstrs()] == [0, 1, 2, 3]
    assert rows_of(m) == [([k], [1.0], -INF, 1.0) for k in range(4)]
    assert [c.ConstrName for c in m.getConstrs()] == ["c[0,0]", "c[0,1]", "c[1,0]", "c[1,1]"]
    for name in ("", None):
        more = m.addConstr(X[0] + 2 >= np.array([3.0, 4.0]), name=name)
        assert more.shape == (2,) and [c.ConstrName for c in more.tolist()] == ["", ""]
    assert rows_of(m)[4:] == [([0], [1.0], 1.0, INF), ([1], [1.0], 2.0, INF)] * 2


def test_sparse_products_become_rows(m):
    z = m.addMVar((3,))
    A = sp.csr_matrix(np.array([[1.0, 2.0, 0.0], [0.0, 0.0, 3.0]]))
    rows = m.addConstr(A @ z + 1 >= np.array([[5.0], [7.0]])[:, 0])
    assert rows.shape == (2,)
    assert rows_of(m) == [([0, 1], [1.0, 2.0], 4.0, INF), ([2], [3.0], 6.0, INF)]
    empty = m.addConstr(z[0:0] + 0 <= 1)
    assert type(empty) is MConstr and empty.shape == (0,) and m.NumConstrs == 2
    # Equal to an array of two values: one equality per row, not a range for each.
    m.addConstr(A @ z == np.array([5.0, 7.0]))
    assert rows_of(m)[2:] == [([0, 1], [1.0, 2.0], 5.0, 5.0), ([2], [3.0], 7.0, 7.0)]


def test_a_failing_matrix_adds_no_row(m):
    X = m.addMVar((3,))
    e = X + 0
    e[2].item().addTerms(float("nan"), X[0].item())
    with pytest.raises(QuorvexError):
        m.addConstr(e <= 1)
    other = Model().addMVar((3,))
    with pytest.raises(QuorvexError) as info:
        m.addConstr(other + X <= 1)
    assert info.value.message == "Argument 'constr' holds an object of another model"
    with pytest.raises(TypeError):
        m.addConstr(X * X <= 1)
    assert m.NumConstrs == 0 and m.getConstrs() == [] and m.getPsdConstrs() == []


# --- addConstrs ---------------------------------------------------------------------------

def test_add_constrs_keys_and_names(m, xy):
    x, y = xy
    v = m.addVars(2, 2)
    one = m.addConstrs((x + i <= 5 for i in range(3)), name="c")
    two = m.addConstrs((v[i, j] <= 1 for i in range(2) for j in range(2)), name="d")
    words = m.addConstrs((y >= len(w) for w in ["a b", "cd"]), name="e")
    unnamed = m.addConstrs(y <= i for i in range(2))
    assert list(one) == [0, 1, 2] and list(two) == [(0, 0), (0, 1), (1, 0), (1, 1)]
    assert list(words) == ["a b", "cd"] and list(unnamed) == [0, 1]
    assert [c for td in (one, two, words, unnamed) for c in td.values()] == m.getConstrs()
    assert [r[3] for r in rows_of(m)[:3]] == [5.0, 4.0, 3.0]


def test_add_constrs_names_through_the_library(m, xy, tmp_path, capsys):
    x, y = xy
    m.addConstrs((x + i <= 5 for i in range(2)), name="c")
    m.addConstrs((y >= len(w) for w in ["a b"]), name="e")
    m.addConstrs((x + y <= k for k in [1]), name=None)
    path = tmp_path / "m.lp"
    m.write(str(path))
    # LP files escape the brackets; reading the file back decodes them.
    back = derozozad.read(str(path))
    names = [c.ConstrName for c in back.getConstrs()]
    assert names[:3] == ["c[0]", "c[1]", "e['ab']"]


def test_add_constrs_counts_when_the_frame_has_no_loop_variable(m, xy):
    x, _ = xy
    rows = [x <= 1, x <= 2, x <= 3]

    def feed():
        yield from rows

    td = m.addConstrs(feed())
    assert list(td) == [0, 1, 2] and len(m.getConstrs()) == 3
    # Two items with the same key both add rows; the later handle stays.
    td = m.addConstrs(x >= k for k in [0, 0])
    assert list(td) == [0] and td[0] is m.getConstrs()[-1] and len(m.getConstrs()) == 5


class Key:
    """A loop value whose hash and equality are user code."""

    def __init__(self, n):
        self.n = n

    def __hash__(self):
        return self.n

    def __eq__(self, other):
        return isinstance(other, Key) and other.n == self.n


def test_add_constrs_keys_keep_the_order_of_the_rows(m, xy):
    x, _ = xy
    two = Key(2)
    values = [1, two, 1000, 1, 7.5, (2, "a")]
    td = m.addConstrs(x <= 1 for k in values)
    rows = m.getConstrs()
    assert list(td) == [1, two, 1000, 7.5, (2, "a")]
    assert list(td.values()) == [rows[3], rows[1], rows[2], rows[4], rows[5]]
    td = m.addConstrs(x <= i for j in range(1000, 1002) for i in range(2))
    assert list(td) == [(1000, 0), (1000, 1), (1001, 0), (1001, 1)]


def test_add_constrs_failures(m, xy):
    x, y = xy
    with pytest.raises(TypeError) as info:
        m.addConstrs([x <= 1])
    assert str(info.value) == "list object is not an iterator"
    with pytest.raises(AttributeError):
        m.addConstrs(iter([x <= 1, x <= 2]))
    assert m.getConstrs() == []
    with pytest.raises(TypeError) as info:
        m.addConstrs(x <= 1 if i == 0 else i for i in range(2))
    assert str(info.value) == "only accept generator which generates TempConstr value"
    assert len(m.getConstrs()) == 0
    with pytest.raises(TypeError):
        m.addConstrs(x * y <= 1 for i in range(2))
    assert len(m.getConstrs()) == 0


def test_add_constrs_calls_the_models_own_add_constr():
    class Logging(Model):
        seen = []

        def addConstr(self, constr, name=""):
            self.seen.append(name)
            return Model.addConstr(self, constr, name)

    m = Logging()
    x = m.addVar()
    m.addConstrs((x <= i for i in range(2)), name="r")
    m.addLConstr(x, "<", 1, "s")
    assert Logging.seen == ["r[0]", "r[1]", "s"]


# --- addLConstr ---------------------------------------------------------------------------

@pytest.mark.parametrize("args, row", [
    (lambda x, y: (x, ">", 3), ([0], [1.0], 3.0, INF)),
    (lambda x, y: (x + y, "=", y), ([0, 1], [1.0, 0.0], 0.0, 0.0)),
    (lambda x, y: (2, "<", x), ([0], [-1.0], -INF, -2.0)),
    (lambda x, y: (x + 1 <= y,), ([0, 1], [1.0, -1.0], -INF, -1.0)),
    (lambda x, y: (TempConstr.new(4, 1, 5),), ([], [], -3.0, 1.0)),
])
def test_add_l_constr(m, xy, args, row):
    assert type(m.addLConstr(*args(*xy))) is Constr
    assert rows_of(m) == [row]


@pytest.mark.parametrize("args, exc, text", [
    (lambda x, y: (x <= 3, "<"), ValueError, "sense and rhs should be None if lhs is s TempConstr"),
    (lambda x, y: (x <= 3, None, 1), ValueError,
     "sense and rhs should be None if lhs is s TempConstr"),
    (lambda x, y: (x * x <= 3,), TypeError,
     "expression in TempConstr shoud be one of [constant, Var, LinExpr] type"),
    (lambda x, y: (x * x, "<", 1), TypeError,
     "lhs shoud be one of [constant, Var, LinExpr, TempConstr] type"),
    (lambda x, y: ("x", "<", 1), TypeError,
     "lhs shoud be one of [constant, Var, LinExpr, TempConstr] type"),
    (lambda x, y: (x, "<"), ValueError, "sense and rhs can not be None if lhs is not a TempConstr"),
    (lambda x, y: (x, None, 1), ValueError,
     "sense and rhs can not be None if lhs is not a TempConstr"),
    (lambda x, y: (x, "<", x * y), TypeError,
     "rhs shoud be one of [constant, Var, LinExpr, TempConstr] type"),
    (lambda x, y: (x, "<=", 3), QuorvexError, "Invalid sense `<=`"),
    (lambda x, y: (x, 1, 3), QuorvexError, "Invalid sense `1`"),
])
def test_add_l_constr_failures(m, xy, args, exc, text):
    with pytest.raises(exc) as info:
        m.addLConstr(*args(*xy))
    assert str(info.value) == text
    if exc is QuorvexError:
        assert info.value.errno == -1
    assert m.getConstrs() == []


# --- addRange -----------------------------------------------------------------------------

def test_add_range(m, xy):
    x, y = xy
    e = x + 2 * y
    assert type(m.addRange(x, 0, 1)) is Constr
    assert type(m.addRange(e, -1, 1, "r")) is Constr
    assert rows_of(m) == [([0], [1.0], 0.0, 1.0), ([0, 1], [1.0, 2.0], -1.0, 1.0)]
    assert Model.addRange.__defaults__ == ("",)


@pytest.mark.parametrize("expr, lower, upper, exc, text", [
    (lambda x: x * x, 0, 1, TypeError, "expr should be one of [Var, LinExpr, PsdExpr] type"),
    (lambda x: 1, 0, 1, TypeError, "expr should be one of [Var, LinExpr, PsdExpr] type"),
    (lambda x: x, None, None, TypeError, None),
    (lambda x: x, "0", 1, TypeError, None),
])
def test_add_range_failures(m, xy, expr, lower, upper, exc, text):
    with pytest.raises(exc) as info:
        m.addRange(expr(xy[0]), lower, upper)
    if text is not None:
        assert str(info.value) == text
    assert m.getConstrs() == [] and rows_of(m) == []


# --- a disposed model ---------------------------------------------------------------------

@pytest.mark.parametrize("add", [
    lambda m, x: m.addVar(), lambda m, x: m.addVars(2), lambda m, x: m.addPsdVar(2),
    lambda m, x: m.addConstr(x <= 1), lambda m, x: m.addConstrs(x <= i for i in range(2)),
    lambda m, x: m.addLConstr(x, "<", 1), lambda m, x: m.addRange(x, 0, 1),
    lambda m, x: m.setObjective(x + 0), lambda m, x: m.getObjective(), lambda m, x: m.optimize(),
    lambda m, x: m.cleanupMilp(),
])
def test_a_disposed_model_adds_nothing(m, add):
    x = m.addVar()
    m.dispose()
    with pytest.raises(QuorvexError) as info:
        add(m, x)
    assert info.value.errno == -1 and info.value.message == DISPOSED
    assert derozozad.Model().NumVars == 0


# --- a refused adder adds nothing -----------------------------------------------------------

class Stopped(Exception):
    """Raised by a test's own code in the middle of an adder."""


def stop():
    raise Stopped


def rows_then_stop(m, x, y):
    """Rows of every kind (two matrix rows, a semidefinite row), then a failure."""
    rows = [MVar.fromlist([x, y]) <= [1, 2], np.eye(2) * m.getPsdVars()[0] + x <= 4]
    return (rows[k] if k < 2 else stop() for k in range(3))


class ThirdAddVarFails(Model):
    """addVars and addMVar go through a subclass's addVar once per variable: the third one
    after the two columns of model_of fails."""

    def addVar(self, *args, **kwargs):
        if self.NumVars == 4:
            raise Stopped
        return Model.addVar(self, *args, **kwargs)


class ThirdAddConstrFails(Model):
    def addConstr(self, constr, name=""):
        if self.NumConstrs == 3:
            raise Stopped
        return Model.addConstr(self, constr, name)


class CachedAddVar(Model):
    """addVar behind a cache by name, which holds the model's first variable as "new[0]"; the
    second variable it makes fails."""

    def addVar(self, lb=0.0, ub=INF, obj=0.0, vtype="C", name="", column=None):
        if name == "new[0]":
            return self.getVars()[0]
        if self.NumVars == 3:
            raise Stopped
        return Model.addVar(self, lb, ub, obj, vtype, name)


class CachedAddConstr(Model):
    """addConstr behind a cache by name, which holds the model's first row as "new[0]"; the
    second row it makes fails."""

    def addConstr(self, constr, name=""):
        if name == "new[0]":
            return self.getConstrs()[0]
        if self.NumConstrs == 2:
            raise Stopped
        return Model.addConstr(self, constr, name)


def model_of(cls):
    """Two columns x, y (y binary), one row, one SOS, one indicator and a PSD variable, so that
    every list holds objects before the refused call."""
    m = cls()
    x, y = m.addVar(name="x"), m.addVar(vtype=QVX.BINARY, name="y")
    m.addConstr(x + y <= 3, name="r")
    m.addSOS(QVX.SOS_TYPE1, [x, y])
    m.addGenConstrIndicator(y, True, x <= 1)
    m.addPsdVar(2)
    return m


def everything(m):
    """The counts, the list objects, their handles and the handles' indices."""
    getters = ("getVars", "getConstrs", "getSOSs", "getGenConstrs", "getPsdVars", "getPsdConstrs")
    lists = [getattr(m, g)() for g in getters]
    return ([m.getAttr(n) for n in ("NumVars", "NumConstrs", "NumSOS", "NumGenConstrs",
                                    "NumPsdVars")],
            [(id(handles), list(handles), [h.index for h in handles]) for handles in lists],
            m.getVarByName("new[2]"), m.getConstrByName("new[2]"))


A3 = np.array([[1.0, 1.0], [1.0, 0.0], [0.0, 1.0]])
NAN = float("nan")


@pytest.mark.parametrize("cls, call, exc", [
    # addConstrs: the generator fails, or one of its rows is refused, after two rows
    (Model, lambda m, x, y, o: m.addConstrs((x <= k if k < 3 else stop() for k in range(9)),
                                            name="new"), Stopped),
    (Model, lambda m, x, y, o: m.addConstrs((x <= 1, y <= 2, x + o <= 3)[k] for k in range(3)),
     QuorvexError),
    (Model, lambda m, x, y, o: m.addConstrs((x <= 1, y <= 2, 3)[k] for k in range(3)), TypeError),
    (Model, lambda m, x, y, o: m.addConstrs((x <= 1, x <= NAN)[k] for k in range(2)),
     QuorvexError),
    # rows of every kind: matrix rows, a semidefinite row, then a failure
    (Model, lambda m, x, y, o: m.addConstrs(rows_then_stop(m, x, y)), Stopped),
    (ThirdAddConstrFails, lambda m, x, y, o: m.addConstrs(x <= k for k in range(4)), Stopped),
    # the model's own adder hands back an object the model had before: that one stays
    (CachedAddConstr, lambda m, x, y, o: m.addConstrs((x <= k for k in range(3)), name="new"),
     Stopped),
    # addVars: a per-variable value that is missing or refused, at a later variable
    (Model, lambda m, x, y, o: m.addVars(3, lb=[1, 2], name="new"), IndexError),
    (Model, lambda m, x, y, o: m.addVars(3, ub=np.array([1.0, 2.0]), name="new"), IndexError),
    (Model, lambda m, x, y, o: m.addVars(2, 2, vtype=["C", "B", "I", None]), TypeError),
    (Model, lambda m, x, y, o: m.addVars(["a", "b", "c"], vtype=["C", "B", "X"]), QuorvexError),
    (Model, lambda m, x, y, o: m.addVars(3, name=["a", "b", "n" * 300]), QuorvexError),
    (ThirdAddVarFails, lambda m, x, y, o: m.addVars(4), Stopped),
    (CachedAddVar, lambda m, x, y, o: m.addVars(3, name="new"), Stopped),
    (CachedAddVar, lambda m, x, y, o: m.addMVar((3,), name="new"), Stopped),
    # addMVar: its plain path and its per-variable path
    (Model, lambda m, x, y, o: m.addMVar((3,), lb=np.array([1, "a", 2], dtype=object)),
     TypeError),
    (Model, lambda m, x, y, o: m.addMVar((3,), lb=np.array([0.0, 0.0, NAN]), name="new"),
     QuorvexError),
    (Model, lambda m, x, y, o: m.addMVar((2, 2), vtype=["C", "C", "C", "X"]), QuorvexError),
    (ThirdAddVarFails, lambda m, x, y, o: m.addMVar((2, 2)), Stopped),
    # addMConstr: a row after the first two is refused
    (Model, lambda m, x, y, o: m.addMConstr(A3, [x, y], "<", np.array([1, 2, "a"], dtype=object),
                                            name="new"), TypeError),
    (Model, lambda m, x, y, o: m.addMConstr(A3, [x, y], "<", [1.0, 2.0, NAN]), QuorvexError),
    (ThirdAddConstrFails, lambda m, x, y, o: m.addMConstr(A3, None, "=", [1, 2, 3]), Stopped),
    # one library call each: refused before it, or by it
    (Model, lambda m, x, y, o: m.addConstr(MVar.fromlist([x, y]) <= [1.0, NAN]), QuorvexError),
    (Model, lambda m, x, y, o: m.addLConstr(x + o, "<", 1), QuorvexError),
    (Model, lambda m, x, y, o: m.addRange(x + y, 2.0, NAN), QuorvexError),
    (Model, lambda m, x, y, o: m.addSOS(QVX.SOS_TYPE2, [x, o]), QuorvexError),
    (Model, lambda m, x, y, o: m.addSOS(3, [x, y]), QuorvexError),
    (Model, lambda m, x, y, o: m.addGenConstrIndicator(x, True, y <= 1), QuorvexError),
    (Model, lambda m, x, y, o: m.addGenConstrIndicator(y, True, x + o <= 1), QuorvexError),
    (Model, lambda m, x, y, o: m.addVar(lb=NAN), QuorvexError),
])
def test_a_refused_adder_adds_nothing(cls, call, exc):
    m = model_of(cls)
    x, y = m.getVars()
    other = Model().addVar()
    before = everything(m)
    with pytest.raises(exc):
        call(m, x, y, other)
    assert everything(m) == before
    # The model goes on as before: the next objects take the next numbers.
    assert m.addVar().index == 2 and m.addConstr(x <= 9).index == 1


class RemovesAScratchRow(Model):
    """addConstr that, once, removes the model's row named "scratch" after adding its own: the
    call's first row moves below the number of rows the call began with."""

    def addConstr(self, constr, name=""):
        made = Model.addConstr(self, constr, name)
        scratch = self.getConstrByName("scratch")
        if scratch is not None:
            self.remove(scratch)
        return made


class RemovesAScratchVar(Model):
    """The same for addVar and the variable named "scratch"."""

    def addVar(self, *args, **kwargs):
        made = Model.addVar(self, *args, **kwargs)
        scratch = self.getVarByName("scratch")
        if scratch is not None:
            self.remove(scratch)
        return made


@pytest.mark.parametrize("cls, call", [
    (RemovesAScratchRow, lambda m, x: m.addConstrs(x <= k if k < 2 else stop() for k in range(3))),
    (RemovesAScratchRow, lambda m, x: m.addMConstr(A3[:, :1], [x], "<", [1.0, 2.0, NAN])),
    (RemovesAScratchVar, lambda m, x: m.addVars(3, lb=[1, 2])),
    (RemovesAScratchVar, lambda m, x: m.addMVar((3,), lb=np.array([1, 2, "a"], dtype=object))),
], ids=["addConstrs", "addMConstr", "addVars", "addMVar"])
def test_a_refused_adder_undoes_its_own_objects_whatever_their_index(cls, call):
    """A subclass's adder removes an older object in the middle of a call that fails: what the
    call made goes, every object the model had before stays (but the one removed)."""
    m = cls()
    x = m.addVar(name="x")
    old = [m.addConstr(x <= 1, name="old1"), m.addConstr(x <= 2, name="old2")]
    olds = [x, m.addVar(name="old")]
    Model.addConstr(m, x <= 3, name="scratch")
    Model.addVar(m, name="scratch")
    with pytest.raises((Stopped, QuorvexError, IndexError, TypeError)):
        call(m, x)
    removed = "Row" if cls is RemovesAScratchRow else "Var"
    assert [c.ConstrName for c in m.getConstrs()] == ["old1", "old2"] + ["scratch"] * (removed == "Var")
    assert [v.VarName for v in m.getVars()] == ["x", "old"] + ["scratch"] * (removed == "Row")
    assert m.getConstrs()[:2] == old and m.getVars()[:2] == olds
    assert (m.NumConstrs, m.NumVars) == (len(m.getConstrs()), len(m.getVars()))


@pytest.mark.parametrize("call", [
    lambda m: m.addMVar((2 ** 31,)),
    lambda m: m.addMVar([2 ** 16, 2 ** 16]),
    lambda m: m.addMVar((2 ** 31 - 2,)),  # beyond the limit with the two columns held
    lambda m: m.addMVar((2 ** 40, 2 ** 40, 2 ** 40)),
    lambda m: m.addVars(2 ** 31),
    lambda m: m.addVars(2 ** 100),
    lambda m: m.addVars(2 ** 16, range(2 ** 16)),
    lambda m: m.addVars(range(2 ** 31 - 2), lb=1),
])
def test_sizes_beyond_the_32_bit_numbering_are_refused_at_once(call):
    m = model_of(Model)
    before = everything(m)
    with pytest.raises(OverflowError) as info:
        call(m)
    assert str(info.value).startswith("Cannot add ") and str(info.value).endswith(
        " variables: a model holds at most 2147483647")
    assert everything(m) == before
