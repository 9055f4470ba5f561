"""Parameters: name matching, typed setting, ParamClass attribute access, the
parameter methods of Model, parameter help and the module-level functions that
act on the models bound to the caller's global names."""
import copy
import pickle

import pytest

import derozozad
from conftest import PARAMS, new_model
from derozozad import Env, ParamClass, QuorvexError

IPM_NAMES = ["IPM/MaxIterations", "IPM/PrimalTolerance", "IPM/DualTolerance",
             "IPM/GapTolerance"]
IPM_LINE = "Matching parameters: %s" % IPM_NAMES
DEFAULTS = {"Method": -1, "MaxTime": 1e20, "MIP/GapRel": 1e-4, "Presolve": -1,
            "MIP/SolutionPoolSize": 10}


def lines(capsys):
    return capsys.readouterr().out.splitlines()


@pytest.fixture
def env():
    e = Env(empty=True)
    yield e
    e.dispose()


@pytest.fixture
def bind():
    """Binds models to global names of this module for the length of a test."""
    names = []

    def bind_(name, model):
        globals()[name] = model
        names.append(name)
        return model

    yield bind_
    for name in names:
        globals().pop(name, None)


# --- name matching ---------------------------------------------------------------------------

@pytest.mark.parametrize("written, canonical", [
    ("MaxTime", "MaxTime"), ("maxtime", "MaxTime"), ("MAXTIME", "MaxTime"),
    ("MIP/GapRel", "MIP/GapRel"), ("mip_gaprel", "MIP/GapRel"), ("Mip_GapRel", "MIP/GapRel"),
    ("mip/GAPREL", "MIP/GapRel"), ("spx_maxiterations", "SPX/MaxIterations"),
    ("MaxTi*", "MaxTime"), ("?ethod", "Method"), ("mip_gap[r]el", "MIP/GapRel"),
    ("MIP/Gap?el", "MIP/GapRel"), ("*Cutoff", "MIP/Cutoff"),
    ("MIP_Detect*", "MIP/DetectDisconnectedComponents"),
])
def test_names_resolving_to_one_parameter(env, capsys, written, canonical):
    assert env.setParam(written, "default") is True
    out = lines(capsys)
    assert len(out) == 1
    assert out[0].startswith("Set parameter %s to value " % canonical)


@pytest.mark.parametrize("written", ["MaxTim", "Max_Time", "time", "", "MaxTime ", "zzz*",
                                     "MIP/Gap", "[]"])
def test_names_matching_nothing(env, capsys, written):
    assert env.setParam(written, 1) is False
    assert lines(capsys) == ["No parameters matching '%s' found" % written]


@pytest.mark.parametrize("pattern, names", [
    ("IPM*", IPM_NAMES),
    ("MIP/Gap*", ["MIP/GapAbs", "MIP/GapRel"]),
    ("mip_gap???", ["MIP/GapAbs", "MIP/GapRel"]),
    ("*tolerance", ["SPX/PrimalTolerance", "SPX/DualTolerance", "IPM/PrimalTolerance",
                    "IPM/DualTolerance", "IPM/GapTolerance", "MIP/IntegerTolerance",
                    "MIP/ObjectiveTolerance"]),
])
def test_patterns_matching_several_parameters(env, capsys, pattern, names):
    assert env.setParam(pattern, 1) is False
    assert lines(capsys) == ["Matching parameters: %s" % names,
                             "No parameters matching '%s' found" % pattern]


def test_every_parameter_name_resolves(env, capsys):
    for name, kind, _ in PARAMS:
        assert env.setParam(name, "default") is True
        assert env.setParam(name.replace("/", "_").upper(), "DEFAULT") is True
    assert len(lines(capsys)) == 2 * len(PARAMS)


class Lowers:
    def __init__(self, value):
        self.value = value

    def lower(self):
        return self.value


class Replaces:
    def __init__(self, value):
        self.value = value

    def replace(self, old, new):
        return self.value


