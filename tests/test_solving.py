"""Solving: optimize with the interpreter lock released, the callback registration,
cleanupMilp, and the in-callback methods refused outside a callback."""
import gc
import inspect
import os
import random
import re
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest
import scipy.sparse as sp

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


def big_lp(n=20000, seed=5):
    """An LP of sparse random rows that HiGHS's simplex takes minutes to solve."""
    rng = np.random.default_rng(seed)
    m = Model()
    x = m.addMVar((n,), ub=10)
    m.addMConstr(sp.random(n, n, density=10 / n, random_state=rng, format="csr"), x, "<",
                 np.ones(n))
    m.setObjective(((1 + rng.random(n)) @ x).item(), QVX.MAXIMIZE)
    return m


def infeasible_lp(n=2000):
    """big_lp's objective held above its optimum: an IIS search of 2n re-solves or more."""
    m = big_lp(n)
    m.addConstr(m.getObjective() >= 1e6)
    return m


# The builders as source, for the child processes.
BUILDERS = "\n".join(inspect.getsource(f) for f in (market_split, big_lp, infeasible_lp))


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
    m.setParam("MaxTime", 1)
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
    m.optimize()  # the search cannot settle: it ends at its limit
    done.set()
    worker.join()
    # Held through the solve, the lock would leave the counting thread a few
    # switch intervals at most; released, the thread counts through the second,
    # some thirty times further than asked even on a third of a core.
    assert counts[0] > 100000


def test_library_failures_raise_after_the_solve():
    m = Model()
    m.addPsdVar(2)
    x = m.addVar(vtype=QVX.INTEGER)
    m.setObjective(x + 0)
    with pytest.raises(QuorvexError) as info:
        m.optimize()
    assert info.value.errno == QVX.Error.ABORT_SOLVER_NOT_AVAILABLE


def knapsack(name=""):
    """max sum (i+1) x_i  s.t.  sum w_i x_i <= 15, x binary: a MIP solved by branch and bound
    (optimum 11), whose solver calls back at its start, its nodes and its solutions."""
    m = Model(name)
    x = m.addVars(6, vtype=QVX.BINARY)
    weights = [3, 4, 5, 6, 7, 8]
    m.addConstr(quicksum(weights[i] * x[i] for i in range(6)) <= 15)
    m.setObjective(quicksum((i + 1) * x[i] for i in range(6)), QVX.MAXIMIZE)
    return m


def test_the_callback_runs_at_each_callback_point_with_its_model(capsys):
    m = knapsack()
    seen = []

    def callback(model, where):
        seen.append((model is m, type(where), where, model.cbUseSolution()))

    m.optimize(callback)
    assert m.ObjVal == 11.0
    assert {s[:2] for s in seen} == {(True, int)} and {s[2] for s in seen} <= {3, 4, 5}
    assert {3, 4} <= {s[2] for s in seen}
    # Nothing was set to submit; afterwards no callback context is left.
    assert {s[3] for s in seen} == {(1000, None)}
    for method in ("terminate", "cbUseSolution"):
        with pytest.raises(RuntimeError) as info:
            getattr(m, method)()
        assert str(info.value) == OUTSIDE


def test_every_solve_registers_its_callback_anew(capsys):
    m = knapsack()
    calls = []
    m.optimize(lambda model, where: calls.append(where))
    assert calls
    calls.clear()
    m.optimize()
    assert calls == [] and m.ObjVal == 11.0
    # Any object is registered; one that cannot be called fails at its first call.
    with pytest.raises(TypeError):
        m.optimize(5)
    m.optimize(lambda model, where: calls.append(where))
    assert calls


def solution_buffers(model):
    """The arrays a Model holds: its callback's solution buffer, while one runs."""
    return [o for o in gc.get_referents(model) if isinstance(o, np.ndarray)]


