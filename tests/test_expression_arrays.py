"""MLinExpr and MQuadExpr: arrays of expressions, their members and their
in-place operators (which rebind the name to a new wrapper)."""
import pickle
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pytest

from conftest import name_vars, new_model, read_expr
from derozozad import LinExpr, MLinExpr, MQuadExpr, MVar, Model, QuadExpr

ARRAYS = [(MLinExpr, LinExpr, "MLinExpr contains more than 1 LinExpr"),
          (MQuadExpr, QuadExpr, "MQuadExpr contains more than 1 QuadExpr")]


@pytest.fixture
def xs():
    m = new_model(4)
    name_vars(m, ["x0", "x1", "x2", "x3"])
    xs = m.getVars()
    xs.append(m)  # keeps the model alive with its handles
    return xs


@pytest.mark.parametrize("cls, cell_class, message", ARRAYS)
def test_zeros_give_each_cell_its_own_expression(xs, cls, cell_class, message):
    z = cls.zeros((2, 2))
    cells = [z[i, j].item() for i in range(2) for j in range(2)]
    assert all(type(c) is cell_class for c in cells) and len({id(c) for c in cells}) == 4
    cells[0].addConstant(2.0)
    z[1, 1] += xs[0]
    assert [c.getConstant() for c in cells] == [2.0, 0.0, 0.0, 0.0]
    assert ["x0" in str(z[i, j].item()) for i in range(2) for j in range(2)] == [False] * 3 + [True]
    grown = z
    grown += xs[0]
    assert grown is not z and type(grown) is cls
    assert len({id(grown[i, j].item()) for i in range(2) for j in range(2)}) == 4
    assert z[0, 0].item() is cells[0]
    with pytest.raises(ValueError) as info:
        z.item()
    assert str(info.value) == message
    with pytest.raises(ValueError) as info:
        cls.zeros(0).item()
    assert str(info.value) == message


@pytest.mark.parametrize("cls, cell_class, message", ARRAYS)
def test_members(xs, cls, cell_class, message):
    x0, x1 = xs[0], xs[1]
    cells = np.array([[x0 + 1, x1 + 2], [x0 - x1, 2 * x1]], dtype=object)
    if cls is MQuadExpr:
        cells = np.array([[QuadExpr(c) for c in row] for row in cells], dtype=object)
    a = cls.new(cells)
    assert (a.shape, a.ndim, a.size) == ((2, 2), 2, 4)
    assert str(a).split("\n")[0] == "<%s (2, 2)>" % cls.__name__ and repr(a) == str(a)
    row = a[0]
    row[1] = x0 * 0 + 7
    assert a[0, 1].item().getConstant() == 7.0 and a[0, 1].shape == ()
    copied = a.copy()
    copied.clear()
    assert a[1, 0].item().size() == 0 and a[1, 0].item().getConstant() == 0.0
    assert cls.new(np.array([], dtype=object)).getValue().dtype == np.float64
    assert type(a.sum()) is cls and a.sum().shape == () and a.sum(axis=1).shape == (2,)
    assert a[0, 0].sum().item() is a[0, 0].item()
    assert cls.new(np.array(x0, dtype=object)).item() is x0
    assert a.__array_priority__ == 1000.0 and cls.new(5).shape == ()


@pytest.mark.parametrize("cls", [MLinExpr, MQuadExpr])
@pytest.mark.parametrize("use, exc, text", [
    (lambda a, x: setattr(a, "shape", (4,)), TypeError, "Value is readonly"),
    (lambda a, x: setattr(a, "__array_priority__", 1), TypeError, "Value is readonly"),
    (lambda a, x: a.__delitem__(0), NotImplementedError,
     "Subscript deletion not supported by derozozad.%s"),
    (lambda a, x: a.__imul__(x), TypeError, "unsupport operation *=: `%s` and `Var`"),
    (lambda a, x: a.__imul__(MVar.fromlist([x])), TypeError, "unsupport operation *=: `%s` and `MVar`"),
    (lambda a, x: a.__imul__(None), TypeError, "unsupported operand type(s) for *: `%s` and `NoneType`"),
    (lambda a, x: a.__iadd__("s"), TypeError, "unsupported operand type(s) for +: `%s` and `str`"),
    (lambda a, x: a.__isub__([1, 2]), TypeError, "bad operand type for unary -: 'list'"),
    (lambda a, x: len(a), TypeError, None),
    (lambda a, x: hash(a), TypeError, "unsupported operand type(s) for hash(): `%s`"),
    (lambda a, x: a.foo, AttributeError, None),
])
def test_refusals(xs, cls, use, exc, text):
    a = cls.zeros((2,))
    with pytest.raises(exc) as info:
        use(a, xs[0])
    if text is not None:
        assert str(info.value) == (text % cls.__name__ if "%s" in text else text)


