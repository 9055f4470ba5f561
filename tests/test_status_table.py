"""One status table: models whose engine answer was once wrong (an unbounded
QP called optimal, a bounded one called unbounded, a wrong QP optimum, an
unbounded LP called infeasible by presolve, a QP solver that cycles), each
with the status and objective that its certificate or an independent solver
gives, solved on every path that takes it: as it is (the LP/QP path), with
an idle binary column (HiGHS MIP) and with that column and a callback (the
library's own branch-and-bound)."""
import numpy as np
import pytest

from derozozad import Model, QVX, QuorvexError, quicksum

INF = QVX.INFINITY
S = QVX.Status


def from_data(Q, c, bounds, rows):
    """min x'Qx/2 + c'x over the bounds and rows ((a, lower, upper), -INF/INF
    for no side)."""
    def build(m):
        x = [m.addVar(lb=lo, ub=hi) for lo, hi in bounds]
        for a, lo, hi in rows:
            e = quicksum(a[j] * x[j] for j in range(len(x)) if a[j])
            m.addConstr(e == [lo, hi]) if lo > -INF and hi < INF else (
                m.addConstr(e <= hi) if lo <= -INF else m.addConstr(e >= lo))
        n = len(x)
        m.setObjective(quicksum(0.5 * Q[i][j] * x[i] * x[j]
                                for i in range(n) for j in range(n) if Q[i][j])
                       + quicksum(c[j] * x[j] for j in range(n) if c[j]))
    build.data = (Q, c, bounds, rows)
    return build


def stationarity(data, m):
    """The largest entry of c + Qx - A'y - rc with the reported values."""
    Q, c, bounds, rows = (np.array(v, dtype=object) for v in data)
    x = np.array([v.X for v in m.getVars()][:len(c)])
    y = np.array(m.getAttr("DualSoln", m.getConstrs()), dtype=float)
    rc = np.array(m.getAttr("RC", m.getVars())[:len(c)], dtype=float)
    A = np.array([a for a, _, _ in rows], dtype=float).reshape(len(rows), len(c))
    return np.abs(np.array(c, float) + np.array(Q.tolist(), float) @ x - A.T @ y - rc).max()


def half_square_plus_x(m):
    """min (x + y)^2 / 2 + x over free x, y: unbounded along (-1, 1)."""
    x, y = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.setObjective(0.5 * (x + y) * (x + y) + x)


def square_with_idle_column(y_upper):
    """min x^2 - 4x + z, x in [0, 6], z in [-5, inf) with z = -4, and y in
    [-3, y_upper] in no row and no term: optimum -8 at x = 2."""
    def build(m):
        x = m.addVar(lb=0, ub=6)
        z = m.addVar(lb=-5)
        m.addVar(lb=-3, ub=y_upper)
        m.addConstr(z == -4)
        m.setObjective(x * x - 4 * x + z)
    return build


def presolve_calls_unbounded_infeasible(m):
    """min -a - 9b + 4c over three rows and a, b, c >= 0: feasible and
    unbounded (b and c grow together)."""
    a, b, c = m.addVar(), m.addVar(), m.addVar()
    m.addConstr(-6 * a + b - c <= 22)
    m.addConstr(-a + 2 * b >= 4)
    m.addConstr(7 * b - 4 * c >= -2)
    m.setObjective(-a - 9 * b + 4 * c)


def thin_box(m):
    """min (3s + 2y)^2 with 0.5y = 0, -4.5y + 2x = -1.5, every column in a
    box, y's of width 2e-7: optimum 0 at s = y = 0, x = -0.75."""
    s = m.addVar(lb=0, ub=10)
    y = m.addVar(lb=-1e-7, ub=1e-7)
    x = m.addVar(lb=-10, ub=10)
    m.addConstr(0.5 * y == 0)
    m.addConstr(-4.5 * y + 2 * x == -1.5)
    m.setObjective((3 * s + 2 * y) * (3 * s + 2 * y))


