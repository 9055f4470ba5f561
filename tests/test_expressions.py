"""Building and reading expressions: LinExpr and QuadExpr constructors,
addTerms, add, remove, the in-place operators, values from a solved model,
their text, TempConstr values, and pickling."""
import pickle

import numpy as np
import pytest

from conftest import (LIB, check, handle_of, name_vars, new_model, new_var, objective_triplets,
                      rows_of)
from derozozad import LinExpr, List, Model, QuadExpr, QuorvexError, TempConstr


@pytest.fixture
def vs():
    """x, y, z (indices 0, 1, 2) of a model whose columns are named so."""
    m = new_model(3)
    name_vars(m, ["x", "y", "z"])
    vs = [new_var(m, i) for i in range(3)]
    vs.append(m)
    return vs


def lin_terms(e):
    return [(e.getCoeff(i), e.getVar(i).index) for i in range(e.size())], e.getConstant()


def quad_terms(q):
    return ([(q.getCoeff(i), q.getVar1(i).index, q.getVar2(i).index) for i in range(q.size())],
            lin_terms(q.getLinExpr()))


# --- LinExpr ---------------------------------------------------------------------------------

@pytest.mark.parametrize("args, expected", [
    ((), ([], 0.0)),
    ((2.5,), ([], 2.5)),
    (("3",), ([], 3.0)),
    ((True,), ([], 1.0)),
    (("x",), ([(1.0, 0)], 0.0)),
    ((0, "x"), ([], 0.0)),
    ((2, "y"), ([(2.0, 1)], 0.0)),
    (([0, 2], ["a", "y"]), ([(2.0, 1)], 0.0)),
    (((1, 2), ("x", "y")), ([(1.0, 0), (2.0, 1)], 0.0)),
    ((np.array([1.0, 0.0, 3.0]), ["x", "y", "z"]), ([(1.0, 0), (3.0, 2)], 0.0)),
    (([(1, "x"), (2, "y")],), ([(1.0, 0), (2.0, 1)], 0.0)),
    (([(1, "x", 9)],), ([(1.0, 0)], 0.0)),
    ((List([1.0, 2.0]), ["x", "y"]), ([(1.0, 0), (2.0, 1)], 0.0)),
])
def test_lin_expr_constructor_forms(vs, args, expected):
    names = dict(x=vs[0], y=vs[1], z=vs[2])

    def resolve(a):
        if isinstance(a, str) and a in names:
            return names[a]
        if isinstance(a, list):
            return [resolve(b) for b in a]
        if isinstance(a, tuple):
            return tuple(resolve(b) for b in a)
        return a

    assert lin_terms(LinExpr(*resolve(args))) == expected


@pytest.mark.parametrize("args, kind, text", [
    ((None,), TypeError, None),
    ((QuadExpr(),), TypeError, None),
    (("abc",), ValueError, None),
    (([(1,)],), QuorvexError, "Each element should be a tuple or list with length 2"),
    (([1.0],), QuorvexError, "Each element should be a tuple or list with length 2"),
])
def test_lin_expr_constructor_refusals(args, kind, text):
    with pytest.raises(kind) as info:
        LinExpr(*args)
    if text:
        assert str(info.value) == text


def test_add_terms_fails_where_the_term_is_bad(vs):
    x, y = vs[0], vs[1]
    e = LinExpr()
    with pytest.raises(IndexError):
        e.addTerms([1, 2, 3], [x, y])
    assert lin_terms(e) == ([(1.0, 0), (2.0, 1)], 0.0)
    for coeffs, variables, kind, text in [
        ([1, 2], [x, "a"], QuorvexError, "Expect a list of var"),
        (0, "a", QuorvexError, "Expect a var"),
        (1, None, QuorvexError, "Expect a var"),
        (["1"], [x], TypeError, None),
        (1j, x, TypeError, None),
    ]:
        with pytest.raises(kind) as info:
            e.addTerms(coeffs, variables)
        if text:
            assert str(info.value) == text
    assert lin_terms(e) == ([(1.0, 0), (2.0, 1), (1.0, 0)], 0.0)


def test_copies_are_independent(vs):
    x, y, z, w = vs[0], vs[1], vs[2], vs[0]
    e = x + y
    f = LinExpr(e)
    f += z
    assert lin_terms(e)[0] == [(1.0, 0), (1.0, 1)]
    e += w
    assert lin_terms(f)[0] == [(1.0, 0), (1.0, 1), (1.0, 2)]
    assert lin_terms(e)[0] == [(1.0, 0), (1.0, 1), (1.0, 0)]
    g = e * 1
    g.addTerms(5.0, z)
    e.addTerms(7.0, y)
    assert (lin_terms(g)[0][-1], lin_terms(e)[0][-1]) == ((5.0, 2), (7.0, 1))


