"""Shared fixtures: the module, the solver library through ctypes on the library
models that Model objects hold (for building and reading back what the Python
interface does not offer), and handles made for any index of a model."""
import ctypes
import os
import sys

import numpy as np
import pytest

import derozozad

c_int_p = ctypes.POINTER(ctypes.c_int)
c_double_p = ctypes.POINTER(ctypes.c_double)


def _load_library():
    lib = ctypes.CDLL(os.path.join(os.path.dirname(derozozad.__file__), "libzoduridado.so"))
    vp = ctypes.c_void_p
    sig = {
        "QVXemptyenv": [ctypes.POINTER(vp)],
        "QVXfreeenv": [vp],
        "QVXnewmodel": [vp, ctypes.POINTER(vp), ctypes.c_char_p, ctypes.c_int, c_double_p,
                        c_double_p, c_double_p, ctypes.c_char_p, vp],
        "QVXfreemodel": [vp],
        "QVXgetenv": [vp],
        "QVXaddrangeconstr": [vp, ctypes.c_int, c_int_p, c_double_p, ctypes.c_char_p,
                              ctypes.c_double, ctypes.c_double],
        "QVXaddpsdvar": [vp, ctypes.c_int, ctypes.c_int, c_int_p, c_double_p, ctypes.c_char_p],
        "QVXaddrangepsdconstr": [vp, ctypes.c_int, ctypes.c_int, ctypes.c_int, c_int_p, c_double_p,
                                 c_int_p, c_int_p, c_int_p, c_double_p, ctypes.c_char_p,
                                 ctypes.c_double, ctypes.c_double],
        "QVXaddgenconstrIndicator": [vp, ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                     c_int_p, c_double_p, ctypes.c_char, ctypes.c_double],
        "QVXaddvar": [vp, ctypes.c_int, c_int_p, c_double_p, ctypes.c_char, ctypes.c_char_p,
                      ctypes.c_double, ctypes.c_double, ctypes.c_double],
        "QVXaddsos": [vp, ctypes.c_int, ctypes.c_int, c_int_p, c_int_p, c_int_p, c_double_p],
        "QVXoptimize": [vp],
        "QVXgetintparam": [vp, ctypes.c_char_p, c_int_p],
        "QVXgetdblparam": [vp, ctypes.c_char_p, c_double_p],
        "QVXsetdblparam": [vp, ctypes.c_char_p, ctypes.c_double],
        "QVXgetdblattrlist": [vp, ctypes.c_char_p, ctypes.c_int, c_int_p, c_double_p],
        "QVXexplainerror": [ctypes.c_int],
        "QVXgetconstrs": [vp, c_int_p, c_int_p, c_int_p, c_double_p, ctypes.c_int, ctypes.c_int],
        "QVXgetintattr": [vp, ctypes.c_char_p, c_int_p],
        "QVXgetq": [vp, c_int_p, c_int_p, c_int_p, c_double_p],
    }
    for name, argtypes in sig.items():
        getattr(lib, name).argtypes = argtypes
        getattr(lib, name).restype = ctypes.c_int
    lib.QVXgetenv.restype = vp
    lib.QVXexplainerror.restype = ctypes.c_char_p
    return lib


LIB = _load_library()


def check(status):
    assert status == 0, LIB.QVXexplainerror(status).decode()


def doubles(values):
    values = list(values)
    return (ctypes.c_double * max(len(values), 1))(*values)


def ints(values):
    values = list(values)
    return (ctypes.c_int * max(len(values), 1))(*values)


def library_handle(model):
    """The raw library model handle a Model holds: its first field, read from the object's
    memory, since the Python interface never hands it out."""
    return ctypes.c_void_p.from_address(id(model) + object.__basicsize__).value


def handle_of(model):
    return ctypes.c_void_p(library_handle(model))


