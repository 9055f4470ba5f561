"""List, the copy-on-write term store: sharing between copies, in-place
appends at the tip only, the operations that give a List a buffer of its own,
and the pickled state."""
import copy
import gc
import pickle
import weakref

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import name_vars, new_handle, new_model, new_var
from derozozad import LinExpr, List, MLinExpr, MVar, PsdExpr, PsdVar, Var


def state(lst):
    """(len_, the whole backing list), as pickling records them."""
    return lst.__reduce__()[2]


def test_sharers_see_only_their_own_items():
    a = List([1.0, 2.0])
    c = a.copy()
    assert state(a) == state(c) == (2, [1.0, 2.0])

    c.add(3.0)  # c covers the whole buffer: appended in place
    assert (list(a), list(c)) == ([1.0, 2.0], [1.0, 2.0, 3.0])
    assert state(a) == (2, [1.0, 2.0, 3.0])
    with pytest.raises(IndexError):
        a[2]

    a.add(4.0)  # a does not: it appends to a copy of its own items
    assert (list(a), list(c)) == ([1.0, 2.0, 4.0], [1.0, 2.0, 3.0])
    assert state(a) == (3, [1.0, 2.0, 4.0])
    assert state(c) == (3, [1.0, 2.0, 3.0])


def test_a_new_list_has_a_backing_list_to_share():
    for empty in (List(), List([1.0]).copy()):
        empty.clear()
        c = empty.copy()
        c.add(1.0)
        assert state(empty) == (0, [1.0])


def test_a_longer_backing_list_survives_pickling():
    a = List([1.0])
    a.copy().add(2.0)
    restored = pickle.loads(pickle.dumps(a))
    assert type(restored) is List
    assert state(restored) == (1, [1.0, 2.0])
    assert list(restored) == [1.0] and len(restored) == 1


@pytest.mark.parametrize("changed", [
    lambda l: l.remove([]), lambda l: l.map(lambda v: v), lambda l: l.clear(),
])
def test_other_changes_leave_the_shared_buffer_alone(changed):
    a = List([1.0, 2.0])
    c = a.copy()
    changed(c)
    c.add(9.0)
    assert state(a) == (2, [1.0, 2.0])


@pytest.mark.parametrize("excl, left", [
    ([3, 1], [0, 1, 2, 4]), ([1, 3], [0, 2, 4]), (7, [0, 1, 2, 3, 4]), (1.0, [0, 2, 3, 4]),
    ([True], [0, 2, 3, 4]), ([-1, 2], [0, 1, 2, 3, 4]), ([1, 1, 2], [0, 2, 3, 4]),
])
def test_remove_walks_positions_in_ascending_order(excl, left):
    lst = List([0, 1, 2, 3, 4])
    lst.remove(excl)
    assert list(lst) == left


class Unequal:
    def __eq__(self, other):
        raise ArithmeticError("cannot compare")


def test_a_failing_comparison_leaves_remove_without_effect():
    lst = List([0, 1, 2, 3])
    view = lst.copy()
    with pytest.raises(ArithmeticError):
        lst.remove([0, 1, Unequal()])
    assert list(lst) == [0, 1, 2, 3] and len(lst) == 4
    lst.add(4)
    assert (list(lst), list(view)) == ([0, 1, 2, 3, 4], [0, 1, 2, 3])


def test_map_leaves_the_list_unchanged_when_the_callback_raises():
    lst = List([1.0, 2.0])

    def half_way(v):
        if v == 2.0:
            raise ValueError
        return -v

    with pytest.raises(ValueError):
        lst.map(half_way)
    assert list(lst) == [1.0, 2.0]
    lst.map(lambda v: v * 10)
    assert list(lst) == [10.0, 20.0]


def test_in_place_addition():
    lst = List([1.0])
    same = lst
    lst += [2.0, 3.0]
    assert lst is same and list(lst) == [1.0, 2.0, 3.0]
    lst += lst
    assert list(lst) == [1.0, 2.0, 3.0] * 2
    lst += []
    assert lst is same

    empty = List()
    alias = empty
    empty += [1.0]
    assert empty is not alias and list(alias) == [] and list(empty) == [1.0]

    source = List([5.0])
    empty = List()
    empty += source
    assert list(empty) == [5.0] and empty is not source
    empty.add(6.0)  # it shared source's buffer and covered it: in place
    assert state(source) == (1, [5.0, 6.0])


