"""Model files the library writes, read by other solvers: HiGHS (highspy) reads our
.mps and .lp files and GLPK (glpsol) our .lp files (and .mps files it reads as we
do) to the same optimum as our own solve. The models are the
library tests' sample models (the fuzz seeds written from them), GLPK's example
MIPs converted by glpsol, and small models of what other readers could take to
mean something else. Files of other writers that the readers differ on are read
as the other readers read them, or refused as GLPK refuses them. Each part is
skipped when its tool is missing; none of the tools is a dependency of the
package."""
import importlib.util
import math
import os
import re
import shutil
import subprocess

import pytest

import derozozad
from derozozad import QVX

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SAMPLES = [os.path.join(ROOT, "fuzz", "corpus", "mps_free", f"gen_{name}.mps")
           for name in ("rich", "odd_names", "production", "files")]


def glpk_examples():
    """(name, the file to read) per example of the library tests' table; a .mod
    file is converted when the test runs."""
    folder = os.environ.get("ZDD_GLPK_EXAMPLES") or "/usr/share/doc/glpk-utils/examples"
    if not os.path.exists(os.path.join(folder, "bpp.mod")):
        return []
    with open(os.path.join(ROOT, "tests", "library", "glpk_examples.cpp"), encoding="utf-8") as f:
        names = re.findall(r'\{"(\w+\.(?:mod|lp|mps))"', f.read())
    return [(name, os.path.join(folder, name)) for name in names]


SOURCES = [(os.path.basename(p), p) for p in SAMPLES] + glpk_examples()
HAVE_GLPSOL = shutil.which("glpsol") is not None
HAVE_HIGHSPY = importlib.util.find_spec("highspy") is not None


def source_file(source, tmp_path):
    if not source.endswith(".mod"):
        return source
    if not HAVE_GLPSOL:
        pytest.skip("glpsol is not installed (Debian package glpk-utils)")
    target = tmp_path / (os.path.basename(source)[:-4] + ".lp")
    subprocess.run(["glpsol", "--math", source, "--check", "--wlp", str(target)],
                   check=True, capture_output=True)
    return str(target)


def holdable_model(path, for_glpk):
    """The model of the file without what the other solver cannot take:
    indicators and SOS constraints; a quadratic objective of a MIP (HiGHS solves
    no MIQP); for GLPK also any quadratic objective and semi-continuity."""
    m = derozozad.read(path)
    m.Params.OutputFlag = 0
    for c in m.getGenConstrs():
        m.remove(c)
    for s in m.getSOSs():
        m.remove(s)
    variables = m.getVars()
    types = [v.VType.decode() for v in variables]
    integer = any(t in "BIN" for t in types)
    objective = m.getObjective()
    if isinstance(objective, derozozad.QuadExpr) and (integer or for_glpk):
        m.setObjective(objective.getLinExpr(), m.ModelSense)
    if for_glpk:
        for v, t in zip(variables, types):
            if t in "SN":
                v.VType = "C" if t == "S" else "I"
    return m


def our_result(m):
    m.optimize()
    status = m.Status
    return status, (m.ObjVal if status == QVX.OPTIMAL else None)


def assert_same(ours, theirs, what):
    status, value = ours
    other_status, other_value = theirs
    if status == QVX.OPTIMAL:
        assert other_status == "optimal", f"{what}: {other_status}, we found {value}"
        assert other_value == pytest.approx(value, rel=1e-6, abs=1e-6), what
    elif status == QVX.INFEASIBLE:
        assert other_status in ("infeasible", "infeasible or unbounded"), what
    else:
        assert status in (QVX.UNBOUNDED, QVX.INF_OR_UBD), f"{what}: our status {status}"
        assert other_status in ("unbounded", "infeasible or unbounded"), what


def highs_result(path):
    highspy = pytest.importorskip("highspy")
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    assert h.readModel(path) != highspy.HighsStatus.kError, open(path).read()[:2000]
    h.run()
    status = h.getModelStatus()
    states = {highspy.HighsModelStatus.kOptimal: "optimal",
              highspy.HighsModelStatus.kInfeasible: "infeasible",
              highspy.HighsModelStatus.kUnbounded: "unbounded",
              highspy.HighsModelStatus.kUnboundedOrInfeasible: "infeasible or unbounded"}
    return states.get(status, str(status)), h.getInfo().objective_function_value


def run_glpsol(path, report):
    reader = "--freemps" if path.endswith(".mps") else "--lp"
    return subprocess.run(["glpsol", reader, path, "-o", str(report)], capture_output=True,
                          text=True, timeout=300)