def test_in_place_operators_return_new_wrappers(xs):
    x0 = xs[0]
    a = MLinExpr.zeros(2)
    b = a
    b += [1, 2]
    assert b is not a and read_expr(b[1].item()) == ([], 2.0)
    b *= 3
    assert read_expr(b[1].item()) == ([], 6.0)
    b *= np.array([2.0, 0.5])
    assert read_expr(b[1].item()) == ([], 3.0)
    b -= np.array([1.0, 1.0])
    assert read_expr(b[1].item()) == ([], 2.0)
    b += x0 * x0
    assert type(b) is MQuadExpr
    q = MQuadExpr.zeros(2)
    q += x0
    assert type(q) is MQuadExpr and q[0].item().getLinExpr().size() == 1


@pytest.mark.parametrize("cls, cell_class, message", ARRAYS)
def test_a_cell_changed_in_place_stays_an_expression(cls, cell_class, message):
    """z[i] += x gives back a one-cell array: its expression is the cell, not the array."""
    m = Model()
    x = m.addMVar((3,), lb=1.0, ub=1.0)
    z = cls.zeros((4,))
    z[0] += x[0]
    z[1] -= 2 * x[1]
    z[2] += x[2] * x[2] if cls is MQuadExpr else x[2] + 3
    z[2:4] += 1.0  # a slice takes an array of cells
    cells = z.__reduce__()[2][0]
    assert [type(c) for c in cells] == [cell_class] * 4
    assert "array(" not in str(z)
    m.optimize()
    assert z.getValue().tolist() == [1.0, -2.0, 2.0 if cls is MQuadExpr else 5.0, 1.0]
    total = z.sum().item()
    assert type(total) is cell_class
    m.setObjective(total)
    m.optimize()
    assert m.ObjVal == sum(z.getValue().tolist())


@pytest.mark.parametrize("assign", [
    lambda z, x: z.__setitem__(0, z[0] + x * x),
    lambda z, x: z.__setitem__(0, (MVar.fromlist([x]) * x)[0]),
    lambda z, x: z.__setitem__(slice(0, 2), z[0:2] + x * x),
    lambda z, x: z.__setitem__(slice(0, 2), [x, x * x]),
    lambda z, x: z.__setitem__(slice(0, 2), np.array([x * x, x], dtype=object)),
], ids=["cell", "0-d MQuadExpr", "MQuadExpr slice", "list", "object array"])
def test_an_mlinexpr_refuses_quadratic_cells(xs, assign):
    """z[i] += x * x is refused where it is written, z unchanged: an MLinExpr holding a
    QuadExpr would reach its sums and products and fail only when its rows are added."""
    x = xs[0]
    z = MLinExpr.zeros((3,))
    z[0] += x
    before = [read_expr(z[i].item()) for i in range(3)]
    with pytest.raises(TypeError, match="cannot store `.*` in an MLinExpr: its cells are linear"):
        assign(z, x)
    assert [read_expr(z[i].item()) for i in range(3)] == before
    z[1] = x  # linear values, numbers and variables are stored as before
    z[2] = 2.0
    assert [type(z[i].item()) for i in range(3)] == [LinExpr, type(x), float]


@pytest.fixture(params=[MLinExpr, MQuadExpr])
def z(request):
    """2 v + 1 over an MVar v of three variables (or v * v + 1): three cells."""
    m = Model()
    v = m.addMVar((3,))
    yield 2 * v + 1 if request.param is MLinExpr else v * v + 1