def test_sum_copies_the_left_operand():
    a = List([1.0])
    b = a + [2.0]
    assert (list(a), list(b)) == ([1.0], [1.0, 2.0])
    assert list(a + List([3.0])) == [1.0, 3.0]
    with pytest.raises(TypeError):
        [1.0] + a


@pytest.mark.parametrize("bad, message", [
    ((1, 2), "unsupport operation +=: `List` and `tuple`"),
    (None, "unsupport operation +=: `List` and `NoneType`"),
])
def test_refused_operands(bad, message):
    lst = List([1.0])
    with pytest.raises(TypeError) as info:
        lst += bad
    assert str(info.value) == message
    assert list(lst) == [1.0]


def test_construction_and_item_access():
    with pytest.raises(TypeError) as info:
        List((1, 2))
    assert str(info.value) == "Expect a list"
    lst = List([1.0, 2.0, 3.0])
    with pytest.raises(TypeError):
        lst.__init__((1,))  # refused before anything changes
    assert (lst[1.7], lst.size(), bool(List()), str(lst)) == (2.0, 3, False, "[1.0, 2.0, 3.0]")
    assert 3.0 in lst and repr(lst) == str(lst)
    for bad, kind in [(-1, IndexError), (3, IndexError), (2 ** 31, OverflowError),
                      ("1", TypeError), (slice(0, 1), TypeError)]:
        with pytest.raises(kind):
            lst[bad]


def test_a_list_without_init_fails_with_type_errors():
    bare = List.__new__(List)
    with pytest.raises(TypeError) as info:
        bare.add(1.0)
    assert str(info.value) == "object of type 'NoneType' has no len()"
    with pytest.raises(TypeError) as info:
        str(bare)
    assert str(info.value) == "'NoneType' object is not subscriptable"
    assert (len(bare), state(bare)) == (0, (0, None))
    bare.clear()
    bare.add(1.0)
    assert list(bare) == [1.0]


def test_pickled_state_is_checked():
    lst = List()
    with pytest.raises(TypeError) as info:
        lst.__setstate__([0, []])
    assert str(info.value) == "Expected tuple, got list"
    with pytest.raises(ValueError):
        lst.__setstate__((3, [1.0]))
    assert list(lst) == []


def test_collector_breaks_cycles_through_shared_buffers():
    class Tracked(Var):
        pass

    v = Tracked()
    v.__dict__["expr"] = LinExpr(v)
    kept = LinExpr(v.__dict__["expr"])  # shares the buffer that holds v
    probe = weakref.ref(v)
    del v
    gc.collect()
    assert probe() is not None and kept.getVar(0) is probe()
    assert kept.getVar(0).__dict__["expr"].size() == 1

    del kept
    gc.collect()
    assert probe() is None

    class Referable(List):
        pass

    lst = Referable([])
    lst.add(lst)
    other = lst.copy()
    probe = weakref.ref(lst)
    del lst, other
    gc.collect()
    assert probe() is None


class Holder(Var):
    """A variable the collector tracks: its dict closes the cycles below."""


def shared_then_extended(v, x):
    e = 2 * x
    e + v  # a copy that shares e's buffer appends v
    return e


def pickled_list_extended(v, x):
    e = 2 * x
    e.__reduce__()[2][2].add(v)  # a List sharing e's variables appends v
    return e


def in_place_sum(v, x):
    e = LinExpr()
    e += LinExpr(v)
    return e


def copy_of_dropped(v, x):
    return LinExpr(LinExpr(v) + x)


def removed(v, x):
    e = 2 * x + v
    e.remove(0)
    return e


def restored(v, x):
    e = LinExpr()
    e.__setstate__((List([1.0]), 0.0, List([v])))
    return e


def matrix_product(v, x):
    cells = MVar.fromlist([x, v]) @ sp.csr_matrix(np.array([[1.0, 0.0], [2.0, 3.0]]))
    return cells[1].item()


class SubExpr(LinExpr):
    pass