@pytest.mark.parametrize("name, exc", [
    (5, AttributeError), (None, AttributeError), (b"MaxTime", TypeError),
    # replace() and lower() may be anyone's; what they give back must be a str
    (Replaces(Lowers(12345)), TypeError), (Replaces(b"maxtime"), TypeError),
    (Replaces(Lowers("maxtime")), TypeError), (Replaces("maxtime"), None),
])
def test_non_str_name_fails_in_the_normalisation(env, model, capsys, name, exc):
    if exc is None:
        assert env.setParam(name, 1) is True
        assert model.getParamInfo(name)[0] == "MaxTime"
        derozozad.paramHelp(name)
        assert lines(capsys)[1].startswith("MaxTime (float)")
        return
    with pytest.raises(exc):
        env.setParam(name, 1)
    with pytest.raises(exc):
        model.getParamInfo(name)
    with pytest.raises(exc):
        derozozad.paramHelp(name if name is not None else 5)
    assert lines(capsys) == []


# --- typed setting -------------------------------------------------------------------------------

@pytest.fixture
def model():
    return new_model()


@pytest.mark.parametrize("name, value, printed, stored", [
    ("Method", 2.9, "2.9", 2),
    ("Method", -0.5, "-0.5", 0),
    ("Method", True, "True", 1),
    ("Method", "1", "1", 1),
    ("Method", 2, "2", 2),
    ("MaxTime", "10", "10", 10.0),
    ("MaxTime", 10, "10", 10.0),
    ("MaxTime", b"2.5", "b'2.5'", 2.5),
    ("MaxTime", " 7.25 ", " 7.25 ", 7.25),
    ("MIP/GapRel", 0.5, "0.5", 0.5),
    ("SPX/MaxIterations", 2 ** 31 - 1, str(2 ** 31 - 1), 2 ** 31 - 1),
])
def test_values_are_converted_by_the_parameter_type(model, capsys, param_value,
                                                     name, value, printed, stored):
    assert model.setParam(name, value) is None
    assert lines(capsys) == ["Set parameter %s to value %s" % (name, printed)]
    got = param_value(model, name)
    assert got == stored and type(got) is type(stored)


@pytest.mark.parametrize("word", ["default", "DEFAULT", "Default", "dEfAuLt"])
@pytest.mark.parametrize("name, before, default_text", [
    ("Method", 2, "-1"), ("MaxTime", 5.0, "1e+20"), ("MIP/SolutionPoolSize", 3, "10"),
])
def test_default_in_any_case_sets_the_library_default(model, capsys, param_value, word,
                                                       name, before, default_text):
    model.setParam(name, before)
    capsys.readouterr()
    model.setParam(name, word)
    assert lines(capsys) == ["Set parameter %s to value %s" % (name, default_text)]
    assert param_value(model, name) == DEFAULTS[name]


@pytest.mark.parametrize("name, value, exc, text", [
    ("Method", "abc", ValueError, None),
    ("Method", "2.5", ValueError, None),
    ("Method", 2 ** 40, OverflowError, "value too large to convert to int"),
    ("Method", -2 ** 31 - 1, OverflowError, "value too large to convert to int"),
    ("Method", 2 ** 70, OverflowError, None),
    ("Method", float("inf"), OverflowError, None),
    ("Method", None, TypeError, None),
    ("MaxTime", "ten", ValueError, None),
    ("MaxTime", None, TypeError, None),
    ("MaxTime", [1.0], TypeError, None),
])
def test_unconvertible_values_raise_after_the_set_line(model, capsys, param_value,
                                                        name, value, exc, text):
    before = param_value(model, name)
    with pytest.raises(exc) as info:
        model.setParam(name, value)
    if text is not None:
        assert str(info.value) == text
    assert lines(capsys) == ["Set parameter %s to value %s" % (name, value)]
    assert param_value(model, name) == before


@pytest.mark.parametrize("name, value", [("Method", 7), ("MaxTime", -1.0),
                                         ("MIP/SolutionPoolSize", 0)])
