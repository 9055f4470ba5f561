"""tuplelist: the element rule on every way rows enter, select and `in` against a
brute-force filter, the index dropped by every change, and a user-set index."""
import copy
import pickle
import random

import pytest

from derozozad import tuplelist

MIXED = "Cannot mix scalar and tuple values in a tuplelist"
LENGTH = "All tuples in a tuplelist must be the same length"


def brute(rows, query, wildcard="*"):
    """The rows that a query selects, by the rules of matching alone."""
    def matches(row):
        values = row if isinstance(row, (list, tuple)) else (row,)
        if len(query) > len(values):
            return False
        for q, v in zip(query, values):
            if q == wildcard:
                continue
            if isinstance(q, (list, tuple)):
                if v not in q:
                    return False
            elif q != v:
                return False
        return True
    return [r for r in rows if matches(r)]


def random_rows(rng, width, count, values):
    if width == 0:
        return [rng.choice(values) for _ in range(count)]
    return [tuple(rng.choice(values) for _ in range(width)) for _ in range(count)]


def random_query(rng, width, values, wildcard):
    def component():
        roll = rng.random()
        if roll < 0.3:
            return wildcard
        if roll < 0.5:
            alternatives = [rng.choice(values + [99]) for _ in range(rng.randint(0, 3))]
            return alternatives if rng.random() < 0.5 else tuple(alternatives)
        return rng.choice(values + [99])
    return tuple(component() for _ in range(rng.randint(0, max(width, 1) + 1)))


def check_queries(tl, mirror, rng, width, values, count=15):
    wildcard = tl.wildcard_
    for _ in range(count):
        query = random_query(rng, width, values, wildcard)
        got = tl.select(*query)
        assert type(got) is tuplelist and got.wildcard_ == "*" and got.tuple_index_ is None
        assert list(got) == brute(mirror, query, wildcard), query
        if query:
            assert (query in tl) == bool(got)


@pytest.mark.parametrize("seed", range(12))
def test_select_agrees_with_a_filter_over_the_rows(seed):
    rng = random.Random(seed)
    width = rng.choice([0, 1, 2, 3, 4])
    values = [0, 1, 2, "a", None, 2.0][: rng.randint(2, 6)]
    wildcard = rng.choice(["*", None, "a"])
    rows = random_rows(rng, width, rng.randint(1, 200), values)
    tl = tuplelist(rows, wildcard)
    check_queries(tl, rows, rng, width, values, count=60)
    assert all(isinstance(d, dict) for d in tl.tuple_index_)


# Each change, applied alike to the tuplelist and to a plain list of its rows.
MUTATIONS = [
    lambda t, r: t.append(r), lambda t, r: t.insert(1, r), lambda t, r: t.__setitem__(0, r),
    lambda t, r: t.__setitem__(slice(1, 3), [r, r, r]), lambda t, r: t.__delitem__(0),
    lambda t, r: t.__delitem__(slice(0, 2)), lambda t, r: t.pop(), lambda t, r: t.pop(0),
    lambda t, r: t.remove(t[-1]), lambda t, r: t.reverse(), lambda t, r: t.sort(),
    lambda t, r: t.sort(reverse=True), lambda t, r: t.extend([r, r]),
    lambda t, r: t.__iadd__([r]), lambda t, r: t.__imul__(2), lambda t, r: t.clear(),
    lambda t, r: t.__setitem__(slice(None, None, 2), [r] * len(t[::2])),
]


@pytest.mark.parametrize("seed", range(6))
def test_every_change_drops_the_index(seed):
    rng = random.Random(100 + seed)
    width = rng.choice([0, 2, 3])
    values = [0, 1, 2, 3]
    tl = tuplelist(random_rows(rng, width, 30, values))
    mirror = list(tl)
    for step in range(120):
        check_queries(tl, mirror, rng, width, values, count=2)
        if len(mirror) < 4:
            tl.extend(random_rows(rng, width, 10, values))
            mirror.extend(tl[len(mirror):])
            continue
        mutation = rng.choice(MUTATIONS)
        row = random_rows(rng, width, 1, values)[0]
        mutation(tl, row)
        mutation(mirror, row)
        assert list(tl) == mirror
        assert tl.tuple_index_ is None or mutation is MUTATIONS[2]