def new_model(ncols=0, obj=None, lb=None, ub=None, name=b"m", rows=(), psd_dims=(), sos=()):
    """A Model around a library model built through the C API, in an environment of its
    own: `ncols` columns, then the `rows` ((cols, vals, lower, upper) each), PSD variables
    of `psd_dims` and SOS constraints ((type, columns) each). It is a copy of the model
    built, so its handle lists are read from the library."""
    built = derozozad.Model(name.decode(), derozozad.Env())
    h = handle_of(built)
    for j in range(ncols):
        check(LIB.QVXaddvar(h, 0, None, None, b"C", b"", obj[j] if obj else 0.0,
                            lb[j] if lb else 0.0, ub[j] if ub else 1e20))
    for cols, vals, lower, upper in rows:
        check(LIB.QVXaddrangeconstr(h, len(cols), ints(cols), doubles(vals), b"", lower, upper))
    for dim in psd_dims:
        check(LIB.QVXaddpsdvar(h, dim, 0, ints(()), doubles(()), b""))
    for kind, columns in sos:
        check(LIB.QVXaddsos(h, 1, len(columns), ints([kind]), ints([0]), ints(columns), None))
    model = built.copy()
    built.dispose()
    return model


def new_handle(cls, model, index):
    """A handle of `cls` (a handle class or a subclass) naming object `index` of the model,
    whatever the model's lists hold: a shell of the class with its two fields written."""
    handle = cls()
    ctypes.c_void_p.from_address(id(handle) + object.__basicsize__).value = library_handle(model)
    ctypes.c_int.from_address(id(handle) + object.__basicsize__ +
                              ctypes.sizeof(ctypes.c_void_p)).value = index
    return handle


def new_var(model, index):
    return new_handle(derozozad.Var, model, index)


def name_vars(model, names):
    """Names the first columns of a model."""
    model.setAttr("VarName", [new_var(model, j) for j in range(len(names))], list(names))


def add_row(model, cols, vals, lower, upper, name=b""):
    check(LIB.QVXaddrangeconstr(handle_of(model), len(cols), ints(cols), doubles(vals), name,
                                lower, upper))


def add_indicator(model, binvar, cols, vals, sense, rhs, name=b""):
    """An indicator constraint: when column `binvar` (made binary here) is 1."""
    new_var(model, binvar).VType = "B"
    check(LIB.QVXaddgenconstrIndicator(handle_of(model), name, binvar, 1, len(cols), ints(cols),
                                       doubles(vals), sense, rhs))


def add_psd_var(model, dim, positions=(), values=(), name=b""):
    check(LIB.QVXaddpsdvar(handle_of(model), dim, len(positions), ints(positions),
                           doubles(values), name))


def rows_of(model):
    """[(columns, values, lower, upper)] of every row of a Model, read back through the
    library's C API."""
    h = ctypes.c_void_p(library_handle(model))
    n = ctypes.c_int()
    check(LIB.QVXgetintattr(h, b"NumConstrs", ctypes.byref(n)))
    if n.value == 0:
        return []
    nnz = ctypes.c_int()
    check(LIB.QVXgetconstrs(h, ctypes.byref(nnz), None, None, None, 0, n.value))
    beg, ind, val = ints([0] * n.value), ints([0] * nnz.value), doubles([0.0] * nnz.value)
    check(LIB.QVXgetconstrs(h, ctypes.byref(nnz), beg, ind, val, 0, n.value))
    rows = ints(range(n.value))
    lower, upper = doubles([0.0] * n.value), doubles([0.0] * n.value)
    check(LIB.QVXgetdblattrlist(h, b"LHS", n.value, rows, lower))
    check(LIB.QVXgetdblattrlist(h, b"RHS", n.value, rows, upper))
    starts = list(beg[:n.value]) + [nnz.value]
    return [(list(ind[starts[r]:starts[r + 1]]), list(val[starts[r]:starts[r + 1]]), lower[r],
             upper[r]) for r in range(n.value)]


def objective_triplets(model):
    """The quadratic objective terms as the library stores them: [(row, col, value)]."""
    h = ctypes.c_void_p(library_handle(model))
    n = ctypes.c_int()
    check(LIB.QVXgetq(h, ctypes.byref(n), None, None, None))
    rows, cols, vals = ints([0] * n.value), ints([0] * n.value), doubles([0.0] * n.value)
    check(LIB.QVXgetq(h, ctypes.byref(n), rows, cols, vals))
    return [(rows[k], cols[k], vals[k]) for k in range(n.value)]


def mark_removed(handle):
    """Gives a handle the index removal gives it (-1 - old), written into its index field."""
    field = ctypes.c_int.from_address(id(handle) + object.__basicsize__ + ctypes.sizeof(ctypes.c_void_p))
    field.value = -1 - field.value


