"""Model attributes through getAttr and setAttr, reset and message, and model
files: Model.write, Model.read and the module function read."""
import bz2
import gzip
import os
import pathlib

import numpy as np
import pytest
import scipy.sparse as sp

import derozozad
from derozozad import Env, Model, QuorvexError
from conftest import name_vars, new_model, new_var

E = derozozad.QVX.Error
FOREIGN = "Argument 'objs' holds an object of another model"
UNDEFINED = derozozad.QVX.UNDEFINED


@pytest.fixture
def model():
    """Three columns x0..x2 (objective 1, 2, 3), two rows, one SOS, one PSD variable."""
    return new_model(3, obj=[1.0, 2.0, 3.0], lb=[0.0, 1.0, 2.0], ub=[10.0, 20.0, 30.0],
                     rows=[([0, 1], [1.0, 1.0], 1.0, 5.0), ([1, 2], [1.0, -1.0], -2.0, 2.0)],
                     psd_dims=[2], sos=[(1, [0, 1])])


@pytest.fixture
def no_default_env():
    derozozad.disposeDefaultEnv()
    yield
    derozozad.disposeDefaultEnv()


def columns(m):
    return [new_var(m, j) for j in range(3)]


def starts(m):
    return m.getAttr("Start", columns(m))


# --- model attributes ---------------------------------------------------------------------------

@pytest.mark.parametrize("name, kind, value", [
    ("NumVars", np.int32, 3), ("numconstrs", np.int32, 2), ("NumPsdVars", np.int32, 1),
    ("NUMSOS", np.int32, 1), ("ModelSense", np.int32, 1), ("ObjCon", np.float64, 0.0),
    ("ModelName", str, "m"),
])
def test_model_attributes_read_as_one_value(model, name, kind, value):
    got = model.getAttr(name)
    assert type(got) is kind and got == value
    assert model.getAttr(name, None) == value


@pytest.mark.parametrize("name, value", [
    ("ModelName", "DietProblem"), ("objcon", 2.5), ("ModelSense", -1), ("MODELSENSE", 1.0),
])
def test_model_attributes_written(model, name, value):
    assert model.setAttr(name, value) is None
    assert model.getAttr(name) == value


@pytest.mark.parametrize("call, exc, text", [
    (lambda m: m.getAttr("Nothing"), AttributeError, "Attribute `Nothing` does not exist"),
    (lambda m: m.setAttr("Nothing", 1), AttributeError, "Attribute `Nothing` does not exist"),
    (lambda m: m.getAttr("LB"), AttributeError, "Attribute `LB` does not exist"),
    (lambda m: m.setAttr("ModelSense", 3), QuorvexError, None),
    (lambda m: m.getAttr(5), TypeError,
     "Argument 'attrname' has incorrect type (expected str, got int)"),
    (lambda m: m.setAttr(None, 1, 1), TypeError,
     "Argument 'attrname' has incorrect type (expected str, got NoneType)"),
    (lambda m: m.getAttr(), TypeError, "getAttr() takes at least 1 positional argument (0 given)"),
    (lambda m: m.setAttr("ObjCon"), TypeError,
     "setAttr() takes at least 2 positional arguments (1 given)"),
])
def test_model_attribute_failures(model, call, exc, text):
    with pytest.raises(exc) as info:
        call(model)
    if text is not None:
        assert str(info.value) == text
    assert model.getAttr("ModelSense") == 1


# --- object attributes: what is refused before the engine ---------------------------------------

def objects(m):
    return {"x": m.getVars(), "c": m.getConstrs(), "s": m.getSOSs(), "pv": m.getPsdVars(),
            "pc": m.getPsdConstrs()}