@pytest.mark.parametrize("action, text", [
    (lambda t: t.append((4, 4)), LENGTH), (lambda t: t.append(5), MIXED),
    (lambda t: t.insert(0, [1, 2]), LENGTH), (lambda t: t.__setitem__(1, "abc"), MIXED),
    (lambda t: t.__setitem__(slice(0, 1), [(1, 2, 3), (1, 2)]), LENGTH),
    (lambda t: t.__setitem__(slice(0, 2), [(1, 2)]), LENGTH),  # the rows left must agree
    (lambda t: t.__setitem__(slice(0, 3, 2), [1, 2]), MIXED),
    (lambda t: t.extend([(1, 2, 3), 7]), MIXED), (lambda t: t.__iadd__([(1, 2)]), LENGTH),
    (lambda t: t + [(1, 2)], LENGTH), (lambda t: [(1,), (2,)] + t, LENGTH),
])
def test_rows_breaking_the_rule_are_refused_before_any_change(action, text):
    tl = tuplelist([(1, 2, 3), (2, 2, 3), (1, 3, 3)])
    tl.select(1)
    index = tl.tuple_index_
    with pytest.raises(ValueError) as info:
        action(tl)
    assert info.value.args == (text,)
    assert tl == [(1, 2, 3), (2, 2, 3), (1, 3, 3)] and tl.tuple_index_ is index


def test_replacing_every_row_may_change_the_width():
    tl = tuplelist([(1, 2), (3, 4)])
    tl[:] = [(1, 2, 3)]
    assert tl.select("*", "*", 3) == [(1, 2, 3)]
    tl[0:1] = [5, 6]
    assert tl.select(6) == [6]


@pytest.mark.parametrize("li, error, text", [
    ([1, (1, 2)], ValueError, MIXED), ([(1,), (1, 2)], ValueError, LENGTH),
    ((x for x in [(1, 2)]), TypeError, None), (5, TypeError, None),
])
def test_constructor_checks_every_row_before_taking_any(li, error, text):
    with pytest.raises(error) as info:
        tuplelist(li, "?")
    if text:
        assert info.value.args == (text,)
    tl = tuplelist([(7, 7)])
    with pytest.raises(error):
        tl.__init__(li, "?")
    assert tl == [] and tl.wildcard_ == "?"


@pytest.mark.parametrize("li, wildcard", [
    ([], "*"), (None, "*"), ([[1, 2], (3, 4)], "*"), (["ab", "cd"], None), ((1, 2), "x"),
])
def test_construction(li, wildcard):
    tl = tuplelist(li, wildcard=wildcard)
    assert tl == list(li or []) and tl.wildcard_ == wildcard and tl.tuple_index_ is None
    assert tuplelist().wildcard_ == "*" and tuplelist.__new__(tuplelist).wildcard_ is None
    with pytest.raises(TypeError) as info:
        tuplelist([], 5)
    assert str(info.value) == "Expected unicode, got int"


def test_spec_examples_of_select_and_in():
    tl = tuplelist([(1, 2, 3), (2, 2, 3), (1, 3, 3)])
    assert tl.select() == tl and tl.select() is not tl
    assert tl.select(1) == [(1, 2, 3), (1, 3, 3)]
    assert tl.tuple_index_ == [{1: [0, 2], 2: [1]}, {2: [0, 1], 3: [2]}, {3: [0, 1, 2]}]
    assert tl.select((1, 2)) == tl and tl.select([1, 2], 3) == [(1, 3, 3)]
    assert tl.select(1, 2, 3, 4) == [] and tl.select("*", "*", "*", "*") == []
    assert (1, 2) in tl and (1, "*", 4) not in tl
    for item in (1, [1, 2], type("T", (tuple,), {})((1, 2))):
        with pytest.raises(TypeError) as info:
            item in tl
        assert str(info.value).startswith("Expected tuple, got ")
    scalars = tuplelist([1, 2, 3])
    assert scalars.select((1, 3)) == [1, 3] and (2,) in scalars and scalars.select(1, 2) == []
    other = tuplelist([(1, "*"), (2, 3)], wildcard="?")
    assert other.select("?", "*") == [(1, "*")] and other.select("*") == []
    with pytest.raises(TypeError):
        tl.select(a=1)


