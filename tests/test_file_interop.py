"""Model files the library writes, read by other solvers: HiGHS (highspy) reads our
.mps and .lp files and GLPK (glpsol) our .lp files to the same optimum as our own
solve. The models are the library tests' sample models (the fuzz seeds written
from them) and GLPK's example MIPs converted by glpsol. Each part is skipped
when its tool is missing; none of the tools is a dependency of the package."""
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


def glpk_result(path, tmp_path):
    report = tmp_path / "glpsol.txt"
    run = subprocess.run(["glpsol", "--lp", path, "-o", str(report)], capture_output=True,
                         text=True, timeout=300)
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