def stored_cells(z):
    """The cells as the array holds them, not converted on the way out."""
    return list(z.__reduce__()[2][0])


@pytest.mark.parametrize("key, value, numbers", [
    (0, np.float16(0.5), [0.5]),
    (0, Decimal("0.1"), [0.1]),
    (0, Fraction(1, 3), [1 / 3]),
    (0, np.longdouble(0.25), [0.25]),
    (0, 2**60 + 1, [2.0**60]),
    (0, np.array(0.5, dtype=np.float16), [0.5]),  # 0-d: numpy would store the array itself
    (slice(0, 2), np.float16(0.5), [0.5, 0.5]),
    (slice(None), [Decimal("0.1"), Fraction(1, 3), np.float16(0.5)], [0.1, 1 / 3, 0.5]),
    (slice(None), (3, np.int8(4), True), [3.0, 4.0, 1.0]),
    (slice(None), np.array([0.1, 2, 0.5], dtype=np.longdouble), [0.1, 2.0, 0.5]),
    (slice(None), np.array([Decimal("0.1"), 2, 0.5], dtype=object), [0.1, 2.0, 0.5]),
], ids=["float16", "Decimal", "Fraction", "longdouble", "large int", "0-d array",
        "slice", "list", "tuple", "longdouble array", "object array"])
def test_a_number_stored_in_a_cell_is_its_double(z, key, value, numbers):
    """A cell that kept the number's own type computed in it: a float16 cell plus 70000 was
    inf, and a Decimal cell refused every operator that brings a float."""
    z[key] = value
    cells = stored_cells(z)[:len(numbers)]
    assert [type(c) for c in cells] == [float] * len(numbers) and cells == numbers
    assert [(z + 70000)[k].item() for k in range(len(numbers))] == [70000 + n for n in numbers]
    assert [(z * 3)[k].item() for k in range(len(numbers))] == [3 * n for n in numbers]
    assert [(z - 5)[k].item() for k in range(len(numbers))] == [n - 5 for n in numbers]
    assert type(z <= 5).__name__ == "TempConstr"


def test_an_assignment_reads_the_numbers_among_expressions_and_keeps_the_expressions(z):
    kept = stored_cells(z)[2]
    z[:] = np.array([Decimal("0.1"), np.float16(0.5), kept], dtype=object)
    assert stored_cells(z) == [0.1, 0.5, kept] and stored_cells(z)[2] is kept


@pytest.mark.parametrize("key, value", [
    (0, 1 + 2j),
    (0, np.complex64(1)),
    (slice(0, 2), [1, 2j]),
    (slice(None), np.array([1, 2j, 3])),
    (slice(None), np.array([1, 2j, 3], dtype=object)),
], ids=["complex", "complex64", "list", "complex array", "object array"])
def test_a_complex_number_is_refused_and_the_array_left_as_it_was(z, key, value):
    before = stored_cells(z)
    with pytest.raises(TypeError, match="must be real number"):
        z[key] = value
    assert all(a is b for a, b in zip(stored_cells(z), before))


def test_get_value_reads_each_cell(xs):
    a = MLinExpr.new(np.array([LinExpr(1.5), LinExpr(2.5)], dtype=object))
    values = a.getValue()
    assert values.dtype == np.float64 and values.tolist() == [1.5, 2.5]
    with pytest.raises(AttributeError):
        MLinExpr.new(np.array([LinExpr(1.0), 3], dtype=object)).getValue()


@pytest.mark.parametrize("cls", [MLinExpr, MQuadExpr])
def test_pickling(xs, cls):
    restored = pickle.loads(pickle.dumps(cls.new(np.array([LinExpr(2.0)], dtype=object))))
    assert type(restored) is cls and restored[0].item().getConstant() == 2.0
    with pytest.raises(TypeError):
        pickle.dumps(cls.new(np.array([LinExpr(xs[0])], dtype=object)))
    assert "zeros" in dir(cls) and "new" not in dir(cls)
    assert type(cls.__dict__["new"]) is staticmethod and cls.sum.__defaults__ == (None,)