def test_equal_assignment_keeps_the_index():
    tl = tuplelist([(1, 2, 3), (2, 2, 3)])
    tl.select(1)
    index = tl.tuple_index_
    tl[0] = (1, 2, 3)
    assert tl.tuple_index_ is index
    with pytest.raises(IndexError):
        tl[5] = (1, 2, 3)
    with pytest.raises(IndexError):
        tl.pop(10)
    assert tl.tuple_index_ is None


def test_new_tuplelists():
    tl = tuplelist([(1, 2)], wildcard="?")
    for made in (tl + [(3, 4)], [(0, 0)] + tl, tl * 2, 2 * tl, tl.copy(), copy.copy(tl),
                 pickle.loads(pickle.dumps(tl))):
        assert type(made) is tuplelist and made.tuple_index_ is None
    assert (tl * 2).wildcard_ == "*" and tl.copy().wildcard_ == "*"
    assert copy.copy(tl).wildcard_ == "?" and pickle.loads(pickle.dumps(tl)).wildcard_ == "?"
    assert [(0, 0)] + tl == [(0, 0), (1, 2)]
    for bad in (lambda: tl + ((1, 2),), lambda: ((1, 2),) + tl, lambda: tl * 1.5,
                lambda: tl.__iadd__(5)):
        with pytest.raises(TypeError):
            bad()
    same = tl
    same += [(5, 6)]
    same *= 2
    assert same is tl and len(tl) == 4


def test_insert_position_is_a_32_bit_int():
    tl = tuplelist([1])
    with pytest.raises(OverflowError):
        tl.insert(2 ** 40, 2)
    tl.insert(-5, 0)
    assert tl == [0, 1]


# --- the index as a field ------------------------------------------------------------------------

def test_a_valid_index_can_be_set_and_is_used():
    tl = tuplelist([(1, 2), (1, 3)])
    tl.tuple_index_ = [{1: [1]}, {2: [], 3: [1]}]  # describes fewer rows: the answers follow it
    assert tl.select(1) == [(1, 3)]
    tl.tuple_index_ = None
    assert tl.select(1) == [(1, 2), (1, 3)]
    del tl.tuple_index_
    assert tl.tuple_index_ is None
    assert tuplelist().__setattr__("tuple_index_", []) is None


@pytest.mark.parametrize("index", [
    [], [{}], [{}, {}, {}], [{1: [0, 1]}, []], [{1: (0, 1)}, {}], [{1: [0, 2]}, {}],
    [{1: [-1]}, {}], [{1: [1, 0]}, {}], [{1: [0, 0]}, {}], [{1: ["0"]}, {}],
    [{1: [0.0]}, {}],
])
def test_an_index_that_does_not_describe_the_rows_is_refused(index):
    tl = tuplelist([(1, 2), (1, 3)])
    with pytest.raises(ValueError):
        tl.tuple_index_ = index
    assert tl.tuple_index_ is None and tl.select(1) == tl


@pytest.mark.parametrize("value", [{}, (), "x", type("L", (list,), {})()])
def test_the_index_must_be_exactly_a_list(value):
    tl = tuplelist([(1, 2)])
    with pytest.raises(TypeError) as info:
        tl.tuple_index_ = value
    assert str(info.value) == "Expected list, got %s" % type(value).__name__
    with pytest.raises(TypeError):
        tl.wildcard_ = 5


def test_an_index_changed_afterwards_never_reads_outside_the_rows():
    tl = tuplelist([(1, 2), (1, 3)])
    tl.select(1)
    tl.tuple_index_[0][1].append(50)
    with pytest.raises(ValueError):
        tl.select(1)
    tl.tuple_index_[0][1][:] = ["x"]
    with pytest.raises(ValueError):
        tl.select(1)
    tl.tuple_index_.clear()
    with pytest.raises(ValueError):
        tl.select(1, 2)
    tl.clean()
    assert tl.select(1, 2) == [(1, 2)]


def test_a_failed_index_build_leaves_no_index():
    tl = tuplelist([(1, 2), ([3], 4)])
    with pytest.raises(TypeError):
        tl.select(1)
    assert tl.tuple_index_ is None


def test_rows_that_bypassed_the_rule_are_never_read_past():
    tl = tuplelist([(1, 2), (3, 4)])
    list.append(tl, (1,))
    list.append(tl, 1)
    assert set(tl.select(1, 2)) <= {(1, 2), (1,), 1}
    assert (1, 2) in tl.select(1, "*")