def glpk_result(path, tmp_path):
    report = tmp_path / "glpsol.txt"
    run = run_glpsol(path, report)
    assert run.returncode == 0, run.stdout[-2000:]
    text = report.read_text()
    status = re.search(r"^Status:\s+(.*)$", text, re.M).group(1).strip()
    # An infeasible relaxation, or a column whose bounds cross, which GLPK's MIP
    # search refuses to start from.
    if "HAS NO PRIMAL FEASIBLE SOLUTION" in run.stdout or "incorrect bounds" in run.stdout:
        status = "INFEASIBLE (FINAL)"
    value = float(re.search(r"^Objective:\s+\S+ = (\S+)", text, re.M).group(1))
    states = {"OPTIMAL": "optimal", "INTEGER OPTIMAL": "optimal", "INFEASIBLE (FINAL)": "infeasible",
              "INTEGER EMPTY": "infeasible", "UNBOUNDED": "unbounded"}
    return states.get(status, status), value


@pytest.mark.parametrize("suffix", [".mps", ".lp"])
@pytest.mark.parametrize("name,source", SOURCES, ids=[n for n, _ in SOURCES])
def test_highs_reads_our_files_to_the_same_optimum(name, source, suffix, tmp_path):
    pytest.importorskip("highspy")
    m = holdable_model(source_file(source, tmp_path), for_glpk=False)
    written = str(tmp_path / ("written" + suffix))
    m.write(written)
    assert_same(our_result(m), highs_result(written), f"{name} as {suffix}")


@pytest.mark.skipif(not HAVE_GLPSOL, reason="glpsol is not installed (Debian package glpk-utils)")
@pytest.mark.parametrize("name,source", SOURCES, ids=[n for n, _ in SOURCES])
def test_glpk_reads_our_lp_files_to_the_same_optimum(name, source, tmp_path):
    m = holdable_model(source_file(source, tmp_path), for_glpk=True)
    written = str(tmp_path / "written.lp")
    m.write(written)
    assert_same(our_result(m), glpk_result(written, tmp_path), name)


# Names MPS readers could take for keywords, numbers or comments where a name
# can stand.
AWKWARD_NAMES = ["RHS", "NAME", "BND", "UP", "OBJSENSE", "RNG", "RANGES", "MARKER", "LO", "FR",
                 "MAX", "-3", "+inf", "nan", "3", "1e5", "$x", "'MARKER'", "'INTEND'", "S1", "IF",
                 "2x", "fx"]


def awkward_names(constant=5):
    """Columns and rows named like MPS keywords and numbers, with an objective
    constant, bounds and ranges: written as they are, a row named RHS makes
    "RHS obj -5" mean two things."""
    m = derozozad.Model("awkward")
    n = len(AWKWARD_NAMES)
    x = [m.addVar(lb=-1 - k, ub=2 + k % 4, obj=(k % 3) - 1, name=w) for k, w in enumerate(AWKWARD_NAMES)]
    for k, w in enumerate(AWKWARD_NAMES):
        if k % 2:
            m.addConstr(x[k] + 2 * x[(k + 1) % n] <= 1 + k % 3, name=w)
        else:
            m.addRange(x[k] - x[(k + 3) % n], -1 - k % 2, 2 + k % 5, name=w)
    m.ObjCon = constant
    return m


def wide_binaries():
    """Binary columns whose stored bounds are not [0, 1] (an integer with UB 3
    turned binary, ...): solved in [0, 1] here, so written so."""
    m = derozozad.Model("binaries")
    x = m.addVar(vtype="I", ub=3, obj=-1, name="x")
    x.VType = "B"
    y = m.addVar(vtype="B", lb=-5, obj=1, name="y")
    z = m.addVar(vtype="B", lb=0, ub=7, obj=-2, name="z")
    m.addConstr(x + y + z <= 10, name="c")
    return m


def free_row():
    """A free row in a MIP: GLPK takes a side of -1e30 for a finite one, and
    with it finds x = 0 optimal where x = 10 is."""
    m = derozozad.Model("free row")
    x = m.addVar(lb=-QVX.INFINITY, ub=10, vtype="I", obj=7, name="x")
    y = m.addVar(obj=0.001, name="y")
    m.addRange(1000 * x, -QVX.INFINITY, QVX.INFINITY, name="free")
    m.addConstr(0.001 * x + 1000 * y <= 5.5, name="c")
    m.addConstr(2 * y <= 15, name="d")
    m.ModelSense = -1
    return m


def fractional_integer_bounds():
    """Integer columns with fractional bounds, a binary among them: solved
    within the integers they admit, so written so (GLPK refuses the others)."""
    m = derozozad.Model("fractional")
    b = m.addVar(vtype="I", lb=0.5, ub=3, obj=-1, name="b")
    b.VType = "B"
    y = m.addVar(vtype="I", lb=0.5, ub=2.5, obj=-1, name="y")
    z = m.addVar(vtype="I", lb=-2.5, ub=7.4, obj=1, name="z")
    m.addConstr(b + y + z <= 10, name="c")
    m.addConstr(y - z <= 3.5, name="d")
    return m