def terms(expr):
    """[(coefficient, column)] of a LinExpr, and its constant."""
    return ([(expr.getCoeff(i), expr.getVar(i).index) for i in range(expr.size())],
            expr.getConstant())


def add_psd_row(model, cols, vals, psd_terms, lower, upper, name=b""):
    """A row lower <= vals.x[cols] + sum of <S, X> <= upper; psd_terms holds
    (PSD variable, positions r*dim + c, values) per variable."""
    starts, positions, values = [], [], []
    for _, pos, val in psd_terms:
        starts.append(len(positions))
        positions += pos
        values += val
    check(LIB.QVXaddrangepsdconstr(handle_of(model), len(cols), len(psd_terms), len(positions),
                                   ints(cols), doubles(vals), ints([k for k, _, _ in psd_terms]),
                                   ints(starts), ints(positions), doubles(values), name, lower,
                                   upper))


# Offsets in the type object of a 64-bit CPython 3.11.
TP_FLAGS, TP_CLEAR = 21 * 8, 24 * 8


def clear_as_the_collector_does(obj):
    """Runs the tp_clear slot of obj's type on obj."""
    base = id(type(obj))
    assert ctypes.c_ulong.from_address(base + TP_FLAGS).value == type(obj).__flags__
    slot = ctypes.c_void_p.from_address(base + TP_CLEAR).value
    ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object)(slot)(obj)


def read_expr(e):
    """The terms of an expression through its methods: ([(coefficient, variable)],
    constant) for a LinExpr, ([(coefficient, variable1, variable2)], that of its linear
    part) for a QuadExpr."""
    if isinstance(e, derozozad.QuadExpr):
        return ([(e.getCoeff(i), e.getVar1(i), e.getVar2(i)) for i in range(e.size())],
                read_expr(e.getLinExpr()))
    return [(e.getCoeff(i), e.getVar(i)) for i in range(e.size())], e.getConstant()


def expr_data(e):
    """An expression as data, for comparing two expressions term by term:
    coefficients, the identities of the variables, the constant; other
    objects as themselves with their type."""
    if isinstance(e, derozozad.LinExpr):
        terms, constant = read_expr(e)
        return ("L", [(c, id(v)) for c, v in terms], constant)
    if isinstance(e, derozozad.QuadExpr):
        terms, (linear, constant) = read_expr(e)
        return ("Q", [(c, id(a), id(b)) for c, a, b in terms], [(c, id(v)) for c, v in linear],
                constant)
    return ("O", type(e), e)


def array_cells(wrapper):
    """The cells of an MVar, MLinExpr or MQuadExpr as a plain object array."""
    cells = np.empty(wrapper.shape, dtype=object)
    for index in np.ndindex(wrapper.shape):
        cells[index] = wrapper[index].item()
    return cells


def assert_same_cells(result, expected):
    """The wrapper `result` holds, cell by cell, the expressions `expected`
    (an object array) holds."""
    got = array_cells(result)
    assert got.shape == expected.shape
    for index in np.ndindex(expected.shape):
        assert expr_data(got[index]) == expr_data(expected[index]), index


def refused(exc, text, call):
    """`call` raises `exc`, with the message `text` unless it is None."""
    with pytest.raises(exc) as info:
        call()
    if text is not None:
        assert str(info.value) == text
    return info.value


SMALL_LP = """Minimize
 obj: x + y + z + b
Subject To
 c0: x + 2 y <= 4
 c1: - y + 3 z >= 1
 c2: x + y + z = 3
 g0: b = 1 -> x + 2 z <= 2
 g1: b = 0 -> y >= -1.5
Binaries
 b
SOS
 s1: S1:: x:1 z:3
 s2: S2:: z:5 y:2
End
"""


def read_small_model(tmp_path, name="small.lp"):
    """A model read from SMALL_LP: columns x, y, z and the binary b; rows c0, c1,
    c2; SOS sets s1 and s2; indicator constraints g0 and g1, both on b."""
    path = tmp_path / name
    path.write_text(SMALL_LP)
    return derozozad.read(str(path))


@pytest.fixture
def small(tmp_path):
    return read_small_model(tmp_path)


