"""List, the copy-on-write term store: sharing between copies, in-place
appends at the tip only, the operations that give a List a buffer of its own,
and the pickled state."""
import gc
import pickle
import weakref

import pytest

from derozozad import LinExpr, List, Var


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
