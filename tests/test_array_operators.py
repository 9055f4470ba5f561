"""The array cells of the operator tables: sums, differences and products in
which a numpy array-like, an MVar, an MLinExpr or an MQuadExpr takes part,
negation, squares and comparisons of the array types. Each result is
compared, cell by cell, with the scalar operator applied to the operands'
cells by a plain Python loop."""
import operator

import numpy as np
import pytest

from conftest import array_cells, assert_same_cells, expr_data, new_handle, new_model
from derozozad import (Column, Constr, LinExpr, MConstr, MLinExpr, MQuadExpr, MVar, PsdExpr,
                       PsdVar, QuadExpr, TempConstr)

ARRAY_CODES = {"a", "mv", "ml", "mq"}
DEGREE = {"n": 0, "a": 0, "v": 1, "l": 1, "q": 2, "mv": 1, "ml": 1, "mq": 2}
CODES = list(DEGREE)


@pytest.fixture(scope="module")
def ops():
    """One operand of each code; the arrays are 2 x 2."""
    m = new_model(6, psd_dims=[2])
    xs = m.getVars()
    x0, x1, x2, x3, x4, x5 = xs
    return {
        "model": m,
        "n": 2.5,
        "a": np.array([[1.0, -2.0], [0.0, 3.0]]),
        "v": x4,
        "l": 2 * x5 + 1,
        "q": x4 * x5 + x5,
        "mv": MVar.fromlist(xs[:4]).reshape(2, 2),
        "ml": MLinExpr.new(np.array([[x0 + 1, 2 * x1], [x2 - x3, LinExpr(3.0)]], dtype=object)),
        "mq": MQuadExpr.new(np.array([[x0 * x1, x2 * x2 + x0], [QuadExpr(x3), x0 * x0 - 1]],
                                     dtype=object)),
    }


def cells(operand):
    """The operand's cells as an object array (numbers as Python floats)."""
    if isinstance(operand, (MVar, MLinExpr, MQuadExpr)):
        return array_cells(operand)
    if isinstance(operand, np.ndarray):
        return np.array(operand.tolist(), dtype=object)
    return np.array(operand, dtype=object)


RANK = {code: rank for rank, code in enumerate(CODES)}
NEGATED = {"v": "l", "mv": "ml"}  # the code of -x, when it differs


def reference(symbol, left, right, ops):
    """The operation applied to each pair of broadcast cells by a plain loop,
    the operand of the higher-ranked code first, as the typed functions take
    them; x - y is x + (-y)."""
    lc, rc = np.broadcast_arrays(cells(ops[left]), cells(ops[right]))
    op = operator.mul if symbol == "*" else operator.add
    if symbol == "-":
        rc = np.array([-c for c in rc.ravel()], dtype=object).reshape(rc.shape)
        right = NEGATED.get(right, right)
    swapped = RANK[right] > RANK[left]
    out = np.empty(lc.shape, dtype=object)
    for index in np.ndindex(lc.shape):
        out[index] = op(rc[index], lc[index]) if swapped else op(lc[index], rc[index])
    return out


def expected_class(left, right, degree):
    return MQuadExpr if degree(left, right) == 2 else MLinExpr


PAIRS = [(left, right) for left in CODES for right in CODES
         if (left in ARRAY_CODES or right in ARRAY_CODES) and not {left, right} <= {"n", "a"}]


@pytest.mark.parametrize("left, right", PAIRS)
def test_sums_and_differences(ops, left, right):
    degree = lambda a, b: max(DEGREE[a], DEGREE[b])  # noqa: E731
    for symbol, op in (("+", operator.add), ("-", operator.sub)):
        result = op(ops[left], ops[right])
        assert type(result) is expected_class(left, right, degree)
        assert_same_cells(result, reference(symbol, left, right, ops))