def unbounded_with_idle_column(m):
    """min 10 y^2 - 2z over -2y <= 8.74, z free and x >= -3 in no row and no
    term: unbounded along z. HiGHS's QP solver calls the objective without
    its linear part unbounded too, so a point must be found another way."""
    m.addVar(lb=-3)
    y, z = m.addVar(lb=-INF), m.addVar(lb=-INF)
    m.addConstr(-2 * y <= 8.74)
    m.setObjective(10 * y * y - 2 * z)


def infeasible_empty_row(m):
    """A row without entries whose sides exclude 0."""
    x = m.addVar(lb=-INF)
    m.addConstr(0 * x >= 1)
    m.setObjective(x * x)


def fractional_integer_bound_lost_by_presolve(m):
    """min 7 x0 - 4 x3 over 8 x0 + 2 x1 - 3 x2 - 2 x3 >= 12.28, integers
    x0 >= 2, x1 <= 3.7, x2 >= 1 and 0 <= x3 <= 4: optimum 0.56 at
    (2, 3, 1, 3.36). HiGHS's presolve, shown x1 <= 3.7, lost it (5)."""
    x0 = m.addVar(lb=2, vtype=QVX.INTEGER)
    x1 = m.addVar(ub=3.7, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=1, vtype=QVX.INTEGER)
    x3 = m.addVar(ub=4)
    m.addConstr(8 * x0 + 2 * x1 - 3 * x2 - 2 * x3 >= 12.28)
    m.setObjective(7 * x0 - 4 * x3)


def fractional_integer_bound_called_infeasible(m):
    """min x0 over 9 x1 - 3 x3 + 7 x4 + 2 x5 = -11.81, -4 x1 - 4 x2 + x5 =
    2.36, x0 free, x1 >= -4, integers x2 free, x3 <= 0, x4 >= 0 and
    -2.5 <= x5 <= 0: feasible at (0, -3.09, 2, -2, 2, -2) and unbounded
    along x0. HiGHS, shown x5 >= -2.5, called it infeasible, twice."""
    x0 = m.addVar(lb=-INF)
    x1 = m.addVar(lb=-4)
    x2 = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    x3 = m.addVar(lb=-INF, ub=0, vtype=QVX.INTEGER)
    x4 = m.addVar(vtype=QVX.INTEGER)
    x5 = m.addVar(lb=-2.5, ub=0, vtype=QVX.INTEGER)
    m.addConstr(9 * x1 - 3 * x3 + 7 * x4 + 2 * x5 == -11.81)
    m.addConstr(-4 * x1 - 4 * x2 + x5 == 2.36)
    m.setObjective(x0 + 0)



def lattice_row(a, b, side):
    """a y + b z = side over free integers. HiGHS's MIP searches a lattice
    without a point between the sides without end (MaxTime ends it
    undecided)."""
    def build(m):
        y, z = m.addVar(lb=-INF, vtype=QVX.INTEGER), m.addVar(lb=-INF, vtype=QVX.INTEGER)
        m.addConstr(a * y + b * z == side)
        m.setParam("MaxTime", 10)
    return build


def integer_bounds_beyond_highs(m):
    """max 5 x0 - 9 x1 - 5 x2 over integers x0, x1 in [1, 1e14], x2 <= 1e15
    and five rows: optimum -174 at (30, 31, 9). HiGHS's MIP loops without
    end on integer bounds this large, MaxTime or not."""
    x0 = m.addVar(lb=1, ub=1e14, vtype=QVX.INTEGER)
    x1 = m.addVar(lb=1, ub=1e14, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=-INF, ub=1e15, vtype=QVX.INTEGER)
    m.addConstr(-3 * x0 <= 29)
    m.addConstr(-x0 + 2 * x1 - 4 * x2 == -4)
    m.addConstr(1 * x0 >= 30)
    m.addConstr(5 * x0 - 5 * x1 - 3 * x2 <= -29)
    m.addConstr(2 * x1 + 4 * x2 >= 12)
    m.setObjective(5 * x0 - 9 * x1 - 5 * x2, QVX.MAXIMIZE)
    m.setParam("MaxTime", 5)


