"""Statuses of semidefinite solves against answers the test checks itself: small models that
are optimal, infeasible or unbounded by construction, each with the certificate that
decides it (a strictly feasible point and multipliers, a Farkas certificate, a feasible
point and a ray) verified with numpy before the solve, and every point, multiplier and
objective value the solve returns verified the same way."""
import numpy as np
import pytest

from derozozad import QVX, LinExpr, Model

INF = 1e20
# What the test accepts of a returned point and of returned multipliers, a little looser
# than the solver's own checks (1e-8), so that it judges the answer and not the rounding.
ROW_TOL = 1e-6
EIG_TOL = 1e-6
GAP_TOL = 1e-5

# Column bound kinds and row kinds.
LOWER, UPPER, BOXED, FREE = "lower", "upper", "boxed", "free"
EQUAL, AT_LEAST, AT_MOST, RANGE = "=", ">=", "<=", "range"


class Sdp:
    """min or max <C, X> + c.x over one PSD variable X (n x n) and scalar columns x, with rows
    lo_i <= <F_i, X> + a_i.x <= hi_i. Matrices are symmetric, given whole."""

    def __init__(self, n, ncols):
        self.n, self.sense = n, 1
        self.C, self.c = np.zeros((n, n)), np.zeros(ncols)
        self.lb, self.ub = np.zeros(ncols), np.full(ncols, INF)
        self.F, self.a, self.lo, self.hi = [], [], [], []

    def row(self, F, a, lo, hi):
        self.F.append(F)
        self.a.append(a)
        self.lo.append(lo)
        self.hi.append(hi)

    def activity(self, X, x):
        return np.array([np.sum(F * X) + a @ x for F, a in zip(self.F, self.a)])

    def objective(self, X, x):
        return np.sum(self.C * X) + self.c @ x

    def solve(self):
        m = Model("sdp")
        X = m.addPsdVar(self.n, name="X")
        x = [m.addVar(lb=lb, ub=ub) for lb, ub in zip(self.lb, self.ub)]
        for F, a, lo, hi in zip(self.F, self.a, self.lo, self.hi):
            m.addRange(X * F + LinExpr(list(a), x), lo, hi)
        m.setObjective(X * self.C + LinExpr(list(self.c), x),
                       QVX.MINIMIZE if self.sense == 1 else QVX.MAXIMIZE)
        m.optimize()
        result = dict(status=int(m.Status), has_ray=m.HasPrimalRay, has_dual_ray=m.HasDualRay)
        if m.Status in (QVX.Status.OPTIMAL, QVX.Status.SUB_OPTIMAL):
            result.update(objval=m.ObjVal, X=np.asarray(X.PsdX), x=np.array([v.X for v in x]),
                          y=np.array(m.getAttr("DualSoln", m.getConstrs())),
                          rc=np.array([v.RC for v in x]))
        return result


# --- independent checks ---------------------------------------------------------------------

def least_eigenvalue(M):
    return np.linalg.eigvalsh((M + M.T) / 2)[0]


def meets(p, X, x, tol=ROW_TOL):
    """X, x meet the bounds and rows within tol (relative to 1 + |side|) and X is PSD."""
    act = p.activity(X, x)
    finite = lambda v: abs(v) < INF
    rows = all((not finite(lo) or act_i >= lo - tol * (1 + abs(lo))) and
               (not finite(hi) or act_i <= hi + tol * (1 + abs(hi)))
               for act_i, lo, hi in zip(act, p.lo, p.hi))
    bounds = all((not finite(lb) or v >= lb - tol * (1 + abs(lb))) and
                 (not finite(ub) or v <= ub + tol * (1 + abs(ub)))
                 for v, lb, ub in zip(x, p.lb, p.ub))
    return rows and bounds and least_eigenvalue(X) >= -EIG_TOL * (1 + np.max(np.diag(X)))


def lagrangian_bound(p, y, rc, tol=ROW_TOL):
    """The bound on the objective that multipliers y (per row) and reduced costs rc prove, or
    None when they are not dual feasible: in minimisation terms every multiplier leans on a
    finite side, every reduced cost on a finite bound, and C - sum y_i F_i is PSD."""
    s = p.sense
    Z = s * (p.C - sum(yi * F for yi, F in zip(y, p.F)))
    if least_eigenvalue(Z) < -tol * (1 + np.abs(p.C).max()):
        return None
    bound = 0.0
    for values, lows, highs in ((s * np.asarray(y), p.lo, p.hi), (s * np.asarray(rc), p.lb, p.ub)):
        for v, lo, hi in zip(values, lows, highs):
            side = lo if v > 0 else hi
            if abs(side) < INF:
                bound += v * side
            elif abs(v) > tol:  # leans on a side that is not there
                return None
    return s * bound