@pytest.mark.parametrize("code", ["v", "l", "q", "mv", "ml", "mq"])
@pytest.mark.parametrize("like", [lambda a: a.tolist(), lambda a: tuple(map(tuple, a.tolist()))])
def test_array_likes_are_subtracted_as_arrays(ops, code, like):
    # A list or tuple has no negation of its own: x - [...] is x - numpy.array([...]).
    result = ops[code] - like(ops["a"])
    assert type(result) is expected_class(code, "a", lambda a, b: max(DEGREE[a], DEGREE[b]))
    assert_same_cells(result, reference("-", code, "a", ops))


@pytest.mark.parametrize("left, right", [p for p in PAIRS if DEGREE[p[0]] + DEGREE[p[1]] <= 2])
def test_products(ops, left, right):
    result = ops[left] * ops[right]
    assert type(result) is expected_class(left, right, lambda a, b: DEGREE[a] + DEGREE[b])
    assert_same_cells(result, reference("*", left, right, ops))


@pytest.mark.parametrize("left, right", [p for p in PAIRS if DEGREE[p[0]] + DEGREE[p[1]] > 2])
def test_products_beyond_degree_two(ops, left, right):
    with pytest.raises(TypeError):
        ops[left] * ops[right]


@pytest.mark.parametrize("code", ["mv", "ml", "mq"])
def test_negation_square_and_comparisons(ops, code):
    a = ops[code]
    negated = -a
    assert type(negated) is (MQuadExpr if code == "mq" else MLinExpr)
    assert_same_cells(negated, np.array([c * -1 for c in cells(a).ravel()]).reshape(2, 2))
    if code != "mq":
        assert_same_cells(a ** 2, reference("*", code, code, ops))
        assert type(a ** 2) is MQuadExpr
    b = np.array([5, 7])
    # An ndarray is compared elementwise (also one of two values); a list of two is a range.
    for constraint, lhs, rhs, expr in ((a == 3, 0, 0, a - 3), (a <= 3, None, 0, a - 3),
                                       (a >= 3, 0, None, a - 3), (a == [1, 5], 1, 5, a),
                                       (a == b, 0, 0, a - b), (b == a, 0, 0, a - b),
                                       (a == np.array(2.0), 0, 0, a - 2.0)):
        got_expr, got_lhs, got_rhs = constraint.__reduce__()[2]
        assert type(constraint) is TempConstr and (got_lhs, got_rhs) == (lhs, rhs)
        assert_same_cells(got_expr, cells(expr))


@pytest.mark.parametrize("make, shape", [
    (lambda o: o["v"] + [1, 2], (2,)),
    (lambda o: [1, 2] * o["l"], (2,)),
    (lambda o: o["v"] * np.array(2.0), ()),
    (lambda o: o["q"] + np.array([[1], [2]]), (2, 1)),
    (lambda o: o["mv"] + np.array([1.0, 2.0]), (2, 2)),
    (lambda o: o["mv"][0] * o["ml"], (2, 2)),
    (lambda o: (1, 2) - o["mq"], (2, 2)),
    (lambda o: o["mv"].T + o["v"], (2, 2)),
])
def test_shapes_broadcast_as_numpy(ops, make, shape):
    result = make(ops)
    assert result.shape == shape


def test_sums_copy_and_leave_operands_alone(ops):
    before = [expr_data(c) for c in cells(ops["ml"]).ravel()]
    result = ops["ml"] + ops["v"]
    result[0, 0].item().addConstant(100.0)
    assert [expr_data(c) for c in cells(ops["ml"]).ravel()] == before
    assert len({id(c) for c in cells(result).ravel()}) == 4


@pytest.mark.parametrize("make", [
    lambda o: o["v"] + np.array([]),
    lambda o: np.array([]) * o["l"],
    lambda o: o["mv"][:0] + o["v"],
])
def test_spreading_over_nothing_is_refused(ops, make):
    with pytest.raises(ValueError) as info:
        make(ops)
    assert str(info.value) == "cannot call `vectorize` on size 0 inputs unless `otypes` is set"


def test_empty_arrays_with_numbers(ops):
    assert (ops["mv"][:0] + 1).shape == (0, 2) and (ops["mv"][:0] * 2).size == 0