@pytest.mark.parametrize("exit", ["return", "raise", "terminate"])
def test_each_callback_starts_with_a_fresh_state_and_every_exit_clears_it(exit, capsys):
    m = knapsack()
    x = m.getVars()
    buffers = []

    def callback(model, where):
        buffers.extend((str(b.dtype), tuple(b.tolist())) for b in solution_buffers(model))
        # A value set here and not submitted is gone at the next callback.
        model.cbSetSolution([x[0], x[1]], [1.0, 1.0])
        model.cbUseSolution()
        model.cbSetSolution(x[2], 1.0)
        if where == 4 and exit == "raise":
            raise ValueError("stop")
        if where == 4 and exit == "terminate":
            model.terminate()

    if exit == "raise":
        with pytest.raises(ValueError):
            m.optimize(callback)
    else:
        m.optimize(callback)
    # MIPSTART, then the MIPSOL of the proposal at least.
    assert len(buffers) >= 2 and set(buffers) == {("float64", (QVX.UNDEFINED,) * 6)}
    assert solution_buffers(m) == []
    for call in (m.terminate, m.cbUseSolution, lambda: m.cbGet(300),
                 lambda: m.cbSetSolution(x[0], 1)):
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == OUTSIDE


def test_terminate_stops_the_solve_after_that_callback(capsys):
    m = knapsack()
    calls = []

    def stop(model, where):
        calls.append(where)
        assert model.terminate() is None

    assert m.optimize(stop) is None
    assert len(calls) == 1


@pytest.mark.parametrize("fail, exc", [
    (lambda model, where: 1 / 0, ZeroDivisionError),
    (lambda model, where: model.optimize(), RuntimeError),
    (lambda model, where: knapsack().optimize(), RuntimeError),
    (lambda model, where: model.computeIIS(), RuntimeError),
])
def test_a_failing_callback_stops_the_solve_and_its_exception_is_raised(fail, exc, capsys):
    m = knapsack()
    with pytest.raises(exc) as info:
        m.optimize(fail)
    # The library's failure status goes along as the context.
    assert isinstance(info.value.__context__, QuorvexError)
    if exc is RuntimeError:
        assert str(info.value) == "A solve cannot be started inside a solve callback"
    with pytest.raises(RuntimeError):
        m.terminate()
    # The model solves again, and the next failure is the next solve's.
    m.optimize()
    assert m.ObjVal == 11.0


def test_callbacks_of_solves_in_threads_never_overlap(capsys):
    running, overlaps, calls = [0], [], []

    def callback(model, where):
        running[0] += 1
        overlaps.append(running[0] > 1)
        time.sleep(0.001)  # lets the other thread run while this callback holds its lock
        calls.append(model)
        running[0] -= 1

    models = [knapsack("a"), knapsack("b")]
    threads = [threading.Thread(target=m.optimize, args=(callback,)) for m in models]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert [m.ObjVal for m in models] == [11.0, 11.0]
    assert set(map(id, calls)) == set(map(id, models)) and not any(overlaps)


@pytest.mark.parametrize("second", [
    lambda m, callback: m.optimize(callback),
    lambda m, callback: m.optimize(),
    lambda m, callback: m.computeIIS(callback),
])
def test_a_second_solve_is_refused_before_it_touches_the_running_one(second, capsys):
    m = knapsack()
    first_calls, second_calls = [], []
    running, refused = threading.Event(), threading.Event()
    outcome = []

    def first(model, where):
        first_calls.append(where)
        if len(first_calls) == 1:
            running.set()
            assert refused.wait(600)  # the second solve is tried while this one runs
        else:
            raise ValueError("the first solve's own")

    def solve():
        try:
            m.optimize(first)
            outcome.append(None)
        except Exception as e:  # noqa: BLE001 - the exception is the result
            outcome.append(e)

    worker = threading.Thread(target=solve)
    worker.start()
    assert running.wait(600)
    with pytest.raises(QuorvexError) as info:
        second(m, lambda model, where: second_calls.append(where))
    refused.set()
    worker.join()
    assert info.value.errno == QVX.Error.ERROR
    # The running solve kept its callback and its exception.
    assert second_calls == [] and len(first_calls) == 2
    assert type(outcome[0]) is ValueError and str(outcome[0]) == "the first solve's own"
    m.optimize()
    assert m.ObjVal == 11.0


INTERRUPTED = """
import random
from derozozad import Model, QVX, QuorvexError, quicksum
{builder}
m = market_split()
{extra}
try:
    m.{call}()
    print("finished", flush=True)
except KeyboardInterrupt as e:
    context = e.__context__
    print("caught", m.Status, context.errno if isinstance(context, QuorvexError) else None,
          flush=True)
"""