def farkas_holds(p, y):
    """y proves the rows and bounds without a point: sum_i y_i F_i is negative semidefinite and
    the sides force sum_i y_i (row i) above what the bounds allow."""
    G = sum(yi * F for yi, F in zip(y, p.F))
    g = sum(yi * a for yi, a in zip(y, p.a))
    low = sum(yi * (lo if yi > 0 else hi) for yi, lo, hi in zip(y, p.lo, p.hi))
    high = sum(gj * (ub if gj > 0 else lb) for gj, lb, ub in zip(g, p.lb, p.ub) if gj != 0)
    return np.linalg.eigvalsh(G)[-1] <= 0 and abs(low) < INF and abs(high) < INF and low > high


def ray_holds(p, D, d):
    """D, d improve the objective without leaving the rows, bounds and cone."""
    act = p.activity(D, d)
    rows = all((abs(lo) >= INF or r >= -1e-12) and (abs(hi) >= INF or r <= 1e-12)
               for r, lo, hi in zip(act, p.lo, p.hi))
    bounds = all((abs(lb) >= INF or v >= 0) and (abs(ub) >= INF or v <= 0)
                 for v, lb, ub in zip(d, p.lb, p.ub))
    return rows and bounds and least_eigenvalue(D) >= -1e-12 and p.sense * p.objective(D, d) < 0


# --- models by construction -----------------------------------------------------------------

def symmetric(rng, n):
    a = rng.standard_normal((n, n))
    return (a + a.T) / 2


def shapes(rng):
    """Column bound kinds and row kinds for a random model."""
    columns = list(rng.choice([LOWER, UPPER, BOXED, FREE], size=rng.integers(0, 3)))
    rows = list(rng.choice([EQUAL, EQUAL, AT_LEAST, AT_MOST, RANGE], size=rng.integers(1, 4)))
    return columns, rows


def set_bounds(p, columns, x0, rng):
    for j, kind in enumerate(columns):
        p.lb[j] = x0[j] - rng.uniform(0.1, 2) if kind in (LOWER, BOXED) else -INF
        p.ub[j] = x0[j] + rng.uniform(0.1, 2) if kind in (UPPER, BOXED) else INF


def set_sides(p, kinds, act, rng):
    for i, kind in enumerate(kinds):
        below, above = rng.uniform(0.1, 2), rng.uniform(0.1, 2)
        p.lo[i] = {EQUAL: act[i], AT_LEAST: act[i] - below, AT_MOST: -INF,
                   RANGE: act[i] - below}[kind]
        p.hi[i] = {EQUAL: act[i], AT_LEAST: INF, AT_MOST: act[i] + above,
                   RANGE: act[i] + above}[kind]


def random_rows(p, kinds, rng):
    for _ in kinds:
        a = rng.standard_normal(len(p.c)) * (rng.random(len(p.c)) < 0.7)
        p.row(symmetric(rng, p.n), a, 0, 0)