def test_ndarray_subclasses_keep_numpy_vectorize(ops):
    with pytest.warns(PendingDeprecationWarning):
        matrix = np.matrix([[1.0, 2.0]])
    result = ops["v"] + matrix
    assert result.shape == (1, 2)
    assert expr_data(result[0, 1].item()) == expr_data(ops["v"] + 2.0)


def one_object_operands(o):
    m = o["model"]
    return [None, {}, {1, 2}, object(), new_handle(Constr, m, 0), new_handle(PsdVar, m, 0),
            MConstr._fromlist([]), Column(), TempConstr()]


@pytest.mark.parametrize("code", ["v", "l", "q", "mv", "ml", "mq"])
@pytest.mark.parametrize("symbol, op", [("+", operator.add), ("*", operator.mul)])
def test_operands_numpy_holds_as_one_object(ops, code, symbol, op):
    """They would spread the same operation over themselves without end."""
    for other in one_object_operands(ops):
        for left, right in ((ops[code], other), (other, ops[code])):
            with pytest.raises(TypeError) as info:
                op(left, right)
            # The modelling object's operator names it first; PsdVar's own
            # product names the PsdVar first.
            names = sorted((type(ops[code]).__name__, type(other).__name__))
            prefix = "unsupported operand type(s) for %s: `" % symbol
            text = str(info.value)
            assert text.startswith(prefix) and sorted(text[len(prefix):-1].split("` and `")) == names


# --- subtracting numbers: every kind of number loses its own value ---------------------------------

SUBTRAHENDS = [5, 5.0, np.int8(-128), np.int64(5), np.uint8(5), np.uint16(5), np.uint32(5),
               np.uint64(5), np.True_, np.float32(5.5),
               np.array([5, 7], dtype=np.uint8), np.array([5, 2 ** 63], dtype=np.uint64),
               np.array([-128, 5], dtype=np.int8), np.array([True, False]),
               np.array([5.5, 7.0], dtype=np.float32), np.array([np.uint8(5), 7], dtype=object)]


def minuends(ops):
    """A modelling operand of each kind, each (but the variables) with constant 1."""
    x0, x1 = ops["mv"].tolist()[0]
    two = MVar.fromlist([x0, x1])
    return {"Var": x0, "LinExpr": x0 + 1, "QuadExpr": x0 * x1 + 1, "PsdExpr": PsdExpr(x0 + 1),
            "MVar": two, "MLinExpr": two + 1, "MQuadExpr": two * two + 1}


def constants(result):
    if isinstance(result, (MLinExpr, MQuadExpr)):
        return np.array([c.getConstant() for c in array_cells(result).ravel()]).reshape(
            result.shape)
    return np.array(result.getConstant())


@pytest.mark.parametrize("in_place", [False, True], ids=["-", "-="])
@pytest.mark.parametrize("kind", ["Var", "LinExpr", "QuadExpr", "PsdExpr", "MVar", "MLinExpr",
                                  "MQuadExpr"])
@pytest.mark.parametrize("subtrahend", SUBTRAHENDS,
                         ids=[repr(s).replace(" ", "") for s in SUBTRAHENDS])
def test_subtracting_a_number_subtracts_its_value(ops, kind, subtrahend, in_place):
    """The constants are those numpy's object arithmetic gives for the minuend's constant
    minus the subtrahend (an unsigned, boolean or most negative signed number is no
    wrapped negation)."""
    minuend = minuends(ops)[kind]
    start = 0.0 if kind in ("Var", "MVar") else 1.0
    shape = np.broadcast_shapes(np.shape(constants(minuend * 1.0)), np.shape(subtrahend))
    expected = np.full(shape, start, dtype=object) - subtrahend
    refused = kind == "PsdExpr" or (in_place and kind in ("LinExpr", "QuadExpr"))
    if refused and isinstance(subtrahend, np.ndarray):
        with pytest.raises(TypeError, match="unsupport operation \\+="):  # x += array too
            if in_place:
                minuend -= subtrahend
            else:
                minuend - subtrahend
        return
    if in_place:
        result = minuend
        result -= subtrahend
    else:
        result = minuend - subtrahend
    assert constants(result).tolist() == np.asarray(expected, dtype=float).tolist()
