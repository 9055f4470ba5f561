"""Env: creation, parameters given at creation, start, reset, writing, disposal,
finalisation and pickling; and the module's default environment."""
import copy
import gc
import os
import pickle

import pytest

import derozozad
from derozozad import Env, QuorvexError

PICKLE_TEXT = "self.env_ cannot be converted to a Python object for pickling"
DISPOSED_USES = [
    ("start", ()), ("resetParam", ()), ("setParam", ("MaxTime", 5)),
    ("writeParams", ("unused.prm",)),
]


def written_params(env, path):
    """The "Name value" lines that the environment writes to a parameter file."""
    env.writeParams(str(path))
    lines = path.read_text().splitlines()
    return [line for line in lines if line and not line.startswith("#")]


# --- creation ------------------------------------------------------------------------------

@pytest.mark.parametrize("args, kwargs", [
    ((), {}), (("",), {}), ((), {"empty": True}), ((None, True), {}),
    ((), {"logfilename": None, "empty": 1}), ((), {"empty": False, "params": None}),
    ((), {"empty": 1.5}), (("", 0, {}), {}),
])
def test_creation_succeeds(args, kwargs, tmp_path):
    env = Env(*args, **kwargs)
    assert env.start() is None
    assert env.setParam("MaxTime", 3) is True
    assert written_params(env, tmp_path / "p.prm") == ["MaxTime 3"]
    env.dispose()


def test_log_file_is_created(tmp_path):
    path = tmp_path / "lög file.log"
    env = Env(str(path))
    assert path.exists()
    env.dispose()


def test_empty_environment_never_looks_at_the_log_file_name(tmp_path):
    Env(str(tmp_path / "never.log"), empty=True).dispose()
    assert not (tmp_path / "never.log").exists()


def test_log_file_in_a_missing_directory_fails(tmp_path):
    with pytest.raises(QuorvexError) as info:
        Env(str(tmp_path / "missing" / "x.log"))
    assert info.value.errno == derozozad.QVX.Error.DIRECTORY_ERROR
    assert info.value.message == QuorvexError(info.value.errno).message


@pytest.mark.parametrize("args, kwargs, exc, text", [
    ((5,), {}, TypeError, "Argument 'logfilename' has incorrect type (expected str, got int)"),
    ((b"x.log",), {}, TypeError,
     "Argument 'logfilename' has incorrect type (expected str, got bytes)"),
    ((), {"params": []}, TypeError,
     "Argument 'params' has incorrect type (expected dict, got list)"),
    ((), {"params": ("MaxTime", 1)}, TypeError,
     "Argument 'params' has incorrect type (expected dict, got tuple)"),
    ((), {"empty": "x"}, TypeError, "an integer is required"),
    ((), {"empty": None}, TypeError, "an integer is required"),
    ((), {"empty": 2 ** 40}, OverflowError, "value too large to convert to int"),
    (("", False, None, 4), {}, TypeError,
     "__init__() takes at most 3 positional arguments (4 given)"),
    ((), {"logname": "x"}, TypeError, None),
    ((None,), {}, TypeError, None),
])
def test_bad_arguments(args, kwargs, exc, text, capsys):
    with pytest.raises(exc) as info:
        Env(*args, **kwargs)
    if text is not None:
        assert str(info.value) == text
    assert capsys.readouterr().out == ""


def test_params_are_set_after_creation_in_dict_order(tmp_path, capsys):
    env = Env(empty=True, params={"MaxTime": 10, "nope": 1, "method": 2})
    assert capsys.readouterr().out.splitlines() == [
        "Set parameter MaxTime to value 10",
        "No parameters matching 'nope' found",
        "Set parameter Method to value 2",
    ]
    assert sorted(written_params(env, tmp_path / "p.prm")) == ["MaxTime 10", "Method 2"]


def test_params_error_leaves_the_constructor_after_the_set_line(capsys):
    with pytest.raises(ValueError):
        Env(empty=True, params={"Method": "abc", "MaxTime": 1})
    assert capsys.readouterr().out.splitlines() == ["Set parameter Method to value abc"]


class RecordingEnv(Env):
    def __init__(self, *args, **kwargs):
        self.calls = []
        super().__init__(*args, **kwargs)

    def setParam(self, paramname, newvalue):
        self.calls.append((paramname, newvalue))
        return Env.setParam(self, paramname, newvalue)