def optimal_model(seed):
    """Strictly feasible on both sides, so the optimum is attained: a point X0 > 0 strictly
    inside every bound and one-sided side, and multipliers that lean the right way with
    C - sum y_i F_i > 0."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 5))
    columns, kinds = shapes(rng)
    p = Sdp(n, len(columns))
    random_rows(p, kinds, rng)
    L = rng.standard_normal((n, n))
    X0, x0 = L @ L.T + 0.1 * np.eye(n), rng.standard_normal(len(columns))
    set_bounds(p, columns, x0, rng)
    set_sides(p, kinds, p.activity(X0, x0), rng)
    sign = {EQUAL: 0, AT_LEAST: 1, AT_MOST: -1, RANGE: 0}
    y0 = np.array([rng.standard_normal() if sign[k] == 0 else sign[k] * rng.uniform(0.1, 1)
                   for k in kinds])
    rc0 = np.array([{LOWER: rng.uniform(0.1, 1), UPPER: -rng.uniform(0.1, 1), FREE: 0.0,
                     BOXED: rng.standard_normal()}[k] for k in columns])
    M = rng.standard_normal((n, n))
    Z0 = M @ M.T + 0.1 * np.eye(n)
    p.C = Z0 + sum(yi * F for yi, F in zip(y0, p.F))
    p.c = rc0 + sum(yi * a for yi, a in zip(y0, p.a)) if columns else np.zeros(0)
    if rng.random() < 0.5:  # the same model, maximised
        p.sense, p.C, p.c = -1, -p.C, -p.c
    return p


def infeasible_model(seed):
    """Rows and bounds with a Farkas certificate y*: sum y*_i F_i < 0, and the sides force
    sum y*_i (row i) one unit above what the bounds allow. The columns' coefficients and y*
    are multiples of 1/8 with y*_0 = +-1, so that sum y*_i a_ij is exact and a free column
    cancels to zero, not to a rounding error that another reader could lean on. Returns the
    model and y*."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 5))
    columns, kinds = shapes(rng)
    p = Sdp(n, len(columns))
    eighths = lambda size: rng.integers(-16, 17, size=size) / 8
    for _ in kinds:
        p.row(symmetric(rng, n), eighths(len(columns)), 0, 0)
    sign = {EQUAL: 0, AT_LEAST: 1, AT_MOST: -1, RANGE: 0}
    y = np.array([(rng.choice([-1, 1]) if sign[k] == 0 else sign[k]) * rng.integers(1, 9) / 8
                  for k in kinds])
    y[0] = np.sign(y[0])
    G = sum(yi * F for yi, F in zip(y, p.F))
    p.F[0] = p.F[0] - (np.linalg.eigvalsh(G)[-1] + rng.uniform(0.1, 1)) / y[0] * np.eye(n)
    set_bounds(p, columns, rng.standard_normal(len(columns)), rng)
    want = {LOWER: -rng.integers(1, 9) / 8, UPPER: rng.integers(1, 9) / 8, FREE: 0.0}
    for j, kind in enumerate(columns):
        g_j = sum(yi * a[j] for yi, a in zip(y, p.a))
        p.a[0][j] += (want.get(kind, g_j) - g_j) / y[0]
    g = sum(yi * a for yi, a in zip(y, p.a))
    high = sum(gj * (ub if gj > 0 else lb) for gj, lb, ub in zip(g, p.lb, p.ub) if gj != 0)
    for i, kind in enumerate(kinds):
        base = rng.standard_normal()
        p.lo[i] = {EQUAL: base, AT_LEAST: base, AT_MOST: -INF, RANGE: base - 1}[kind]
        p.hi[i] = {EQUAL: base, AT_LEAST: INF, AT_MOST: base, RANGE: base + 1}[kind]
    # Move row 0's sides so that the certificate's margin is one unit.
    low = sum(yi * (lo if yi > 0 else hi) for yi, lo, hi in zip(y, p.lo, p.hi))
    shift = (high + 1 - low) / y[0]
    p.lo[0] += shift if abs(p.lo[0]) < INF else 0
    p.hi[0] += shift if abs(p.hi[0]) < INF else 0
    return p, y


