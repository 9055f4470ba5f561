"""The operators of Var, LinExpr and QuadExpr: one table of (left, operator,
right) with the expected result class, terms in order and constant, or the
exact error, in both written orders; then the difference's error handling and
the comparisons into TempConstr."""
import operator

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import new_model, new_var
from derozozad import LinExpr, Operand, QuadExpr, QuorvexError, TempConstr


@pytest.fixture(scope="module")
def ops():
    """x (index 0), y (index 1); e = 2x + 1, f = 3y + 2, g = x*y + 5, built
    without the operators."""
    m = new_model(2)
    x, y = new_var(m, 0), new_var(m, 1)
    e = LinExpr([2.0], [x])
    e.addConstant(1)
    f = LinExpr([3.0], [y])
    f.addConstant(2)
    g = QuadExpr()
    g.addTerms(1.0, x, y)
    g.addConstant(5)
    return dict(x=x, y=y, e=e, f=f, g=g, model=m)


def described(value):
    """A result as data: variables by index."""
    if isinstance(value, LinExpr):
        return ("L", [(value.getCoeff(i), value.getVar(i).index) for i in range(value.size())],
                value.getConstant())
    if isinstance(value, QuadExpr):
        lin = value.getLinExpr()
        return ("Q", [(value.getCoeff(i), value.getVar1(i).index, value.getVar2(i).index)
                      for i in range(value.size())], described(lin)[1], value.getConstant())
    return value


def L(terms, constant=0.0):
    return ("L", terms, constant)


def Q(quad, lin=(), constant=0.0):
    return ("Q", quad, list(lin), constant)


def err(kind, text):
    return (kind, text)


def msg(op, left, right):
    return "unsupported operand type(s) for %s: `%s` and `%s`" % (op, left, right)


