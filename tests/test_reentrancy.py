"""Term stores under re-entrant Python code: a finaliser, a collection, a user
comparison or a user number's product that changes the very List or expression
an operation is changing. Each case arms a hook that changes the store while
the operation runs, then checks that the store's columns agree, that it holds
what the operation and the hook left in it, and that every reference count is
back where it started once the store is gone. Run under AddressSanitizer (CI
does) these also catch what a release build survives by luck."""
import gc
import numbers
import sys

import numpy as np
import pytest

from conftest import new_handle, new_model, new_var
from derozozad import Column, Constr, LinExpr, List, Model, PsdExpr, PsdVar, QuadExpr, Var

HOOK = []  # the armed hook: called once, by the first hooked item that fires


def fire():
    if HOOK:
        HOOK.pop()()


class HookedVar(Var):
    """A variable whose finaliser and sameAs run the hook (the collector tracks it, so the
    buffers holding it are shared in place)."""

    def __del__(self):
        fire()

    def sameAs(self, other):
        fire()
        return Var.sameAs(self, other)


class HookedPsdVar(PsdVar):
    def __del__(self):
        fire()

    def sameAs(self, other):
        fire()
        return PsdVar.sameAs(self, other)


class HookedMatrix(np.ndarray):
    def __del__(self):
        fire()

    def __mul__(self, other):
        fire()
        return np.asarray(self) * other


class HookedKey:
    """An entry of List.remove's argument: it compares with a position."""

    def __init__(self, position):
        self.position = position

    def __eq__(self, other):
        fire()
        return other == self.position


class Dropper:
    def __del__(self):
        fire()


@pytest.fixture(scope="module")
def m():
    return new_model(ncols=4, psd_dims=(2,))


# --- the four stores, each through its public methods ----------------------------------------------

class ListStore:
    name = "List"

    def __init__(self, m):
        self.plain = [object() for _ in range(3)]

    def hooked(self):
        return Dropper()

    def new(self, items):
        store = List()
        for item in items:
            store.add(item)
        return store

    def copy(self, store):
        return store.copy()

    def add(self, store, item):
        store.add(item)

    def remove(self, store, target):
        store.remove([HookedKey(target)])

    def terms(self, store):
        length, whole = store.__reduce__()[2]
        assert len(store) == length <= len(whole)
        return [store[i] for i in range(len(store))]


class TermColumns:
    """What LinExpr and PsdExpr share: *= and two columns of terms beside a linear part."""

    def scale(self, store, factor):
        store *= factor

    def terms(self, store):
        coeffs, _, variables = store.__reduce__()[2]
        assert len(coeffs) == len(variables) == store.size()
        return [(store.getCoeff(i), store.getVar(i)) for i in range(store.size())]


class LinStore(TermColumns):
    name = "LinExpr"

    def __init__(self, m):
        self.m = m
        self.plain = [new_handle(HookedVar, m, j) for j in range(3)]  # tracked, hook unarmed

    def hooked(self):
        return new_handle(HookedVar, self.m, 3)

    def new(self, items):
        store = LinExpr()
        for item in items:
            store.addTerms(1.0, item)
        return store

    def copy(self, store):
        return LinExpr(store)

    def add(self, store, item):
        store.addTerms(2.0, item)

    def remove(self, store, target):
        store.remove(target)

class QuadStore(LinStore):
    name = "QuadExpr"

    def new(self, items):
        store = QuadExpr()
        for item in items:
            store.addTerms(1.0, item, item)
        return store

    def copy(self, store):
        return QuadExpr(store)

    def add(self, store, item):
        store.addTerms(2.0, item, item)

    def terms(self, store):
        coeffs, _, first, second = store.__reduce__()[2]
        assert len(coeffs) == len(first) == len(second) == store.size()
        str(store)
        return [(store.getCoeff(i), store.getVar1(i), store.getVar2(i))
                for i in range(store.size())]


class PsdStore(TermColumns):
    name = "PsdExpr"

    def __init__(self, m):
        self.m = m
        self.var = new_handle(HookedPsdVar, m, 0)
        self.plain = [np.eye(2) * (j + 1) for j in range(3)]

    def hooked(self):
        return np.eye(2).view(HookedMatrix)

    def new(self, items):
        store = PsdExpr()
        for item in items:
            store.addTerms(item, self.var)
        return store

    def copy(self, store):
        return PsdExpr(store)

    def add(self, store, item):
        store.addTerms(item, self.var)

    def remove(self, store, target):
        store.remove(self.var if target is None else target)


