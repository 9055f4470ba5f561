"""A number means its C double whatever its type, and a complex number, which
has none, is refused: every operator, in-place form and comparison of every
modelling operand, and every model path that takes a number, against the
same computation done with Python floats."""
import numbers
import operator
import warnings
from decimal import Decimal

import numpy as np
import pytest
from scipy import sparse

from conftest import new_model, rows_of
from derozozad import Column, LinExpr, Model, MLinExpr, MQuadExpr, MVar, PsdExpr, QuadExpr, TempConstr, Var

REALS = [3, 3.0, True, np.bool_(True), np.int8(3), np.int16(3), np.int32(3), np.int64(3),
         np.uint8(3), np.uint16(3), np.uint32(3), np.uint64(3), np.float16(3), np.float32(3),
         np.float64(3), np.longdouble(3)]
COMPLEXES = [3 + 4j, np.complex64(3 + 4j), np.complex128(3 + 4j), np.clongdouble(3 + 4j),
             np.complex128(3)]


def as_float(number):
    return float(number.real) if isinstance(number, (complex, np.complexfloating)) else float(number)


# Each form of an operand beside the same form holding Python floats (the
# reference), the numbers as the form holds them.
FORMS = {
    "scalar": lambda n, real: n if not real else as_float(n),
    "0-d": lambda n, real: np.array(n) if not real else np.array(as_float(n)),
    "array": lambda n, real: np.array([n, n]) if not real else np.array([as_float(n)] * 2),
    "objects": lambda n, real: (np.array([n, n], dtype=object) if not real
                                else np.array([as_float(n)] * 2, dtype=object)),
}


def in_place(op):
    def run(a, b):
        a = op(a, b)
        return a
    return run


OPERATIONS = {
    "+": operator.add, "-": operator.sub, "*": operator.mul, "/": operator.truediv,
    "r+": lambda a, b: b + a, "r-": lambda a, b: b - a, "r*": lambda a, b: b * a,
    "+=": in_place(operator.iadd), "-=": in_place(operator.isub),
    "*=": in_place(operator.imul), "/=": in_place(operator.itruediv),
    "<=": operator.le, ">=": operator.ge, "==": operator.eq,
    "r<=": lambda a, b: b <= a, "r>=": lambda a, b: b >= a,
}


@pytest.fixture(scope="module")
def variables():
    m = new_model(4, psd_dims=[2])
    return m, m.getVars()


# Each left operand made anew for every case: the in-place forms change it.
# The constants and coefficients are no float16 or float32 values, and their
# products with 3 leave the float16 range.
LEFT = {
    "Var": lambda xs: xs[0],
    "LinExpr": lambda xs: 100000.5 * xs[0] + 1234.567,
    "QuadExpr": lambda xs: 100000.5 * xs[0] * xs[1] + 2 * xs[2] + 100000001,
    "PsdExpr": lambda xs: PsdExpr(100000.5 * xs[0] + 1234.567),
    "MVar": lambda xs: MVar.fromlist(xs[:2]),
    "MLinExpr": lambda xs: MVar.fromlist(xs[:2]) * 100000.5 + 1234.567,
    "MQuadExpr": lambda xs: MVar.fromlist(xs[:2]) * MVar.fromlist(xs[2:]) * 100000.5 + 100000001,
}


def data(o):
    """A result as data: every number with its type, variables by index."""
    if isinstance(o, Var):
        return ("V", o.index)
    if isinstance(o, QuadExpr):
        return ("Q", [(data(o.getCoeff(i)), o.getVar1(i).index, o.getVar2(i).index)
                      for i in range(o.size())], data(o.getLinExpr()))
    if isinstance(o, LinExpr):
        return ("L", [(data(o.getCoeff(i)), o.getVar(i).index) for i in range(o.size())],
                data(o.getConstant()))
    if isinstance(o, PsdExpr):
        return ("P", o.size(), data(o.getLinExpr()))
    if isinstance(o, (MVar, MLinExpr, MQuadExpr)):
        return (type(o).__name__, o.shape, [data(o[i].item()) for i in np.ndindex(o.shape)])
    if isinstance(o, TempConstr):  # sides are kept as given: compared by value
        expr, lhs, rhs = o.__reduce__()[2]
        return ("T", data(expr), side(lhs), side(rhs))
    if isinstance(o, np.ndarray):
        return ("A", o.dtype.kind, o.shape, [data(c) for c in o.ravel().tolist()])
    if isinstance(o, (bool, int, float, np.generic)) and not isinstance(o, np.complexfloating):
        return (type(o).__name__, float(o))
    return ("O", type(o).__name__, o)


