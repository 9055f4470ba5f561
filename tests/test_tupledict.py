"""tupledict: select, sum and prod over key patterns, the key index dropped by
every change; and the module functions multidict and quicksum."""
import pickle
import random

import pytest

from derozozad import LinExpr, Model, QuadExpr, multidict, quicksum, tupledict, tuplelist
from conftest import terms
from test_tuplelist import LENGTH, MIXED, brute


@pytest.fixture
def xyz():
    m = Model()
    return [m.addVar(name=n) for n in "xyz"]


def example():
    return tupledict({(1, 2): "a", (1, 3): "b", (2, 3): "c"})


@pytest.mark.parametrize("query, values", [
    ((1, "*"), ["a", "b"]), (("*", 3), ["b", "c"]), ((), ["a", "b", "c"]), ((1, 2, 3), []),
    (((1, 2),), ["a", "b", "c"]), ((1, 2), ["a"]), ((7,), []), (([2, 7], "*"), ["c"]),
])
def test_select(query, values):
    d = example()
    assert d.select(*query) == values


def test_scalar_keys_and_the_wildcard():
    assert tupledict({"a": 1, "b": 2}).select("a") == [1]
    assert tupledict({"*": 1, "b": 2}).select("*") == [1, 2]
    with pytest.raises(TypeError):
        example().select(key=1)


@pytest.mark.parametrize("seed", range(4))
def test_every_change_drops_the_key_index(seed):
    rng = random.Random(seed)

    def key():
        return (rng.randint(0, 3), rng.randint(0, 3))

    changes = [
        lambda d: d.__setitem__(key(), rng.random()), lambda d: d.pop(next(iter(d))),
        lambda d: d.__delitem__(next(iter(d))), lambda d: d.popitem(),
        lambda d: d.update({key(): 1}, **{}), lambda d: d.setdefault(key(), 5),
        lambda d: d.__ior__({key(): 2}), lambda d: d.clear(), lambda d: d.clean(),
    ]
    d = tupledict({key(): i for i in range(8)})
    for _ in range(60):
        query = tuple(rng.choice(["*", 0, 1, 2, [1, 2]]) for _ in range(rng.randint(0, 2)))
        assert d.select(*query) == [d[k] for k in brute(list(d), query)]
        if len(d) < 3:
            d.update({key(): 0 for _ in range(5)})
        else:
            rng.choice(changes)(d)


def test_dictionary_operations_stay_the_dicts():
    d = example()
    assert d.setdefault((9, 9), "z") == "z" and d.setdefault((9, 9), "y") == "z"
    assert d.setdefault((8, 8)) is None
    with pytest.raises(KeyError):
        d.pop((0, 0))
    with pytest.raises(TypeError):
        d.pop((1, 2), None)
    assert d.pop((1, 2)) == "a"
    for plain in (d.copy(), d | {}):
        assert type(plain) is dict
    same = d
    same |= {(3, 3): "q"}
    assert same is d and d.select(3, "*") == ["q"]
    d[(3, 1)] = "d"
    assert d.select(3, "*") == ["q", "d"]
    assert type(tupledict.__new__(tupledict)) is tupledict
    assert pickle.loads(pickle.dumps(d)) == d and type(pickle.loads(pickle.dumps(d))) is tupledict


def test_keys_that_break_the_rule_fail_every_query_but_nothing_else(xyz):
    x, y, _ = xyz
    d = tupledict({1: x, (1, 2): y})
    for query in (lambda: d.select(), lambda: d.sum(), lambda: d.prod({1: 2}, "*")):
        with pytest.raises(ValueError) as info:
            query()
        assert info.value.args == (MIXED,)
    assert d[1] is x and list(d) == [1, (1, 2)]
    assert terms(d.prod({(1, 2): 3})) == ([(3.0, 1)], 0.0)


def test_values_are_read_as_they_are_now():
    d = example()
    assert d.select(1, "*") == ["a", "b"]
    dict.__setitem__(d, (1, 2), "z")  # around the tupledict: the keys stay, the value changes
    assert d.select(1, "*") == ["z", "b"]
    dict.__delitem__(d, (1, 3))
    with pytest.raises(KeyError):
        d.select(1, "*")