STORES = {s.name: s for s in (ListStore, LinStore, QuadStore, PsdStore)}


# --- the operations, each with the hook it arms -----------------------------------------------------

def refill(kind, store, count):
    """The hooks' change: the store cleared (where it can be) and `count` plain terms added."""
    def change():
        if hasattr(store, "clear"):
            store.clear()
        for k in range(count):
            kind.add(store, kind.plain[k % len(kind.plain)])
    return change


def append_drops_shared_tip(kind):
    """A copy appends a plain and then a hooked item at the tip of the buffer it shares,
    and goes: the store's next append cuts both off its buffer, and the hooked item's
    finaliser adds 40 terms to the store (into the slots being cut)."""
    store = kind.new(kind.plain[:2])
    copy = kind.copy(store)
    kind.add(copy, kind.plain[1])
    kind.add(copy, kind.hooked())
    del copy
    HOOK.append(lambda: [kind.add(store, kind.plain[2]) for _ in range(40)])
    kind.add(store, kind.plain[0])
    assert not HOOK, "the finaliser never ran"
    assert len(kind.terms(store)) == 2 + 1 + 40
    return store


def append_under_collection(kind):
    """A collection started while the store copies its shared buffer for an append runs
    a finaliser that adds 40 terms to the store."""
    store = kind.new(kind.plain[:2])
    copy = kind.copy(store)
    kind.add(copy, kind.plain[1])  # the store no longer covers its buffer: it must copy
    # Buffers are recycled through a free list of 512: held here, these empty it, so
    # that the copy allocates and the allocation may start a collection.
    held = [List([k]) for k in range(600)]
    threshold = gc.get_threshold()
    gc.disable()
    try:
        cycle = Dropper()
        cycle.cycle = cycle
        del cycle
        HOOK.append(lambda: [kind.add(store, kind.plain[2]) for _ in range(40)])
        gc.set_threshold(1)
        gc.enable()
        kind.add(store, kind.plain[0])
        kind.add(store, kind.plain[0])
    finally:
        gc.set_threshold(*threshold)
        gc.enable()
    gc.collect()
    assert not HOOK, "the finaliser never ran"
    assert len(kind.terms(store)) == 2 + 2 + 40
    del copy, held
    return store


def remove_under_comparison(kind):
    """remove's comparison (List: an entry's __eq__; expressions: the variables' sameAs)
    clears the store and adds 5 terms: the removal applies to the terms as they were."""
    if kind.name == "List":
        store = kind.new(kind.plain)
        target, left = 1, 2
    elif kind.name == "PsdExpr":
        store = kind.new(kind.plain)
        target, left = None, 0  # every term is the hooked PsdVar's
    else:
        store = kind.new(kind.plain)
        target, left = kind.plain[1], 2
    HOOK.append(refill(kind, store, 5))
    kind.remove(store, target)
    assert not HOOK, "the comparison never ran"
    assert len(kind.terms(store)) == left
    return store


def remove_drops_hooked_item(kind):
    """remove drops the buffer that held a hooked item, whose finaliser clears the store
    and adds 5 terms: they come after the removal, never into its middle."""
    store = kind.new(kind.plain[:2])
    kind.add(store, kind.hooked())
    HOOK.append(refill(kind, store, 5))
    store.remove(2)
    assert not HOOK, "the finaliser never ran"
    assert len(kind.terms(store)) == 5
    return store


def scale_under_product(kind):
    """*= with a number whose code clears the store and adds 5 terms. LinExpr, QuadExpr: the
    number's float(), read before anything changes, so the 5 terms are scaled; PsdExpr: the
    matrices' __mul__, so the product applies to the terms as they were."""
    if kind.name == "PsdExpr":
        store = kind.new([kind.hooked(), kind.plain[0]])
        factor = 2.0
    else:
        store = kind.new(kind.plain)
        factor = HookedReal(2.0)
    before = len(kind.terms(store))
    HOOK.append(refill(kind, store, 5))
    kind.scale(store, factor)
    assert not HOOK, "the number's code never ran"
    after = kind.terms(store)
    if kind.name == "PsdExpr":
        assert len(after) == before
    else:
        assert [term[0] for term in after] == [4.0] * 5
    return store