def unbounded_beyond_the_cutoff(m):
    """max -12 x1 + 3 x3 over -6 x1 = -25.91, -5 x0 - 5 x1 - 2 x2 - 4 x3 >=
    -48.56, 25.77 <= x0 + 9 x3 <= 33.77, x2 integer >= 0, the rest free,
    with MIP/Cutoff 0: x3 = t >= 2.5 (x0 = 25.77 - 9t) reaches 3t - 51.82,
    beyond any cutoff, though the point HiGHS reports does not beat it."""
    x0, x1 = m.addVar(lb=-INF), m.addVar(lb=-INF)
    x2, x3 = m.addVar(vtype=QVX.INTEGER), m.addVar(lb=-INF)
    m.addConstr(-6 * x1 == -25.91)
    m.addConstr(-5 * x0 - 5 * x1 - 2 * x2 - 4 * x3 >= -48.56)
    m.addConstr(x0 + 9 * x3 == [25.77, 33.77])
    m.setObjective(-12 * x1 + 3 * x3, QVX.MAXIMIZE)
    m.setParam("MIP/Cutoff", 0)


def feasible_point_beside_a_wrong_bound(m):
    """max -8 x0 + 7 x1 over -1e-6 x1 + 1234567 x2 = 19753071.999993,
    -1.27 <= x0 <= 3.73, integers x1 in [7, 9] and x2 in [11, 20]: HiGHS's
    point (-1.27, 7, 16) meets the row, its bound (59.15625) lies below its
    value, and HiGHS without presolve calls the model infeasible."""
    x0 = m.addVar(lb=-1.27, ub=3.73)
    x1 = m.addVar(lb=7, ub=9, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=11, ub=20, vtype=QVX.INTEGER)
    m.addConstr(-1e-6 * x1 + 1234567 * x2 == 19753071.999993)
    m.setObjective(-8 * x0 + 7 * x1, QVX.MAXIMIZE)


