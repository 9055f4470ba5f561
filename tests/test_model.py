"""The Model object and its life cycle: construction, copying, disposal and
finalisation, attribute routing, the handle lists and pickling."""
import copy
import gc
import pickle

import pytest

import derozozad
from derozozad import Constr, Env, GenConstr, Model, PsdConstr, PsdVar, QuorvexError, SOS, Var
from conftest import LIB, clear_as_the_collector_does, library_handle, new_model

DISPOSED = "The model has been disposed or was never created"
PICKLE_TEXT = "self.cbdata_,self.mdl_ cannot be converted to a Python object for pickling"


@pytest.fixture
def no_default_env():
    derozozad.disposeDefaultEnv()
    yield
    derozozad.disposeDefaultEnv()


def freed(handle):
    """Whether the library has let go of a model handle."""
    return LIB.QVXgetenv(handle) is None


def lists(model):
    return [model.getVars(), model.getConstrs(), model.getSOSs(), model.getGenConstrs(),
            model.getPsdVars(), model.getPsdConstrs()]


def model_with(columns, rows, psd_vars=0):
    """A model wrapped around a library model with `columns` columns, `rows` rows and
    `psd_vars` PSD variables."""
    return new_model(columns, rows=[([0], [1.0], 0.0, 1.0)] * rows, psd_dims=[2] * psd_vars)


# --- construction ---------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs, name", [
    ((), {}, ""), (("diet",), {}, "diet"), (("diet", None), {}, "diet"),
    ((), {"name": "Modèl", "env": Env(empty=True)}, "Modèl"),
    (("n", Env(empty=True), False), {}, "n"), ((), {"empty": 0}, ""),
])
def test_construction(args, kwargs, name, capsys):
    m = Model(*args, **kwargs)
    assert m.ModelName == name and m.NumVars == 0
    assert isinstance(m.Params, derozozad.ParamClass) and m.Params is m.params
    assert lists(m) == [[]] * 6 and len({id(x) for x in lists(m)}) == 6
    m.setParam("MaxTime", 3)
    assert m.Params.MaxTime == 3.0


class SubEnv(Env):
    pass


def test_the_model_takes_its_parameters_from_its_environment(no_default_env, capsys):
    env = SubEnv(empty=True)
    env.setParam("MaxTime", 9)
    m = Model(env=env)
    env.setParam("MaxTime", 4)
    assert m.Params.MaxTime == 9.0  # a copy: the environment's later changes stay there
    env.dispose()
    assert m.Params.MaxTime == 9.0  # and the model outlives it


def test_the_default_environment_is_made_once_and_kept(no_default_env, capsys):
    Model()
    derozozad.setParam("MaxTime", 7)  # reaches the default environment made above
    assert Model().Params.MaxTime == 7.0
    derozozad.disposeDefaultEnv()
    assert Model().Params.MaxTime != 7.0


def test_an_empty_model_holds_no_library_model():
    m = Model("ignored", empty=True)
    assert m.Params is None and m.params is None and lists(m) == [[]] * 6
    assert m.dispose() is None
    for use in (lambda: m.NumVars, lambda: m.getAttr("NumVars"), lambda: m.copy(),
                lambda: m.setParam("MaxTime", 1)):
        with pytest.raises(QuorvexError) as info:
            use()
        assert (info.value.errno, info.value.message) == (-1, DISPOSED)


@pytest.mark.parametrize("args, kwargs, exc, text", [
    ((5,), {}, TypeError, "Argument 'name' has incorrect type (expected str, got int)"),
    ((b"x",), {}, TypeError, "Argument 'name' has incorrect type (expected str, got bytes)"),
    (("x", 5), {}, TypeError, "Argument 'env' has incorrect type (expected derozozad.Env, got int)"),
    ((None,), {}, TypeError, "encoding without a string argument"),
    (("a\x00b",), {}, ValueError, "embedded null character"),
    (("x", None, False, 1), {}, TypeError, "__init__() takes at most 3 positional arguments (4 given)"),
    ((), {"nmae": "x"}, TypeError, "__init__() got an unexpected keyword argument 'nmae'"),
    (("x" * 300,), {}, QuorvexError, None),
])
def test_construction_failures(args, kwargs, exc, text):
    with pytest.raises(exc) as info:
        Model(*args, **kwargs)
    if text is not None:
        assert str(info.value) == text
    else:
        assert info.value.errno == derozozad.QVX.Error.INVALID_ARGUMENT


