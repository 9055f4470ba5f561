"""Reading the model back: columns, rows, SOS and indicator constraints, the
whole matrix, objects by name, and single coefficients; the checks on the
handles given and on the numbers the library reports."""

import numpy as np
import pytest
import scipy.sparse as sp

import derozozad
from derozozad import Column, Constr, GenConstr, LinExpr, QuorvexError, SOS, Var
from conftest import new_handle, new_model, read_small_model

FOREIGN = "Argument '{}' holds an object of another model"
REMOVED = "The object has been removed from its model"
UNKNOWN = "The model's list does not hold the object the library reported"
DISPOSED = "The model has been disposed or was never created"



@pytest.fixture
def m(small):
    return small


def terms(expr):
    return [(expr.getVar(i), expr.getCoeff(i)) for i in range(expr.size())]


def column_terms(col):
    return [(col.getConstr(i), col.getCoeff(i)) for i in range(col.size())]


def test_rows_columns_and_matrix(m):
    x, y, z, b = m.getVars()
    c0, c1, c2 = m.getConstrs()
    row = m.getRow(c1)
    assert type(row) is LinExpr and row.getConstant() == 0.0
    assert terms(row) == [(y, -1.0), (z, 3.0)] and row.getVar(0) is y  # the stored handles
    col = m.getCol(y)
    assert type(col) is Column and column_terms(col) == [(c0, 2.0), (c1, -1.0), (c2, 1.0)]
    assert column_terms(m.getCol(b)) == []
    # A Var is no constraint, but getRow reads the row of its number.
    assert terms(m.getRow(y)) == terms(row)
    a = m.getA()
    assert type(a) is sp.csr_matrix and a.shape == (3, 4)
    assert a.indptr.dtype == np.int32 and a.indices.dtype == np.int32 and a.data.dtype == np.float64
    assert (a.toarray() == [[1, 2, 0, 0], [0, -1, 3, 0], [1, 1, 1, 0]]).all()


def test_explicit_zeros_and_empty_rows():
    m = new_model(3, rows=[([0, 2], [1.0, 0.0], 0, 1), ([], [], 0, 1), ([2], [5.0], 0, 1)])
    x, y, z = m.getVars()
    c0, c1, c2 = m.getConstrs()
    # A stored zero shows in the column, not in the row.
    assert column_terms(m.getCol(z)) == [(c0, 0.0), (c2, 5.0)]
    assert terms(m.getRow(c0)) == [(x, 1.0)] and terms(m.getRow(c1)) == []
    a = m.getA()
    assert a.shape == (3, 3) and list(a.indptr) == [0, 2, 2, 3] and a.nnz == 3
    assert new_model(4).getA().shape == (0, 4) and derozozad.Model().getA().shape == (0, 0)


def test_sos_and_indicators(m):
    x, y, z, b = m.getVars()
    s1, s2 = m.getSOSs()
    assert m.getSOS(s1) == (1, [x, z], [1.0, 3.0])
    kind, members, weights = m.getSOS(s2)
    assert (kind, weights) == (2, [5.0, 2.0]) and members[0] is z and members[1] is y
    assert type(members) is list and type(weights) is list
    g0, g1 = m.getGenConstrs()
    binvar, binval, expr, sense, rhs = m.getGenConstrIndicator(g0)
    assert binvar is b and binval is True and (sense, rhs) == ("<", 2.0)
    assert terms(expr) == [(x, 1.0), (z, 2.0)] and expr.getConstant() == 0.0
    binvar, binval, expr, sense, rhs = m.getGenConstrIndicator(g1)
    assert binval is False and (sense, rhs) == (">", -1.5) and terms(expr) == [(y, 1.0)]


def test_name_lookups(m):
    x, y, z, b = m.getVars()
    c0, c1, c2 = m.getConstrs()
    assert m.getVarByName("z") is z and m.getConstrByName("c1") is c1
    assert m.getVarByName(name="c1") is None and m.getConstrByName("x") is None
    assert m.getVarByName("") is None and m.getConstrByName("nothing") is None


@pytest.mark.parametrize("value, expected, in_row", [
    (2.5, 2.5, True), (7, 7.0, True), (np.float32(0.5), 0.5, True), (0, 0.0, False), (0.0, 0.0, False),
])
def test_change_and_read_coefficients(m, value, expected, in_row):
    x, y, z, b = m.getVars()
    c0 = m.getConstrs()[0]
    for var in (x, z):  # one stored entry, one new
        assert m.chgCoeff(c0, var, value) is None
        got = m.getCoeff(var=var, constr=c0)
        assert type(got) is float and got == expected
        assert any(v is var for v, _ in terms(m.getRow(c0))) is in_row
    assert m.getCoeff(c0, b) == 0.0


def test_argument_types(m):
    x = m.getVars()[0]
    c0 = m.getConstrs()[0]
    cases = [
        (lambda: m.getCol(c0), "var", "derozozad.Var", "derozozad.Constr"),
        (lambda: m.getSOS(x), "sos", "derozozad.SOS", "derozozad.Var"),
        (lambda: m.getGenConstrIndicator(c0), "genconstr", "derozozad.GenConstr", "derozozad.Constr"),
        (lambda: m.chgCoeff(x, x, 1.0), "constr", "derozozad.Constr", "derozozad.Var"),
        (lambda: m.getCoeff(c0, c0), "var", "derozozad.Var", "derozozad.Constr"),
        (lambda: m.getVarByName(b"x"), "name", "str", "bytes"),
    ]
    for call, argument, expected, given in cases:
        with pytest.raises(TypeError) as e:
            call()
        assert str(e.value) == "Argument '%s' has incorrect type (expected %s, got %s)" % (
            argument, expected, given)
    # None passes the type tests and fails on its index or its encoding.
    for call in (lambda: m.getCol(None), lambda: m.getRow(None), lambda: m.getCoeff(c0, None)):
        with pytest.raises(AttributeError):
            call()
    with pytest.raises(TypeError):
        m.getConstrByName(None)
    # The new value is converted before the handles are looked at.
    with pytest.raises(TypeError):
        m.chgCoeff(None, None, "2")