def test_values_the_library_refuses(model, capsys, param_value, name, value):
    before = param_value(model, name)
    with pytest.raises(QuorvexError) as info:
        model.setParam(name, value)
    assert info.value.errno == derozozad.QVX.Error.PARAM_SET_ERROR
    assert lines(capsys) == ["Set parameter %s to value %s" % (name, value)]
    assert param_value(model, name) == before


# --- ParamClass -----------------------------------------------------------------------------------

@pytest.mark.parametrize("written, canonical", [
    ("MaxTime", "MaxTime"), ("maxtime", "MaxTime"), ("MAXTIME", "MaxTime"),
    ("mip_gaprel", "MIP/GapRel"), ("MaxTi*", "MaxTime"), ("Method", "Method"),
    ("method", "Method"), ("mip_solutionpoolsize", "MIP/SolutionPoolSize"),
])
def test_reading_parameters_as_attributes(model, capsys, written, canonical):
    value = getattr(model.Params, written)
    assert value == DEFAULTS[canonical]
    assert type(value) is type(DEFAULTS[canonical])
    assert model.Params.__getattr__(written) == value
    assert lines(capsys) == []


@pytest.mark.parametrize("name, printed", [
    ("Nope", []), ("MaxTim", []), ("zzz*", []), ("IPM*", [IPM_LINE]),
])
def test_reading_a_name_matching_no_single_parameter(model, capsys, name, printed):
    with pytest.raises(AttributeError) as info:
        getattr(model.Params, name)
    assert str(info.value) == "Param `%s` does not exist" % name
    assert lines(capsys) == printed


def test_ordinary_lookup_comes_first(model):
    p = model.Params
    assert p.__class__ is ParamClass
    assert callable(p.__getattr__)
    assert p.__doc__ == ParamClass.__doc__


def test_getattr_called_directly_needs_a_str(model):
    with pytest.raises(TypeError) as info:
        model.Params.__getattr__(5)
    assert str(info.value) == "Argument 'name' has incorrect type (expected str, got int)"


def test_assigning_parameters_as_attributes(model, capsys, param_value):
    p = model.Params
    p.MaxTime = 5
    p.mip_gaprel = "0.25"
    assert lines(capsys) == ["Set parameter MaxTime to value 5",
                             "Set parameter MIP/GapRel to value 0.25"]
    assert p.MaxTime == 5.0 and param_value(model, "MIP/GapRel") == 0.25
    assert model.params.MaxTime == 5.0


@pytest.mark.parametrize("name", ["Nope", "__doc__", "IPM*", "_private"])
def test_assigning_a_name_matching_nothing_only_prints(model, capsys, name):
    before = lines(capsys)
    setattr(model.Params, name, 1)
    out = lines(capsys)
    assert out[-1] == "No parameters matching '%s' found" % name
    assert out[:-1] == ([IPM_LINE] if name == "IPM*" else [])
    assert model.Params.__doc__ == ParamClass.__doc__
    assert before == []


def test_attribute_assignment_needs_a_str_name(model):
    with pytest.raises(TypeError) as info:
        ParamClass.__setattr__(model.Params, 5, 1)
    assert str(info.value) == "Argument 'name' has incorrect type (expected str, got int)"


def test_assignment_errors_propagate(model, capsys):
    with pytest.raises(ValueError):
        model.Params.Method = "abc"
    assert lines(capsys) == ["Set parameter Method to value abc"]


@pytest.mark.parametrize("name", ["MaxTime", "Nope"])
def test_deleting_a_parameter_attribute_fails(model, name):
    with pytest.raises(AttributeError):
        delattr(model.Params, name)


@pytest.mark.parametrize("action", [
    lambda p: pickle.dumps(p), lambda p: copy.copy(p), lambda p: p.__reduce__(),
    lambda p: p.__setstate__(None),
], ids=["pickle", "copy", "reduce", "setstate"])
def test_paramclass_refuses_pickling(model, action):
    with pytest.raises(TypeError) as info:
        action(model.Params)
    assert str(info.value) == "self.env_ cannot be converted to a Python object for pickling"


