"""MVar and MConstr: arrays of handles of one model, their shape vocabulary,
attributes read and written for all cells in one engine call, and the
refusal of cells that are no handles of the array's kind or of another
model."""
import copy
import pickle

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import name_vars, new_handle, new_model, read_expr
from derozozad import Constr, MConstr, MLinExpr, MVar, QuorvexError, Var

MIXED = "The array holds objects of more than one model"


@pytest.fixture
def model():
    """Four columns x0..x3 with lower bounds 0..3, two rows r0, r1."""
    m = new_model(4, lb=[0.0, 1.0, 2.0, 3.0], rows=[([0], [1.0], 0.0, 1.0), ([1], [1.0], 0.0, 2.0)])
    name_vars(m, ["x0", "x1", "x2", "x3"])
    m.setAttr("ConstrName", m.getConstrs(), ["r0", "r1"])
    return m


@pytest.fixture
def mat(model):
    return MVar.fromlist(model.getVars()).reshape(2, 2)


@pytest.fixture
def rows(model):
    return MConstr._fromlist(model.getConstrs())


# --- MVar ----------------------------------------------------------------------------------------

def test_attributes_for_all_cells(model, mat):
    assert mat.lb.tolist() == [[0.0, 1.0], [2.0, 3.0]] and mat.getAttr("LB").dtype == np.float64
    assert mat.varname.tolist() == [["x0", "x1"], ["x2", "x3"]]
    assert mat.T.lb.tolist() == [[0.0, 2.0], [1.0, 3.0]]
    cell = mat[1, 0]
    assert (cell.shape, cell.ndim, cell.size) == ((), 0, 1)
    assert cell.item() is model.getVars()[2]
    assert cell.lb.shape == () and float(cell.lb) == 2.0
    mat.ub = 5.0
    mat.setAttr("LB", [1.0, 2.0, 3.0, 4.0])
    mat.T.setAttr(attrname="Obj", newvalues=np.array([[1.0, 2.0], [3.0, 4.0]]))
    assert (mat.UB == 5.0).all() and mat.lb.tolist() == [[1.0, 2.0], [3.0, 4.0]]
    assert mat.obj.tolist() == [[1.0, 3.0], [2.0, 4.0]]


@pytest.mark.parametrize("call, exc, text", [
    (lambda m: m.setAttr("LB", [1.0, 2.0]), ValueError, "fewer values than objects to set"),
    # A value left over is an error too, never dropped: of every attribute type.
    (lambda m: m.setAttr("LB", [1.0, 2.0, 3.0, 4.0, 5.0]), ValueError,
     "more values than objects to set"),
    (lambda m: m.setAttr("UB", np.zeros((2, 3))), ValueError,
     "could not broadcast input array from shape (2, 3) into shape (2, 2)"),
    (lambda m: m.setAttr("VType", ["B", "I", "C", "B", "I"]), ValueError,
     "more values than objects to set"),
    (lambda m: m.setAttr("VarName", ["a", "b", "c", "d", "e"]), ValueError,
     "more values than objects to set"),
    (lambda m: m.setAttr("VarName", ["a", "b", "c"]), ValueError,
     "fewer values than objects to set"),
    (lambda m: m.getAttr("RHS"), AttributeError, "Attribute `RHS` does not exist"),
    (lambda m: setattr(m, "shape", (4,)), AttributeError, "Attribute `shape` does not exist"),
    (lambda m: m.getAttr(5), TypeError,
     "Argument 'attrname' has incorrect type (expected str, got int)"),
    (lambda m: m.item(), ValueError, "MVar contains more than 1 variable"),
    (lambda m: len(m), TypeError, None),
    (lambda m: hash(m), TypeError, "unsupported operand type(s) for hash(): `MVar`"),
    (lambda m: MVar.fromvar(3), TypeError,
     "Argument 'var' has incorrect type (expected derozozad.Var, got int)"),
    (lambda m: m.reshape(2, 2, orders="C"), TypeError, None),
    (lambda m: MVar().shape, TypeError, None),
])
def test_refusals(mat, call, exc, text):
    before = mat.lb.tolist(), mat.ub.tolist(), mat.vtype.tolist(), mat.varname.tolist()
    with pytest.raises(exc) as info:
        call(mat)
    if text is not None:
        assert str(info.value) == text
    assert (mat.lb.tolist(), mat.ub.tolist(), mat.vtype.tolist(), mat.varname.tolist()) == before