@pytest.mark.parametrize("call, exc, text", [
    (lambda o, f: ("getAttr", "X", o["s"][0]), TypeError, "type SOS temporary not support"),
    (lambda o, f: ("getAttr", "X", [o["s"][0], o["x"][0]]), TypeError,
     "type SOS temporary not support"),
    (lambda o, f: ("setAttr", "LB", object(), 1.0), TypeError,
     "type object temporary not support"),
    (lambda o, f: ("getAttr", "X", ["x0"]), TypeError, "type str temporary not support"),
    # the kind comes from the first object and must be that of the attribute
    (lambda o, f: ("getAttr", "X", o["c"][0]), AttributeError, "Attribute `X` does not exist"),
    (lambda o, f: ("getAttr", "LB", o["pv"]), AttributeError, "Attribute `LB` does not exist"),
    (lambda o, f: ("setAttr", "RHS", o["pc"], [1.0, 1.0]), AttributeError,
     "Attribute `RHS` does not exist"),
    (lambda o, f: ("getAttr", "X", f["x"][0]), QuorvexError, FOREIGN),
    (lambda o, f: ("getAttr", "LB", [o["x"][0], f["x"][1]]), QuorvexError, FOREIGN),
    (lambda o, f: ("setAttr", "LB", f["x"][0], 1.0), QuorvexError, FOREIGN),
    (lambda o, f: ("setAttr", "RHS", o["c"] + f["c"], [1.0] * 4), QuorvexError, FOREIGN),
    (lambda o, f: ("setAttr", "LB", o["x"][0], [0.0]), ValueError, "invalid newvalues"),
    (lambda o, f: ("setAttr", "LB", o["x"], 0.0), ValueError, "invalid newvalues"),
    (lambda o, f: ("setAttr", "LB", o["x"], np.float64(0.0)), ValueError, "invalid newvalues"),
    (lambda o, f: ("setAttr", "LB", None, 0.0), ValueError, "objs is None"),
    (lambda o, f: ("setAttr", "LB", o["x"], [0.0, 1.0]), ValueError,
     "objs and newvalues differ in length"),
    (lambda o, f: ("setAttr", "LB", o["x"][:1], np.zeros(3)), ValueError,
     "objs and newvalues differ in length"),
    (lambda o, f: ("setAttr", "Nothing", [], [1.0]), ValueError,
     "objs and newvalues differ in length"),
])
def test_objects_refused_before_the_engine(model, call, exc, text):
    other = new_model(3, rows=[([0], [1.0], 0.0, 1.0)] * 2)
    method, *args = call(objects(model), objects(other))
    with pytest.raises(exc) as info:
        getattr(model, method)(*args)
    assert str(info.value) == text
    if exc is QuorvexError:
        assert info.value.errno == -1
    assert model.getAttr("LB", columns(model)) == [0.0, 1.0, 2.0]


@pytest.mark.parametrize("name, values", [
    ("LB", [[1.0, 2.0], [3.0, 4.0]]), ("VType", [["B", "I"], ["C", "B"]]),
    ("VarName", np.array([["a", "b"], ["c", "d"]], dtype=object)),
])
def test_one_value_per_object_when_the_values_hold_more(model, name, values):
    """As many values as objects at the top, but more once flattened: refused, nothing set."""
    before = [model.getAttr(n, columns(model)[:2]) for n in ("LB", "VType", "VarName")]
    with pytest.raises(ValueError) as info:
        model.setAttr(name, columns(model)[:2], values)
    assert str(info.value) == "more values than objects to set"
    assert [model.getAttr(n, columns(model)[:2]) for n in ("LB", "VType", "VarName")] == before


@pytest.mark.parametrize("form", [sp.csr_matrix, sp.csr_array, sp.coo_array, sp.csc_array])
def test_values_from_a_sparse_matrix_or_array(model, form):
    # A sparse array has no len(): its rows are counted by its shape.
    model.setAttr("UB", columns(model), form(np.array([[4.0], [0.0], [6.0]])))
    assert model.getAttr("UB", columns(model)) == [4.0, 0.0, 6.0]
    with pytest.raises(ValueError) as info:
        model.setAttr("UB", columns(model), form(np.ones((1, 3))))
    assert str(info.value) == "objs and newvalues differ in length"
    assert model.getAttr("UB", columns(model)) == [4.0, 0.0, 6.0]