def test_paramclass_made_directly_refuses_parameter_access(capsys):
    p = ParamClass()
    with pytest.raises(QuorvexError):
        p.MaxTime
    with pytest.raises(QuorvexError):
        p.MaxTime = 3
    with pytest.raises(AttributeError):
        p.Nope


def test_paramclass_has_no_instance_dictionary(model):
    assert not hasattr(model.Params, "__dict__")


def test_models_outlive_the_environment_they_were_made_in(capsys):
    m = new_model()  # the environment it was made from is already freed
    m.setParam("MaxTime", 8)
    assert m.Params.MaxTime == 8.0
    derozozad.disposeDefaultEnv()
    assert m.getParamInfo("MaxTime")[2] == 8.0


def test_each_model_has_its_own_parameters(capsys):
    a, b = new_model(), new_model()
    a.setParam("MaxTime", 3)
    assert (a.Params.MaxTime, b.Params.MaxTime) == (3.0, 1e20)


# --- Model parameter methods -----------------------------------------------------------------

def test_model_resetparams(model, capsys, param_value):
    model.setParam("Method", 2)
    model.setParam("MaxTime", 9)
    assert model.resetParams() is None
    assert param_value(model, "Method") == -1 and param_value(model, "MaxTime") == 1e20


@pytest.mark.parametrize("name, expected", [
    ("MaxTime", ("MaxTime", float, 1e20, 0.0, 1e20, 1e20)),
    ("maxti*", ("MaxTime", float, 1e20, 0.0, 1e20, 1e20)),
    ("Method", ("Method", int, -1, -1, 2, -1)),
    ("mip_solutionpoolsize", ("MIP/SolutionPoolSize", int, 10, 1, 2 ** 31 - 1, 10)),
    ("MIP/Cutoff", ("MIP/Cutoff", float, 1e20, -1e20, 1e20, 1e20)),
])
def test_getparaminfo(model, capsys, name, expected):
    info = model.getParamInfo(name)
    assert info == expected
    assert info[1] is expected[1]
    assert all(type(v) is expected[1] for v in info[2:])
    assert lines(capsys) == []


def test_getparaminfo_shows_the_current_value(model, capsys):
    model.setParam("MaxTime", 4)
    assert model.getParamInfo("MaxTime")[2] == 4.0


@pytest.mark.parametrize("name, printed", [("Nope", []), ("IPM*", [IPM_LINE])])
def test_getparaminfo_without_a_single_match(model, capsys, name, printed):
    assert model.getParamInfo(name) is None
    assert lines(capsys) == printed


@pytest.mark.parametrize("call", [
    lambda m: m.setParam("MaxTime"), lambda m: m.setParam("MaxTime", 1, 2),
    lambda m: m.resetParams(1), lambda m: m.getParamInfo(), lambda m: m.getParamInfo("a", "b"),
])
def test_model_method_argument_counts(model, call):
    with pytest.raises(TypeError):
        call(model)


def test_model_setparam_keywords(model, capsys, param_value):
    model.setParam(name="MaxTime", value=6)
    assert param_value(model, "MaxTime") == 6.0
    assert model.getParamInfo(name="MaxTime")[2] == 6.0


# --- Model.Params / Model.params ----------------------------------------------------------------

def test_params_properties_share_one_bound_object(model):
    assert isinstance(model.Params, ParamClass)
    assert model.Params is model.params


@pytest.mark.parametrize("prop", ["Params", "params"])
def test_params_property_setter(model, prop):
    descriptor = getattr(derozozad.Model, prop)
    other = "params" if prop == "Params" else "Params"
    original = getattr(model, other)
    with pytest.raises(TypeError) as info:
        descriptor.__set__(model, 5)
    assert str(info.value) == "Cannot convert int to derozozad.ParamClass"
    with pytest.raises(TypeError) as info:
        descriptor.__set__(model, "x")
    assert str(info.value) == "Cannot convert str to derozozad.ParamClass"
    descriptor.__set__(model, None)
    assert getattr(model, prop) is None
    assert getattr(model, other) is original
    descriptor.__set__(model, original)
    assert getattr(model, prop) is original
    descriptor.__delete__(model)
    assert getattr(model, prop) is None

    class SubParams(ParamClass):
        pass

    sub = SubParams()
    descriptor.__set__(model, sub)
    assert getattr(model, prop) is sub