@pytest.fixture
def unraisable(monkeypatch):
    """The (type, context) of every exception reported as unraisable during a test."""
    seen = []
    # Keep only the type and the context: a kept traceback would keep the object alive.
    monkeypatch.setattr(sys, "unraisablehook", lambda u: seen.append((u.exc_type, str(u.object))))
    return seen


@pytest.fixture
def param_value():
    """Reads a parameter straight from a model's library environment."""

    def read(model, name):
        env = ctypes.c_void_p(LIB.QVXgetenv(handle_of(model)))
        if dict((n, t) for n, t, _ in PARAMS)[name] is float:
            out = ctypes.c_double()
            check(LIB.QVXgetdblparam(env, name.encode(), ctypes.byref(out)))
        else:
            out = ctypes.c_int()
            check(LIB.QVXgetintparam(env, name.encode(), ctypes.byref(out)))
        return out.value

    return read


HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "src", "zoduridado", "include", "zoduridado.h")


def header_error_table():
    """[(name, code, text)] from the library header's error table, in order."""
    import re
    with open(HEADER, encoding="utf-8") as f:
        text = f.read()
    start = text.index("#define QVX_ERROR_TABLE(X)")
    end = text.index("/* Status codes", start)
    body = text[start:end].replace("\\\n", " ")
    rows = []
    for m in re.finditer(r'X\((\w+),\s*(-?\d+),\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)', body):
        literal = "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(3)))
        rows.append((m.group(1), int(m.group(2)), literal))
    return rows


# The attribute table: (canonical name, type word, description), in row order.
ATTRS = [
    ('MinSense', 'int', 'If the objective function is min sense'),
    ('ModelSense', 'int', 'The objective function sense, 1 for min and -1 for max'),
    ('HasSolution', 'int', 'If the problem has solution'),
    ('HasPrimalRay', 'int', 'If the problem has primal ray'),
    ('HasDualRay', 'int', 'If the problem has dual ray'),
    ('NumVars', 'int', 'The total number of variables'),
    ('NumConss', 'int', 'The total number of constraints'),
    ('NumConstrs', 'int', 'Alias for NumConss. The total number of constraints'),
    ('NumSOS', 'int', 'The total number of Special Ordered Set (SOS) constraints in the model'),
    ('NumGenConstrs', 'int', 'The total number of general constraints.'),
    ('NumEnts', 'int', 'The total number of constraint matrix non-zeros'),
    ('NumNZs', 'int', 'Alias for NumEnts. The total number of constraint matrix non-zeros'),
    ('SPX/NumIters', 'int', 'The total number of iterations after a simplex method completed'),
    ('IPM/NumIters', 'int', 'The total number of iterations after a interior point method completed'),
    ('IsInteger', 'int', 'If a variable is integral type'),
    ('IISVar', 'int', 'If the upper and (or) lower bound(s) of this variable belong to IIS'),
    ('IISConstr', 'int', 'If the left-hand-side value and (or) right-hand-side value of this constraint belong to IIS'),
    ('IISCol', 'int', 'Alias for IISVar, to test if the upper and (or) lower bound(s) of this variable belong to IIS'),
    ('IISRow', 'int', 'Alias for IISConstr, to test if the left-hand-side value and (or) right-hand-side value of this constraint belong to IIS'),
    ('ColBasis', 'int', 'The basis of a column'),
    ('RowBasis', 'int', 'The basis of a row'),
    ('GenConstrType', 'int', 'The type of this general constraint'),
    ('Status', 'int', 'The optimization status after model optimized'),
    ('Dim', 'int', 'The dimension of a psd variable'),
    ('NumPsdVars', 'int', 'The total number of psd variables'),
    ('NumPsdConstrs', 'int', 'The total number of psd constraints'),
    ('ObjConst', 'double', 'The constant component of objective function'),
    ('ObjCon', 'double', 'Alias for ObjConst. The constant component of objective function'),
    ('PrimalObjVal', 'double', 'The objective value of primal solution'),
    ('ObjVal', 'double', 'Alias for PrimalObjVal. The objective value of primal solution'),
    ('DualObjVal', 'double', 'The objective value of dual solution'),
    ('PresolverTime', 'double', 'Presolver execution time in seconds'),
    ('SolverTime', 'double', 'Solver execution time in seconds'),
    ('SolutionTime', 'double', 'Total execution time in seconds'),
    ('MIP/GapAbs', 'double', 'The absolute gap for a mip solution'),
    ('MIP/GapRel', 'double', 'The relative gap for a mip solution'),
    ('LB', 'double', 'The lower bound of a variable'),
    ('UB', 'double', 'The upper bound of a variable'),
    ('Obj', 'double', 'The objective coefficient of a variable'),
    ('LHS', 'double', 'The left-hand-side value of a constraint'),
    ('RHS', 'double', 'The right-hand-side value of a constraint'),
    ('PrimalSoln', 'double', 'The solution of primal problem'),
    ('X', 'double', 'Alias for PrimalSoln. The solution of primal problem'),
    ('Start', 'double', 'The current MIP start vector'),
    ('DualSoln', 'double', 'The solution of dual problem'),
    ('Activity', 'double', 'The primal activity'),
    ('ReducedCost', 'double', 'The reduced cost'),
    ('RC', 'double', 'Alias for ReducedCost. The reduced cost'),
    ('PsdCLHS', 'double', 'psd contraint left-hand-side value'),
    ('PsdCRHS', 'double', 'psd contraint right-hand-side value'),
    ('ProbName', 'string', 'The problem name'),
    ('ModelName', 'string', 'Alias for ProbName. The problem name'),
    ('RowName', 'string', 'The constraint name'),
    ('ConstrName', 'string', 'Alias for RowName. The constraint name'),
    ('ColName', 'string', 'The variable name'),
    ('VarName', 'string', 'Alias for ColName, The variable name'),
    ('PsdVarName', 'string', 'The psd variable name'),
    ('PsdCName', 'string', 'The psd constraint name'),
    ('GenConstrName', 'string', 'The name of this general constraint'),
    ('VType', 'char', 'The variable type'),
    ('PsdX', 'matrix', 'The solution of psd variable in primal problem'),
    ('PsdObj', 'matrix', 'The objective coefficient of a psd variable'),
]