def test_empty_object_lists_ask_nothing(model):
    m = model
    for name in ("X", "Nothing", "lb"):
        got = m.getAttr(name, [])
        assert got == [] and type(got) is list and got is not m.getAttr(name, [])
        assert m.getAttr(name, ()) == [] and m.getAttr(name, np.array([])) == []
        assert m.setAttr(name, [], []) is None and m.setAttr(name, (), np.array([])) is None
    m.dispose()
    assert m.getAttr("X", []) == [] and m.setAttr("X", [], []) is None


# --- reset and message ---------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, kept", [
    ((), {}, True), ((0,), {}, True), ((1,), {}, False), ((), {"clearall": True}, False),
])
def test_reset(model, args, kwargs, kept):
    model.setAttr("Start", columns(model), [1.0, 2.0, 3.0])
    assert model.reset(*args, **kwargs) is None
    assert starts(model) == ([1.0, 2.0, 3.0] if kept else [UNDEFINED] * 3)


@pytest.mark.parametrize("value, exc", [
    ("1", TypeError), (None, TypeError), (2 ** 40, OverflowError), (7, QuorvexError),
])
def test_reset_refuses(model, value, exc):
    model.setAttr("Start", columns(model), [1.0, 2.0, 3.0])
    with pytest.raises(exc):
        model.reset(value)
    assert starts(model) == [1.0, 2.0, 3.0]


def test_message_writes_a_log_line(model, capfd, tmp_path):
    log = tmp_path / "m.log"
    m = Model(env=Env(str(log)))
    capfd.readouterr()
    assert m.message("building done ü") is None
    assert "building done ü" in capfd.readouterr().out
    assert "building done ü" in log.read_text()
    for text, exc in (("a\x00b", ValueError), (5, TypeError), (None, TypeError)):
        with pytest.raises(exc):
            m.message(text)


# --- files --------------------------------------------------------------------------------------

def counts(m):
    return [m.NumVars, m.NumConstrs, m.getAttr("NumNZs"), len(m.getVars()), len(m.getConstrs()),
            len(m.getPsdConstrs())]


def plain(model):
    return new_model(3, obj=[1.0, 2.0, 3.0], lb=[0.0, 1.0, 2.0], ub=[10.0, 20.0, 30.0],
                     rows=[([0, 1], [1.0, 1.0], 1.0, 5.0), ([1, 2], [1.0, -1.0], -2.0, 2.0)])


@pytest.mark.parametrize("suffix", [".lp", ".mps", ".qps", ".lp.gz", ".mps.bz2"])
def test_write_then_read_gives_the_same_model(suffix, tmp_path, capfd):
    m = plain(None)
    name_vars(m, ["x", "y", "z"])
    m.write(str(tmp_path / ("a" + suffix)))
    opened = {".gz": gzip.open, ".bz2": bz2.open}.get(suffix[suffix.rindex("."):], open)
    with opened(tmp_path / ("a" + suffix), "rt") as f:
        assert "y" in f.read()
    r = derozozad.read(str(tmp_path / ("a" + suffix)))
    assert type(r) is Model and counts(r) == [3, 2, 4, 3, 2, 2]
    assert isinstance(r.Params, derozozad.ParamClass) and r.Params is r.params
    r.write(str(tmp_path / "b.lp"))
    m.write(str(tmp_path / "c.lp"))
    assert (tmp_path / "b.lp").read_text() == (tmp_path / "c.lp").read_text()


def test_model_read_applies_parameters_and_starts(model, tmp_path, capsys):
    name_vars(model, ["x", "y", "z"])
    model.setAttr("Start", columns(model), [1.0, 2.0, 3.0])
    model.setParam("MaxTime", 5)
    model.write(str(tmp_path / "p.prm"))
    model.write(str(tmp_path / "s.mst"))
    other = model.copy()
    other.reset(1)
    other.resetParams()
    lists = [other.getVars(), other.getConstrs()]
    assert other.read(str(tmp_path / "p.prm")) is None
    assert other.read(str(tmp_path / "s.mst")) is None
    assert other.Params.MaxTime == 5.0 and starts(other) == [1.0, 2.0, 3.0]
    assert [other.getVars(), other.getConstrs()] == lists
    with pytest.raises(QuorvexError) as info:
        other.read(str(tmp_path / "missing.prm"))
    assert info.value.errno == E.FILE_READ_ERROR