def long_ranged_row():
    """A ranged row named with the longest name: its helper column in .lp
    must stay within the 255 bytes GLPK allows a name."""
    m = derozozad.Model("ranged")
    x = m.addVar(ub=10, obj=-1, name="x")
    y = m.addVar(ub=10, obj=-2, name="y")
    m.addRange(x + y, 2, 7, name="r" * 255)
    m.addRange(x - y, -3, 1, name="s" * 255)
    return m


WRITTEN = {"awkward names": awkward_names, "awkward names, no constant": lambda: awkward_names(0),
           "binaries beyond [0, 1]": wide_binaries, "free row in a MIP": free_row,
           "fractional integer bounds": fractional_integer_bounds,
           "long ranged row name": long_ranged_row}


@pytest.mark.parametrize("suffix", [".mps", ".lp"])
@pytest.mark.parametrize("name", WRITTEN)
def test_written_awkward_cases_read_alike_by_highs_and_glpk(name, suffix, tmp_path):
    m = WRITTEN[name]()
    m.Params.OutputFlag = 0
    written = str(tmp_path / ("written" + suffix))
    m.write(written)
    ours = our_result(m)
    if not HAVE_HIGHSPY and not HAVE_GLPSOL:
        pytest.skip("neither highspy nor glpsol is installed")
    if HAVE_HIGHSPY:
        assert_same(ours, highs_result(written), f"{name} as {suffix}, HiGHS")
    # GLPK reads no OBJSENSE, and the RHS of the objective row with the other
    # sign than HiGHS and this library.
    if HAVE_GLPSOL and (suffix == ".lp" or (m.ModelSense == 1 and m.ObjCon == 0)):
        assert_same(ours, glpk_result(written, tmp_path), f"{name} as {suffix}, GLPK")
    # And the file reads back to the model it was written from, integer
    # columns with the bounds a solve gives them.
    back = derozozad.read(written)
    back.Params.OutputFlag = 0
    assert [(v.VarName, v.LB, v.UB, v.VType) for v in back.getVars()] == \
        [(v.VarName, *solve_bounds(v), v.VType) for v in m.getVars()]
    assert [c.ConstrName for c in back.getConstrs()] == [c.ConstrName for c in m.getConstrs()]


def solve_bounds(v):
    """A column's bounds as a solve takes them: an integer column's rounded
    inward (within the default integer tolerance); a binary's stored ones,
    which model files keep."""
    lb, ub = v.LB, v.UB
    if v.VType.decode() in "IN":
        lb = lb if abs(lb) >= QVX.INFINITY else float(math.ceil(lb - 1e-6))
        ub = ub if abs(ub) >= QVX.INFINITY else float(math.floor(ub + 1e-6))
    return lb, ub


def long_names():
    """Names of 90 two-byte letters: 540 bytes as LP escapes, which GLPK
    refuses as a token (and HiGHS cuts to 255 in some places)."""
    m = derozozad.Model("long names")
    x = m.addVar(vtype="I", ub=4, obj=-1, name="\u00e9" * 90)
    y = m.addVar(ub=3, obj=-2, name="\u00fc" * 90)
    z = m.addVar(ub=1, obj=-1, name="z")
    m.addConstr(x + y + z <= 5.5, name="\u00e0" * 90)
    return m


@pytest.mark.parametrize("suffix", [".mps", ".lp"])
def test_names_other_readers_refuse_are_replaced_in_model_files(suffix, tmp_path):
    m = long_names()
    m.Params.OutputFlag = 0
    written = str(tmp_path / ("written" + suffix))
    m.write(written)
    ours = our_result(m)
    if HAVE_HIGHSPY:
        assert_same(ours, highs_result(written), f"long names as {suffix}, HiGHS")
    if HAVE_GLPSOL:
        assert_same(ours, glpk_result(written, tmp_path), f"long names as {suffix}, GLPK")
    back = derozozad.read(written)
    names = [v.VarName for v in m.getVars()] + [c.ConstrName for c in m.getConstrs()]
    # .mps files hold the names as they are; .lp files, which escape every
    # byte beyond ASCII, hold generated ones.
    want = names if suffix == ".mps" else ["C0", "C1", "z", "R0"]
    assert [v.VarName for v in back.getVars()] + [c.ConstrName for c in back.getConstrs()] == want


MPS_HEAD = "NAME t\nROWS\n N obj\n L c\n G d\nCOLUMNS\n x obj -1 c 1\n y obj -1 c 1\n y d 1\n"
LP_HEAD = "Maximize\n obj: 2 x + y\nSubject To\n c: x + y <= 100\n"