def test_a_disposed_environment_is_refused():
    env = Env(empty=True)
    env.dispose()
    with pytest.raises(QuorvexError) as info:
        Model(env=env)
    assert info.value.errno == -1


def test_initialising_again_starts_a_new_model():
    m = model_with(2, 1)
    old_params, old_vars, handle = m.Params, m.getVars(), library_handle(m)
    m._kept = 1
    m.__init__("again")
    assert freed(handle) and not freed(library_handle(m))
    assert (m.ModelName, m.NumVars) == ("again", 0) and lists(m) == [[]] * 6
    assert m.Params is not old_params and len(old_vars) == 2
    with pytest.raises(KeyError):
        m._kept
    m.__init__(empty=True)
    assert m.Params is None
    with pytest.raises(QuorvexError):
        m.NumVars


# --- wrapping, copying and the handle lists --------------------------------------------------

@pytest.mark.parametrize("columns, rows, psd_vars", [(0, 0, 0), (3, 2, 0), (1, 4, 2)])
def test_wrapped_models_mirror_the_library(columns, rows, psd_vars):
    m = model_with(columns, rows, psd_vars)
    expected = [(Var, columns), (Constr, rows), (SOS, 0), (GenConstr, 0), (PsdVar, psd_vars),
                (PsdConstr, rows)]
    for handles, (kind, count) in zip(lists(m), expected):
        assert type(handles) is list and len(handles) == count
        assert all(type(h) is kind for h in handles)
    assert isinstance(m.Params, derozozad.ParamClass)


def test_copy_has_new_handles_numbered_alike(capsys):
    m = model_with(3, 2)
    m.setParam("MaxTime", 6)
    m._private = 1
    c = m.copy()
    assert type(c) is Model
    for mine, theirs in zip(lists(m), lists(c)):
        assert len(mine) == len(theirs) and not set(map(id, mine)) & set(map(id, theirs))
    assert (c.NumVars, c.NumConstrs) == (3, 2)
    # Its own parameters, copied, and bound to the copy's environment.
    assert c.Params is c.params and c.Params is not m.Params and c.Params.MaxTime == 6.0
    c.setParam("MaxTime", 1)
    assert m.Params.MaxTime == 6.0
    with pytest.raises(KeyError):
        c._private
    m.dispose()
    assert c.NumVars == 3


class SubModel(Model):
    pass


def test_copy_of_a_subclass_is_a_model():
    assert type(SubModel().copy()) is Model


def test_the_lists_are_the_models_own():
    m = model_with(2, 0)
    assert m.getVars() is m.getVars()
    m.getVars().append("anything")
    assert len(m.getVars()) == 3
    with pytest.raises(TypeError):
        m.getVars(1)


# --- disposal and finalisation ----------------------------------------------------------------

def test_dispose_frees_once_and_every_later_use_is_refused(tmp_path, capsys):
    m = model_with(2, 1)
    handles, handle = m.getVars(), library_handle(m)
    assert m.dispose() is None and freed(handle) and library_handle(m) is None
    assert m.dispose() is None
    assert m.getVars() is handles and len(handles) == 2  # the lists stay
    for use in [lambda: m.NumVars, lambda: m.getAttr("NumVars"), lambda: m.setAttr("ObjCon", 1.0),
                lambda: m.getAttr("LB", handles), lambda: m.setAttr("LB", handles, [0, 0]),
                lambda: m.copy(), lambda: m.reset(), lambda: m.message("x"),
                lambda: m.write(str(tmp_path / "m.lp")), lambda: m.read(str(tmp_path / "p.prm")),
                lambda: m.setParam("MaxTime", 1), lambda: m.resetParams(),
                lambda: m.getParamInfo("MaxTime")]:
        with pytest.raises(QuorvexError) as info:
            use()
        assert (info.value.errno, info.value.message) == (-1, DISPOSED)
    assert m.getAttr("NumVars", []) == []  # nothing to ask the library
    assert capsys.readouterr().out == "" and list(tmp_path.iterdir()) == []


class CountingModel(Model):
    disposals = 0

    def dispose(self):
        CountingModel.disposals += 1
        return Model.dispose(self)


class FailingModel(Model):
    def dispose(self):
        raise ValueError("cannot dispose")


class IdleModel(Model):
    def dispose(self):
        pass


class KeepingModel(Model):
    kept = []

    def dispose(self):
        KeepingModel.kept.append(self)