def test_shape_operations_share_cells(model, mat):
    xs = model.getVars()
    assert [v is x for v, x in zip(mat.copy().tolist()[0] + mat.copy().tolist()[1], xs)] == [True] * 4
    assert mat.diagonal().tolist() == [xs[0], xs[3]]
    assert mat.transpose().tolist() == mat.T.tolist() == [[xs[0], xs[2]], [xs[1], xs[3]]]
    assert mat.reshape(-1, order="F").tolist() == [xs[0], xs[2], xs[1], xs[3]]
    assert mat.reshape((4,)).tolist() == xs and MVar.reshape.__kwdefaults__ == {"order": "C"}
    assert [row.tolist() for row in mat] == [xs[:2], xs[2:]] and list(mat[0, 0]) == []
    assert MVar.fromvar(xs[1]).tolist() == [xs[1]] and MVar.fromvar(var=xs[1]).shape == (1,)
    assert str(mat).split("\n")[0] == "<MVar (2, 2)>" and repr(mat) == str(mat)
    assert type(MVar.__dict__["fromlist"]) is staticmethod and mat.__array_priority__ == 1000.0


def test_sum(model, mat):
    xs = model.getVars()
    total = mat.sum()
    assert type(total) is MLinExpr and total.shape == ()
    assert read_expr(total.item()) == ([(1.0, x) for x in xs], 0.0)
    assert mat.sum(axis=0).shape == (2,) and MVar.sum.__defaults__ == (None,)
    assert mat[0, 1].sum().item() is xs[1]
    empty = MVar.fromlist(xs)[:0]
    assert empty.sum().item() == 0


def test_values_of_two_dimensions_are_broadcast_as_numpy_assigns_them():
    m = new_model(6)
    x = MVar.fromlist(m.getVars()).reshape(2, 3)
    for values in (np.arange(6.0).reshape(3, 2), [[1.0] * 6], np.ones((2, 1, 3)),
                   sp.csr_array(np.ones((3, 2)))):
        with pytest.raises(ValueError) as info:
            x.setAttr("LB", values)
        assert str(info.value).startswith("could not broadcast input array from shape ")
        assert x.lb.tolist() == [[0.0] * 3] * 2
    for values, expected in (([[1.0], [2.0]], [[1.0] * 3, [2.0] * 3]),
                             (np.array([[1.0, 2.0, 3.0]]), [[1.0, 2.0, 3.0]] * 2),
                             (sp.csr_matrix([[4.0, 5.0, 6.0]]), [[4.0, 5.0, 6.0]] * 2),
                             (np.arange(6.0).reshape(2, 3), [[0.0, 1.0, 2.0], [3.0, 4.0, 5.0]]),
                             ([6.0, 5.0, 4.0, 3.0, 2.0, 1.0], [[6.0, 5.0, 4.0], [3.0, 2.0, 1.0]])):
        x.setAttr("LB", values)
        assert x.lb.tolist() == expected
    x.T.setAttr("VarName", np.array([["a", "b"], ["c", "d"], ["e", "f"]]))
    assert x.varname.tolist() == [["a", "c", "e"], ["b", "d", "f"]]


def test_empty_arrays_answer_names_with_an_empty_array(model):
    empty = MVar.fromlist(model.getVars())[4:]
    for read in (lambda: empty.NoSuchName, lambda: empty.getAttr("lb"), lambda: empty.getAttr(None)):
        got = read()
        assert got.shape == (0,) and got.dtype == object
    empty.lb = 3.0
    assert empty.setAttr("anything", [1]) is None
    with pytest.raises(ValueError) as info:
        empty.item()
    assert str(info.value) == "MVar contains more than 1 variable"


def test_empty_arrays_are_missing_dunders(model):
    """numpy's, scipy's and copy's probes see ordinary missing attributes."""
    for empty in (MVar.fromlist(model.getVars())[:0], MConstr._fromlist(model.getConstrs())[:0]):
        for name in ("__deepcopy__", "__array_interface__", "__array__"):
            with pytest.raises(AttributeError) as info:
                getattr(empty, name)
            assert str(info.value) == "Attribute `%s` does not exist" % name
        assert copy.deepcopy(empty).size == 0
        assert np.asarray(empty).shape == ()
    with pytest.raises(ValueError) as info:
        sp.csr_matrix(np.ones((2, 0))) @ MVar.fromlist(model.getVars())[:0]
    assert str(info.value) == "ndarray is empty"


