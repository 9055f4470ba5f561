"""Plan a small factory's production over a few periods: a mixed-integer program.

Each product has a demand in every period, which production and stock on hand
must meet. Making a product takes machine hours, of which each period has a
limited number; a product made in a period pays a setup cost there, units made
pay a production cost, and units kept to the next period a holding cost. The
plan with the least total cost is found and printed: what is made and kept of
each product in each period, the setups, and the total cost.

    python examples/production_planning.py
"""
from derozozad import QVX, Model, multidict, quicksum

PERIODS = [1, 2, 3, 4]

# product: hours per unit, production cost, holding cost, setup cost, stock at the start
PRODUCTS, HOURS, MAKE_COST, HOLD_COST, SETUP_COST, START_STOCK = multidict({
    "bolts": [0.5, 2.0, 0.60, 60.0, 10.0],
    "nuts": [0.25, 1.0, 0.40, 40.0, 0.0],
    "washers": [0.75, 3.0, 0.90, 80.0, 20.0],
})

DEMAND = {
    ("bolts", 1): 40, ("bolts", 2): 60, ("bolts", 3): 30, ("bolts", 4): 80,
    ("nuts", 1): 100, ("nuts", 2): 40, ("nuts", 3): 120, ("nuts", 4): 60,
    ("washers", 1): 20, ("washers", 2): 50, ("washers", 3): 50, ("washers", 4): 30,
}

CAPACITY = {1: 100.0, 2: 90.0, 3: 100.0, 4: 80.0}  # machine hours per period


def build():
    m = Model("production")
    make = m.addVars(PRODUCTS, PERIODS, name="make")
    store = m.addVars(PRODUCTS, PERIODS, name="store")
    setup = m.addVars(PRODUCTS, PERIODS, vtype=QVX.BINARY, name="setup")

    # Stock carried in, plus what is made, less the demand, is carried out.
    m.addConstrs(
        ((START_STOCK[p] if t == PERIODS[0] else store[p, t - 1]) + make[p, t] - store[p, t]
         == DEMAND[p, t] for p in PRODUCTS for t in PERIODS), name="balance")
    # The machine hours of each period.
    m.addConstrs((quicksum(HOURS[p] * make[p, t] for p in PRODUCTS) <= CAPACITY[t]
                  for t in PERIODS), name="capacity")
    # A product is made in a period only when the machine is set up for it; at
    # most as much as the period's hours allow.
    m.addConstrs((make[p, t] <= CAPACITY[t] / HOURS[p] * setup[p, t]
                  for p in PRODUCTS for t in PERIODS), name="setup")

    m.setObjective(
        quicksum(MAKE_COST[p] * make[p, t] + HOLD_COST[p] * store[p, t]
                 + SETUP_COST[p] * setup[p, t] for p in PRODUCTS for t in PERIODS),
        QVX.MINIMIZE)
    return m, make, store, setup


def shown(value):
    """A value as printed: four decimals, without a minus sign on zero."""
    return round(value, 4) + 0.0


def main():
    m, make, store, setup = build()
    m.setParam("MIP/GapRel", 0.0)
    m.optimize()
    if m.Status != QVX.Status.OPTIMAL:
        raise SystemExit("no optimal plan: status %d" % m.Status)
    print()
    print("%-8s %-8s %10s %10s %6s" % ("period", "product", "make", "store", "setup"))
    for t in PERIODS:
        for p in PRODUCTS:
            print("%-8d %-8s %10.4f %10.4f %6d"
                  % (t, p, shown(make[p, t].X), shown(store[p, t].X), round(setup[p, t].X)))
    print("total cost %.4f" % m.ObjVal)


if __name__ == "__main__":
    main()