@pytest.mark.skipif(sys.platform == "win32", reason="SIGINT cannot be sent to a child there")
@pytest.mark.parametrize("call, extra, status, errno", [
    ("optimize", "", (QVX.Status.SUB_OPTIMAL, QVX.Status.UNKNOWN), None),  # HiGHS's MIP
    # an SOS sends the MIP to the branch-and-bound
    ("optimize", "m.addSOS(QVX.SOS_TYPE1, m.getVars()[:2])",
     (QVX.Status.SUB_OPTIMAL, QVX.Status.UNKNOWN), None),
    ("computeIIS", "", (QVX.Status.UNKNOWN,), QVX.Error.ABORT_CTRL_C),
])
def test_ctrl_c_stops_a_solve_without_a_callback(call, extra, status, errno):
    """Without a time limit, only the signal can end the search. The library's first log
    line of the call comes once the call watches for the signal."""
    code = INTERRUPTED.format(builder=inspect.getsource(market_split), extra=extra, call=call)
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    try:
        for line in child.stdout:
            if line.startswith(("Optimizing model", "Computing an IIS")):
                break
        child.send_signal(signal.SIGINT)
        out, _ = child.communicate(timeout=600)  # a child that ignored the signal would not end
    finally:
        child.kill()
    words = out.splitlines()[-1].split()
    assert words[0] == "caught", out
    assert int(words[1]) in status
    assert words[2] == str(errno)


INTERRUPTED_FROM_PYTHON = """
import _thread, random, threading
import numpy as np
import scipy.sparse as sp
from derozozad import Model, QVX, QuorvexError, quicksum
{builders}
m = {build}
{extra}
threading.Timer(1, _thread.interrupt_main).start()
try:
    m.{call}({callback})
    print("finished", flush=True)
except KeyboardInterrupt as e:
    context = e.__context__
    print("caught", m.Status, context.errno if isinstance(context, QuorvexError) else None,
          flush=True)
"""


@pytest.mark.parametrize("call, build, extra, callback, errno", [
    ("optimize", "big_lp()", "", "", None),
    ("optimize", "big_lp()", "", "lambda model, where: None", None),  # never called for an LP
    ("optimize", "market_split()", "", "", None),  # HiGHS's MIP
    ("optimize", "market_split()", "m.addSOS(QVX.SOS_TYPE1, m.getVars()[:2])", "", None),
    ("computeIIS", "market_split()", "", "", QVX.Error.ABORT_CTRL_C),
    ("computeIIS", "infeasible_lp()", "", "", QVX.Error.ABORT_CTRL_C),
], ids=["LP", "LP with a callback", "MIP", "branch-and-bound", "IIS of a MIP", "IIS of an LP"])
def test_interrupt_main_stops_a_solve_on_the_main_thread(call, build, extra, callback, errno):
    """_thread.interrupt_main, as debuggers and REPL front ends interrupt, notes the signal in
    Python without any C handler. Without a time limit, only the interrupt ends these solves
    early: a solve that did not see it ran for minutes (the LP, to OPTIMAL) or without end."""
    code = INTERRUPTED_FROM_PYTHON.format(builders=BUILDERS, build=build, extra=extra, call=call,
                                          callback=callback)
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                           timeout=600)
    words = child.stdout.splitlines()[-1].split()
    assert words[0] == "caught", child.stdout[-2000:] + child.stderr[-2000:]
    assert int(words[1]) in (QVX.Status.SUB_OPTIMAL, QVX.Status.UNKNOWN)
    assert words[2] == str(errno)


EXIT_WHILE_SOLVING = """
import random, sys, threading
import numpy as np
import scipy.sparse as sp
from derozozad import Model, QVX, quicksum
{builders}
models = [{build} for _ in range(3)]
for m in models:
    m.Params.MaxTime = 100  # a backstop: the exit is what ends the solve
started = threading.Event()


def work(m):  # as a server's worker would, one solve after another
    while True:
        m.{call}({callback})


workers = [threading.Thread(target=work, args=(m,), daemon=True) for m in models]
for worker in workers:
    worker.start()
started.wait(1)  # set by a callback at once; other solves have had a second
solving = all(worker.is_alive() for worker in workers)
sys.stdout.write("solving at exit: %s\\n" % solving)  # one write: the workers print too
sys.stdout.flush()
{end}
"""