def unbounded_model(seed, tight=False):
    """A point X0 > 0 strictly inside the bounds and one-sided sides, and a ray (D >= 0 of
    rank 1 or 2, d) that keeps every row and bound and improves the objective. `tight`: only
    equality rows, as many as leave the points a half-line along a rank-one ray (DSDP's
    points then have no room, and it failed numerically on such models). Returns the model,
    X0, x0, D and d."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(2, 5))
    columns, kinds = shapes(rng)
    if tight:
        n = int(rng.integers(3, 5))
        columns, kinds = [], [EQUAL] * (n * (n + 1) // 2 - 1)
    p = Sdp(n, len(columns))
    random_rows(p, kinds, rng)
    V = rng.standard_normal((n, 1 if tight else int(rng.integers(1, n))))
    D = V @ V.T
    d = np.array([{LOWER: rng.uniform(0, 1), UPPER: -rng.uniform(0, 1), FREE: rng.standard_normal(),
                   BOXED: 0.0}[k] for k in columns])
    for i, kind in enumerate(kinds):
        # The row's change along the ray: none for = and range, the side's way for the others.
        want = {EQUAL: 0.0, RANGE: 0.0, AT_LEAST: rng.uniform(0, 1),
                AT_MOST: -rng.uniform(0, 1)}[kind]
        along = np.sum(p.F[i] * D) + p.a[i] @ d
        p.F[i] = p.F[i] + (want - along) / np.sum(D * D) * D
    L = rng.standard_normal((n, n))
    X0, x0 = L @ L.T + 0.1 * np.eye(n), rng.standard_normal(len(columns))
    set_bounds(p, columns, x0, rng)
    for j, kind in enumerate(columns):  # the ray keeps inside each bound it could reach
        if kind == LOWER:
            p.ub[j] = INF
        elif kind == UPPER:
            p.lb[j] = -INF
    set_sides(p, kinds, p.activity(X0, x0), rng)
    p.C, p.c = symmetric(rng, n), rng.standard_normal(len(columns))
    gain = rng.uniform(0.1, 1)
    p.C = p.C - (p.objective(D, d) + gain) / np.sum(D * D) * D
    if rng.random() < 0.5:
        p.sense, p.C, p.c = -1, -p.C, -p.c
    return p, X0, x0, D, d


# --- named models ---------------------------------------------------------------------------

SECOND_DIFFERENCE = np.array([[2.0, -1.0, 0.0], [-1.0, 2.0, -1.0], [0.0, -1.0, 2.0]])
# Rows whose points are the half-line X = [[t, t - 1/4], [t - 1/4, t]], t >= 1/8: PSD exactly
# when t >= |t - 1/4|. D = [[1, 1], [1, 1]] keeps both rows.
HALF_LINE = ([np.array([[-3.0, 0.0], [0.0, 3.0]]), np.array([[1.0, -2.0], [-2.0, 3.0]])],
             [0.0, 1.0])


def named(n, C, sense, rows, sides):
    p = Sdp(n, 0)
    p.C, p.sense = np.asarray(C, float), sense
    for F, side in zip(rows, sides):
        lo, hi = side if isinstance(side, tuple) else (side, side)
        p.row(np.asarray(F, float), np.zeros(0), lo, hi)
    return p


def half_line(t):
    return np.array([[t, t - 0.25], [t - 0.25, t]])


def infeasible_with_columns():
    """Rows 0 and 1 with multipliers 1, 1 leave <G, X> + 0.423 x1 = 1.692 with G negative
    definite and x1 <= 2.361: at most 0.999. DSDP once called this model unbounded."""
    p = Sdp(2, 2)
    p.sense = -1
    p.C, p.c = np.array([[0.851, -0.476], [-0.476, 0.578]]), np.array([1.197, 1.49])
    p.lb, p.ub = np.array([-0.418, -INF]), np.array([INF, 2.361])
    p.row(np.array([[-0.557, -0.94], [-0.94, -1.039]]), np.array([0.0, 0.0]), 2.111, 2.111)
    p.row(np.array([[-0.599, -0.309], [-0.309, -1.585]]), np.array([0.0, 0.423]), -0.419, -0.419)
    p.row(np.array([[0.814, -0.121], [-0.121, -0.46]]), np.array([1.724, 0.0]), 1.545, INF)
    return p


# (name, model, status, value, certificate): the certificate is what the test checks with numpy
# before the solve, so that the expected status and value do not rest on the solver.
NAMED = [
    ("least eigenvalue: min <C, X>, tr X = 1",
     named(3, SECOND_DIFFERENCE, 1, [np.eye(3)], [1.0]), QVX.Status.OPTIMAL,
     np.linalg.eigvalsh(SECOND_DIFFERENCE)[0], None),
    ("largest eigenvalue: max <C, X>, tr X = 1",
     named(3, SECOND_DIFFERENCE, -1, [np.eye(3)], [1.0]), QVX.Status.OPTIMAL,
     np.linalg.eigvalsh(SECOND_DIFFERENCE)[-1], None),
    ("a trace of a billion: min X00 + 2 X11, tr X = 1e9",
     named(2, np.diag([1.0, 2.0]), 1, [np.eye(2)], [1e9]), QVX.Status.OPTIMAL, 1e9, None),
    ("a half-line of points, least X00",
     named(2, [[1.0, 0.0], [0.0, 0.0]], 1, *HALF_LINE), QVX.Status.OPTIMAL, 0.125,
     ("point", half_line(0.125))),
    ("a half-line of points, greatest X00",
     named(2, [[1.0, 0.0], [0.0, 0.0]], -1, *HALF_LINE), QVX.Status.UNBOUNDED, None,
     ("ray", half_line(1.0), np.ones((2, 2)))),
    ("a negative trace", named(2, np.eye(2), 1, [np.eye(2)], [-1.0]), QVX.Status.INFEASIBLE, None,
     ("farkas", [-1.0])),
    ("X00 >= 1 and X11 >= 1 against tr X <= 1.5",
     named(2, np.eye(2), 1, [[[1, 0], [0, 0]], [[0, 0], [0, 1]], np.eye(2)],
           [(1.0, INF), (1.0, INF), (-INF, 1.5)]), QVX.Status.INFEASIBLE, None,
     ("farkas", [1.0, 1.0, -1.0])),
    ("an infeasible model with columns that DSDP took for unbounded", infeasible_with_columns(),
     QVX.Status.INFEASIBLE, None, ("farkas", [1.0, 1.0, 0.0])),
]


@pytest.mark.parametrize("name, p, status, value, certificate", NAMED, ids=[c[0] for c in NAMED])
def test_named_models(name, p, status, value, certificate):
    if certificate and certificate[0] == "point":
        assert meets(p, certificate[1], np.zeros(0), tol=1e-12)
        assert p.objective(certificate[1], np.zeros(0)) == pytest.approx(value)
    elif certificate and certificate[0] == "ray":
        assert meets(p, certificate[1], np.zeros(0), tol=1e-12)
        assert ray_holds(p, certificate[2], np.zeros(0))
    elif certificate:
        assert farkas_holds(p, certificate[1])
    got = p.solve()
    assert got["status"] == status
    if value is not None:
        assert got["objval"] == pytest.approx(value, rel=1e-6, abs=1e-6)
        assert meets(p, got["X"], got["x"])


# --- seeded models ----------------------------------------------------------------------------

SEEDS = range(40)


@pytest.mark.parametrize("seed", SEEDS)
def test_optimal_models(seed):
    p = optimal_model(seed)
    got = p.solve()
    assert got["status"] == QVX.Status.OPTIMAL
    assert meets(p, got["X"], got["x"])
    bound = lagrangian_bound(p, got["y"], got["rc"])
    assert bound is not None
    objective = p.objective(got["X"], got["x"])
    assert got["objval"] == pytest.approx(objective, abs=GAP_TOL * (1 + abs(objective)))
    assert bound == pytest.approx(objective, abs=GAP_TOL * (1 + abs(objective)))


@pytest.mark.parametrize("seed", SEEDS)
def test_infeasible_models(seed):
    p, certificate = infeasible_model(seed)
    assert farkas_holds(p, certificate)
    got = p.solve()
    assert got["status"] == QVX.Status.INFEASIBLE
    assert got["has_dual_ray"] == 1


@pytest.mark.parametrize("seed", SEEDS)
def test_unbounded_models(seed):
    p, X0, x0, D, d = unbounded_model(seed)
    assert meets(p, X0, x0, tol=1e-12) and ray_holds(p, D, d)
    got = p.solve()
    assert got["status"] == QVX.Status.UNBOUNDED
    assert got["has_ray"] == 1


def random_model(seed):
    """Random rows, sides, bounds and objective, with no status built in."""
    rng = np.random.default_rng(seed)
    n = int(rng.integers(1, 5))
    columns, kinds = shapes(rng)
    p = Sdp(n, len(columns))
    random_rows(p, kinds, rng)
    set_bounds(p, columns, rng.standard_normal(len(columns)), rng)
    set_sides(p, kinds, 2 * rng.standard_normal(len(kinds)), rng)
    p.C, p.c, p.sense = symmetric(rng, n), rng.standard_normal(len(columns)), rng.choice([-1, 1])
    return p


@pytest.mark.parametrize("seed", SEEDS)
def test_random_models(seed):
    """Whatever the status, every point returned meets the model, and an optimum comes with
    multipliers whose bound meets it."""
    p = random_model(seed)
    got = p.solve()
    if got["status"] in (QVX.Status.OPTIMAL, QVX.Status.SUB_OPTIMAL):
        assert meets(p, got["X"], got["x"])
    if got["status"] == QVX.Status.OPTIMAL:
        objective = p.objective(got["X"], got["x"])
        bound = lagrangian_bound(p, got["y"], got["rc"])
        assert bound == pytest.approx(objective, abs=GAP_TOL * (1 + abs(objective)))


@pytest.mark.parametrize("seed", SEEDS)
def test_models_whose_points_are_a_half_line(seed):
    """Unbounded, with only as many degrees of freedom as the ray: DSDP's points have no room,
    and where no ray passes the check the answer may be undecided, but never a point at the
    trace bound reported as suboptimal, never a raised numerical failure."""
    p, X0, x0, D, d = unbounded_model(seed, tight=True)
    assert meets(p, X0, x0, tol=1e-12) and ray_holds(p, D, d)
    got = p.solve()
    assert got["status"] in (QVX.Status.UNBOUNDED, QVX.Status.INF_OR_UBD, QVX.Status.UNKNOWN)