@pytest.mark.parametrize("cells, exc, text", [
    (lambda xs, other: [None, xs[1]], TypeError, "Cannot convert NoneType to derozozad.Var"),
    (lambda xs, other: [xs[0], None], TypeError, "Cannot convert NoneType to derozozad.Var"),
    (lambda xs, other: [xs[0], "x"], TypeError, "Cannot convert str to derozozad.Var"),
    (lambda xs, other: [xs[0], new_handle(Constr, other, 0)], TypeError,
     "Cannot convert derozozad.Constr to derozozad.Var"),
    (lambda xs, other: [xs[0], new_handle(Var, other, 1)], QuorvexError, MIXED),
])
def test_cells_checked_before_the_engine(model, cells, exc, text):
    other = new_model(4, rows=[([0], [1.0], 0.0, 1.0)])
    array = MVar.fromlist(np.array(cells(model.getVars(), other), dtype=object))
    for use in (lambda a: a.lb, lambda a: a.setAttr("UB", 7.0), lambda a: setattr(a, "ub", 7.0)):
        with pytest.raises(exc) as info:
            use(array)
        assert str(info.value) == text
        if exc is QuorvexError:
            assert info.value.errno == -1
    assert [new_handle(Var, other, i).ub for i in range(4)] == [1e20] * 4
    assert [x.ub for x in model.getVars()] == [1e20] * 4


@pytest.mark.parametrize("array, text", [
    (lambda: MVar.fromvar(None), "Cannot convert NoneType to derozozad.Var"),
    (lambda: MVar.fromlist([1, 2]), "Cannot convert int to derozozad.Var"),
    (lambda: MConstr._fromlist([1.5]), "Cannot convert float to derozozad.Constr"),
])
def test_arrays_without_handles_are_refused_on_use(model, array, text):
    with pytest.raises(TypeError) as info:
        array().getAttr("LB" if isinstance(array(), MVar) else "RHS")
    assert str(info.value) == text


def test_removed_cells_are_refused(model):
    removed = MVar.fromlist([model.getVars()[0], new_handle(Var, model, -2)])
    with pytest.raises(QuorvexError) as info:
        removed.lb
    assert info.value.message == "The object has been removed from its model"


def test_pickling(model, mat):
    with pytest.raises(TypeError) as info:
        pickle.dumps(mat)
    assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"
    restored = pickle.loads(pickle.dumps(MVar.fromlist(np.empty(0, dtype=object))))
    assert type(restored) is MVar and restored.shape == (0,)


def test_documented_listing():
    listed = dir(MVar)
    for name in ("getAttr", "setAttr", "shape", "T", "reshape", "fromvar", "sum", "item"):
        assert name in listed
    assert "SIGNATURE:\n    setAttr(attrname, attrvalues)" in MVar.setAttr.__doc__
    assert "_fromlist" not in dir(MConstr) and "getAttr" in dir(MConstr)


# --- MConstr -------------------------------------------------------------------------------------

def test_mconstr_attributes(model, rows):
    assert rows.constrname.tolist() == ["r0", "r1"] and rows.shape == (2,)
    rows.rhs = 5.0
    rows.setAttr("ConstrName", ["c0", "c1"])
    assert rows.RHS.tolist() == [5.0, 5.0] and rows.getAttr("constrname").tolist() == ["c0", "c1"]
    assert rows[1].item() is model.getConstrs()[1] and rows[1].shape == ()
    assert rows.tolist() == model.getConstrs()
    with pytest.raises(AttributeError) as info:
        rows.getAttr("VarName")
    assert str(info.value) == "Attribute `VarName` does not exist"
    with pytest.raises(ValueError) as info:
        rows.item()
    assert str(info.value) == "MConstr contains more than 1 constraint"


def test_mconstr_identity_and_no_operators(model, rows):
    twin = MConstr._fromlist(model.getConstrs())
    assert hash(rows) == object.__hash__(rows) and rows == rows and rows != twin
    assert {rows: 1}[rows] == 1
    x = model.getVars()[0]
    for operation in (lambda: rows + 1, lambda: rows * 2, lambda: -rows):
        with pytest.raises(TypeError):
            operation()
    with pytest.raises(TypeError) as info:
        x == rows
    assert str(info.value) == "unsupported operand type(s) for -: `Var` and `MConstr`"
    with pytest.raises(TypeError) as info:
        MConstr._fromlist([model.getVars()[0]]).rhs
    assert str(info.value) == "Cannot convert derozozad.Var to derozozad.Constr"
    assert type(rows[0].item()) is Constr