# --- paramHelp -----------------------------------------------------------------------------------

def help_block(name, kind, desc):
    return ["%s (%s)" % (name, kind.__name__), "    %s" % desc]


def test_paramhelp_without_a_name_lists_every_parameter(capsys):
    assert derozozad.paramHelp() is None
    expected = []
    for row in PARAMS:
        expected += help_block(*row)
    out = lines(capsys)
    assert out == expected
    assert out[0] == "Method (int)" and out[-2] == "MIP/Cutoff (float)"


@pytest.mark.parametrize("name", ["MaxTime", "maxtime", "MAXTIME"])
def test_paramhelp_for_one_name(capsys, name):
    derozozad.paramHelp(name)
    assert lines(capsys) == ["MaxTime (float)", "    Set the maximum solve time"]


@pytest.mark.parametrize("name", ["mip/gaprel", "MIP_GapRel"])
def test_paramhelp_with_slash_or_underscore(capsys, name):
    derozozad.paramHelp(name=name)
    assert lines(capsys) == ["MIP/GapRel (float)", "    Set relative gap allowed for a MIP model"]


@pytest.mark.parametrize("name, printed", [
    ("MaxTi*", ["Matching parameters: ['MaxTime']"]),
    ("zzz*", ["Matching parameters: []"]),
    ("IPM*", [IPM_LINE]),
    ("?ethod", ["Matching parameters: ['Method']"]),
    ("nope", []),
    ("MaxTim", []),
    ("mip_gap[r]el", []),
])
def test_paramhelp_patterns_and_unknown_names(capsys, name, printed):
    assert derozozad.paramHelp(name) is None
    assert lines(capsys) == printed


def test_paramhelp_argument_count(capsys):
    with pytest.raises(TypeError):
        derozozad.paramHelp("a", "b")
    assert lines(capsys) == []


# --- models() and the module parameter functions ------------------------------------------------

def test_models_without_any(capsys):
    local_model = new_model()
    assert derozozad.models() is None
    assert lines(capsys) == ["No models currently loaded"]
    assert local_model is not None


def test_models_lists_each_global_name(bind, capsys):
    m = bind("alpha_model", new_model())
    bind("beta_model", new_model())
    bind("gamma_model", m)
    derozozad.models()
    out = lines(capsys)
    assert out[0] == "Currently loaded models:"
    assert [line.split(" : ")[0] for line in out[1:]] == [
        "alpha_model", "beta_model", "gamma_model"]
    assert out[1] == "alpha_model : %s" % str(m)
    assert out[3] == "gamma_model : %s" % str(m)
    assert str(m).startswith("<derozozad.Model object at 0x")


def test_models_are_looked_up_in_the_running_code_globals(capsys, param_value):
    m = new_model()
    namespace = {"derozozad": derozozad, "found": m}
    exec("derozozad.models()\nderozozad.setParam('MaxTime', 12)", namespace)
    out = lines(capsys)
    assert out == ["Currently loaded models:", "found : %s" % str(m),
                   "Set parameter MaxTime to value 12"]
    assert param_value(m, "MaxTime") == 12.0
    derozozad.models()
    assert lines(capsys) == ["No models currently loaded"]


def test_names_from_the_constants_object_are_accepted(model, capsys, param_value):
    model.setParam(derozozad.QVX.Param.MIP_GapRel, 0.5)
    assert param_value(model, "MIP/GapRel") == 0.5
    assert getattr(model.Params, derozozad.QVX.Param.MIP_GapRel) == 0.5


def test_module_setparam_reaches_every_global_model(bind, capsys, param_value):
    derozozad.disposeDefaultEnv()
    a = bind("model_a", new_model())
    b = bind("model_b", new_model())
    hidden = new_model()
    holder = [new_model()]
    assert derozozad.setParam("MaxTime", 7) is None
    assert lines(capsys) == ["Set parameter MaxTime to value 7"] * 2
    assert param_value(a, "MaxTime") == param_value(b, "MaxTime") == 7.0
    assert param_value(hidden, "MaxTime") == param_value(holder[0], "MaxTime") == 1e20