def test_add_and_the_in_place_operators(vs):
    x, y = vs[0], vs[1]
    e = LinExpr([2.0, 3.0], [x, y])
    e.addConstant(1)
    e.add(e)
    assert lin_terms(e) == ([(2.0, 0), (3.0, 1), (2.0, 0), (3.0, 1)], 2.0)
    e.add(LinExpr(x), 0)
    e.add(LinExpr(4), 0.5)
    assert lin_terms(e)[1] == 4.0 and e.size() == 4
    with pytest.raises(TypeError) as info:
        e.add(None)
    assert str(info.value) == ("Argument 'expr' has incorrect type (expected derozozad.LinExpr, "
                               "got NoneType)")
    assert LinExpr.add.__defaults__ == (1.0,)

    same = e
    e += True
    e -= x
    e *= 2
    assert e is same
    assert lin_terms(e) == ([(4.0, 0), (6.0, 1), (4.0, 0), (6.0, 1), (-2.0, 0)], 10.0)
    e *= 0
    assert e.size() == 5 and str(e) == "<LinExpr: >"
    for op, other, text in [("+=", x * x, "unsupport operation +=: `LinExpr` and `QuadExpr`"),
                            ("-=", x * x, "unsupport operation +=: `LinExpr` and `QuadExpr`"),
                            ("+=", [1], "unsupport operation +=: `LinExpr` and `list`"),
                            ("*=", x, "unsupport operation *=: `LinExpr` and `Var`")]:
        with pytest.raises(TypeError) as info:
            exec("e %s other" % op, {"e": e, "other": other})
        assert str(info.value) == text


def test_positions_and_remove(vs):
    x, y = vs[0], vs[1]
    e = LinExpr([1.0, 2.0, 3.0], [x, y, x])
    assert (e.getCoeff(1.9), e.getVar(index=2).index) == (2.0, 0)
    for bad, kind in [(-1, IndexError), (3, IndexError), ("0", TypeError), (2 ** 40, OverflowError)]:
        with pytest.raises(kind):
            e.getCoeff(bad)
    e.remove(5)
    e.remove(-1)
    assert e.size() == 3
    e.remove(True)
    assert lin_terms(e)[0] == [(1.0, 0), (3.0, 0)]
    e.remove(x)
    assert e.size() == 0
    with pytest.raises(TypeError) as info:
        e.remove(2.0)
    assert str(info.value) == "Argument `item` should be an integer or Var"
    e.addConstant(3)
    e.clear()
    assert lin_terms(e) == ([], 0.0)


# --- QuadExpr --------------------------------------------------------------------------------

def test_quad_terms_are_ordered_by_index(vs):
    x, y = vs[0], vs[1]
    q = QuadExpr()
    q.addTerms(2, y, x)
    q.addTerms(3, x, x)
    q.addTerms(1, x, y)
    q.addTerms(0, x, "a")
    assert quad_terms(q) == ([(2.0, 0, 1), (3.0, 0, 0), (1.0, 0, 1)], ([], 0.0))
    q.addTerms([4.0], [y])  # without vars2: linear terms
    assert quad_terms(q)[1] == ([(4.0, 1)], 0.0)
    for args in [(1, x, 5), (1, 5, x), ("a", "b", x)]:
        with pytest.raises(QuorvexError) as info:
            q.addTerms(*args)
        assert str(info.value) == "Expect a var"
    assert q.size() == 3 and QuadExpr.addTerms.__defaults__ == (None,)


@pytest.mark.parametrize("make", [list, tuple, np.array, List])
def test_quad_sequence_form_follows_the_scalar_rules(vs, make):
    x, y = vs[0], vs[1]
    q = QuadExpr()
    q.addTerms(make([1.0, 0.0, 2.0]), [y, x, x], [x, "a", x])
    assert quad_terms(q)[0] == [(1.0, 0, 1), (2.0, 0, 0)]