# The parameter table: (canonical name, type, description), in row order.
PARAMS = [
    ('Method', int, 'Set the selected optimization method'),
    ('Presolve', int, 'Set whether to enable the presolver method'),
    ('Dualization', int, 'Set whether to dualize the model'),
    ('NumThreads', int, 'Set the number of threads used'),
    ('EnableNetworkFlow', int, 'Set whether to enable the network simplex method'),
    ('EnableStochasticLP', int, 'Set whether to detect Stochastic Linear Programming problem structure'),
    ('SPX/ColumnGeneration', int, 'Set whether to use column generation in the simplex method'),
    ('SPX/CrashStart', int, 'Set whether to use the initial basis solution generation method in the simplex method'),
    ('SPX/MaxIterations', int, 'Set the maximum number of iterations in the simplex method'),
    ('SPX/PrimalPricing', int, 'Setting the primal pricing strategy in the simplex method'),
    ('SPX/DualPricing', int, 'Setting the dual pricing strategy in the simplex method'),
    ('IPM/MaxIterations', int, 'Set the maximum number of iterations in the interior point method'),
    ('MIP/MaxNodes', int, 'Set maximum node limit in MIP'),
    ('MIP/RootParallelism', int, 'Set the maximum number of concurrent threads allowed by the root node in MIP'),
    ('MIP/AutoConfiguration', int, 'Specify whether to enable automatical configuration for MIP'),
    ('MIP/MaxSols', int, 'Set the maximum solution limit in MIP'),
    ('MIP/AllowDualPresolve', int, 'Specify whether to enable dual presolve methods in MIP'),
    ('MIP/DetectDisconnectedComponents', int, 'Specify whether to enable disconnected component strategy in MIP'),
    ('MIP/SolutionPoolSize', int, 'Set the maximum number of solutions to be stored for obtaining in MIP'),
    ('MIP/MaxStallingNodes', int, 'Set the maximum allowed stalling nodes'),
    ('SolutionTarget', int, 'Set the target of solution in LP problem'),
    ('MaxTime', float, 'Set the maximum solve time'),
    ('SPX/PrimalTolerance', float, 'Set the primal feasibility tolerance for the simplex method'),
    ('SPX/DualTolerance', float, 'Set the dual feasibility tolerance for the simplex method'),
    ('IPM/PrimalTolerance', float, 'Set the primal relative feasibility tolerance in the interior point method'),
    ('IPM/DualTolerance', float, 'Set the dual relative feasibility tolerance in the interior point method'),
    ('IPM/GapTolerance', float, 'Sets the dual relative gap tolerance in the interior point method'),
    ('MIP/IntegerTolerance', float, 'Set the integer judgment precision in MIP solution'),
    ('MIP/ObjectiveTolerance', float, 'Set the objective value comparison accuracy in MIP solution'),
    ('MIP/GapAbs', float, 'Set absolute gap allowed for a MIP model'),
    ('MIP/GapRel', float, 'Set relative gap allowed for a MIP model'),
    ('MIP/LinearizationBigM', float, 'Set the largest coefficient for reformulated the non-linear functions in MIP'),
    ('MIP/Cutoff', float, 'Set the objective cutoff to avoid finding solutions worse than this value in MIP'),
]