OPERATIONS = {
    "append-shared-tip": (append_drops_shared_tip, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "append-collection": (append_under_collection, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "remove-comparison": (remove_under_comparison, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "remove-finaliser": (remove_drops_hooked_item, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "scale-product": (scale_under_product, ["LinExpr", "QuadExpr", "PsdExpr"]),
}

CASES = [(op, kind) for op, (_, kinds) in OPERATIONS.items() for kind in kinds]


def check_store_and_references(watched, run):
    """Runs `run`, which gives back the store it changed; the store must read as a whole, and
    once it is gone every watched object's reference count must be back where it started."""
    counts = [sys.getrefcount(o) for o in watched]
    try:
        store = run()
        str(store)
        del store
    finally:
        HOOK.clear()
    gc.collect()
    assert [sys.getrefcount(o) for o in watched] == counts


@pytest.mark.parametrize("op,kind", CASES, ids=[f"{k}-{o}" for o, k in CASES])
def test_store_stays_consistent_under_reentrant_code(m, op, kind):
    store_kind = STORES[kind](m)
    check_store_and_references(list(store_kind.plain), lambda: OPERATIONS[op][0](store_kind))


# --- a method's own argument changes the expression the method reads -------------------------------

class HookedIndex:
    """A position whose int() (and numpy's index()) runs the hook before it is checked."""

    def __init__(self, position):
        self.position = position

    def __int__(self):
        fire()
        return self.position

    __index__ = __int__


class HookedReal:
    """A number whose float(), and a float's sum with it, run the hook."""

    def __init__(self, value):
        self.value = value

    def __float__(self):
        fire()
        return float(self.value)

    def __radd__(self, other):
        fire()
        return other + self.value

    def __eq__(self, other):
        return self.value == other

    __hash__ = None


numbers.Real.register(HookedReal)


def argument_store(kind, m, variables):
    """Three terms; "-linear": a QuadExpr or PsdExpr of three linear terms of `variables`
    (hooked: their sameAs runs the hook)."""
    if kind == "Column":
        return Column([1.0, 2.0, 3.0], [new_handle(Constr, m, j) for j in range(3)])
    if kind.endswith("-linear"):
        store = (QuadExpr if kind.startswith("Quad") else PsdExpr)()
        for v in variables:
            store.addTerms(1.0, v)
        return store
    store_kind = STORES[kind](m)
    return store_kind.new(store_kind.plain)


def store_change(change, store, m):
    """The hook's change: "clear" empties the store; "refill" gives a Column three other terms;
    "new-linear" gives a QuadExpr or PsdExpr an empty state (a new linear part) by __setstate__,
    the expressions' free list full first, so that the old linear part is freed at once."""
    if change == "clear":
        return store.clear
    if change == "refill":
        constrs = [new_handle(Constr, m, j) for j in range(3, 6)]
        return lambda: store.__init__([4.0, 5.0, 6.0], constrs)
    state = type(store)().__reduce__()[2]

    def new_linear_part():
        [LinExpr() for _ in range(600)]
        store.__setstate__(state)
    return new_linear_part


def returns(value):
    return lambda result, store: result == value


def linear_part_is(size, constant):
    return lambda result, store: (store.getLinExpr().size(), store.getConstant()) == (size,
                                                                                      constant)


def two_terms(m):
    return LinExpr([1.0, 1.0], [new_var(m, 0), new_var(m, 1)])


POSITION_READERS = {"LinExpr": ["getVar", "getCoeff"],
                    "QuadExpr": ["getVar1", "getVar2", "getCoeff"],
                    "PsdExpr": ["getVar", "getCoeff"]}


def read_at_hooked_position(method):
    return lambda s, m: getattr(s, method)(HookedIndex(2))


# kind, the call, the hook's change of the store, the outcome (an exception class, or a test of
# the result and the store). A position's conversion empties or refills the store: the position
# is checked against, and read from, what is there then. A number's conversion or a variable's
# sameAs gives the store a new linear part: the call goes on with the one it was changing (which
# the store no longer holds), or, when it converts the number first (add's multiplier, +=), with
# the new one.
ARGUMENT_CASES = {
    **{"%s-%s" % (kind, method): (kind, read_at_hooked_position(method), "clear", IndexError)
       for kind, methods in POSITION_READERS.items() for method in methods},
    "Column-getCoeff": ("Column", lambda s, m: s.getCoeff(HookedIndex(2)), "refill",
                        returns(6.0)),
    "Column-getConstr": ("Column", lambda s, m: s.getConstr(HookedIndex(2)).index, "refill",
                         returns(5)),
    "QuadExpr-addTerms-linear": ("QuadExpr",
                                 lambda s, m: s.addTerms(HookedReal(2.0), new_var(m, 0)),
                                 "new-linear", linear_part_is(0, 0.0)),
    "QuadExpr-iadd-number": ("QuadExpr", lambda s, m: s.__iadd__(HookedReal(2.0)), "new-linear",
                             linear_part_is(0, 2.0)),
    "QuadExpr-remove-var": ("QuadExpr-linear", lambda s, m: s.remove(s.getLinExpr().getVar(0)),
                            "new-linear", linear_part_is(0, 0.0)),
    "QuadExpr-add-mult": ("QuadExpr", lambda s, m: s.add(two_terms(m), HookedReal(2.0)),
                          "new-linear", linear_part_is(2, 0.0)),
    "PsdExpr-addConstant": ("PsdExpr", lambda s, m: s.addConstant(HookedReal(2.0)), "new-linear",
                            linear_part_is(0, 0.0)),
    "PsdExpr-remove-var": ("PsdExpr-linear", lambda s, m: s.remove(s.getLinExpr().getVar(0)),
                           "new-linear", linear_part_is(0, 0.0)),
}


@pytest.mark.parametrize("case", list(ARGUMENT_CASES))
def test_argument_code_that_changes_the_store(m, case):
    kind, call, change, outcome = ARGUMENT_CASES[case]
    watched = LinStore(m).plain

    def run():
        store = argument_store(kind, m, watched)
        HOOK.append(store_change(change, store, m))
        if isinstance(outcome, type):
            with pytest.raises(outcome):
                call(store, m)
        else:
            assert outcome(call(store, m), store)
        assert not HOOK, "the argument's code never ran"
        return store

    check_store_and_references(watched, run)


# --- readers of an expression array while a collection's finaliser looks at it too -----------------

@pytest.fixture
def arm_collection():
    """Every allocation of a tracked object starts a collection, whose start runs the hook that
    arm(hook) arms. arm first empties the free lists that would spare the readers' allocations
    (expressions, two-tuples), so that the next such allocation is a collector's."""
    held = []

    def callback(phase, info):
        if phase == "start":
            fire()

    def arm(hook):
        held.append(([LinExpr() for _ in range(600)], [tuple([k, -k]) for k in range(2500)]))
        HOOK.append(hook)

    threshold = gc.get_threshold()
    gc.collect()
    gc.callbacks.append(callback)
    gc.set_threshold(1)
    try:
        yield arm
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(callback)
        HOOK.clear()


READERS = {
    "str": str,
    "index": lambda a: str(a[29, 39]),
    "shape": lambda a: a.shape,
    "copy": lambda a: str(a.copy()),
    "reduce": lambda a: str(a.__reduce__()[2]),
}


@pytest.fixture
def grid():
    """A 30 x 40 MVar: grid + 1 is an MLinExpr held as rows until something looks at a cell."""
    model = Model()
    yield model.addMVar((30, 40))
    model.dispose()


@pytest.mark.parametrize("reader", list(READERS))
def test_array_readers_under_a_finaliser_that_makes_the_cells(grid, arm_collection, reader):
    """A finaliser run by a collection that an allocation of the reader starts makes the same
    array's cells and drops its rows while the reader is reading them."""
    read = READERS[reader]
    expected = read(grid + 1.0)
    lazy = grid + 1.0
    arm_collection(lambda: str(lazy))
    assert read(lazy) == expected
    assert not HOOK, "no collection ran"
    assert lazy.shape == (30, 40) and str(lazy) == str(grid + 1.0)


@pytest.mark.parametrize("reader", ["str", "index"])
def test_array_readers_under_code_that_replaces_the_array(grid, arm_collection, reader):
    """The array read is replaced, and released, while the reader reads it (by a collection's
    finaliser; by the key's own index()): the reader reads the array as it was."""
    cells = grid + 1.0
    str(cells)
    expected = str(cells) if reader == "str" else str(cells[3])
    replacement = np.array([LinExpr(5.0)], dtype=object)
    if reader == "str":
        arm_collection(lambda: cells.__setstate__((replacement,)))
        assert str(cells) == expected
    else:
        HOOK.append(lambda: cells.__setstate__((replacement,)))
        assert str(cells[HookedIndex(3)]) == expected
    assert not HOOK, "the array was never replaced"
    assert cells.shape == (1,)