def calls_on(m, x, c, s, g):
    """Every method that takes a handle, each with one of the given handles."""
    return [
        ("var", lambda: m.getCol(x)), ("constr", lambda: m.getRow(c)), ("sos", lambda: m.getSOS(s)),
        ("genconstr", lambda: m.getGenConstrIndicator(g)), ("constr", lambda: m.chgCoeff(c, x, 1)),
        ("var", lambda: m.getCoeff(m.getConstrs()[0], x)),
    ]


def test_handles_of_another_model_are_refused(m, tmp_path):
    other = read_small_model(tmp_path, "other.lp")
    before = m.getA().toarray()
    for argument, call in calls_on(m, other.getVars()[0], other.getConstrs()[0], other.getSOSs()[0],
                                   other.getGenConstrs()[0]):
        with pytest.raises(QuorvexError) as e:
            call()
        assert (e.value.errno, e.value.message) == (-1, FOREIGN.format(argument))
    assert (m.getA().toarray() == before).all()


def test_removed_handles_are_refused_before_the_library(m):
    x, y, z, b = m.getVars()
    c0 = m.getConstrs()[0]
    s1 = m.getSOSs()[0]
    g0 = m.getGenConstrs()[0]
    m.remove([x, c0, s1, g0])
    for _, call in calls_on(m, x, c0, s1, g0):
        with pytest.raises(QuorvexError) as e:
            call()
        assert (e.value.errno, e.value.message) == (-1, REMOVED)
    # getRow takes any object with an index; a negative one is refused the same way.
    stand_in = type("StandIn", (), {"index": -3})()
    with pytest.raises(QuorvexError, match=REMOVED):
        m.getRow(stand_in)


def test_reported_numbers_outside_the_lists_raise(m):
    """The Model's lists can be changed by hand; a number the library reports that
    they do not hold raises instead of naming another handle."""
    x, y, z, b = m.getVars()
    c0 = m.getConstrs()[0]
    del m.getConstrs()[1:]
    m.getVars()[1] = "not a handle"
    m.getVars().pop()
    cases = [lambda: m.getCol(z), lambda: m.getRow(c0), lambda: m.getSOS(m.getSOSs()[1]),
             lambda: m.getGenConstrIndicator(m.getGenConstrs()[0]), lambda: m.getVarByName("b"),
             lambda: m.getConstrByName("c2")]
    for call in cases:
        with pytest.raises(QuorvexError) as e:
            call()
        assert (e.value.errno, e.value.message) == (-1, UNKNOWN)
    assert m.getSOS(m.getSOSs()[0]) == (1, [x, z], [1.0, 3.0])  # positions still held read as before


def test_library_failures_and_disposed_models(m):
    x = m.getVars()[0]
    c0 = m.getConstrs()[0]
    beyond = new_handle(Constr, m, 9)
    for call in (lambda: m.getRow(beyond), lambda: m.getCoeff(beyond, x),
                 lambda: m.getSOS(new_handle(SOS, m, 2)),
                 lambda: m.getGenConstrIndicator(new_handle(GenConstr, m, 2))):
        with pytest.raises(QuorvexError) as e:
            call()
        assert e.value.errno < -2000
    m.dispose()
    for call in (lambda: m.getCol(x), lambda: m.getRow(c0), lambda: m.getA(),
                 lambda: m.getVarByName("x"), lambda: m.getCoeff(c0, x),
                 lambda: m.chgCoeff(c0, x, 1.0)):
        with pytest.raises(QuorvexError, match=DISPOSED):
            call()


def test_subclassed_handles_are_read_through_their_index(m):
    class MyVar(Var):
        pass

    y = new_handle(MyVar, m, 1)
    assert column_terms(m.getCol(y)) == column_terms(m.getCol(m.getVars()[1]))


def test_what_the_adders_add_reads_back():
    m = derozozad.Model()
    x, y = m.addVar(name="x"), m.addVar(name="y")
    c0 = m.addConstr(x + x + y <= 4, name="c0")  # a column named twice is summed
    c1 = m.addConstr(y - y + x >= 1)             # ... and a zero sum stays stored
    z = m.addVar(column=Column([3, 0, 1], [c0, c1, c0]), name="z")
    assert column_terms(m.getCol(z)) == [(c0, 4.0), (c1, 0.0)]
    assert column_terms(m.getCol(y)) == [(c0, 1.0), (c1, 0.0)]
    assert terms(m.getRow(c0)) == [(x, 2.0), (y, 1.0), (z, 4.0)]
    assert terms(m.getRow(c1)) == [(x, 1.0)]
    a = m.getA()
    assert a.nnz == 6 and (a.toarray() == [[2, 1, 4], [1, 0, 0]]).all()
    assert m.getVarByName("z") is z and m.getConstrByName("c0") is c0
    assert m.getConstrByName("") is None