# Callback where-codes: (name, code, description).
WHERES = [
    ('MIPSTART', 3, 'MIP Optimizer is in initial optimization phase.'),
    ('MIPSOL', 4, 'MIP Optimizer just found a new incumbent solution.'),
    ('MIPNODE', 5, 'MIP Optimizer is currently exploring a node.'),
]

# Callback what-codes: (name, code, exposed, description).
WHATS = [
    ('PRE_NUMVARS', 200, True, 'Number columns of the presolved model.'),
    ('PRE_NUMCONSTRS', 201, True, 'Number rows of the presolved model.'),
    ('PRE_NUMNZS', 202, True, 'Number nonzero elements of the presolved model.'),
    ('PRE_LB', 203, False, 'Array to hold the lower bound of columns of the presolved model.'),
    ('PRE_UB', 204, False, 'Array to hold the upper bound of columns of the presolved model.'),
    ('PRE_LHS', 205, False, 'Array to hold the lower bound of rows of the presolved model.'),
    ('PRE_RHS', 206, False, 'Array to hold the upper bound of rows of the presolved model.'),
    ('PRE_OBJ', 207, False, 'Array to hold the objective coefficients of the presolved model.'),
    ('PRE_ISINT', 208, False, 'Array to hold the integer type of columns of the presolved model.'),
    ('PRE_ELEMENTS', 209, False, 'Array to hold the value of the nonzero elements (in CSC format) of the presolved model.'),
    ('PRE_INDICES', 210, False, 'Array to hold the row index of the nonzero elements (in CSC format) of the presolved model.'),
    ('PRE_STARTS', 211, False, 'Array to hold the start position of the nonzero elements (in CSC format) of the presolved model.'),
    ('PRE_OBJCONST', 212, False, 'The objective constant of the presolved model.'),
    ('MIP_OBJBST', 300, True, 'Current best objective (global primal bound). '),
    ('MIP_OBJBND', 301, True, 'Current best objective bound (global dual bound).'),
    ('MIP_RELVAL', 302, True, 'Current relaxation objective (local dual bound).'),
    ('MIP_SOLPRE', 303, False, None),
    ('MIP_RELPRE', 304, False, None),
    ('MIP_RELRDCPRE', 305, False, None),
    ('MIP_NODCNT', 306, True, 'Total number of nodes explored so far. '),
    ('MIP_SOLCNT', 307, True, 'Total number of feasible solutions found so far. '),
    ('MIP_CUTCNT', 308, True, 'Total number of cutting planes applied so far. '),
    ('MIP_NODLFT', 309, True, 'Total number of nodes unexplored nodes. '),
    ('MIP_NODEID', 310, True, 'The unique ID of the current node. '),
    ('MIP_DEPTH', 311, True, 'The depth of the current node. '),
    ('MIP_PHASE', 312, True, 'Current phase in the MIP optimizer. (0: no solution; 1: far away from optimum; 2: close to the optimum) '),
    ('MIP_LB', 313, False, 'Array to hold the lower bound of variables at the current node.'),
    ('MIP_UB', 314, False, 'Array to hold the upper bound of variables at the current node.'),
    ('MIP_SOL', 316, True, 'Array to hold the best solution(in original domain) found so far.'),
    ('MIP_REL', 317, True, 'Array to hold the relaxation solution(in original domain) found so far.'),
]