@pytest.mark.parametrize("end", ["", "sys.exit(0)"], ids=["end of main", "sys.exit"])
@pytest.mark.parametrize("call, build, callback", [
    ("optimize", "big_lp(200)", ""),  # solves of some 10 ms, one after another
    ("optimize", "big_lp(200)", "lambda model, where: started.set()"),  # never called for an LP
    ("optimize", "market_split()", ""),  # HiGHS's MIP, until stopped
    ("optimize", "market_split()", "lambda model, where: started.set()"),  # branch-and-bound
    ("computeIIS", "infeasible_lp(100)", ""),  # searches of a few hundred re-solves
    ("computeIIS", "market_split()", ""),
], ids=["LP", "LP with a callback", "MIP", "MIP with a callback", "IIS of an LP", "IIS of a MIP"])
def test_a_process_that_exits_while_daemon_threads_solve_ends_normally(call, build, callback,
                                                                      end):
    """The interpreter ends a daemon thread at exit as the thread asks for its lock back:
    after its solve, or in its callback. Until then a solve runs on while the process's
    static objects are destroyed, unless the library stops it first."""
    code = EXIT_WHILE_SOLVING.format(builders=BUILDERS, build=build, call=call, callback=callback,
                                     end=end)
    child = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                           timeout=600)
    assert child.returncode == 0, child.stdout[-2000:] + child.stderr[-4000:]
    assert "solving at exit: True" in child.stdout
    assert "Sanitizer" not in child.stderr and "runtime error" not in child.stderr, child.stderr


# HiGHS aborted the process when it could not start the threads asked for:
# 1024 threads' stacks do not fit in 4 GiB of address space.
THREADS = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from derozozad import Model, QVX
m = Model()
x, y = m.addVar(vtype=QVX.INTEGER, ub=10), m.addVar(vtype=QVX.INTEGER, ub=10)
m.addConstr(2 * x + 3 * y <= 12.5)
m.setObjective(x + y, QVX.MAXIMIZE)
m.Params.NumThreads = 1024
m.optimize()
print("solved", m.Status, m.ObjVal)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's runtime cannot start under an address-space limit")
@pytest.mark.skipif((os.cpu_count() or 1) >= 1024, reason="the machine runs 1024 threads")
def test_more_threads_than_the_machine_runs_are_reduced_with_a_note():
    child = subprocess.run([sys.executable, "-c", THREADS], capture_output=True, text=True,
                           timeout=300)
    assert child.returncode == 0, child.stdout + child.stderr
    assert re.search(r"Note: NumThreads 1024 reduced to [0-9]+, the hardware threads", child.stdout)
    assert f"solved {QVX.Status.OPTIMAL} 6.0" in child.stdout.splitlines()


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


def iis_lp():
    """Bounds of x and y too small for the first row; the other rows play no part."""
    m = Model()
    x, y, z = m.addVar(ub=4), m.addVar(ub=6), m.addVar(lb=-QVX.INFINITY)
    m.addConstr(3 * x + 2 * y >= 30)
    m.addConstr(x + y + z <= 100)
    m.addConstr(z <= 5)
    return m


def iis_mip():
    """3x + 5y = 7 has no solution in nonnegative integers; z plays no part."""
    m = Model()
    x, y = m.addVar(vtype=QVX.INTEGER), m.addVar(vtype=QVX.INTEGER)
    z = m.addVar()
    m.addConstr(3 * x + 5 * y == 7)
    m.addConstr(x + z <= 10)
    m.addConstr(z >= 1)
    return m


@pytest.mark.parametrize("build", [iis_lp, iis_mip])
def test_compute_iis_marks_the_columns_and_rows_of_the_subsystem(build, capsys):
    m = build()
    assert m.computeIIS() is None
    assert m.Status == QVX.Status.INFEASIBLE
    variables, rows = m.getVars(), m.getConstrs()
    assert [v.IISVar for v in variables] == [1, 1, 0]
    assert [r.IISConstr for r in rows] == [1, 0, 0]
    for names, objects, expected in ((("IISVar", "IISCol"), variables, [1, 1, 0]),
                                     (("IISConstr", "IISRow"), rows, [1, 0, 0])):
        for name in names:
            assert list(m.getAttr(name, objects)) == expected, name


