"""Term stores under re-entrant Python code: a finaliser, a collection, a user
comparison or a user number's product that changes the very List or expression
an operation is changing. Each case arms a hook that changes the store while
the operation runs, then checks that the store's columns agree, that it holds
what the operation and the hook left in it, and that every reference count is
back where it started once the store is gone. Run under AddressSanitizer (CI
does) these also catch what a release build survives by luck."""
import gc
import sys

import numpy as np
import pytest

from conftest import new_handle, new_model
from derozozad import LinExpr, List, PsdExpr, PsdVar, QuadExpr, Var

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


class HookedNumber(float):
    def __rmul__(self, other):
        fire()
        return other * float(self)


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
    """*= with a number (QuadExpr: a float subclass whose __rmul__ runs; PsdExpr: matrices
    whose __mul__ runs; LinExpr: the constant's product) that clears the store and adds 5
    terms: the product applies to the terms as they were."""
    if kind.name == "PsdExpr":
        store = kind.new([kind.hooked(), kind.plain[0]])
        factor = 2.0
    else:
        store = kind.new(kind.plain)
        factor = HookedNumber(2.0)
    before = len(kind.terms(store))
    HOOK.append(refill(kind, store, 5))
    kind.scale(store, factor)
    assert not HOOK, "the product never ran"
    after = kind.terms(store)
    if kind.name == "LinExpr":  # its coefficients were scaled before the constant ran the hook
        assert len(after) == 5
    else:
        assert len(after) == before
    return store


OPERATIONS = {
    "append-shared-tip": (append_drops_shared_tip, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "append-collection": (append_under_collection, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "remove-comparison": (remove_under_comparison, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "remove-finaliser": (remove_drops_hooked_item, ["List", "LinExpr", "QuadExpr", "PsdExpr"]),
    "scale-product": (scale_under_product, ["LinExpr", "QuadExpr", "PsdExpr"]),
}

CASES = [(op, kind) for op, (_, kinds) in OPERATIONS.items() for kind in kinds]


@pytest.mark.parametrize("op,kind", CASES, ids=[f"{k}-{o}" for o, k in CASES])
def test_store_stays_consistent_under_reentrant_code(m, op, kind):
    store_kind = STORES[kind](m)
    watched = list(store_kind.plain)
    counts = [sys.getrefcount(o) for o in watched]
    try:
        store = OPERATIONS[op][0](store_kind)
        str(store)
        del store
    finally:
        HOOK.clear()
    gc.collect()
    assert [sys.getrefcount(o) for o in watched] == counts
