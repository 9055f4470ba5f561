"""Reference counts: building and dropping many expressions, through every
operator and expression method, leaves the handles involved with the
reference counts they started with."""
import gc
import pickle
import sys

import numpy as np
import pytest
import scipy.sparse as sp

from conftest import name_vars, new_handle, new_model, new_var
from derozozad import (LinExpr, List, MLinExpr, MVar, PsdExpr, PsdVar, QuadExpr, QuorvexError,
                       TempConstr)


def fail(*calls):
    """Runs each call, expecting it to fail."""
    for call in calls:
        with pytest.raises((TypeError, ValueError, QuorvexError, ZeroDivisionError, IndexError)):
            call()


def workout(x, y):
    e = LinExpr([1.0, 2.0], [x, y]) + 3
    f = 2 * y - x / 4
    g = x * y + e * f - (e ** 2) + x ** 2
    for value in (x + y, x - y, 5 - x, -x, -e, -g, e + f, g + e, e + g, g + g, x * e, y * f,
                  g * 2, 2 * g, g / 3, x <= 1, e >= f, g == 3, e == [1, 2], x.__radd__(e),
                  x.__rsub__(2), x.__rmul__(y)):
        str(value)
    tc = (x <= 1) >> (y >= 2)
    str(tc)
    h = LinExpr(e)
    h += x
    h -= f
    h *= 2
    h.add(e, 3)
    h.remove(x)
    h.remove(0)
    h.addTerms([1, 0, 2], [x, "a", y])
    q = QuadExpr(g)
    q += x
    q -= g
    q *= np.float64(2)
    q.add(g, 0.5)
    q.addTerms([1.0, 2.0], [x, y], [y, x])
    q.remove(y)
    q.copy()
    fail(lambda: e + "a", lambda: x - ["a"], lambda: g * x, lambda: x ** 3,
         lambda: e.addTerms([1, 2], [x, "a"]), lambda: q.addTerms([1, 2], [x, y], [x, 5]),
         lambda: pickle.dumps(e), lambda: TempConstr.new(e, 1, "a"), lambda: x / 0,
         lambda: LinExpr([(1, x), (1,)]), lambda: h.__iadd__(g))
    lst = List([x, y])
    copy = lst.copy()
    copy.add(x)
    lst += copy
    lst.remove([0, 1])
    lst.map(lambda v: v)
    pickle.loads(pickle.dumps(List([1.0])))
    pickle.loads(pickle.dumps(QuadExpr(2)))


def test_handles_return_to_their_counts():
    m = new_model(2)
    name_vars(m, ["x", "y"])
    x, y = new_var(m, 0), new_var(m, 1)
    workout(x, y)
    gc.collect()
    start = sys.getrefcount(x), sys.getrefcount(y)
    for _ in range(200):
        workout(x, y)
    gc.collect()
    assert (sys.getrefcount(x), sys.getrefcount(y)) == start


def psd_workout(X, x, A):
    e = X * A + 2 * x + 1
    f = PsdExpr([(A, X), (1.0, x)]) + sp.csr_matrix(A) * X
    for value in (e + f, e - f, 2 - e, -e, e * 3, 0 * e, e.__radd__(f), e.__rsub__(1), e <= 1,
                  e >= f, e == 2, e == [1, 2], PsdExpr(e), PsdExpr(A, X), A.tolist() * X):
        str(value)
    g = PsdExpr(e)
    g += f
    g -= x
    g *= 2
    g.add(g, 0.5)
    g.addTerms([A, 2.0], [X, x])
    g.remove(X)
    g.remove(0)
    g.remove(x)
    g.__setstate__((List([A]), LinExpr(x), List([X])))
    fail(lambda: e + "a", lambda: e * x, lambda: e - ["a"], lambda: e == [1],
         lambda: g.addTerms([A, A, A], [X, X]), lambda: g.addTerms([A], [x]), lambda: X * 2,
         lambda: X * A[0], lambda: pickle.dumps(e), lambda: e.getValue(),
         lambda: PsdExpr([(A, X), (1,)]), lambda: g.add(None))
    pickle.loads(pickle.dumps(PsdExpr(2)))


def test_psd_handles_and_matrices_return_to_their_counts():
    m = new_model(1, psd_dims=[2])
    X, x, A = new_handle(PsdVar, m, 0), new_var(m, 0), np.eye(2)
    psd_workout(X, x, A)
    gc.collect()
    start = sys.getrefcount(X), sys.getrefcount(x), sys.getrefcount(A)
    for _ in range(200):
        psd_workout(X, x, A)
    gc.collect()
    assert (sys.getrefcount(X), sys.getrefcount(x), sys.getrefcount(A)) == start


def array_workout(xs):
    """Every array cell, negation, square, the matrix product and its
    kernels, failures half-way included."""
    x = MVar.fromlist(xs).reshape(2, 2)
    s = sp.csr_matrix(np.array([[1.0, 0.0], [2.0, 3.0]]))
    a = np.array([[1.0, 2.0], [0.0, -1.0]])
    ml = x + 1
    for value in (x + xs[0], xs[0] * x, x * x, -ml, ml ** 2, x @ s, s @ x, s @ ml, x @ s @ x.T,
                  a @ x, x @ a, a @ ml, x.sum(), ml.sum(axis=0), x.lb, MLinExpr.zeros(2) + x[0],
                  x == [1, 2], ml.copy(), x[0] + [1, 2]):
        str(value)
    mixed = MVar.fromlist(np.array([xs[0], xs[1], 2 * xs[2], xs[3]], dtype=object))
    for bad in (lambda: mixed @ sp.eye(4, format="csc"), lambda: sp.eye(4, format="csr") @ mixed,
                lambda: x + None, lambda: mixed.lb):
        try:
            bad()
        except (TypeError, ValueError):
            pass


def test_handles_return_to_their_counts_through_arrays():
    m = new_model(4)
    xs = m.getVars()
    array_workout(xs)
    gc.collect()
    start = [sys.getrefcount(x) for x in xs]
    for _ in range(100):
        array_workout(xs)
    gc.collect()
    assert [sys.getrefcount(x) for x in xs] == start
