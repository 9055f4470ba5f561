"""Reference counts: building and dropping many expressions, through every
operator and expression method, leaves the handles involved with the
reference counts they started with."""
import gc
import pickle
import sys

import numpy as np
import pytest

from conftest import new_model, new_var, seam
from derozozad import LinExpr, List, QuadExpr, QuorvexError, TempConstr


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
    for bad in (lambda: e + "a", lambda: x - [1], lambda: g * x, lambda: x ** 3,
                lambda: e.addTerms([1, 2], [x, "a"]), lambda: q.addTerms([1, 2], [x, y], [x, 5]),
                lambda: pickle.dumps(e), lambda: TempConstr.new(e, 1, "a"), lambda: x / 0,
                lambda: LinExpr([(1, x), (1,)]), lambda: h.__iadd__(g)):
        try:
            bad()
        except (TypeError, ValueError, QuorvexError, ZeroDivisionError, IndexError):
            pass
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
    seam.set_attr(m, "VarName", "v", seam.handles(0, 1), ["x", "y"])
    x, y = new_var(m, 0), new_var(m, 1)
    workout(x, y)
    gc.collect()
    start = sys.getrefcount(x), sys.getrefcount(y)
    for _ in range(200):
        workout(x, y)
    gc.collect()
    assert (sys.getrefcount(x), sys.getrefcount(y)) == start