def side(o):
    return None if o is None else float(o)


def outcome(call):
    try:
        return data(call())
    except Exception as e:  # the reference's refusals are the expected ones
        return ("raises", type(e))


@pytest.mark.parametrize("symbol", list(OPERATIONS))
@pytest.mark.parametrize("left", list(LEFT))
def test_every_number_is_its_double_and_complex_is_refused(variables, left, symbol):
    _, xs = variables
    op, make = OPERATIONS[symbol], LEFT[left]
    failures = []
    with warnings.catch_warnings():
        warnings.simplefilter("error", np.exceptions.ComplexWarning)
        for form, build in FORMS.items():
            for number, complex_ in [(n, False) for n in REALS] + [(n, True) for n in COMPLEXES]:
                case = (left, symbol, form, repr(number))
                expected = outcome(lambda: op(make(xs), build(number, True)))
                got = outcome(lambda: op(make(xs), build(number, False)))
                if complex_:
                    # TypeError, or the refusal the operation gives any number there
                    refused = got[0] == "raises" and (issubclass(got[1], TypeError) or got == expected)
                    if not refused:
                        failures.append((case, got))
                elif got != expected:
                    failures.append((case, got, expected))
    assert not failures, "%d cases, the first: %r" % (len(failures), failures[0])



# --- every model path that takes a number -------------------------------------------------------

def model_state(m):
    """Everything the paths below write, read back from the model."""
    variables = [(v.LB, v.UB, v.Obj) for v in m.getVars()]
    indicators = [m.getGenConstrIndicator(g)[3:] for g in m.getGenConstrs()]
    weights = [m.getSOS(s)[2] for s in m.getSOSs()]
    return (rows_of(m), variables, indicators, weights,
            m.getParamInfo("MIP/ObjectiveTolerance")[2], m.ObjCon)


# Each path's call with the number n, on a model holding a variable x, a binary b and a row c.
# The constant 1234.567 is no float16 value: a side computed in a float16's precision differs.
PATHS = {
    "addConstr <=": lambda m, x, b, c, n: m.addConstr(x + 1234.567 <= n),
    "addConstr >=": lambda m, x, b, c, n: m.addConstr(x + 1234.567 >= n),
    "addConstr ==": lambda m, x, b, c, n: m.addConstr(x + 1234.567 == n),
    "addConstr range": lambda m, x, b, c, n: m.addConstr(x + 1234.567 == [n, n]),
    "addConstr sides": lambda m, x, b, c, n: m.addConstr(TempConstr.new(x + 1234.567, n, n)),
    "addRange": lambda m, x, b, c, n: m.addRange(x + 1234.567, n, n),
    "addLConstr": lambda m, x, b, c, n: m.addLConstr(x + 1234.567, "<", n),
    "addMConstr A": lambda m, x, b, c, n: m.addMConstr(np.array([[n]]), [x], "<", [1.5]),
    "addMConstr b": lambda m, x, b, c, n: m.addMConstr(np.eye(1), [x], "<", np.array([n])),
    "addVar": lambda m, x, b, c, n: m.addVar(lb=n, ub=n, obj=n),
    "Column": lambda m, x, b, c, n: m.addVar(column=Column([n], [c])),
    "indicator": lambda m, x, b, c, n: m.addGenConstrIndicator(b, True, x + 1234.567, "<", n),
    "setAttr": lambda m, x, b, c, n: m.setAttr("UB", [x], [n]),
    "Var.UB": lambda m, x, b, c, n: setattr(x, "UB", n),
    "ObjCon": lambda m, x, b, c, n: setattr(m, "ObjCon", n),
    "setParam": lambda m, x, b, c, n: m.setParam("MIP/ObjectiveTolerance", n),
    "addMVar": lambda m, x, b, c, n: m.addMVar((2,), lb=np.array([n, n]), ub=n, obj=[n, n]),
    "addVars": lambda m, x, b, c, n: m.addVars(2, lb=[n, n], ub=n, obj=np.array([n, n])),
    "addSOS": lambda m, x, b, c, n: m.addSOS(1, [x, b], [n, 2 * n]),
    "setObjective": lambda m, x, b, c, n: m.setObjective(n * x + n),
    "sparse product": lambda m, x, b, c, n: m.addConstr(
        sparse.csr_matrix(np.array([[n]], dtype=sparse_type(n))) @ MVar.fromlist([x]) <= 5),
}


