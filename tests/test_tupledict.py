"""tupledict: select, sum and prod over key patterns, the key index dropped by
every change; and the module function multidict."""
import pickle
import random

import pytest

import derozozad
from derozozad import multidict, tupledict, tuplelist
from test_tuplelist import LENGTH, MIXED, brute


@pytest.fixture
def summed(monkeypatch):
    """sum and prod hand their terms to the module's quicksum: here, a list of them."""
    monkeypatch.setattr(derozozad, "quicksum", list, raising=False)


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


def test_keys_that_break_the_rule_fail_every_query_but_nothing_else(summed):
    d = tupledict({1: "x", (1, 2): "y"})
    for query in (lambda: d.select(), lambda: d.sum(), lambda: d.prod({1: 2}, "*")):
        with pytest.raises(ValueError) as info:
            query()
        assert info.value.args == (MIXED,)
    assert d[1] == "x" and list(d) == [1, (1, 2)]
    assert d.prod({(1, 2): 3}) == ["yyy"]


def test_sum_goes_through_select(summed):
    d = tupledict({(1, 2): 1.5, (1, 3): 2, (2, 3): 4})
    assert d.sum(1, "*") == [1.5, 2] and d.sum() == [1.5, 2, 4] and d.sum(5) == []

    class Doubled(tupledict):
        def select(self, *query):
            return tupledict.select(self, *query) * 2

    assert Doubled(d).sum(2, "*") == [4, 4]


def test_prod_takes_the_coefficient_on_the_left(summed):
    class Left:
        def __init__(self, name):
            self.name = name

        def __mul__(self, other):
            return (self.name, other)

    d = tupledict({(1, 2): "a", (1, 3): "b", (2, 3): None})
    coeffs = {(2, 3): Left("c"), (1, 3): Left("b"), (7, 7): Left("x")}
    # With a pattern, in the tupledict's order, skipping keys without a coefficient;
    # without one, in the order of coeffs, skipping keys without a value.
    assert d.prod({**coeffs, (1, 2): None}, "*", "*") == [("b", "b"), ("c", None)]
    assert d.prod(coeffs) == [("b", "b")]
    assert d.prod(coeffs=coeffs) == [("b", "b")]
    assert d.prod(coeffs, 1, "*") == [("b", "b")]


@pytest.mark.parametrize("call, text", [
    (lambda d: d.prod([1, 2]), "expect a dict for argument `coeffs`"),
    (lambda d: d.prod(None, 1), "expect a dict for argument `coeffs`"),
    (lambda d: d.prod(), None), (lambda d: d.prod({}, coeffs={}), None),
    (lambda d: d.prod({}, other=1), None),
])
def test_prod_refuses(call, text, summed):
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