def test_model_read_never_changes_the_structure(model, tmp_path):
    plain(None).write(str(tmp_path / "a.lp"))
    with pytest.raises(QuorvexError) as info:
        model.read(str(tmp_path / "a.lp"))
    assert info.value.errno == E.FORMAT_ERROR and model.NumPsdVars == 1


def test_module_read_in_a_given_environment(tmp_path, capsys):
    plain(None).write(str(tmp_path / "a.mps"))
    env = Env(empty=True)
    env.setParam("MaxTime", 8)
    r = derozozad.read(filename=str(tmp_path / "a.mps"), env=env)
    assert r.Params.MaxTime == 8.0 and r.NumVars == 3


@pytest.mark.parametrize("args, exc, text", [
    ((5,), TypeError, "expected str, bytes or os.PathLike object, not int"),
    (("a.lp", 5), TypeError, "Cannot convert int to derozozad.Env"),
    (("a.lp", [Env]), TypeError, "Cannot convert list to derozozad.Env"),
    (("missing.lp",), QuorvexError, "Cannot open the file for reading."),
    (("bad.lp",), QuorvexError, None),
    (("a.xyz",), QuorvexError, None),
])
def test_module_read_failures(args, exc, text, tmp_path, no_default_env, capfd):
    (tmp_path / "bad.lp").write_text("this is no model\n")
    (tmp_path / "a.xyz").write_text("\n")
    args = (str(tmp_path / args[0]) if isinstance(args[0], str) else args[0],) + args[1:]
    with pytest.raises(exc) as info:
        derozozad.read(*args)
    if text is not None:
        assert str(info.value) == text
    if exc is QuorvexError:
        assert info.value.errno in (E.FILE_READ_ERROR, E.FORMAT_ERROR)
        # The default environment was made first, and stays.
        derozozad.setParam("MaxTime", 1)
        assert "Set parameter MaxTime" in capfd.readouterr().out


def test_module_read_refuses_a_disposed_environment(tmp_path):
    plain(None).write(str(tmp_path / "a.lp"))
    env = Env(empty=True)
    env.dispose()
    with pytest.raises(QuorvexError) as info:
        derozozad.read(str(tmp_path / "a.lp"), env)
    assert info.value.errno == -1


@pytest.mark.parametrize("path", [pathlib.Path, lambda name: os.fsencode(str(name)),
                                  lambda name: type("Named", (), {"__fspath__": lambda s: str(name)})()])
def test_file_names_may_be_path_like_or_bytes(path, tmp_path, capsys):
    # Every file name is taken as open() takes it.
    m = plain(None)
    m.write(path(tmp_path / "a.lp"))
    m.write(path(tmp_path / "p.prm"))
    assert derozozad.read(path(tmp_path / "a.lp")).NumVars == 3
    m.read(path(tmp_path / "p.prm"))
    derozozad.writeParams(path(tmp_path / "q.prm"))
    derozozad.readParams(path(tmp_path / "q.prm"))
    env = Env(empty=True)
    env.writeParams(path(tmp_path / "e.prm"))
    assert (tmp_path / "e.prm").exists() and (tmp_path / "q.prm").exists()
    Env(pathlib.Path(tmp_path / "log.txt")).dispose()
    assert (tmp_path / "log.txt").exists()
    with pytest.raises(ValueError):
        m.write(path(tmp_path / "a\0.lp"))


@pytest.mark.parametrize("call, errno", [
    (lambda m, d: m.write(str(d / "missing" / "a.lp")), E.DIRECTORY_ERROR),
    (lambda m, d: m.write(str(d / "a.sol")), E.NO_SOLN),
    (lambda m, d: m.write(str(d / "a.xyz")), E.FORMAT_ERROR),
])
def test_write_failures(call, errno, tmp_path):
    with pytest.raises(QuorvexError) as info:
        call(plain(None), tmp_path)
    assert info.value.errno == errno
