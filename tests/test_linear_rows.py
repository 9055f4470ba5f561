"""Array operations over plain variables keep their results as rows, without an
expression per cell, until a cell is looked at. Whatever looks (indexing, text,
pickling, addConstr) must find exactly the cells the cell-by-cell way makes:
each case runs once over an MVar of plain Var handles (the rows way) and once
over the same columns as handles of a Var subclass (which every fast way
leaves to the typed functions cell by cell), and compares the cells term for
term, constant for constant, bit for bit."""
import math
import pickle
import struct

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import new_handle, new_model
from derozozad import QVX, LinExpr, MLinExpr, MVar, TempConstr, Var


class Handle(Var):
    """A Var subclass: the operations take the cell-by-cell way for it."""


@pytest.fixture(scope="module")
def m():
    return new_model(40)


def mvar(m, cls, shape, first=0):
    size = int(np.prod(shape))
    return MVar.fromlist([new_handle(cls, m, first + k) for k in range(size)]).reshape(*shape)


def bits(value):
    return struct.pack("<d", value)


def cell_data(cell):
    """A cell as data: (coefficient bits, column) per term, and the constant's bits;
    anything but a LinExpr as its type and value."""
    if not isinstance(cell, LinExpr):
        return ("other", type(cell), cell)
    terms = [(bits(cell.getCoeff(i)), cell.getVar(i).index) for i in range(cell.size())]
    return (terms, bits(cell.getConstant()))


def data(result):
    if isinstance(result, TempConstr):
        expr, lhs, rhs = result.__reduce__()[2]
        return ("constr", data(expr), lhs, rhs)
    if isinstance(result, MLinExpr):
        return (result.shape, [cell_data(result[i].item()) for i in np.ndindex(result.shape)])
    return cell_data(result)


A = np.array([[1.0, 0.0, -2.5, 0.0], [0.0, 3.0, 0.0, 1e-300], [0.5, 0.0, 0.0, -0.0]])
SPARSE = sp.coo_matrix(([2.0, 1.0, 3.0, 0.0, 4.0], ([0, 0, 1, 2, 2], [3, 1, 0, 2, 2])), shape=(3, 4))

CASES = {
    # elementwise, broadcast as numpy does
    "x + y": lambda x, y, v: x + y,
    "x - y": lambda x, y, v: x - y,
    "y - x": lambda x, y, v: y - x,
    "x + 1": lambda x, y, v: x + 1,
    "1.5 - x": lambda x, y, v: 1.5 - x,
    "x - -0.0": lambda x, y, v: x - (-0.0),
    "x * 2.5": lambda x, y, v: x * 2.5,
    "0 * x": lambda x, y, v: 0 * x,
    "x * A": lambda x, y, v: x * A,
    "A * x": lambda x, y, v: A * x,
    "x + A": lambda x, y, v: x + A,
    "x - ints": lambda x, y, v: x - np.arange(4),
    "x * bools": lambda x, y, v: x * np.array([True, False, True, True]),
    "x - list": lambda x, y, v: x - [1, 2, 3, 4],
    "-x": lambda x, y, v: -x,
    "x + v": lambda x, y, v: x + v,
    "v - x": lambda x, y, v: v - x,
    "(x - y) * 2 + x": lambda x, y, v: (x - y) * 2 + x,
    "x + (x - y) * 2": lambda x, y, v: x + (x - y) * 2,
    "((x - 1) * 3) * 0": lambda x, y, v: ((x - 1) * 3) * 0,
    "(x + 1) - (y - 2)": lambda x, y, v: (x + 1) - (y - 2),
    "((x + 1) * nan)": lambda x, y, v: (x + 1) * float("nan"),
    # sums along axes
    "x.sum()": lambda x, y, v: x.sum(),
    "x.sum(axis=0)": lambda x, y, v: x.sum(axis=0),
    "x.sum(axis=1)": lambda x, y, v: x.sum(axis=1),
    "x.sum(axis=-1)": lambda x, y, v: x.sum(axis=-1),
    "(2 * x - 1).sum(axis=0)": lambda x, y, v: (2 * x - 1).sum(axis=0),
    "(x - y + 0.5).sum()": lambda x, y, v: (x - y + 0.5).sum(),
    "x.T.sum(axis=0)": lambda x, y, v: x.T.sum(axis=0),
    "(x.T + 1).sum(axis=1)": lambda x, y, v: (x.T + 1).sum(axis=1),
    # matrix products
    "A @ x[0]": lambda x, y, v: A @ x[0],
    "x[0] @ A.T": lambda x, y, v: x[0] @ A.T,
    "A @ x.T": lambda x, y, v: A @ x.T,
    "csr @ x[0]": lambda x, y, v: sp.csr_matrix(SPARSE) @ x[0],
    "coo @ x.T": lambda x, y, v: SPARSE @ x.T,
    "x @ csc.T": lambda x, y, v: x @ sp.csc_matrix(SPARSE).T,
    "x[1] @ csr.T": lambda x, y, v: x[1] @ sp.csr_array(SPARSE).T,
    "(csr @ x[0]) - 1": lambda x, y, v: (sp.csr_matrix(SPARSE) @ x[0]) - 1,
    # comparisons
    "x <= y": lambda x, y, v: x <= y,
    "x >= 1": lambda x, y, v: x >= 1,
    "x == A": lambda x, y, v: x == A,
    "x == [0, 1]": lambda x, y, v: x == [0, 1],
    "x.sum(axis=0) == 1": lambda x, y, v: x.sum(axis=0) == 1,
    "(A @ x[0]) >= ints": lambda x, y, v: (A @ x[0]) >= np.arange(3),
}