def test_module_setparam_once_per_global_name(bind, capsys):
    m = bind("model_a", new_model())
    bind("model_again", m)
    derozozad.setParam("nope", 1)
    assert lines(capsys) == ["No parameters matching 'nope' found"] * 2


def test_module_setparam_stops_at_the_first_error(bind, capsys, param_value):
    a = bind("model_a", new_model())
    b = bind("model_b", new_model())
    with pytest.raises(QuorvexError):
        derozozad.setParam("Method", 9)
    assert lines(capsys) == ["Set parameter Method to value 9"]
    assert param_value(a, "Method") == param_value(b, "Method") == -1


def test_module_setparam_with_nothing_to_set(capsys):
    derozozad.disposeDefaultEnv()
    assert derozozad.setParam("MaxTime", 1) is None
    assert lines(capsys) == []


def test_module_resetparams(bind, capsys, param_value):
    a = bind("model_a", new_model())
    hidden = new_model()
    a.setParam("MaxTime", 3)
    hidden.setParam("MaxTime", 3)
    assert derozozad.resetParams() is None
    assert param_value(a, "MaxTime") == 1e20
    assert param_value(hidden, "MaxTime") == 3.0


def test_module_readparams(bind, capsys, param_value, tmp_path):
    path = tmp_path / "in.prm"
    path.write_text("MaxTime 9\nmethod 1\n")
    a = bind("model_a", new_model())
    b = bind("model_b", new_model())
    assert derozozad.readParams(str(path)) is None
    assert [param_value(m, n) for m in (a, b) for n in ("MaxTime", "Method")] == [9.0, 1] * 2
    assert lines(capsys) == []


def test_module_functions_pass_over_models_without_parameters(bind, capsys, param_value,
                                                              tmp_path):
    path = tmp_path / "in.prm"
    path.write_text("MaxTime 9\n")
    live = bind("model_live", new_model())
    bind("model_gone", derozozad.Model(empty=True))
    gone = bind("model_disposed", new_model())
    gone.dispose()
    derozozad.readParams(str(path))
    assert param_value(live, "MaxTime") == 9.0
    derozozad.setParam("MaxTime", 4)
    assert param_value(live, "MaxTime") == 4.0
    derozozad.resetParams()
    assert param_value(live, "MaxTime") != 4.0
    capsys.readouterr()
    derozozad.models()
    assert len(lines(capsys)) == 4  # listed all the same


@pytest.mark.parametrize("content, errno", [
    (None, -1001), ("Nope 1\n", -4000), ("MaxTime\n", -1100),
])
def test_module_readparams_failure(bind, capsys, param_value, tmp_path, content, errno):
    path = tmp_path / "in.prm"
    if content is not None:
        path.write_text(content)
    a = bind("model_a", new_model())
    with pytest.raises(QuorvexError) as info:
        derozozad.readParams(str(path))
    assert info.value.errno == errno
    assert param_value(a, "MaxTime") == 1e20


def test_module_function_argument_counts():
    for call in (lambda: derozozad.setParam("MaxTime"), lambda: derozozad.readParams(),
                 lambda: derozozad.resetParams(1), lambda: derozozad.writeParams(),
                 lambda: derozozad.models(1), lambda: derozozad.version(1)):
        with pytest.raises(TypeError):
            call()


def test_version():
    v = derozozad.version()
    assert type(v) is tuple and len(v) == 3
    assert all(type(x) is int for x in v)
    assert v == (1, 0, 0)


@pytest.mark.parametrize("args, kwargs", [(("true",), {}), (("exit 3",), {}),
                                          ((), {"command": "true"})])
def test_system_returns_none(args, kwargs):
    assert derozozad.system(*args, **kwargs) is None


def test_system_passes_errors_on():
    with pytest.raises(TypeError):
        derozozad.system()
    with pytest.raises(TypeError):
        derozozad.system("true", "false")