@pytest.mark.parametrize("coeffs, vars1, vars2, kind", [
    ([1.0, 2.0], [x_ := "x", "y"], ["x"], ValueError),
    ([1.0, 2.0], ["x", "y"], ["x", None], QuorvexError),
    ([1.0, 2.0], ["x", 3], ["x", "y"], QuorvexError),
    ([1.0, "2"], ["x", "y"], ["x", "y"], TypeError),
])
def test_quad_sequence_form_appends_nothing_on_failure(vs, coeffs, vars1, vars2, kind):
    names = dict(x=vs[0], y=vs[1])
    q = QuadExpr()
    q.addTerms(1.0, vs[0], vs[1])
    with pytest.raises(kind):
        q.addTerms(coeffs, [names.get(v, v) if isinstance(v, str) else v for v in vars1],
                   [names.get(v, v) if isinstance(v, str) else v for v in vars2])
    assert quad_terms(q)[0] == [(1.0, 0, 1)]
    assert q.getVar1(0) is vs[0]


def test_quad_add_remove_and_positions(vs):
    x, y, z = vs[0], vs[1], vs[2]
    q = QuadExpr()
    q.addTerms([1.0, 2.0, 3.0], [x, y, z], [y, y, z])
    q.addTerms([5.0, 6.0], [x, y])
    q.addConstant(1)
    p = QuadExpr(q)
    q.add(p, 0)
    q.add(p, 2)
    assert quad_terms(q) == ([(1.0, 0, 1), (2.0, 1, 1), (3.0, 2, 2), (2.0, 0, 1), (4.0, 1, 1),
                              (6.0, 2, 2)], ([(5.0, 0), (6.0, 1), (10.0, 0), (12.0, 1)], 3.0))
    for bad in (3, x):
        with pytest.raises(TypeError) as info:
            q.add(bad)
        assert str(info.value) == "Argument `expr` cannot be %s type" % type(bad)
    assert q.getVar1(i=0) is x
    with pytest.raises(TypeError):
        q.getVar1(index=0)
    with pytest.raises(IndexError):
        q.getCoeff(q.size())
    q.remove(q.size())
    q.remove(-1)
    q.remove(0)
    q.remove(y)
    assert quad_terms(q) == ([(3.0, 2, 2), (6.0, 2, 2)], ([(5.0, 0), (10.0, 0)], 3.0))
    with pytest.raises(TypeError):
        q.remove(2.0)
    assert quad_terms(p)[0] == [(1.0, 0, 1), (2.0, 1, 1), (3.0, 2, 2)]
    lin = q.getLinExpr()
    assert lin is q.getLinExpr()
    lin.addConstant(1)
    assert q.getConstant() == 4.0
    q.clear()
    assert quad_terms(q) == ([], ([], 0.0))
    assert quad_terms(p.copy()) == quad_terms(p) and type(p.copy()) is QuadExpr


def test_quad_in_place_operators(vs):
    x, y = vs[0], vs[1]
    q = QuadExpr(x * y)
    same = q
    q += 5
    q += x
    q += q
    assert q is same
    assert quad_terms(q) == ([(1.0, 0, 1), (1.0, 0, 1)], ([(1.0, 0), (1.0, 0)], 10.0))
    q -= q
    assert q.size() == 4 and q.getConstant() == 0.0
    q *= 0
    assert q.size() == 4 and str(q) == "<QuadExpr: >"
    assert (q * 0).size() == 0
    r = QuadExpr(x * y + 1)
    r *= 2
    assert quad_terms(r) == ([(2.0, 0, 1)], ([], 2.0))
    for op, other, text in [("*=", x, "unsupport operation *=: `QuadExpr` and `Var`"),
                            ("+=", [1], "unsupport operation +=: `QuadExpr` and `list`"),
                            ("-=", np.array([1.0]), "unsupport operation +=: `QuadExpr` and `ndarray`")]:
        with pytest.raises(TypeError) as info:
            exec("r %s other" % op, {"r": r, "other": other})
        assert str(info.value) == text


def test_in_place_product_stores_doubles(vs):
    """A numpy factor scales the coefficients by its double: they stay Python floats."""
    x, y = vs[0], vs[1]
    q = 2 * x * y + 3 * x * x
    q *= np.float64(0.5)
    assert [type(q.getCoeff(i)) for i in range(2)] == [float, float]
    assert [q.getCoeff(i) for i in range(2)] == [1.0, 1.5]
    q.addTerms(4.0, y, y)
    doubled = q * 2
    assert [doubled.getCoeff(i) for i in range(3)] == [2.0, 3.0, 8.0]
    assert str(q) == "<QuadExpr: x * y + 1.5 * x ^ 2 + 4.0 * y ^ 2>"
    assert type(q.getConstant()) is float