CYCLES = {
    "constructor": lambda v, x: LinExpr(v), "sum": lambda v, x: 2 * x + v,
    "product": lambda v, x: v * 3, "scaled copy": lambda v, x: LinExpr(v) * 2,
    "difference": lambda v, x: (x + v) - 1, "linear part": lambda v, x: x * x + v,
    "psd linear part": lambda v, x: PsdExpr(x + v), "subclass": lambda v, x: SubExpr(x),
    "shared then extended": shared_then_extended, "pickled list extended": pickled_list_extended,
    "in-place sum": in_place_sum, "copy of a dropped one": copy_of_dropped, "removal": removed,
    "restored": restored, "matrix product": matrix_product,
}


@pytest.mark.parametrize("build", CYCLES.values(), ids=CYCLES.keys())
def test_the_collector_finds_cycles_through_expressions(build):
    """Each expression reaches a variable whose dict holds the expression (or
    one that shares its buffer): nothing may keep the cycle alive."""
    m = new_model(2)
    v, x = new_handle(Holder, m, 1), new_var(m, 0)
    back = build(v, x)
    v.__dict__["back"] = back
    if isinstance(back, SubExpr):
        back.__dict__["holder"] = v
    probe = weakref.ref(v)
    del v, back
    gc.collect()
    assert probe() is None


def reduced_then_extended(v, x):
    t = x <= 1
    t.__reduce__()[2][0].__iadd__(v)  # the expression leaves the comparison, then holds v
    return t


def restored_comparison(v, x):
    t = x <= 1
    t.__setstate__((LinExpr(v), None, 0))
    return t


COMPARISON_CYCLES = {
    "one side": lambda v, x: x + v <= 1, "range": lambda v, x: x + v == [0, 1],
    "indicator": lambda v, x: (x == 1) >> (v <= 2), "reduced then extended": reduced_then_extended,
    "restored": restored_comparison,
}


@pytest.mark.parametrize("build", COMPARISON_CYCLES.values(), ids=COMPARISON_CYCLES.keys())
def test_the_collector_finds_cycles_through_comparisons(build):
    m = new_model(2)
    v, x = new_handle(Holder, m, 1), new_var(m, 0)
    v.__dict__["back"] = build(v, x)
    probe = weakref.ref(v)
    del v
    gc.collect()
    assert probe() is None


@pytest.mark.parametrize("build, tracked", [
    (lambda x, y: x <= y, False), (lambda x, y: 2 * x + 1 == 1, False),
    (lambda x, y: x + y == [0, 1], False), (lambda x, y: x >= 3, False),
    (lambda x, y: x * y <= 1, True), (lambda x, y: (x == 1) >> (y <= 2), True),
])
def test_comparisons_of_plain_expressions_are_left_to_reference_counting(build, tracked):
    """A model built from comparisons kept in a list must not make every collection walk
    them: those that can close no cycle are not tracked."""
    m = new_model(2)
    assert gc.is_tracked(build(new_var(m, 0), new_var(m, 1))) is tracked


# --- copies stay copies ----------------------------------------------------------------------------

def copied(e):
    return copy.copy(e)


def range_value(e):
    return (e == [0, 1]).__reduce__()[2][0]


def text(e):
    return [str(e[i].item()) for i in range(e.shape[0])] if isinstance(e, MLinExpr) else str(e)


def grow(e, term):
    """e += term, in place: for an array, in its first cell."""
    if isinstance(e, MLinExpr):
        cell = e[0].item()
        cell += term
    else:
        e += term
    return e


@pytest.mark.parametrize("take, kind", [
    (copied, "QuadExpr"), (copied, "PsdExpr"), (copied, "LinExpr"),
    (range_value, "LinExpr"), (range_value, "QuadExpr"), (range_value, "PsdExpr"),
    (range_value, "MLinExpr"),
])
def test_a_copy_does_not_follow_the_original(take, kind):
    m = new_model(2, psd_dims=[2])
    name_vars(m, ["x", "y"])
    x, y = new_var(m, 0), new_var(m, 1)
    X = new_handle(PsdVar, m, 0)
    original = {"LinExpr": lambda: 2 * x + 1,
                "QuadExpr": lambda: x * x + 2 * x + 1,
                "PsdExpr": lambda: PsdExpr(np.eye(2), X) + 2 * x + 1,
                "MLinExpr": lambda: MVar.fromlist([x, y]) * 2.0 + 1}[kind]()
    kept = take(original)
    before = text(kept)
    original = grow(original, 3 * y)
    assert text(kept) == before and text(original) != before