# Files of other writers: (what, suffix, text, whether HiGHS refuses it too).
# GLPK refuses each one; HiGHS keeps the first of a repeated value with a warning.
REFUSED = [
    ("RHS given twice", ".mps", MPS_HEAD + "RHS\n RHS c 5\n RHS c 3\nENDATA\n", False),
    ("second RHS vector", ".mps", MPS_HEAD + "RHS\n RHS1 c 5\n RHS2 d 3\nENDATA\n", False),
    ("range given twice", ".mps", MPS_HEAD + "RHS\n RHS c 5\nRANGES\n RNG c 2\n RNG c 4\nENDATA\n", False),
    ("bound given twice", ".mps", MPS_HEAD + "BOUNDS\n UP BND x 5\n UP BND x 3\nENDATA\n", False),
    ("second BOUNDS vector", ".mps", MPS_HEAD + "BOUNDS\n UP BND1 x 5\n UP BND2 y 3\nENDATA\n", False),
    # HiGHS makes a second column named x.
    ("column named again", ".mps", MPS_HEAD + " x d 1\nRHS\n RHS c 5\nENDATA\n", False),
    ("second relation", ".lp", LP_HEAD + " c1: x <= 10 >= 5\nEnd\n", True),
    ("section after End", ".lp", LP_HEAD + "End\nBounds\n x <= 2\n", True),
]


@pytest.mark.parametrize("what,suffix,text,highs_refuses", REFUSED, ids=[c[0] for c in REFUSED])
def test_files_other_readers_refuse_are_refused(what, suffix, text, highs_refuses, tmp_path):
    path = tmp_path / ("file" + suffix)
    path.write_text(text)
    with pytest.raises(derozozad.QuorvexError):
        derozozad.read(str(path))
    if HAVE_GLPSOL:
        assert run_glpsol(str(path), tmp_path / "glpsol.txt").returncode != 0, what
    if highs_refuses and HAVE_HIGHSPY:
        import highspy
        h = highspy.Highs()
        h.setOptionValue("output_flag", False)
        assert h.readModel(str(path)) == highspy.HighsStatus.kError, what


MPS_ROWS = "ROWS\n N obj\n L c\n E e\nCOLUMNS\n x obj -1 c 1\n y obj -1 e 1\n"

# Files of other writers that every reader takes to the same model: (what,
# suffix, text, whether GLPK reads it). GLPK refuses MPS lines that start in
# the first column with a keyword, and OBJSENSE.
READ_ALIKE = [
    ("binary with an upper bound", ".lp", LP_HEAD + "Bounds\n x <= 5\nBinaries\n x\nEnd\n", True),
    ("binary with a lower bound", ".lp", LP_HEAD + "Bounds\n x >= -2\n x <= 4\nBinaries\n x\nEnd\n", True),
    ("binary with both bounds", ".lp", LP_HEAD + "Bounds\n -1 <= x <= 3\nBinaries\n x y\nEnd\n", True),
    ("comment after End", ".lp", LP_HEAD + "Bounds\n x <= 5\nEnd\n\\ a comment\n", True),
    ("RHS vector named RHS in the first column", ".mps",
     "NAME t\n" + MPS_ROWS + "RHS\nRHS c 4 e 3\nENDATA\n", False),
    ("RANGES vector named RANGES in the first column", ".mps",
     "NAME t\n" + MPS_ROWS + "RHS\n RHS c 4 e 3\nRANGES\nRANGES e 2\nENDATA\n", False),
    ("OBJSENSE's sense in the first column of the next line", ".mps",
     "NAME t\nOBJSENSE\nMAX\n" + MPS_ROWS + "RHS\n RHS c 4 e 3\nENDATA\n", False),
]


@pytest.mark.parametrize("what,suffix,text,glpk_reads_it", READ_ALIKE, ids=[c[0] for c in READ_ALIKE])
def test_files_of_other_writers_read_as_highs_and_glpk_read_them(what, suffix, text, glpk_reads_it,
                                                                  tmp_path):
    path = tmp_path / ("file" + suffix)
    path.write_text(text)
    m = derozozad.read(str(path))
    m.Params.OutputFlag = 0
    ours = our_result(m)
    if not HAVE_HIGHSPY and not (HAVE_GLPSOL and glpk_reads_it):
        pytest.skip("neither highspy nor glpsol is installed")
    if HAVE_HIGHSPY:
        assert_same(ours, highs_result(str(path)), f"{what}, HiGHS")
    if HAVE_GLPSOL and glpk_reads_it:
        assert_same(ours, glpk_result(str(path), tmp_path), f"{what}, GLPK")