# --- the model's readers -------------------------------------------------------------------------

def test_the_model_reads_the_stores_and_asks_subclasses():
    m = Model()
    x, y = m.addVar(), m.addVar()
    e = LinExpr([2.0, 3.0], [x, y]) + 1
    m.addRange(e, 0, 10)
    q = x * y + 2 * x * x
    q *= np.float64(0.5)
    q += e
    m.setObjective(q)
    assert objective_triplets(m) == [(0, 1, 0.5), (0, 0, 1.0)]
    assert (x.Obj, y.Obj, m.ObjCon) == (2.0, 3.0, 1.0)

    class Doubled(LinExpr):
        def getCoeff(self, index):
            return 2 * LinExpr.getCoeff(self, index)

        def getConstant(self):
            return -1.0

        def size(self):
            return 1

    class First(QuadExpr):
        def size(self):
            return 1

        def getCoeff(self, index):
            return 4.0

    m.addRange(Doubled(e), 0, 10)
    m.setObjective(First(q))
    assert rows_of(m) == [([0, 1], [2.0, 3.0], -1.0, 9.0), ([0], [4.0], 1.0, 11.0)]
    assert objective_triplets(m) == [(0, 1, 4.0)]


# --- values ----------------------------------------------------------------------------------

def test_values_in_a_solved_model(capfd):
    m = new_model(2, obj=[1.0, 1.0], lb=[2.0, 3.0], ub=[2.0, 3.0])
    check(LIB.QVXoptimize(handle_of(m)))
    capfd.readouterr()
    x, y = new_var(m, 0), new_var(m, 1)
    value = (2 * x + 3 * y + 1).getValue()
    assert (value, type(value)) == (14.0, np.float64)
    value = (2 * x * y + y + 1).getValue()
    assert (value, type(value)) == (16.0, np.float64)
    assert (x * x - x).getValue() == 2.0
    empty = LinExpr(2.5)
    assert (empty.getValue(), type(empty.getValue())) == (2.5, float)
    assert type(QuadExpr(1).getValue()) is float


# --- text --------------------------------------------------------------------------------------

@pytest.mark.parametrize("build, text", [
    (lambda x, y: LinExpr(), "<LinExpr: >"),
    (lambda x, y: LinExpr(0.0), "<LinExpr: >"),
    (lambda x, y: LinExpr(1), "<LinExpr: 1.0>"),
    (lambda x, y: LinExpr(-1), "<LinExpr: - 1.0>"),
    (lambda x, y: LinExpr([1, 2], [x, y]) - 1, "<LinExpr: x + 2.0 * y - 1.0>"),
    (lambda x, y: x + 2 * y, "<LinExpr: 2.0 * y + x>"),
    (lambda x, y: -x + 3, "<LinExpr: - x + 3.0>"),
    (lambda x, y: 1e-05 * x, "<LinExpr: 1e-05 * x>"),
    (lambda x, y: 123456789.0 * x, "<LinExpr: 123456789.0 * x>"),
    (lambda x, y: 1e16 * x - 2.5e-07, "<LinExpr: 1e+16 * x - 2.5e-07>"),
    (lambda x, y: 0.1 * x + 1 / 3, "<LinExpr: 0.1 * x + 0.3333333333333333>"),
    (lambda x, y: float("inf") * x, "<LinExpr: inf * x>"),
    (lambda x, y: float("nan") * x, "<LinExpr: - nan * x>"),
    (lambda x, y: QuadExpr(), "<QuadExpr: >"),
    (lambda x, y: 2 * x * x + 3 * y + 1, "<QuadExpr: 2.0 * x ^ 2 + 3.0 * y + 1.0>"),
    (lambda x, y: -1.0 * x * y, "<QuadExpr: - x * y>"),
    (lambda x, y: QuadExpr(3 * y + 1), "<QuadExpr: 3.0 * y + 1.0>"),
    (lambda x, y: x * y - y, "<QuadExpr: x * y - y>"),
    (lambda x, y: x * y - 3, "<QuadExpr: x * y - 3.0>"),
    (lambda x, y: x * y - 2 * y + 1, "<QuadExpr: x * y - 2.0 * y + 1.0>"),
    (lambda x, y: y * x - 2 * x * x, "<QuadExpr: x * y - 2.0 * x ^ 2>"),
])
def test_text(vs, build, text):
    value = build(vs[0], vs[1])
    assert str(value) == repr(value) == text