def test_finalisation_disposes_through_the_object_once(unraisable):
    CountingModel.disposals = 0
    m = CountingModel()
    del m
    gc.collect()
    assert CountingModel.disposals == 1 and unraisable == []


def test_finalisation_reports_a_failing_dispose(unraisable):
    m = FailingModel()
    del m
    gc.collect()
    assert unraisable == [(ValueError, "derozozad.Model.__del__")]


@pytest.mark.parametrize("cls", [Model, IdleModel])
def test_deallocation_frees_what_dispose_left(cls, unraisable):
    m = cls()
    handle = library_handle(m)
    m._self = m  # a cycle: only the collector frees it
    del m
    gc.collect()
    assert freed(handle) and unraisable == []


def test_a_dispose_that_keeps_the_model_brings_it_back(unraisable):
    m = KeepingModel("kept")
    del m
    gc.collect()
    (m,) = KeepingModel.kept
    assert m.ModelName == "kept"  # not disposed: its dispose() did nothing
    KeepingModel.kept.clear()
    del m
    gc.collect()
    assert KeepingModel.kept == [] and unraisable == []


def test_a_cleared_model_holds_none():
    m = model_with(1, 1)
    clear_as_the_collector_does(m)
    assert m.Params is None and m.params is None
    assert lists(m) == [None] * 6
    assert m.NumVars == 1  # the library model stays until the object goes


# --- attribute routing --------------------------------------------------------------------------

def test_public_names_read_and_write_model_attributes():
    m = model_with(3, 1)
    assert m.NumVars == m.getAttr("NumVars") == 3 and m.numconstrs == 1
    m.modelname = "DietProblem"
    assert m.getAttr("ModelName") == "DietProblem"
    m.ObjCon = 2.5
    assert m.objcon == 2.5
    for action in (lambda: m.Nothing, lambda: setattr(m, "Nothing", 1),
                   lambda: setattr(m, "Params", None)):
        with pytest.raises(AttributeError) as info:
            action()
        assert str(info.value).startswith("Attribute `") and "` does not exist" in str(info.value)


def test_private_names_live_in_the_model():
    m, other = Model(empty=True), Model(empty=True)
    m._x = 5
    m._x += 1
    assert m._x == 6
    with pytest.raises(KeyError) as info:
        other._x
    assert info.value.args == ("_x",)
    with pytest.raises(KeyError):
        hasattr(other, "_x")
    with pytest.raises(AttributeError):
        del m._x  # only the generic mechanism deletes


def test_dunder_names_take_the_generic_path():
    m = Model(empty=True)
    with pytest.raises(AttributeError):
        m.__nothing__
    assert not hasattr(m, "__nothing__")
    with pytest.raises(AttributeError):
        m.__nothing__ = 1
    assert m.__getattr__("__class__") is Model


def test_deleting_params_sets_none():
    m = Model()
    del m.Params
    assert m.Params is None and isinstance(m.params, derozozad.ParamClass)
    del m.params
    assert m.params is None
    with pytest.raises(AttributeError):
        del m.NumVars


class RoutedModel(Model):
    def __init__(self):
        super().__init__()
        self._calls = []

    def getAttr(self, attrname, objs=None):
        self._calls.append(("get", attrname))
        return 42

    def setAttr(self, attrname, objs, newvalues=None):
        self._calls.append(("set", attrname, objs))


def test_routing_calls_the_objects_own_methods():
    m = RoutedModel()
    assert m.Anything == 42
    m.Other = 1
    assert m._calls == [("get", "Anything"), ("set", "Other", 1)]


# --- pickling ---------------------------------------------------------------------------------

@pytest.mark.parametrize("action", [
    lambda m: pickle.dumps(m), lambda m: copy.copy(m), lambda m: copy.deepcopy(m),
    lambda m: m.__reduce__(), lambda m: m.__setstate__({}),
], ids=["pickle", "copy", "deepcopy", "reduce", "setstate"])
def test_model_refuses_pickling(action):
    with pytest.raises(TypeError) as info:
        action(Model(empty=True))
    assert str(info.value) == PICKLE_TEXT


def test_model_has_no_text_form_of_its_own():
    assert "__str__" not in Model.__dict__ and "__repr__" not in Model.__dict__
    assert Model.__doc__.strip() == "Represents a mathematical optimization model."
    assert "SIGNATURE:" in Model.__init__.__doc__
