"""Removing objects: what is collected from the argument, one deletion per kind,
and the renumbering that every holder of a handle sees."""

import numpy as np
import pytest

from derozozad import MConstr, Model, MVar, PsdConstr, PsdVar, QuorvexError, SOS, tupledict
from conftest import new_handle, new_model, read_small_model


@pytest.fixture
def m(small):
    return small


def indices(handles):
    return [h.index for h in handles]


def counts(m):
    return (m.NumVars, m.NumConstrs, m.NumSOS, m.NumGenConstrs)


def every_list(m):
    return [m.getVars(), m.getConstrs(), m.getPsdConstrs(), m.getSOSs(), m.getGenConstrs()]


def test_one_call_removes_every_kind_and_renumbers_every_holder(m):
    x, y, z, b = m.getVars()
    c0, c1, c2 = m.getConstrs()
    s1, s2 = m.getSOSs()
    g0, g1 = m.getGenConstrs()
    earlier = every_list(m)
    held = tupledict({"x": x, ("y", 1): y, "c": c2})
    grid = MVar.fromlist([x, y, z, b]).reshape(2, 2)
    rows = MConstr._fromlist([c0, c1, c2])
    by_hash = {z: "z"}
    assert m.remove({"variables": [y], "rows": (c0,), "sos": s1, "general": [[g1]]}) is None

    assert counts(m) == (3, 2, 1, 1)
    # The lists obtained earlier keep every handle, removed ones reading -1 - old.
    assert [indices(h) for h in earlier] == [[0, -2, 1, 2], [-1, 0, 1], [-1, 0, 1], [-1, 0], [0, -2]]
    # The Model holds new lists of the survivors.
    now = every_list(m)
    assert all(a is not b for a, b in zip(earlier, now))
    assert all(h is e for h, e in zip(now[0], (x, z, b)))
    assert [indices(h) for h in now] == [[0, 1, 2], [0, 1], [0, 1], [0], [0]]
    assert indices(held.values()) == [0, -2, 1]
    assert [indices(r) for r in grid.tolist()] == [[0, -2], [1, 2]]
    assert indices(rows.tolist()) == [-1, 0, 1] and rows.tolist()[2] is c2
    # Hashes follow the index: a dict filled before no longer finds z under its old hash.
    assert hash(z) == 1 and hash(c2) == 1 and hash(y) == -2 and by_hash.get(z) is None
    # The library agrees with the handles.
    assert m.getVarByName("z") is z and m.getConstrByName("c2") is c2
    assert (m.getA().toarray() == [[0, 3, 0], [1, 1, 0]]).all()
    assert m.getSOS(s2) == (2, [z], [5.0])
    assert m.getGenConstrIndicator(g0)[0] is b

    # Removing the same handles again reaches nothing: their indices are negative.
    m.remove([y, c0, s1, g1])
    assert counts(m) == (3, 2, 1, 1) and indices(earlier[0]) == [0, -2, 1, 2]


def test_matrix_handles(m):
    grid = MVar.fromlist(m.getVars()[:3]).reshape(3, 1)
    rows = MConstr._fromlist(m.getConstrs()[1:])
    for refused, text in [(grid, "Argument 'items' has incorrect type (expected derozozad.Var, got list)"),
                          (grid[0, 0], "'derozozad.Var' object is not iterable")]:
        with pytest.raises(TypeError) as e:
            m.remove(refused)  # one level deep only: the cells of a 2-D MVar are lists
        assert str(e.value) == text
    assert counts(m) == (4, 3, 2, 2)
    m.remove([grid.reshape(3)[1:], rows])
    assert counts(m) == (2, 1, 2, 2) and [v.index for v in grid.reshape(3).tolist()] == [0, -2, -3]
    m.remove(grid.tolist())  # nested lists are walked to any depth
    assert counts(m) == (1, 1, 2, 2)


def test_whole_lists(m):
    variables = m.getVars()
    g = m.getGenConstrs()
    m.remove(g)
    m.remove(variables)
    assert m.getVars() == [] and indices(variables) == [-1, -2, -3, -4]
    assert counts(m) == (0, 3, 2, 0) and m.getA().shape == (3, 0)