def test_constructor_uses_an_overriding_setparam(capsys):
    env = RecordingEnv(empty=True, params={"MaxTime": 4})
    assert env.calls == [("MaxTime", 4)]
    assert capsys.readouterr().out == "Set parameter MaxTime to value 4\n"


# --- methods ---------------------------------------------------------------------------------

def test_setparam_returns_true_or_false(capsys):
    env = Env(empty=True)
    assert env.setParam("MaxTime", 10) is True
    assert env.setParam("nothing*", 10) is False
    assert capsys.readouterr().out.splitlines() == [
        "Set parameter MaxTime to value 10", "No parameters matching 'nothing*' found"]


def test_resetparam_restores_defaults(tmp_path, capsys):
    env = Env(empty=True)
    env.setParam("MaxTime", 10)
    env.setParam("Presolve", 0)
    assert env.resetParam() is None
    assert written_params(env, tmp_path / "p.prm") == []


def test_writeparams_file_name_must_be_a_str():
    env = Env(empty=True)
    with pytest.raises(TypeError):
        env.writeParams(5)


def test_writeparams_into_a_missing_directory(tmp_path):
    env = Env(empty=True)
    with pytest.raises(QuorvexError) as info:
        env.writeParams(str(tmp_path / "missing" / "p.prm"))
    assert info.value.errno < -1


@pytest.mark.parametrize("method, args", [
    ("start", (1,)), ("resetParam", (1,)), ("dispose", (1,)), ("setParam", ("MaxTime",)),
    ("setParam", ("MaxTime", 1, 2)), ("writeParams", ()), ("writeParams", ("a", "b")),
])
def test_method_argument_counts(method, args):
    env = Env(empty=True)
    with pytest.raises(TypeError):
        getattr(env, method)(*args)


@pytest.mark.parametrize("call, text", [
    (lambda e: e.setParam("MaxTime"), "setParam() takes exactly 2 positional arguments (1 given)"),
    (lambda e: e.setParam("a", 1, 2), "setParam() takes exactly 2 positional arguments (3 given)"),
    (lambda e: e.writeParams(), "writeParams() takes exactly 1 positional argument (0 given)"),
    (lambda e: e.setParam(bogus=1), None),
    (lambda e: e.setParam("MaxTime", 1, paramname="x"), None),
])
def test_argument_count_messages(call, text, capsys):
    with pytest.raises(TypeError) as info:
        call(Env(empty=True))
    if text is not None:
        assert str(info.value) == text
    assert capsys.readouterr().out == ""


def test_keyword_arguments_use_the_parameter_names(tmp_path, capsys):
    env = Env(empty=True)
    assert env.setParam(paramname="MaxTime", newvalue=2) is True
    env.writeParams(filename=str(tmp_path / "k.prm"))
    assert "MaxTime 2" in (tmp_path / "k.prm").read_text()


# --- disposal ----------------------------------------------------------------------------------

def test_dispose_twice_is_harmless():
    env = Env()
    assert env.dispose() is None
    assert env.dispose() is None


@pytest.mark.parametrize("method, args", DISPOSED_USES)
def test_use_after_dispose_raises(method, args, tmp_path, capsys):
    env = Env(empty=True)
    env.dispose()
    with pytest.raises(QuorvexError) as info:
        getattr(env, method)(*[str(tmp_path / a) if a == "unused.prm" else a for a in args])
    assert info.value.errno == -1
    assert not (tmp_path / "unused.prm").exists()


@pytest.mark.parametrize("method, args", DISPOSED_USES)
def test_use_of_a_never_created_env_raises(method, args, tmp_path, capsys):
    env = Env.__new__(Env)
    with pytest.raises(QuorvexError) as info:
        getattr(env, method)(*[str(tmp_path / a) if a == "unused.prm" else a for a in args])
    assert info.value.errno == -1
    assert env.dispose() is None


@pytest.mark.parametrize("method, args", DISPOSED_USES)
def test_use_after_a_failed_creation_raises(method, args, tmp_path, capsys):
    env = Env.__new__(Env)
    with pytest.raises(QuorvexError):
        env.__init__(str(tmp_path / "missing" / "x.log"))
    with pytest.raises(QuorvexError) as info:
        getattr(env, method)(*[str(tmp_path / a) if a == "unused.prm" else a for a in args])
    assert info.value.errno == -1


class CountingEnv(Env):
    disposals = 0

    def dispose(self):
        CountingEnv.disposals += 1
        return Env.dispose(self)