@pytest.mark.parametrize("vtype", [QVX.SEMICONT, QVX.SEMIINT])
def test_compute_iis_of_semi_continuous_columns_sees_no_objective(vtype, capsys):
    """Maximising y leaves the subsystems without `cap` unbounded; feasibility alone decides."""
    m = Model()
    x, y, z = m.addVar(lb=1, ub=6, vtype=vtype), m.addVar(), m.addVar()
    rows = [m.addConstr(x + z <= 1.5, name="a"), m.addConstr(x + z >= 2, name="b"),
            m.addConstr(y + x <= 10, name="cap")]
    m.setObjective(1 * y, QVX.MAXIMIZE)
    m.computeIIS()
    assert [r.IISConstr for r in rows] == [1, 1, 0]
    assert [v.IISVar for v in (x, y, z)] == [0, 0, 0]
    # Without `b` and `cap` the model is feasible, and unbounded.
    m.remove(rows[1:])
    with pytest.raises(QuorvexError) as info:
        m.computeIIS()
    assert info.value.errno == QVX.Error.IIS_FEASIBLE


# Five integer columns under rows whose coefficients run from 1e-6 to 1.2e6:
# feasible at (8, -11, 17, -5, 12), to rounding, though HiGHS's MIP calls it
# infeasible, and on some of its subsystems fills gigabytes within seconds.
# With `odd` (2a + 2b = 1 over free integers) the model is infeasible.
TRICKY_IIS = """
import resource
resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))
from derozozad import Model, QVX, QuorvexError
FREE = -QVX.INFINITY
for odd in (False, True):
    m = Model()
    m.Params.MaxTime = 60
    if odd:
        a, b = m.addVar(lb=FREE, vtype=QVX.INTEGER), m.addVar(lb=FREE, vtype=QVX.INTEGER)
        m.addConstr(2 * a + 2 * b == 1, name="odd")
    x0 = m.addVar(lb=3, ub=10, vtype=QVX.INTEGER)
    x1 = m.addVar(lb=-16, ub=-9, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=FREE, vtype=QVX.INTEGER)
    x3 = m.addVar(lb=-10, ub=-1, vtype=QVX.INTEGER)
    x4 = m.addVar(lb=FREE, vtype=QVX.INTEGER)
    m.addConstr(-9 * x2 + 9 * x3 - 3 * x4 == -234)
    m.addConstr(7.87 * x0 - 7.48 * x4 == -26.8)
    m.addConstr(-2.847 * x0 + 3.676369 * x1 + 0.112 * x3 + 7.4285 * x4 == 25.365941)
    m.addConstr(-300000 * x1 - 1e-6 * x4 == 3299999.999988)
    m.addConstr(-1000000 * x0 - 1234567 * x3 == -1827165)
    try:
        m.computeIIS()
        print("iis", [r.ConstrName for r in m.getConstrs() if r.IISConstr], flush=True)
    except QuorvexError as e:
        print("error", e.errno, flush=True)
"""


@pytest.mark.skipif("libasan" in os.environ.get("LD_PRELOAD", ""),
                    reason="the sanitizer's runtime cannot start under an address-space limit")
def test_compute_iis_of_a_mip_takes_only_proven_verdicts():
    child = subprocess.run([sys.executable, "-c", TRICKY_IIS], capture_output=True, text=True,
                           timeout=600)
    assert child.returncode == 0, child.stdout + child.stderr
    results = [line for line in child.stdout.splitlines() if line.startswith(("iis", "error"))]
    assert results == [f"error {QVX.Error.IIS_FEASIBLE}", "iis ['odd']"], child.stdout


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


@pytest.mark.parametrize("method", ["terminate", "cbUseSolution"])
def test_in_callback_methods_are_refused_outside_a_callback(method):
    m = Model()
    with pytest.raises(RuntimeError) as info:
        getattr(m, method)()
    assert str(info.value) == OUTSIDE