def test_a_variable_without_name_shows_its_coefficient(vs):
    name_vars(vs[3], [""])
    assert str(LinExpr(vs[0])) == "<LinExpr: 1.0>"
    assert str(LinExpr([1, -2], [vs[0], vs[1]])) == "<LinExpr: 1.0 - 2.0 * y>"


@pytest.mark.parametrize("length, text", [
    (250, None), (251, "a" * 123 + " ... " + "a" * 122 + "b"),
])
def test_long_texts_are_shortened(vs, length, text):
    vs[0].VarName = "a" * (length - 1) + "b"
    shown = str(LinExpr(vs[0]))
    assert shown == "<LinExpr: %s>" % (text or "a" * (length - 1) + "b")
    assert len(shown) - len("<LinExpr: >") == min(length, 251)


def test_text_propagates_a_failing_name(vs):
    removed = new_var(vs[3], -1)
    with pytest.raises(QuorvexError):
        str(LinExpr(removed))


# --- TempConstr ------------------------------------------------------------------------------

def test_constraint_value_text(vs):
    x = vs[0]
    assert str(x == [1, 5]).split("\n") == [
        "TempConstr:", "lhs:", "----", "1", "expr:", "-----", "<Var x>", "rhs:", "----", "5"]
    assert str(x <= 3).split("\n")[3:7] == ["None", "expr:", "-----", "<LinExpr: x - 3.0>"]
    assert str(TempConstr.new(None, 1, 2)).split("\n") == ["(", "  1", ") >> (", "  2", ")"]
    assert str(TempConstr()) == str(TempConstr(1, 2)) == "(\n  None\n) >> (\n  None\n)"
    a, b = x >= 1, x <= 2
    nested = (a >> b) >> (x == 0)
    lines = str(nested).split("\n")
    assert lines[:3] == ["(", "  (", "    TempConstr:"] and repr(nested) == str(nested)


def test_constraint_value_forms(vs):
    x = vs[0]
    a, b = x >= 1, x <= 2
    for indicator in (a >> b, TempConstr.new(None, a, b), TempConstr.new(expr=None, lhs=a, rhs=b)):
        assert indicator.__reduce__()[2] == (None, a, b)
    assert TempConstr.new(x, np.float64(1), True).__reduce__()[2] == (x, 1.0, True)
    for call, kind, text in [
        (lambda: TempConstr.new(x, 1, "a"), TypeError, "range constraint requires numeric values"),
        (lambda: TempConstr.new(x, y_ := vs[1], 2), TypeError, "range constraint requires numeric values"),
        (lambda: TempConstr.new(x, None, None), TypeError, None),
        (lambda: a >> 5, TypeError,
         "Argument 'r' has incorrect type (expected derozozad.TempConstr, got int)"),
        (lambda: a >> None, TypeError, None),
        (lambda: 5 >> a, TypeError, None),
        (lambda: TempConstr.new(x, 1), TypeError,
         "new() takes exactly 3 positional arguments (2 given)"),
    ]:
        with pytest.raises(kind) as info:
            call()
        if text:
            assert str(info.value) == text
    assert "new" in dir(TempConstr) and "__getmetaclass__" not in dir(TempConstr)


# --- pickling --------------------------------------------------------------------------------

@pytest.mark.parametrize("build", [
    lambda: LinExpr(3), lambda: QuadExpr(3), lambda: TempConstr.new(None, 1, 2),
])
def test_values_without_handles_pickle(build):
    value = build()
    restored = pickle.loads(pickle.dumps(value))
    assert type(restored) is type(value) and str(restored) == str(value)


def test_values_holding_handles_refuse_pickling(vs):
    x = vs[0]
    for value in (x + 1, x * x, x <= 1):
        with pytest.raises(TypeError) as info:
            pickle.dumps(value)
        assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"
    e = LinExpr(2)
    f = LinExpr(e)
    f += x  # appended to the backing list e shares, past e's own terms
    with pytest.raises(TypeError):
        pickle.dumps(e)
    e.remove(0)  # a position it does not hold: still a private backing list
    assert pickle.loads(pickle.dumps(e)).getConstant() == 2.0


def test_expression_state_is_checked():
    e = LinExpr()
    for bad, kind in [([], TypeError), ((List([1.0]), 0.0, List([])), ValueError),
                      ((1, 0.0, List([])), TypeError)]:
        with pytest.raises(kind):
            e.__setstate__(bad)
    assert e.size() == 0