def test_finaliser_disposes_through_the_object_once(unraisable):
    CountingEnv.disposals = 0
    env = CountingEnv(empty=True)
    del env
    gc.collect()
    # Deallocation runs no Python code: only the finaliser calls dispose().
    assert CountingEnv.disposals == 1
    assert unraisable == []


class KeepingEnv(Env):
    kept = []

    def dispose(self):
        KeepingEnv.kept.append(self)
        return Env.dispose(self)


def test_a_dispose_that_keeps_the_object_brings_it_back_to_life(unraisable):
    env = KeepingEnv("")
    del env
    gc.collect()
    (env,) = KeepingEnv.kept
    with pytest.raises(QuorvexError):
        env.start()
    KeepingEnv.kept.clear()
    del env
    gc.collect()
    assert KeepingEnv.kept == [] and unraisable == []


def open_files():
    names = []
    for fd in os.listdir("/proc/self/fd"):
        try:
            names.append(os.readlink("/proc/self/fd/" + fd))
        except FileNotFoundError:  # the descriptor that listed the directory
            pass
    return sorted(names)


class IdleEnv(Env):
    def dispose(self):
        pass


def test_deallocation_releases_what_dispose_left(tmp_path):
    before = open_files()
    env = IdleEnv(str(tmp_path / "idle.log"))
    assert str(tmp_path / "idle.log") in open_files()
    del env
    gc.collect()
    assert open_files() == before


def test_initialising_again_replaces_the_environment(tmp_path, capsys):
    first, second = str(tmp_path / "first.log"), str(tmp_path / "second.log")
    env = Env(first)
    env.setParam("MaxTime", 5)
    before = open_files()
    for _ in range(20):
        env.__init__(second)
    now = open_files()
    assert first in before and first not in now and now.count(second) == 1
    assert len(now) == len(before)
    assert written_params(env, tmp_path / "p.prm") == []  # a new environment
    # Arguments are checked before the environment in place is given up.
    with pytest.raises(TypeError):
        env.__init__(5)
    with pytest.raises(ValueError):
        env.__init__("x\x00.log")
    assert env.start() is None and second in open_files()
    env.__init__(empty=True)
    assert second not in open_files()
    env.dispose()


def test_plain_env_is_finalised_quietly(unraisable):
    for _ in range(3):
        Env(empty=True)
    env = Env()
    env.dispose()
    del env
    gc.collect()
    assert unraisable == []


class FailingEnv(Env):
    def dispose(self):
        raise ValueError("cannot dispose")


def test_failing_dispose_is_reported_as_unraisable(unraisable):
    env = FailingEnv(empty=True)
    del env
    gc.collect()
    assert unraisable == [(ValueError, "derozozad.Env.__del__")]


# --- pickling ---------------------------------------------------------------------------------

@pytest.mark.parametrize("action", [
    lambda e: pickle.dumps(e), lambda e: pickle.dumps(e, 0), lambda e: copy.copy(e),
    lambda e: copy.deepcopy(e), lambda e: e.__reduce__(), lambda e: e.__setstate__({}),
], ids=["pickle", "pickle-0", "copy", "deepcopy", "reduce", "setstate"])
def test_env_refuses_pickling(action):
    env = Env(empty=True)
    with pytest.raises(TypeError) as info:
        action(env)
    assert str(info.value) == PICKLE_TEXT


# --- the default environment ----------------------------------------------------------------

def test_dispose_default_env_without_one():
    assert derozozad.disposeDefaultEnv() is None
    assert derozozad.disposeDefaultEnv() is None
    with pytest.raises(TypeError):
        derozozad.disposeDefaultEnv(1)


def test_writeparams_without_a_default_environment_prints_its_line(tmp_path, capsys):
    derozozad.disposeDefaultEnv()
    assert derozozad.writeParams(str(tmp_path / "p.prm")) is None
    assert capsys.readouterr().out == (
        "Failed to write parameters because default environment has been disposed\n")
    assert not (tmp_path / "p.prm").exists()


def test_module_functions_never_create_the_default_environment(tmp_path, capsys):
    derozozad.disposeDefaultEnv()
    derozozad.setParam("MaxTime", 1)
    derozozad.resetParams()
    derozozad.readParams(str(tmp_path / "missing.prm"))
    assert capsys.readouterr().out == ""
    derozozad.writeParams(str(tmp_path / "p.prm"))
    assert "default environment has been disposed" in capsys.readouterr().out