@pytest.mark.parametrize("name", CASES)
def test_rows_give_the_cells_the_cell_by_cell_way_gives(m, name):
    made = {}
    for cls in (Var, Handle):
        x = mvar(m, cls, (3, 4))
        y = mvar(m, cls, (3, 1), first=20)  # broadcast along the last axis
        v = new_handle(cls, m, 30)
        made[cls] = data(CASES[name](x, y, v))
    assert made[Var] == made[Handle]


def test_rows_answer_for_the_array_and_turn_into_cells_once(m):
    x = mvar(m, Var, (3, 4))
    e = x * 2.0 - 1
    assert (e.shape, e.ndim, e.size) == ((3, 4), 2, 12)
    text = str(e)
    assert text.startswith("<MLinExpr (3, 4)>") and text.count("<LinExpr: 2.0") == 12
    first = e[0, 0].item()
    assert e[0, 0].item() is first  # the cells, once made, are the array's own
    e[0, 1] = LinExpr(5.0)  # assignment writes into those cells
    assert e[0, 1].item().getConstant() == 5.0
    constants = x * 0.0 + 2  # no terms: its cells pickle
    assert data(pickle.loads(pickle.dumps(constants))) == data(x * 0.0 + 2)


def test_a_range_keeps_its_own_rows(m):
    x = mvar(m, Var, (2,))
    e = x * 2.0
    tc = e == [0, 1]
    kept = tc.__reduce__()[2][0]
    assert kept is not e and data(kept) == data(e)


@pytest.mark.parametrize("build", [
    lambda x, y: x <= y,
    lambda x, y: x.sum(axis=0) == 1,
    lambda x, y: sp.csr_matrix(SPARSE) @ x[0] >= np.arange(3.0),
    lambda x, y: (x - y) * 2 + x - y >= -1,  # each row names x and y twice: merged
    lambda x, y: x * A <= np.inf,
], ids=["broadcast", "sum", "sparse", "repeats", "infinite side"])
def test_addconstr_adds_the_rows_the_cells_give(build):
    added = {}
    for cls in (Var, Handle):
        m = new_model(40)
        x = mvar(m, cls, (3, 4))
        y = mvar(m, cls, (3, 1), first=20)
        constrs = m.addConstr(build(x, y), name="r")
        a = m.getA().toarray()
        rows = m.getConstrs()
        added[cls] = (constrs.shape, a.tobytes(), [bits(v) for v in m.getAttr("RHS", rows)],
                      [bits(v) for v in m.getAttr("LHS", rows)], m.getAttr("ConstrName", rows))
    assert added[Var] == added[Handle]


def test_addconstr_refuses_another_models_rows_and_adds_nothing(m):
    other = new_model(4)
    x = mvar(other, Var, (4,))
    rows = x * 2.0 <= 1
    before = m.NumConstrs
    with pytest.raises(Exception):
        m.addConstr(rows)
    assert m.NumConstrs == before and len(m.getConstrs()) == before


def test_rows_hold_their_variables_and_release_them(m):
    import sys
    x = mvar(m, Var, (3,))
    handles = [x[i].item() for i in range(3)]
    counts = [sys.getrefcount(h) for h in handles]
    rows = [x * 2.0, x.sum(axis=0), x - 1]
    del x
    assert all(sys.getrefcount(h) > c for h, c in zip(handles, counts))
    del rows
    assert [sys.getrefcount(h) for h in handles] == [c - 1 for c in counts]  # x's own gone


def test_the_psd_constraints_of_linear_rows_are_made_when_asked_for():
    m = new_model(6)
    x = mvar(m, Var, (6,))
    first = m.addConstr(x * 1.0 <= 1)
    single = m.addConstr(x[0].item() + x[1].item() >= 0)
    assert m.NumConstrs == 7
    psd = m.getPsdConstrs()
    assert [c.index for c in psd] == list(range(7)) and m.getPsdConstrs() is psd
    m.remove(first[2].item())
    assert [c.index for c in m.getPsdConstrs()] == list(range(6))
    m.addConstr(x * 1.0 >= 0)
    assert [c.index for c in m.getPsdConstrs()] == list(range(12))
    assert single.index == 5


def test_a_solved_model_reads_back_through_the_rows():
    m = new_model(3)
    x = mvar(m, Var, (3,))
    m.addConstr(x >= np.array([1.0, 2.0, 3.0]))
    m.setObjective((x * 2.0).sum().item(), QVX.MINIMIZE)
    m.optimize()
    assert math.isclose(m.ObjVal, 12.0)
    assert np.allclose((x * 2.0 + 1).getValue(), [3.0, 5.0, 7.0])
