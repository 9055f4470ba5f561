"""Solving: optimize with the interpreter lock released, the callback registration,
cleanupMilp, and the in-callback methods refused outside a callback."""
import random
import threading
import time

import pytest

from derozozad import Model, QVX, QuorvexError, quicksum

OUTSIDE = "method can only be called in callback function"


def market_split(rows=4, columns=30, seed=3):
    """A small integer program that branch and bound takes long to settle."""
    rng = random.Random(seed)
    m = Model()
    x = m.addVars(columns, vtype=QVX.BINARY)
    for _ in range(rows):
        a = [rng.randint(0, 99) for _ in range(columns)]
        m.addConstr(quicksum(a[j] * x[j] for j in range(columns)) == sum(a) // 2)
    m.setObjective(quicksum(x.values()), QVX.MINIMIZE)
    return m


def test_optimize_solves(capsys):
    m = Model()
    x, y = m.addVar(ub=4), m.addVar(ub=3)
    m.addConstr(x + y <= 5)
    m.setObjective(2 * x + 3 * y, QVX.MAXIMIZE)
    assert m.optimize() is None
    assert m.Status == QVX.Status.OPTIMAL and m.ObjVal == pytest.approx(13.0)
    assert (x.X, y.X) == (pytest.approx(2.0), pytest.approx(3.0))
    assert Model.optimize.__defaults__ == (None,)


def test_other_threads_run_during_a_solve(capsys):
    m = market_split()
    m.setParam("MaxTime", 0.5)
    counts = []
    solving = threading.Event()
    done = threading.Event()

    def count():
        solving.wait()
        n = 0
        while not done.is_set():
            n += 1
        counts.append(n)

    worker = threading.Thread(target=count)
    worker.start()
    solving.set()
    started = time.perf_counter()
    m.optimize()
    elapsed = time.perf_counter() - started
    done.set()
    worker.join()
    assert elapsed >= 0.4
    # Held through the solve, the lock would leave the counting thread a few
    # switch intervals at most.
    assert counts[0] > 100000


def test_library_failures_raise_after_the_solve():
    m = Model()
    m.addPsdVar(2)
    x = m.addVar(vtype=QVX.INTEGER)
    m.setObjective(x + 0)
    with pytest.raises(QuorvexError) as info:
        m.optimize()
    assert info.value.errno == QVX.Error.ABORT_SOLVER_NOT_AVAILABLE


def test_every_solve_registers_its_callback_anew(capsys):
    # The library's engines take no callback yet: a registered one shows as
    # its refusal of the solve.
    m = Model()
    x = m.addVar(ub=1)
    m.setObjective(x + 0, QVX.MAXIMIZE)
    for callback in (5, lambda model, where: None):
        with pytest.raises(QuorvexError) as info:
            m.optimize(callback)
        assert info.value.errno == QVX.Error.ABORT_SOLVER_NOT_AVAILABLE
        m.optimize()
        assert m.ObjVal == 1.0


def test_compute_iis(capsys):
    m = Model()
    x, y = m.addVar(), m.addVar()
    rows = [m.addConstr(x >= 2), m.addConstr(y <= 3), m.addConstr(x <= 1)]
    # computeIIS takes a callback as optimize does, and this library never calls it.
    for callback in (None, lambda model, where: None):
        assert m.computeIIS(callback) is None
        assert [r.IISConstr for r in rows] == [1, 0, 1] and [v.IISVar for v in (x, y)] == [0, 0]
        assert m.Status == QVX.Status.INFEASIBLE
    feasible = Model()
    feasible.addVar()
    with pytest.raises(QuorvexError) as info:
        feasible.computeIIS()
    assert info.value.errno == QVX.Error.IIS_FEASIBLE
    assert Model.computeIIS.__defaults__ == (None,)


def test_cleanup_milp_is_internal_and_reports_the_columns_changed():
    m = Model()
    m.addVar(lb=0.5, ub=2.5, vtype=QVX.INTEGER)
    m.addVar(ub=1, vtype=QVX.INTEGER)
    m.addVar(lb=0.5, ub=2.5)
    assert m.cleanupMilp() == 2
    assert [(v.LB, v.UB, v.VType) for v in m.getVars()] == [
        (1.0, 2.0, b"I"), (0.0, 1.0, b"B"), (0.5, 2.5, b"C")]
    assert Model.cleanupMilp.__doc__ == "" and Model.cleanupMilp.__text_signature__ == "__internal__"
    assert "cleanupMilp" not in dir(Model) and "optimize" in dir(Model)


@pytest.mark.parametrize("method", ["terminate"])
def test_in_callback_methods_are_refused_outside_a_callback(method):
    m = Model()
    with pytest.raises(RuntimeError) as info:
        getattr(m, method)()
    assert str(info.value) == OUTSIDE