def wide_coefficient_range(m):
    """Rows that mix 1e-6 and 1e6 over free integers, feasible at exactly
    (-5, 4, 3); HiGHS calls the model infeasible with and without presolve."""
    x0 = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    x1 = m.addVar(lb=-1, ub=7, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    m.addConstr(1e-6 * x0 + 1e-6 * x1 - 1234567 * x2 == -3703701.000001)
    m.addConstr(-5 * x0 - 1e6 * x2 == -2999975)
    m.addConstr(6 * x0 == -30)


def wide_coefficient_range_unbounded(m):
    """max -7 y over -300000 a - 1e-6 c = -300000.000001, a and c binary, y a
    free integer in no row: a = c = 1 meets the row, and y falls without
    end. HiGHS called it infeasible; its relaxation's point without the
    objective misses a's bound by 7.6e-6."""
    a, c = m.addVar(vtype=QVX.BINARY), m.addVar(vtype=QVX.BINARY)
    y = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    m.addConstr(-300000 * a - 1e-6 * c == -300000.000001)
    m.setObjective(-7 * y, QVX.MAXIMIZE)


def big_number_bounds(m):
    """Four rows over x0 binary, x1 in [-1.62, 1e10], integers x2 in
    [-2, 2e9], x3 in [2.65, 1e12] and x4 in [-1e12, 5.95]: feasible at
    (0, 1.38, -2, 3, 3), objective 0. HiGHS, shown those bounds, called it
    infeasible."""
    x0 = m.addVar(vtype=QVX.BINARY)
    x1 = m.addVar(lb=-1.62, ub=1e10)
    x2 = m.addVar(lb=-2, ub=2e9, vtype=QVX.INTEGER)
    x3 = m.addVar(lb=2.65, ub=1e12, vtype=QVX.INTEGER)
    x4 = m.addVar(lb=-1e12, ub=5.95, vtype=QVX.INTEGER)
    m.addConstr(4.4 * x2 - 3.7 * x3 - 1.71 * x4 == -25.03)
    m.addConstr(-6.01 * x2 == 12.02)
    m.addConstr(1.99 * x0 - 8.71 * x1 - 4.77 * x2 + 2.65 * x3 == 5.4702)
    m.addConstr(-4.08 * x1 >= -6.6304)


def big_number_bound_narrowed_by_rows(m):
    """Objective 0 over three rows, x1 integer in [-1e12, 0], which the rows
    narrow to [-2, 0]: feasible at (3, -2, -3.45, -2, -3). HiGHS's presolve,
    shown -1e12, ended the process."""
    x0 = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    x1 = m.addVar(lb=-1e12, ub=0, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=-INF, ub=-0.45)
    x3 = m.addVar(lb=-2, vtype=QVX.INTEGER)
    x4 = m.addVar(lb=-INF, ub=-1.67, vtype=QVX.INTEGER)
    m.addConstr(3 * x0 - 2 * x1 + 6 * x3 == 1)
    m.addConstr(x0 - x1 + 9 * x3 == -13)
    m.addConstr(3 * x0 + 7 * x1 + 2 * x2 + 2 * x4 >= -17.9)
    m.ModelSense = -1


def big_number_bounds_that_stand_for_none(m):
    """max -8 x0 - 6 x1 + 7 x2 - 5 x3 + x4 - 2 x5 over three rows, bounds of
    1e10 and 2e9 on integers: optimum 326.3243478, as with the bounds
    infinite. HiGHS's MIP, shown them, ran on past MaxTime (here a backstop:
    the solve takes a fraction of a second)."""
    x0 = m.addVar(lb=-5.04, ub=1e10)
    x1 = m.addVar(lb=-1e10, ub=5.25, vtype=QVX.INTEGER)
    x2 = m.addVar(lb=1.9, vtype=QVX.INTEGER)
    x3 = m.addVar(lb=0.67, ub=2e9, vtype=QVX.INTEGER)
    x4 = m.addVar(lb=-5, ub=1e10, vtype=QVX.INTEGER)
    x5 = m.addVar(lb=-1e10, ub=3.63)
    m.addConstr(-6.87 * x0 + 0.45 * x1 - 7.98 * x2 + 8.16 * x4 >= -33.0706)
    m.addConstr(0.49 * x3 - 0.13 * x4 <= 1.37)
    m.addConstr(0.88 * x0 - 5.84 * x4 + 0.23 * x5 >= 15.5893)
    m.setObjective(-8 * x0 - 6 * x1 + 7 * x2 - 5 * x3 + x4 - 2 * x5, QVX.MAXIMIZE)
    m.setParam("MaxTime", 60)


def optimum_on_a_big_number_bound(m):
    """max x - y over 2x - 3y <= 7, integers x in [1, 3e9] and y >= 0:
    without the bound of 3e9 the model is unbounded; with it the optimum
    1000000002 lies on it."""
    x = m.addVar(lb=1, ub=3e9, vtype=QVX.INTEGER)
    y = m.addVar(vtype=QVX.INTEGER)
    m.addConstr(2 * x - 3 * y <= 7)
    m.setObjective(x - y, QVX.MAXIMIZE)


def values_near_ten_billion(m):
    """min 5 x0 - 6 x1 - 3 x2 - 6 x3 over 2 x2 = -5.22 and 3 x0 - 5 x1 + 7 x2
    - 7 x3 = 3.73, x1 and x2 up to 1e10, x3 an integer <= -3: optimum at
    x1 = 1e10, x3 = -7142857146, where the row's terms of 5e10 leave its
    sum a few 1e-6 from its side in doubles."""
    x0 = m.addVar(lb=-0.5, ub=1, vtype=QVX.BINARY)
    x1 = m.addVar(lb=-2.18, ub=1e10)
    x2 = m.addVar(lb=-4.5, ub=1e10)
    x3 = m.addVar(lb=-INF, ub=-3, vtype=QVX.INTEGER)
    m.addConstr(2 * x2 == -5.22)
    m.addConstr(3 * x0 - 5 * x1 + 7 * x2 - 7 * x3 == 3.73)
    m.setObjective(5 * x0 - 6 * x1 - 3 * x2 - 6 * x3)


def unbounded_on_a_decimal_lattice(m):
    """min -9 x0 + 5 x1 + 6 x2 - 8 x3 - 5 x4 - 5 x5 - 3 x6 over three rows
    with decimal coefficients, x2 binary, x5 in [-0.23, 5.77], the rest
    integer and free: feasible at (-12, -7, 1, 1, -17, 3.77, 7) and
    unbounded along the integral ray d0 = 2900, d1 = 2961 (5.922 * 2900 =
    5.8 * 2961). Every relaxation with the objective is unbounded, HiGHS
    finds no integral point at all, and the relaxation's rays need
    denominators in the thousands to move the integer columns by whole
    numbers."""
    x0, x1 = m.addVar(lb=-INF, vtype=QVX.INTEGER), m.addVar(lb=-INF, vtype=QVX.INTEGER)
    x2 = m.addVar(vtype=QVX.BINARY)
    x3, x4 = m.addVar(lb=-INF, vtype=QVX.INTEGER), m.addVar(lb=-INF, vtype=QVX.INTEGER)
    x5 = m.addVar(lb=-0.23, ub=5.77)
    x6 = m.addVar(lb=-INF, vtype=QVX.INTEGER)
    m.addConstr(-6 * x2 - 4 * x3 + 8 * x4 - 5 * x6 == -181)
    m.addConstr(3.80025 * x6 == [25.60175, 27.60175])
    m.addConstr(5.922 * x0 - 5.8 * x1 - 5.976541 * x4 + 3.18522 * x6 == [93.433736, 93.433738])
    m.setObjective(-9 * x0 + 5 * x1 + 6 * x2 - 8 * x3 - 5 * x4 - 5 * x5 - 3 * x6)
    # A backstop only: the proof takes a few seconds, some 30 under the
    # sanitizers, and a time limit would make the status depend on speed.
    m.setParam("MaxTime", 300)


ROWS = {
    "unbounded QP called optimal": (half_square_plus_x, S.UNBOUNDED, None),
    "bounded QP called unbounded": (square_with_idle_column(INF), S.OPTIMAL, -8),
    "QP on which HiGHS cycles": (square_with_idle_column(10), S.OPTIMAL, -8),
    "unbounded LP called infeasible by presolve":
        (presolve_calls_unbounded_infeasible, S.UNBOUNDED, None),
    "QP boxed thinly": (thin_box, S.OPTIMAL, 0),
    "unbounded QP whose point HiGHS's QP solver misses":
        (unbounded_with_idle_column, S.UNBOUNDED, None),
    "QP with an empty row": (infeasible_empty_row, S.INFEASIBLE, None),
    # Random QPs whose HiGHS optimum broke its KKT conditions (values from
    # an independent conic solver and the checked multipliers).
    "wrong QP optimum, rank-two Q": (from_data(
        [[0, 0, 0, 0, 0], [0, 4, -2, -2, -6], [0, -2, 1, 1, 3], [0, -2, 1, 1, 3],
         [0, -6, 3, 3, 9]], [-1, -5, -4, -3, -5],
        [(2, INF), (-4, INF), (-1, INF), (-1, INF), (-5, 0)],
        [([1, 0, -4, 0, 0], 8, 15), ([1, 2, 0, -4, 4], -INF, -8),
         ([0, 2, 2, 0, 3], -INF, 3), ([0, -1, -1, -2, 0], -9, -9)]),
        S.OPTIMAL, -22.9256055363),
    "QP optimum with multipliers that fail KKT": (from_data(
        [[1, -2, -3, -1], [-2, 4, 6, 2], [-3, 6, 9, 3], [-1, 2, 3, 1]], [3, -4, 5, -2],
        [(-1, INF), (-1, INF), (-4, INF), (-1, 5)],
        [([4, 0, 0, 2], -6, -5), ([0, 4, -2, 0], 2, INF)]),
        S.OPTIMAL, -47),
    "QP optimum with a value that is not finite": (from_data(
        [[8, -6, 2, -2, -12], [-6, 5, 0, 2, 9], [2, 0, 5, 1, -3], [-2, 2, 1, 1, 3],
         [-12, 9, -3, 3, 18]], [3, -1, 4, -2, 2],
        [(0, 5), (-INF, INF), (-INF, INF), (-1, 8), (-2, 8)],
        [([1, -3, -4, -1, 0], -6, -6), ([1, 0, -4, 0, -4], 4, INF)]),
        S.OPTIMAL, -29.164),
    # A column well inside bounds of 1e12: reduced costs at rounding level
    # (1e-16) must not be priced against a bound that far away. The value is
    # the model's with that column free.
    "LP optimum inside a huge bound": (from_data(
        [[0, 0, 0], [0, 0, 0], [0, 0, 0]], [1.46, -1.74, 1.16], [(-1e12, 1e12), (0, 6), (0, 6)],
        [([-2.92, -0.27, 4.54], -17.73, 3.94), ([2.93, 4.9, -4.44], -2.32, 18.78),
         ([2.5, 1.9, -1.02], -17.11, 1.91)]),
        S.OPTIMAL, -7.905973732813465),
    # A scaled LP with free columns for which HiGHS gives no Farkas ray (and
    # UNKNOWN without presolve, as does Ipopt): the multipliers of the
    # rows' least violation are one.
    "infeasible LP without a ray from HiGHS": (from_data(
        [[0, 0, 0], [0, 0, 0], [0, 0, 0]], [-20900, 0.0305, 19.7], [(-INF, INF)] * 3,
        [([-1720000, 0, 10800], 2880, 3300), ([514000, 3.13, 0], -492, -492),
         ([135000, 0.984, -212], 96.7, INF), ([-107000000, 0, -18600], 0, 2830),
         ([-264000000, 0, -312000], 79000, 94800), ([0, -223, -192000], 40300, 58600)]),
        S.INFEASIBLE, None),
    # Infeasible beyond the tolerance with each row scaled by its own factor
    # (1e5, 1e-2, 10, 1e-7): a Farkas ray needs multipliers 1e12 apart, so
    # it is judged with each multiplier weighed by its row's size.
    "infeasible LP with rows scaled 1e12 apart": (from_data(
        [[0, 0, 0], [0, 0, 0], [0, 0, 0]], [0, 0, 0], [(40, 60), (0, 60), (-2, INF)],
        [([s * a for a in row], s * lo, s * hi) for s, (row, lo, hi) in zip(
            [1e5, 1e-2, 10, 1e-7],
            [([7, -5, 10], 190, 190), ([-9, -7, 0], -660, -660), ([0, 0, 3], -INF, -2),
             ([0, 2, -30], -INF, 50)])]),
        S.INFEASIBLE, None),
    # x >= 4443.892285150913 and a row that fixes x there to a relative
    # 2e-16: HiGHS calls it infeasible with and without presolve, with a
    # Farkas ray that fails the check. The branch-and-bound's relaxation
    # finds the point but no checked optimum, and gives the node up.
    "LP at its lower bound called infeasible": (from_data(
        [[0]], [1], [(4443.892285150913, INF)],
        [([519689.5810139226], 2309444519.7410808, 2309444519.7410808)]),
        (S.OPTIMAL, S.UNKNOWN), 4443.892285150913),
    # HiGHS's QP solver cycles; without its regularisation it ends at the
    # optimum with reduced costs that miss c + Qx - A'y by 6e-5.
    "QP whose reduced costs miss its multipliers": (from_data(
        [[0, 0, 0, 0, 0], [0, 2, 4, 0, -4], [0, 4, 8, 0, -8], [0, 0, 0, 0, 0],
         [0, -4, -8, 0, 8]], [-6, 7, -6, 0, 0],
        [(-5, 1), (-2, 0), (0, 5), (-3, 10), (-4, 4)],
        [([-8, 0, 0, 0, 5], 23, 23), ([6, -9, 0, 0, 4], -INF, 14), ([0, 0, 9, 0, -5], -INF, 37)]),
        S.OPTIMAL, -24.2777777778),
    "QP failing numerically in HiGHS": (from_data(
        [[18, 9, 3, -3], [9, 9, 0, 0], [3, 0, 1, -1], [-3, 0, -1, 1]], [3, -4, -2, 5],
        [(-INF, INF), (-INF, INF), (-INF, INF), (-2, 8)],
        [([1, 0, 0, -3], -5, INF), ([0, -1, -4, 0], -2, 0)]),
        S.OPTIMAL, -18.5),
    # MIPs (the "as is" path is HiGHS MIP too).
    "fractional integer bound, optimum lost":
        (fractional_integer_bound_lost_by_presolve, S.OPTIMAL, 0.56),
    "fractional integer bound, unbounded MIP called infeasible":
        (fractional_integer_bound_called_infeasible, S.UNBOUNDED, None),
    "unbounded MIP with a finite cutoff": (unbounded_beyond_the_cutoff, S.UNBOUNDED, None),
    "unbounded MIP on a decimal lattice": (unbounded_on_a_decimal_lattice, S.UNBOUNDED, None),
    # 4 divides the left side, not the right: 16y - 12z = -15 as written,
    # or in decimals, which ten times the row makes whole numbers.
    "MIP infeasible by a row's lattice": (lattice_row(16, -12, -15), S.INFEASIBLE, None),
    "MIP infeasible by a decimal row's lattice": (lattice_row(1.6, -1.2, -1.5), S.INFEASIBLE, None),
    # 0.1 + 0.2 is not 0.3 in doubles, but y = z = 1 meets the row within
    # the tolerance.
    "MIP through a decimal row with a lattice point": (lattice_row(0.1, 0.2, 0.3), S.OPTIMAL, 0),
    "MIP with integer bounds beyond HiGHS's reach": (integer_bounds_beyond_highs, S.OPTIMAL, -174),
    # Feasible MIPs that HiGHS called infeasible: its verdict needs a proof
    # (a Farkas ray of the relaxation, or our own complete search), and a
    # checked point rules it out.
    "MIP with a checked point and a wrong bound":
        (feasible_point_beside_a_wrong_bound, (S.OPTIMAL, S.SUB_OPTIMAL), 59.16),
    "MIP with a wide coefficient range": (wide_coefficient_range, S.OPTIMAL, 0),
    "unbounded MIP with a wide coefficient range":
        (wide_coefficient_range_unbounded, S.UNBOUNDED, None),
    # Integer bounds of 1e9 and more, as models write "no bound".
    "MIP with big-number bounds": (big_number_bounds, S.OPTIMAL, 0),
    "MIP with a big-number bound the rows narrow": (big_number_bound_narrowed_by_rows, S.OPTIMAL, 0),
    "MIP with big-number bounds that stand for none":
        (big_number_bounds_that_stand_for_none, S.OPTIMAL, 326.3243478260869),
    "MIP with an optimum on a big-number bound": (optimum_on_a_big_number_bound, S.OPTIMAL, 1e9 + 2),
    "MIP with values near 1e10": (values_near_ten_billion, S.OPTIMAL, -17142857116.17),
}

# The paths a row runs on: its model as it is, and with an idle binary
# column, without (HiGHS MIP; a QP goes to the own search) and with a
# callback (the own search).
PATHS = ["as is", "idle binary", "idle binary and callback"]


def solve(build, path):
    m = Model()
    build(m)
    if path != "as is":
        m.addVar(vtype=QVX.BINARY)
    m.optimize(callback=(lambda model, where: None) if path.endswith("callback") else None)
    return m


CASES = [(name, path) for name in ROWS for path in PATHS]


@pytest.mark.parametrize("name, path", CASES)
def test_every_path_reports_the_checked_status_and_value(name, path):
    build, status, value = ROWS[name]
    m = solve(build, path)
    # A tuple: the statuses that are honest, the first one's value expected.
    honest = status if isinstance(status, tuple) else (status,)
    if path == "as is":
        assert m.Status == honest[0]
    assert m.Status in honest
    if value is not None and m.Status == honest[0]:
        assert m.ObjVal == pytest.approx(value, rel=1e-7, abs=1e-7)
        x = np.array([v.X for v in m.getVars()])
        assert np.all(np.isfinite(x))
        if path == "as is" and hasattr(build, "data"):
            assert stationarity(build.data, m) < 1e-6


def test_a_refused_engine_answer_is_said_in_the_log(capfd):
    m = Model()
    half_square_plus_x(m)
    m.optimize()
    assert m.Status == S.UNBOUNDED
    out = capfd.readouterr().out
    assert "Check: HiGHS's OPTIMAL is not confirmed" in out
    assert "a feasible point and a ray prove the model unbounded" in out
    assert m.HasPrimalRay == 1


def test_a_mip_infeasibility_without_proof_is_unknown(capfd):
    """HiGHS calls a feasible MIP infeasible; its relaxation is feasible, so
    only our own search can prove more, and a node limit of 1 stops it."""
    m = Model()
    wide_coefficient_range(m)
    m.setParam("MIP/MaxNodes", 1)
    m.optimize()
    assert m.Status == S.UNKNOWN
    assert "HiGHS's verdict alone proves nothing" in capfd.readouterr().out


def test_a_point_fixed_within_the_tolerance_is_optimal():
    """min x - y with x and y fixed at 1 and 2 and x + y >= 3 + 1.5e-6: the
    row holds within the checks' tolerance (1e-6 of 1 + |side|), not within
    HiGHS's (1e-7), which calls the LP infeasible; with every column fixed
    the point is the optimum, every multiplier zero."""
    m = Model()
    x, y = m.addVar(lb=1, ub=1), m.addVar(lb=2, ub=2)
    m.addConstr(x + y >= 3.0000015)
    m.setObjective(x - y)
    m.optimize()
    assert m.Status == S.OPTIMAL
    assert m.ObjVal == -1
    assert m.getAttr("DualSoln", m.getConstrs()) == [0]
    assert m.getAttr("RC", m.getVars()) == [1, -1]


@pytest.mark.parametrize("cutoff, status, value", [(-1.5, S.UNKNOWN, None),
                                                   (10, S.OPTIMAL, -1)])
def test_a_mip_answer_must_beat_the_cutoff(cutoff, status, value):
    """min x - y over integers: optimum -1 (x = 0, y = 1); a cutoff better
    than the optimum leaves nothing to report."""
    m = Model()
    x = m.addVar(vtype=QVX.INTEGER, ub=1)
    y = m.addVar(vtype=QVX.INTEGER, ub=1)
    m.addConstr(x + y >= 0.5)
    m.setObjective(x - y)
    m.setParam("MIP/Cutoff", cutoff)
    m.optimize()
    assert m.Status == status
    if value is not None:
        assert m.ObjVal == pytest.approx(value)
