"""Column: the coefficients of a new variable in existing constraints, as the
model reads them (two parallel lists of floats and Constr handles)."""
import copy
import gc
import pickle
import sys

import numpy as np
import pytest

from conftest import new_handle, new_model
from derozozad import Column, PsdConstr, QuorvexError


MODEL = new_model(1, rows=[([0], [1.0], 0.0, 1.0)])


@pytest.fixture
def rows():
    m = new_model(2, rows=[([0], [1.0], 0.0, 1.0)] * 3)
    return m.getConstrs()


def terms(col):
    return [(col.getCoeff(i), col.getConstr(i)) for i in range(col.size())]


@pytest.mark.parametrize("make, expected", [
    (lambda c: Column(), []),
    (lambda c: Column(None, None), []),
    (lambda c: Column(1, c[0]), [(1.0, 0)]),
    (lambda c: Column("2.5", constrs=c[1]), [(2.5, 1)]),
    (lambda c: Column(np.float32(0.5), c[2]), [(0.5, 2)]),
    (lambda c: Column([1, 2, 3], c), [(1.0, 0), (2.0, 1), (3.0, 2)]),
    (lambda c: Column((1, 0), (c[2], c[2])), [(1.0, 2), (0.0, 2)]),
    (lambda c: Column(np.array([4, 5]), np.array(c[:2], dtype=object)), [(4.0, 0), (5.0, 1)]),
    (lambda c: Column([7], c), [(7.0, 0)]),
])
def test_construction(rows, make, expected):
    col = make(rows)
    got = terms(col)
    assert [(coeff, constr.index) for coeff, constr in got] == expected
    assert all(type(coeff) is float for coeff, _ in got)
    assert all(constr is rows[constr.index] for _, constr in got)


@pytest.mark.parametrize("call, exc, text, kept", [
    (lambda c, col: Column(None, [c[0]]), QuorvexError, "Argument `coeffs` cannot be None", None),
    (lambda c, col: Column([1], None), QuorvexError, "Argument `constrs` cannot be None", None),
    # the coefficient is converted before its constraint is looked at
    (lambda c, col: col.addTerms([1, 2], [c[0], "s"]), QuorvexError, "Expect a list of constr", 1),
    (lambda c, col: col.addTerms([1, "x"], [c[0], "s"]), ValueError, None, 1),
    (lambda c, col: col.addTerms([1, 2], c[0]), TypeError, None, 0),
    (lambda c, col: col.addTerms(1, [c[0]]), QuorvexError, "Expect a constr", 0),
    (lambda c, col: col.addTerms(range(2), c[:2]), QuorvexError, "Expect a constr", 0),
    (lambda c, col: col.addTerms(None, c[0]), TypeError, None, 0),
    (lambda c, col: col.addTerms(1, new_handle(PsdConstr, MODEL, 0)), QuorvexError, "Expect a constr",
     0),
    # a shorter list or tuple of constraints fails at the first missing position
    (lambda c, col: col.addTerms([1, 2, 3], c[:2]), IndexError, "list index out of range", 2),
    (lambda c, col: col.addTerms((1, 2, 3), tuple(c[:1])), IndexError, "tuple index out of range", 1),
])
def test_failures_keep_the_terms_before_them(rows, call, exc, text, kept):
    col = Column()
    with pytest.raises(exc) as info:
        call(rows, col)
    if text is not None:
        assert str(info.value) == text
    if kept is not None:
        assert col.size() == kept and all(constr is rows[i] for i, (_, constr) in enumerate(terms(col)))


@pytest.mark.parametrize("index", [3, -4, 2 ** 31 - 1])
def test_positions_outside_the_terms(rows, index):
    col = Column([1, 2, 3], rows)
    for get in (col.getCoeff, col.getConstr):
        with pytest.raises(IndexError) as info:
            get(index)
        assert str(info.value) == "list index out of range"
    assert (col.getCoeff(-1), col.getConstr(-3)) == (3.0, rows[0])
    with pytest.raises(OverflowError):
        col.getCoeff(2 ** 31)
    with pytest.raises(TypeError):
        col.getCoeff("0")


@pytest.mark.parametrize("item, left", [
    (0, [(2.0, 1), (3.0, 0), (4.0, 2)]), (-1, [(1.0, 0), (2.0, 1), (3.0, 0)]),
    (True, [(1.0, 0), (3.0, 0), (4.0, 2)]), ("c0", [(2.0, 1), (4.0, 2)]),
])
def test_remove_by_position_or_constraint(rows, item, left):
    col = Column([1, 2, 3, 4], [rows[0], rows[1], rows[0], rows[2]])
    col.remove(rows[0] if item == "c0" else item)
    assert [(coeff, constr.index) for coeff, constr in terms(col)] == left


def test_remove_refusals(rows):
    col = Column([1, 2], rows[:2])
    for item in (np.int64(0), 1.0, None, "0"):
        with pytest.raises(TypeError) as info:
            col.remove(item)
        assert str(info.value) == "Argument `item` should be an integer or constr"
    with pytest.raises(IndexError):
        col.remove(2)
    other = new_model(1, rows=[([0], [1.0], 0.0, 1.0)]).getConstrs()[0]
    col.remove(other)  # the same index in another model names another row
    assert col.size() == 2


def test_copies(rows):
    col = Column([1, 2], rows[:2])
    independent, shared = col.copy(), copy.copy(col)
    col.addTerms(3, rows[2])
    assert (independent.size(), shared.size()) == (2, 3)
    assert type(independent) is Column and independent.getConstr(0) is rows[0]

    class Sub(Column):
        pass
    assert type(Sub([1], rows[:1]).copy()) is Column


def test_clear_and_init_again(rows):
    col = Column([1, 2], rows[:2])
    col.clear()
    assert col.size() == 0
    col.addTerms(5, rows[0])
    col.__init__([1], rows[1:2])
    assert [(c, r.index) for c, r in terms(col)] == [(1.0, 1)]


def test_pickling():
    restored = pickle.loads(pickle.dumps(Column()))
    assert type(restored) is Column and restored.size() == 0


def test_pickling_a_term_is_refused(rows):
    with pytest.raises(TypeError) as info:
        pickle.dumps(Column(1, rows[0]))
    assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"


@pytest.mark.parametrize("state, exc", [
    (([1.0], []), ValueError), (([1], ["c"]), TypeError), ((None, []), TypeError), ((1, 2), TypeError),
])
def test_unpickled_state_must_be_a_column(rows, state, exc):
    col = Column()
    with pytest.raises((exc, QuorvexError)):
        col.__setstate__(state)
    col.__setstate__(([1.0], [rows[0]]))
    assert terms(col) == [(1.0, rows[0])]


def test_an_uninitialised_column_fails_as_none(rows):
    c = Column.__new__(Column)
    for use in (c.size, lambda: c.getCoeff(0), lambda: c.addTerms(1, rows[0]), lambda: c.remove(0),
                lambda: c.remove(rows[0])):
        with pytest.raises((TypeError, AttributeError)):
            use()
    assert c.copy().size() == 0
    c.clear()
    assert c.size() == 0


def test_collected_cycles_release_their_terms(rows):
    class Cyclic(Column):
        pass
    before = sys.getrefcount(rows[0])
    col = Cyclic([1], rows[:1])
    col.me = col
    del col
    gc.collect()
    after = sys.getrefcount(rows[0])
    assert after == before


def test_documented_listing():
    assert sorted(dir(Column)) == ["addTerms", "clear", "copy", "getCoeff", "getConstr", "remove", "size"]
    assert "SIGNATURE:\n    __init__(coeffs=None, constrs=None)" in Column.__init__.__doc__