class Clearing:
    """A key component whose comparison empties the tupledict it is a key of."""

    def __init__(self):
        self.d = None

    def __hash__(self):
        return 1

    def __eq__(self, other):
        if self.d is not None:
            self.d.clear()
        return self is other


def test_a_query_outlives_the_changes_its_comparisons_make():
    first, second = Clearing(), Clearing()
    d = tupledict({(first, "a"): 1, (second, "b"): 2})
    first.d = second.d = d
    with pytest.raises(KeyError):
        d.select("*", "a")  # indexing compares the two, which empties d
    assert len(d) == 0 and d.select() == []


def test_sum_goes_through_select(xyz):
    x, y, z = xyz
    d = tupledict({(1, 2): x, (1, 3): 2 * y, (2, 3): 4, (2, 4): z})
    assert terms(d.sum(1, "*")) == ([(1.0, 0), (2.0, 1)], 0.0)
    assert terms(d.sum()) == ([(1.0, 0), (2.0, 1), (1.0, 2)], 4.0)
    assert terms(d.sum(5)) == ([], 0.0) and type(d.sum(5)) is LinExpr

    class Doubled(tupledict):
        def select(self, *query):
            return tupledict.select(self, *query) * 2

    assert terms(Doubled(d).sum(2, "*")) == ([(1.0, 2), (1.0, 2)], 8.0)


def test_prod_takes_the_coefficient_on_the_left(xyz):
    x, y, z = xyz
    products = []

    class Left:
        def __init__(self, c):
            self.c = c

        def __mul__(self, other):
            products.append((self.c, other))
            return self.c * other if other is not None else 0

    d = tupledict({(1, 2): x, (1, 3): y, (2, 3): None})
    coeffs = {(2, 3): Left(3), (1, 3): Left(2), (7, 7): Left(9)}
    # With a pattern, in the tupledict's order, skipping keys without a coefficient;
    # without one, in the order of coeffs, skipping keys without a value.
    assert terms(d.prod({**coeffs, (1, 2): None}, "*", "*")) == ([(2.0, 1)], 0.0)
    assert products == [(2, y), (3, None)]
    assert terms(d.prod(coeffs)) == ([(2.0, 1)], 0.0)
    assert terms(d.prod(coeffs=coeffs)) == ([(2.0, 1)], 0.0)
    assert terms(d.prod(coeffs, 1, "*")) == ([(2.0, 1)], 0.0)
    assert terms(tupledict({0: x, 1: z}).prod({1: 5, 0: 1.5})) == ([(5.0, 2), (1.5, 0)], 0.0)


def test_prod_makes_every_product_before_converting_any(xyz):
    """As summing the list of products would: the products in key order, then the
    conversions of those that are no expression, in the same order."""
    x, y, z = xyz
    log = []

    class Number:
        def __init__(self, value):
            self.value = value

        def __float__(self):
            log.append(("convert", self.value))
            return self.value

    class Coefficient:
        def __init__(self, value):
            self.value = value

        def __mul__(self, other):
            log.append(("multiply", self.value))
            return Number(self.value)

    d = tupledict({0: x, 1: y, 2: z, 3: x})
    coeffs = {0: 2.0, 1: Coefficient(3.0), 2: 4, 3: Coefficient(5.0)}
    for query in [(), ("*",)]:
        log.clear()
        assert terms(d.prod(coeffs, *query)) == ([(2.0, 0), (4.0, 2)], 8.0)
        assert log == [("multiply", 3.0), ("multiply", 5.0), ("convert", 3.0), ("convert", 5.0)]


@pytest.mark.parametrize("call, text", [
    (lambda d: d.prod([1, 2]), "expect a dict for argument `coeffs`"),
    (lambda d: d.prod(None, 1), "expect a dict for argument `coeffs`"),
    (lambda d: d.prod(), None), (lambda d: d.prod({}, coeffs={}), None),
    (lambda d: d.prod({}, other=1), None),
])
def test_prod_refuses(call, text):
    with pytest.raises(TypeError) as info:
        call(example())
    if text:
        assert str(info.value) == text