def sparse_type(number):
    """scipy holds no float16: its value as a float32."""
    return np.float32 if isinstance(number, np.float16) else None


def model_after(path, number):
    m = Model()
    x, b = m.addVar(), m.addVar(vtype="B")
    c = m.addConstr(LinExpr() <= 10)
    before = model_state(m)
    try:
        PATHS[path](m, x, b, c, number)
    except Exception as e:
        assert model_state(m) == before, "a refused call changed the model"
        return ("raises", type(e))
    return model_state(m)


@pytest.mark.parametrize("path", list(PATHS))
def test_every_path_into_the_model_reads_the_double(path):
    failures = []
    with warnings.catch_warnings():
        warnings.simplefilter("error", np.exceptions.ComplexWarning)
        for number in REALS:
            expected, got = model_after(path, as_float(number)), model_after(path, number)
            if got != expected:
                failures.append((repr(number), got, expected))
        for number in COMPLEXES:
            got = model_after(path, number)
            if got[0] != "raises" or not issubclass(got[1], TypeError):
                failures.append((repr(number), got))
    assert not failures, "%d cases, the first: %r" % (len(failures), failures[0])


class Unreadable:
    """A number whose double cannot be read."""

    def __float__(self):
        raise ArithmeticError("no double")


numbers.Real.register(Unreadable)


def state_of(e):
    return data(e), str(e)


@pytest.mark.parametrize("kind", ["LinExpr", "QuadExpr", "PsdExpr"])
@pytest.mark.parametrize("operation", [operator.iadd, operator.isub, operator.imul,
                                       lambda e, n: e.addConstant(n)],
                         ids=["+=", "-=", "*=", "addConstant"])
def test_a_refused_in_place_call_leaves_the_expression(variables, kind, operation):
    """The operand is read before anything changes; a Decimal, which has a double, is taken as
    the binary operators take it."""
    _, xs = variables
    make = {"LinExpr": lambda: 2 * xs[0] + 1, "QuadExpr": lambda: 2 * xs[0] * xs[1] + 1,
            "PsdExpr": lambda: PsdExpr(2 * xs[0] + 1)}[kind]
    for number, exc in [(np.complex128(2), TypeError), (Decimal(2), None),
                        (Unreadable(), ArithmeticError)]:
        e = make()
        before = state_of(e)
        if exc is not None:
            with pytest.raises(exc):
                operation(e, number)
            assert state_of(e) == before, (kind, number)
        else:
            result = operation(e, number)
            e = e if result is None else result
            reference = make()
            reference = operation(reference, 2.0) or reference
            assert state_of(e) == state_of(reference), (kind, number)


def holding_itself():
    """A 0-d object array whose element is the array: float() of it recurses without end."""
    a = np.empty((), dtype=object)
    a[()] = a
    return a


# numpy's own ufuncs recurse without a limit on such an array: the paths that read it alone.
@pytest.mark.parametrize("path", ["addVar", "Column", "setAttr", "Var.UB", "ObjCon", "setParam",
                                  "addVars", "setObjective"])
def test_a_number_that_holds_itself_is_refused(path):
    """The descent into its element stops at the interpreter's depth limit, as float()'s
    does, and the model stays as it was."""
    got = model_after(path, holding_itself())
    assert got == ("raises", RecursionError)
