"""The production-planning example, run as the README runs it: its printed plan must
meet every demand, capacity and setup constraint, and cost what it prints."""
import importlib.util
import os
import subprocess
import sys

import pytest

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples",
                       "production_planning.py")
TOL = 1e-3


def load_data():
    spec = importlib.util.spec_from_file_location("production_planning", EXAMPLE)
    data = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(data)
    return data


def run_example():
    """{(product, period): (make, store, setup)} and the total cost, from the printed plan."""
    out = subprocess.run([sys.executable, EXAMPLE], capture_output=True, text=True, check=True,
                         env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))).stdout
    lines = out.splitlines()
    table = lines[lines.index(next(l for l in lines if l.startswith("period"))) + 1:]
    plan = {}
    for line in table[:-1]:
        period, product, make, store, setup = line.split()
        plan[product, int(period)] = (float(make), float(store), int(setup))
    assert table[-1].startswith("total cost ")
    return plan, float(table[-1].split()[-1])


def test_the_printed_plan_is_feasible_and_costs_what_it_prints():
    d = load_data()
    plan, total = run_example()
    assert set(plan) == {(p, t) for p in d.PRODUCTS for t in d.PERIODS}
    cost = 0.0
    for p in d.PRODUCTS:
        stock = d.START_STOCK[p]
        for t in d.PERIODS:
            make, store, setup = plan[p, t]
            assert make >= -TOL and store >= -TOL and setup in (0, 1)
            assert stock + make - d.DEMAND[p, t] == pytest.approx(store, abs=TOL)
            assert make <= d.CAPACITY[t] / d.HOURS[p] * setup + TOL
            cost += d.MAKE_COST[p] * make + d.HOLD_COST[p] * store + d.SETUP_COST[p] * setup
            stock = store
    for t in d.PERIODS:
        assert sum(d.HOURS[p] * plan[p, t][0] for p in d.PRODUCTS) <= d.CAPACITY[t] + TOL
    assert cost == pytest.approx(total, abs=1e-2)
    # The least cost, checked once by solving the LP of every setup pattern.
    assert total == pytest.approx(1615.0, abs=1e-2)