X, Y = 0, 1
ADD, SUB, MUL, DIV, POW = operator.add, operator.sub, operator.mul, operator.truediv, operator.pow
CSR = sp.csr_matrix(np.eye(2))
CASES = [
    # sums: the higher-ranked operand's terms come first, whatever the written order
    ("x", ADD, 2, L([(1.0, X)], 2.0)),
    (2, ADD, "x", L([(1.0, X)], 2.0)),
    ("x", ADD, "y", L([(1.0, X), (1.0, Y)])),
    ("x", ADD, "x", L([(1.0, X), (1.0, X)])),
    ("x", ADD, "e", L([(2.0, X), (1.0, X)], 1.0)),
    ("e", ADD, "x", L([(2.0, X), (1.0, X)], 1.0)),
    ("x", ADD, "g", Q([(1.0, X, Y)], [(1.0, X)], 5.0)),
    ("g", ADD, "x", Q([(1.0, X, Y)], [(1.0, X)], 5.0)),
    ("e", ADD, 3, L([(2.0, X)], 4.0)),
    (3, ADD, "e", L([(2.0, X)], 4.0)),
    (True, ADD, "e", L([(2.0, X)], 2.0)),
    ("e", ADD, "f", L([(2.0, X), (3.0, Y)], 3.0)),
    ("e", ADD, "g", Q([(1.0, X, Y)], [(2.0, X)], 6.0)),
    ("g", ADD, "e", Q([(1.0, X, Y)], [(2.0, X)], 6.0)),
    ("g", ADD, 1, Q([(1.0, X, Y)], [], 6.0)),
    ("g", ADD, "g", Q([(1.0, X, Y), (1.0, X, Y)], [], 10.0)),
    ("x", ADD, np.float64(2), L([(1.0, X)], 2.0)),
    (np.int64(2), ADD, "x", L([(1.0, X)], 2.0)),
    ("x", ADD, "a", err(TypeError, msg("+", "Var", "str"))),
    ("a", ADD, "x", err(TypeError, msg("+", "Var", "str"))),
    ("e", ADD, b"a", err(TypeError, msg("+", "LinExpr", "bytes"))),
    ("x", ADD, CSR, err(TypeError, msg("+", "Var", "csr_matrix"))),
    ("g", ADD, sp.csr_array(np.eye(2)), err(TypeError, msg("+", "QuadExpr", "csr_array"))),
    ("x", ADD, 10 ** 400, err(OverflowError, None)),
    ("x", ADD, 1j, err(TypeError, None)),
    # differences: x - y is x + (-y)
    ("x", SUB, "y", L([(-1.0, Y), (1.0, X)])),
    ("x", SUB, 2, L([(1.0, X)], -2.0)),
    (5, SUB, "x", L([(-1.0, X)], 5.0)),
    ("e", SUB, "f", L([(2.0, X), (-3.0, Y)], -1.0)),
    ("g", SUB, "x", Q([(1.0, X, Y)], [(-1.0, X)], 5.0)),
    ("x", SUB, "g", Q([(-1.0, X, Y)], [(1.0, X)], -5.0)),
    ("g", SUB, "g", Q([(1.0, X, Y), (-1.0, X, Y)], [], 0.0)),
    ("x", SUB, "a", err(TypeError, msg("-", "Var", "str"))),
    ("x", SUB, ["a", "b"], err(TypeError, msg("-", "Var", "list"))),
    ("x", SUB, None, err(TypeError, msg("-", "Var", "NoneType"))),
    ("a", SUB, "x", err(TypeError, msg("+", "LinExpr", "str"))),
    # products up to degree two
    ("x", MUL, 2, L([(2.0, X)])),
    (2, MUL, "x", L([(2.0, X)])),
    (np.float64(2), MUL, "x", L([(2.0, X)])),
    ("x", MUL, 0, L([])),
    ("x", MUL, True, L([(1.0, X)])),
    ("x", MUL, "y", Q([(1.0, X, Y)])),
    ("y", MUL, "x", Q([(1.0, X, Y)])),
    ("x", MUL, "e", Q([(2.0, X, X)], [(1.0, X)])),
    ("e", MUL, "y", Q([(2.0, X, Y)], [(1.0, Y)])),
    ("e", MUL, "f", Q([(6.0, X, Y)], [(3.0, Y), (4.0, X)], 2.0)),
    ("e", MUL, "e", Q([(4.0, X, X)], [(2.0, X), (2.0, X)], 1.0)),
    ("e", MUL, 2, L([(4.0, X)], 2.0)),
    ("e", MUL, 0, L([])),
    ("g", MUL, 2, Q([(2.0, X, Y)], [], 10.0)),
    (2, MUL, "g", Q([(2.0, X, Y)], [], 10.0)),
    ("g", MUL, 0, Q([], [], 0.0)),
    ("g", MUL, "x", err(TypeError, msg("*", "QuadExpr", "Var"))),
    ("x", MUL, "g", err(TypeError, msg("*", "Var", "QuadExpr"))),
    ("e", MUL, "g", err(TypeError, msg("*", "LinExpr", "QuadExpr"))),
    ("g", MUL, "g", err(TypeError, msg("*", "QuadExpr", "QuadExpr"))),
    ("a", MUL, "x", err(TypeError, msg("*", "Var", "str"))),
    ("x", MUL, CSR, err(TypeError, msg("*", "Var", "csr_matrix"))),
    # quotients: the product with 1.0 / d
    ("x", DIV, 4, L([(0.25, X)])),
    ("e", DIV, 2, L([(1.0, X)], 0.5)),
    ("g", DIV, 2, Q([(0.5, X, Y)], [], 2.5)),
    ("x", DIV, 0, err(ZeroDivisionError, "float division")),
    ("x", DIV, -0.0, err(ZeroDivisionError, "float division")),
    ("x", DIV, "y", err(TypeError, None)),
    (1, DIV, "x", err(TypeError, None)),
    # squares: only a number equal to 2 is an exponent
    ("x", POW, 2, Q([(1.0, X, X)])),
    ("x", POW, 2.0, Q([(1.0, X, X)])),
    ("x", POW, np.int64(2), Q([(1.0, X, X)])),
    ("x", POW, np.array(2), Q([(1.0, X, X)])),
    ("e", POW, 2, Q([(4.0, X, X)], [(2.0, X), (2.0, X)], 1.0)),
    ("x", POW, 3, err(QuorvexError, "`Var` can only be raised to a power of two")),
    ("x", POW, True, err(QuorvexError, "`Var` can only be raised to a power of two")),
    ("x", POW, "y", err(QuorvexError, "`Var` can only be raised to a power of two")),
    ("x", POW, "e", err(QuorvexError, "`Var` can only be raised to a power of two")),
    ("x", POW, np.array([2, 2]), err(QuorvexError, "`Var` can only be raised to a power of two")),
    ("g", POW, 2, err(TypeError, "unsupported operand type(s) for ** or pow(): `QuadExpr` and 'int'")),
    ("g", POW, 3, err(QuorvexError, "`QuadExpr` can only be raised to a power of two")),
    (2, POW, "x", err(TypeError, None)),
    # the matrix product takes no scalar modelling operand
    ("x", operator.matmul, "y", err(TypeError, msg("@", "Var", "Var"))),
    ("e", operator.matmul, np.eye(2), err(TypeError, msg("@", "LinExpr", "ndarray"))),
]


def operand(ops, name):
    return ops[name] if isinstance(name, str) and name in ops else name


@pytest.mark.parametrize("left, op, right, expected", CASES)
def test_operator_table(ops, left, op, right, expected):
    a, b = operand(ops, left), operand(ops, right)
    before = [described(ops[k]) for k in "efg"]
    if isinstance(expected[0], type):
        kind, text = expected
        with pytest.raises(kind) as info:
            op(a, b)
        if text is not None:
            assert str(info.value) == text
    else:
        result = op(a, b)
        assert described(result) == expected
        assert result is not a and result is not b
    assert [described(ops[k]) for k in "efg"] == before


@pytest.mark.parametrize("name, expected", [
    ("x", L([(-1.0, X)])), ("e", L([(-2.0, X)], -1.0)), ("g", Q([(-1.0, X, Y)], [], -5.0)),
])
def test_negation(ops, name, expected):
    assert described(-ops[name]) == expected