# --- multidict -----------------------------------------------------------------------------------

@pytest.mark.parametrize("d, expected", [
    ({"a": [1, 2], "b": [3, 4]}, [["a", "b"], {"a": 1, "b": 3}, {"a": 2, "b": 4}]),
    ({"a": [1, 2, 3], "b": (4, 5)}, [["a", "b"], {"a": 1, "b": 4}, {"a": 2, "b": 5}]),
    ({"a": 1, "b": [2, 3]}, [["a", "b"], {"a": 1, "b": [2, 3]}]),
    ({"a": [7]}, [["a"], {"a": 7}]),
    ({("x", 1): tuplelist([1, 2])}, [[("x", 1)], {("x", 1): 1}, {("x", 1): 2}]),
    ({}, [[], {}]),
])
def test_multidict(d, expected):
    result = multidict(d=d)
    assert type(result) is list and result == expected
    assert type(result[0]) is tuplelist and all(type(t) is tupledict for t in result[1:])


@pytest.mark.parametrize("d, exc, text", [
    ({"a": [], "b": [1]}, IndexError, None),
    ({1: [1], (1, 2): [2]}, ValueError, MIXED),
    ({(1,): [1], (1, 2): [2]}, ValueError, LENGTH),
    (tupledict({"a": [1]}), TypeError,
     "Argument 'd' has incorrect type (expected dict, got derozozad.tupledict)"),
    ([("a", 1)], TypeError, "Argument 'd' has incorrect type (expected dict, got list)"),
    (None, AttributeError, None),
])
def test_multidict_refuses(d, exc, text):
    with pytest.raises(exc) as info:
        multidict(d)
    if text:
        assert str(info.value) == text



# --- quicksum ------------------------------------------------------------------------------------

def quadratic(q):
    return [(q.getCoeff(i), q.getVar1(i).index, q.getVar2(i).index) for i in range(q.size())]


@pytest.mark.parametrize("make, linear", [
    (lambda x, y, z: [], ([], 0.0)),
    (lambda x, y, z: [1, 2.5, True], ([], 4.5)),
    (lambda x, y, z: [x, 2 * y, x], ([(1.0, 0), (2.0, 1), (1.0, 0)], 0.0)),
    (lambda x, y, z: (c * v for c, v in [(3, z), (4, x)]), ([(3.0, 2), (4.0, 0)], 0.0)),
    (lambda x, y, z: [x + 1, [(2, y)], QuadExpr(z - 1)], ([(1.0, 0), (2.0, 1), (1.0, 2)], 0.0)),
])
def test_quicksum_of_linear_terms_is_a_linear_expression(xyz, make, linear):
    got = quicksum(make(*xyz))
    assert type(got) is LinExpr and terms(got) == linear


def test_quicksum_of_quadratic_terms(xyz):
    x, y, z = xyz
    q = x * y + 2
    got = quicksum(li=[q, y, x * x, 3])
    assert type(got) is QuadExpr and quadratic(got) == [(1.0, 0, 1), (1.0, 0, 0)]
    assert terms(got.getLinExpr()) == ([(1.0, 1)], 5.0)
    assert quadratic(q) == [(1.0, 0, 1)] and terms(q.getLinExpr()) == ([], 2.0)


def test_quicksum_copies_what_it_sums(xyz):
    x, y, _ = xyz
    e = x + y
    got = quicksum([e])
    got += 2 * x
    assert got is not e and terms(e) == ([(1.0, 0), (1.0, 1)], 0.0)
    q = QuadExpr(x + 1)
    assert quicksum([q]) is not q.getLinExpr() and terms(quicksum([q])) == ([(1.0, 0)], 1.0)


@pytest.mark.parametrize("args, kwargs, exc", [
    ((5,), {}, TypeError), (([None],), {}, TypeError), ((["x"],), {}, ValueError),
    (([1j],), {}, TypeError), ((), {}, TypeError), (([],), {"terms": []}, TypeError),
])
def test_quicksum_refuses(args, kwargs, exc):
    with pytest.raises(exc):
        quicksum(*args, **kwargs)