@pytest.mark.parametrize("items, left", [
    ([], (4, 3, 2, 2)), ({}, (4, 3, 2, 2)), ((), (4, 3, 2, 2)),
    (lambda h: [h["x"], h["x"], (h["x"],)], (3, 3, 2, 2)),
    (lambda h: {"a": h["x"], "b": [h["c0"], h["c1"]]}, (3, 1, 2, 2)),
    (lambda h: (v for v in [h["y"], h["z"]]), (2, 3, 2, 2)),
    (lambda h: {h["c2"], h["s2"]}, (4, 2, 1, 2)),
    (lambda h: [[[h["g0"]], ([h["g1"]],)]], (4, 3, 2, 0)),
    (lambda h: tupledict({(1, 2): h["x"], (1, 3): h["s1"]}), (3, 3, 1, 2)),
])
def test_what_is_collected(m, items, left):
    named = dict(zip("xyzb", m.getVars()), c0=m.getConstrs()[0], c1=m.getConstrs()[1],
                 c2=m.getConstrs()[2], s1=m.getSOSs()[0], s2=m.getSOSs()[1],
                 g0=m.getGenConstrs()[0], g1=m.getGenConstrs()[1])
    m.remove(items(named) if callable(items) else items)
    assert counts(m) == left


def test_refusals_leave_everything_as_it_was(m, tmp_path):
    x = m.getVars()[0]
    other = read_small_model(tmp_path, "other.lp")
    cases = [
        (3, TypeError, "unsupported type: `int`"),
        ("x", TypeError, "unsupported type: `str`"),
        ([x, 2.5], TypeError, "unsupported type: `float`"),
        (None, TypeError, "'NoneType' object is not iterable"),
        ([x, new_handle(PsdVar, m, 0)], TypeError, "remove psd variable temporary not support"),
        ({"p": new_handle(PsdConstr, m, 0)}, TypeError, "remove psd constraint temporary not support"),
        ([x, other.getConstrs()[0]], QuorvexError, "Argument 'items' holds an object of another model"),
    ]
    for items, error, text in cases:
        with pytest.raises(error) as e:
            m.remove(items)
        assert str(e.value) == text
        assert counts(m) == (4, 3, 2, 2) and x.index == 0
    assert counts(other) == (4, 3, 2, 2)


def test_kinds_go_one_by_one(m):
    x, y, z, b = m.getVars()
    c0 = m.getConstrs()[0]
    s1 = m.getSOSs()[0]
    # The binary of an indicator cannot go; the variables come first, so nothing goes.
    with pytest.raises(QuorvexError) as e:
        m.remove([c0, b, s1, x])
    assert e.value.errno == -2022
    assert counts(m) == (4, 3, 2, 2) and indices([x, b, c0, s1]) == [0, 3, 0, 0]
    # A kind the library refuses leaves the kinds before it removed and those after untouched.
    beyond = new_handle(SOS, m, 7)
    with pytest.raises(QuorvexError):
        m.remove([m.getGenConstrs()[0], beyond, c0, x])
    assert counts(m) == (3, 2, 2, 2) and indices([x, c0, s1]) == [-1, -1, 0]


def test_lists_that_hold_other_objects_are_refused_before_the_library(m):
    x = m.getVars()[0]
    m.getVars().append("junk")
    with pytest.raises(TypeError):
        m.remove(x)
    assert counts(m) == (4, 3, 2, 2) and x.index == 0


def test_disposed_model(m):
    x = m.getVars()[0]
    m.dispose()
    with pytest.raises(QuorvexError, match="The model has been disposed"):
        m.remove(x)
    assert x.index == 0


def test_holders_made_by_the_adders():
    m = Model()
    x = m.addMVar((2, 2), name="x")
    y = m.addVars(3, name="y")
    rows = m.addMConstr(np.eye(4), x.reshape(4), "<", np.arange(4.0))
    keyed = m.addConstrs((y[i] <= i for i in range(3)), name="k")
    m.remove([x[0], y[1], rows[1:3], keyed[0]])
    assert [[v.index for v in r] for r in x.tolist()] == [[-1, -2], [0, 1]]
    assert {k: v.index for k, v in y.items()} == {0: 2, 1: -6, 2: 3}
    assert [c.index for c in rows.tolist()] == [0, -2, -3, 1]
    assert {k: c.index for k, c in keyed.items()} == {0: -5, 1: 2, 2: 3}
    assert [c.ConstrName for c in m.getConstrs()] == ["[0]", "[3]", "k[1]", "k[2]"]
    assert [v.VarName for v in m.getVars()] == ["x[1,0]", "x[1,1]", "y[0]", "y[2]"]
    assert (m.getA().toarray() == [[0, 0, 0, 0], [0, 1, 0, 0], [0, 0, 0, 0], [0, 0, 0, 1]]).all()