@pytest.mark.parametrize("method, other, expected", [
    ("__radd__", 2, L([(1.0, X)], 2.0)),
    ("__radd__", "y", L([(1.0, X), (1.0, Y)])),
    ("__rsub__", 2, L([(-1.0, X)], 2.0)),
    ("__rsub__", "y", L([(-1.0, X), (1.0, Y)])),
    ("__rmul__", 3, L([(3.0, X)])),
    ("__rmul__", "y", Q([(1.0, X, Y)])),
    ("__rmatmul__", "y", err(TypeError, msg("@", "Var", "Var"))),
])
def test_reflected_methods_called_directly(ops, method, other, expected):
    call = getattr(ops["x"], method)
    if isinstance(expected[0], type):
        with pytest.raises(expected[0]) as info:
            call(operand(ops, other))
        assert str(info.value) == expected[1]
    else:
        assert described(call(operand(ops, other))) == expected


def test_pow_ignores_the_modulus(ops):
    assert described(pow(ops["x"], 2, 7)) == Q([(1.0, X, X)])


@pytest.mark.parametrize("op, symbol", [(ADD, "+"), (SUB, "-"), (MUL, "*")])
def test_a_bare_operand_takes_no_part(ops, op, symbol):
    bare = Operand()
    with pytest.raises(TypeError) as info:
        op(bare, ops["x"])
    assert str(info.value) == msg(symbol, "Operand", "Var")
    with pytest.raises(TypeError) as info:
        -bare
    assert str(info.value) == "bad operand type for unary -: `Operand`"


class Negates:
    def __init__(self, error):
        self.error = error

    def __neg__(self):
        raise self.error


def test_difference_converts_exceptions_keeping_the_first(ops):
    with pytest.raises(TypeError) as info:
        ops["x"] - Negates(ValueError("inner"))
    assert str(info.value) == msg("-", "Var", "Negates")
    assert isinstance(info.value.__context__, ValueError)


@pytest.mark.parametrize("error", [KeyboardInterrupt(), SystemExit(3)])
def test_difference_lets_base_exceptions_through(ops, error):
    with pytest.raises(type(error)):
        ops["x"] - Negates(error)


# --- comparisons ---------------------------------------------------------------------------

def sides(tc):
    """What a comparison hands the model: (lhs, rhs, expr) as data."""
    data = tc.__reduce__()[2]
    return data[1], data[2], described(data[0]) if data[0] is not None else None


@pytest.mark.parametrize("build, expected", [
    (lambda o: o["x"] <= 3, (None, 0, L([(1.0, X)], -3.0))),
    (lambda o: 3 >= o["x"], (None, 0, L([(1.0, X)], -3.0))),
    (lambda o: o["x"] >= o["y"], (0, None, L([(-1.0, Y), (1.0, X)]))),
    (lambda o: o["e"] <= o["f"], (None, 0, L([(2.0, X), (-3.0, Y)], -1.0))),
    (lambda o: o["g"] >= 1, (0, None, Q([(1.0, X, Y)], [], 4.0))),
    (lambda o: o["x"] == 3, (0, 0, L([(1.0, X)], -3.0))),
    (lambda o: o["x"] == np.float64(3), (0, 0, L([(1.0, X)], -3.0))),
])
def test_comparisons_build_constraint_values(ops, build, expected):
    tc = build(ops)
    assert type(tc) is TempConstr
    assert sides(tc) == expected


def test_ranges_keep_the_value_of_the_moment_and_sides(ops):
    e = LinExpr(ops["e"])  # ops["e"] is shared by the other tests
    tc = e == [0, 100]
    lhs, rhs, _ = sides(tc)
    kept = tc.__reduce__()[2][0]
    assert kept is not e and str(kept) == str(e) and (lhs, rhs) == (0, 100)
    e += ops["x"]  # as `e <= 100` keeps e's value, so does the range
    assert str(tc.__reduce__()[2][0]) == str(kept) != str(e)
    assert (ops["x"] == [5, 1]).__reduce__()[2] == (ops["x"], 5, 1)


@pytest.mark.parametrize("build, kind, text", [
    (lambda o: o["x"] == [1, 2, 3], ValueError, "`=` expect an array with 2 elements: [ LHS, RHS ]"),
    (lambda o: o["x"] == o["y"], TypeError, None),
    (lambda o: o["e"] == None, TypeError, None),  # noqa: E711
    (lambda o: o["x"] == [1, "a"], TypeError, "range constraint requires numeric values"),
    (lambda o: o["x"] < 3, TypeError, None),
    (lambda o: 3 > o["e"], TypeError, None),
    (lambda o: hash(o["e"]), TypeError, "unsupported operand type(s) for hash(): `LinExpr`"),
    (lambda o: hash(o["g"]), TypeError, "unsupported operand type(s) for hash(): `QuadExpr`"),
])
def test_refused_comparisons(ops, build, kind, text):
    with pytest.raises(kind) as info:
        build(ops)
    if text:
        assert str(info.value) == text


def test_not_equal_is_the_negated_equality(ops):
    assert (ops["x"] != 3) is False
    assert (ops["e"] != [0, 1]) is False
