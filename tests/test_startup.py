"""What importing the module leaves behind: names, classes, module variables,
the one-module-object rule and the failure path of start-up."""
import builtins
import ctypes
import ctypes as _ctypes_mod
import fnmatch
import importlib
import importlib.util
import inspect
import itertools
import numbers
import os
import pydoc
import subprocess
import sys
import textwrap
import threading
import time
import types

import numpy
import pytest
import scipy.sparse

import derozozad

ALL_NAMES = [
    "QVX", "models", "disposeDefaultEnv", "multidict", "paramHelp", "quicksum", "read",
    "readParams", "resetParams", "setParam", "system", "writeParams", "version", "QuorvexError",
    "tuplelist", "tupledict", "Var", "MVar", "Constr", "SOS", "GenConstr", "MConstr", "PsdVar",
    "PsdConstr", "LinExpr", "QuadExpr", "MLinExpr", "MQuadExpr", "PsdExpr", "TempConstr",
    "Column", "Env", "Model",
]

# The 23 classes with the base that start-up gives them.
CLASS_BASES = [
    ("QuorvexError", Exception), ("Operand", object), ("tuplelist", list), ("tupledict", dict),
    ("Var", "Operand"), ("MVar", "Operand"), ("PsdVar", object), ("Constr", object),
    ("MConstr", object), ("SOS", object), ("GenConstr", object), ("PsdConstr", object),
    ("List", object), ("LinExpr", "Operand"), ("QuadExpr", "Operand"), ("MLinExpr", "Operand"),
    ("MQuadExpr", "Operand"), ("PsdExpr", object), ("TempConstr", object), ("Column", object),
    ("Env", object), ("ParamClass", object), ("Model", object),
]
CLASS_NAMES = [name for name, _ in CLASS_BASES]
CONSTANT_CLASSES = ["AttrConstClass", "ParamConstClass", "ErrorConstClass", "StatusConstClass",
                    "CallbackClass"]
MODULE_FUNCTIONS = ["models", "disposeDefaultEnv", "multidict", "paramHelp", "read", "version",
                    "readParams", "resetParams", "setParam", "system", "writeParams"]

REINIT_TEXT = ("Module 'derozozad' has already been imported. "
               "Re-initialisation is not supported.")


def run_python(code, *flags):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.dirname(derozozad.__file__)
    return subprocess.run([sys.executable, *flags, "-c", textwrap.dedent(code)], env=env,
                          capture_output=True, text=True)


# --- names -------------------------------------------------------------------

def test_all_lists_the_public_names_in_order():
    assert derozozad.__all__ == ALL_NAMES
    assert type(derozozad.__all__) is list
    assert len(derozozad.__all__) == 33


def test_star_import_brings_every_public_name():
    names = {}
    exec("from derozozad import *", names)
    del names["__builtins__"]
    assert sorted(names) == sorted(ALL_NAMES)
    assert all(names[n] is getattr(derozozad, n) for n in ALL_NAMES)


@pytest.mark.parametrize("name", ["Operand", "List", "ParamClass"] + CONSTANT_CLASSES)
def test_helper_classes_are_attributes_but_not_public(name):
    assert isinstance(getattr(derozozad, name), type)
    assert name not in derozozad.__all__


@pytest.mark.parametrize("alias, module", [
    ("os", os), ("inspect", inspect), ("itertools", itertools), ("ctypes", _ctypes_mod),
    ("fnmatch", fnmatch), ("_np", numpy), ("_sp", scipy.sparse), ("time", time),
    ("pydoc", pydoc), ("threading", threading), ("numbers", numbers),
])
def test_imported_modules_are_bound(alias, module):
    assert getattr(derozozad, alias) is module


def test_module_dunder_attributes():
    assert derozozad.__doc__ is None
    assert derozozad.__name__ == "derozozad"
    assert derozozad.__builtins__ is builtins
    assert derozozad.__file__ == derozozad.__spec__.origin
    assert derozozad.__loader__ is derozozad.__spec__.loader
    assert not hasattr(derozozad, "__path__")


@pytest.mark.parametrize("name", [
    "callbackLock", "attrs", "params", "wheres", "whats", "errors", "status", "_default_env",
    "MIXED_TYPE_MSG", "BAD_LENGTH_MSG", "MODEL_LIST_PROMPT", "NO_MODELS_PROMPT",
    "constant", "documented_constant", "signature", "internal", "get_documented_fields",
    "str2chars", "chars2str", "default_env", "normParamName", "_matchParam", "_setParam",
    "_getDefault", "normAttrName", "_getAttr", "_setAttr", "_getAttrInfo", "_models",
])
def test_module_internals_are_not_attributes(name):
    with pytest.raises(AttributeError):
        getattr(derozozad, name)


# --- classes -----------------------------------------------------------------

@pytest.mark.parametrize("name, base", CLASS_BASES)
def test_class_bases(name, base):
    cls = getattr(derozozad, name)
    if isinstance(base, str):
        base = getattr(derozozad, base)
    assert cls.__bases__ == (base,)
    assert cls.__module__ == "derozozad"
    assert cls.__name__ == name


def test_class_hierarchy_examples():
    d = derozozad
    assert d.MVar.__mro__ == (d.MVar, d.Operand, object)
    assert issubclass(d.tuplelist, list) and issubclass(d.tupledict, dict)
    assert issubclass(d.QuorvexError, Exception)
    assert d.Constr.__bases__ == (object,)


def test_operand_array_priority_is_the_int_1000():
    value = derozozad.Operand.__dict__["__array_priority__"]
    assert type(value) is int and value == 1000
    assert derozozad.Operand.__array_priority__ == 1000


@pytest.mark.parametrize("name", CLASS_NAMES)
def test_extension_classes_refuse_attribute_assignment(name):
    cls = getattr(derozozad, name)
    with pytest.raises(TypeError):
        cls.x = 1
    with pytest.raises(TypeError):
        del cls.__doc__
    assert "x" not in cls.__dict__


@pytest.mark.parametrize("name", CONSTANT_CLASSES)
def test_constant_classes_are_plain_and_accept_attributes(name):
    cls = getattr(derozozad, name)
    assert cls.__bases__ == (object,)
    assert cls.__module__ == "derozozad"
    assert cls.__qualname__ == name
    assert type(cls) is type
    cls.extra_for_test = 1
    try:
        assert cls.extra_for_test == 1
    finally:
        del cls.extra_for_test
    assert not hasattr(cls, "extra_for_test")


def test_env_init_carries_its_constructor_text():
    doc = derozozad.Env.__init__.__doc__
    assert "__init__(logfilename='', empty=False)" in doc
    for section in ("SIGNATURE:", "PURPOSE:", "ARGUMENTS:", "EXAMPLE:"):
        assert section in doc


@pytest.mark.parametrize("name", ["Var", "MVar", "Constr", "SOS", "List", "TempConstr",
                                  "ParamClass", "Operand"])
def test_other_classes_keep_the_generic_init_text(name):
    assert getattr(derozozad, name).__init__.__doc__ == object.__init__.__doc__


def test_init_text_does_not_leak_into_the_shared_wrapper():
    assert object.__init__.__doc__ == "Initialize self.  See help(type(self)) for accurate signature."
    assert derozozad.Env.__init__.__doc__ != derozozad.Model.__init__.__doc__


# --- module functions ----------------------------------------------------------

@pytest.mark.parametrize("name", MODULE_FUNCTIONS)
def test_module_function_identity(name):
    f = getattr(derozozad, name)
    assert f.__name__ == name
    assert f.__qualname__ == name
    assert f.__module__ == "derozozad"
    assert f.__defaults__ == ((None,) if name in ("paramHelp", "read") else None)
    assert "SIGNATURE:" in f.__doc__


def test_module_functions_are_installed_in_order():
    assert [n for n in vars(derozozad) if n in MODULE_FUNCTIONS] == MODULE_FUNCTIONS


# --- one module object per process ----------------------------------------------

def test_importing_again_yields_the_same_module():
    assert importlib.import_module("derozozad") is derozozad
    import derozozad as again
    assert again is derozozad


def test_reimport_after_removal_from_sys_modules_yields_the_same_module():
    before = dict(vars(derozozad))
    saved = sys.modules.pop("derozozad")
    try:
        again = importlib.import_module("derozozad")
        assert again is saved
        assert vars(again) == before
    finally:
        sys.modules["derozozad"] = saved


def test_module_from_spec_returns_the_held_module_and_exec_is_a_no_op():
    spec = importlib.util.find_spec("derozozad")
    module = importlib.util.module_from_spec(spec)
    assert module is derozozad
    qvx = derozozad.QVX
    spec.loader.exec_module(module)
    assert derozozad.QVX is qvx


def test_executing_the_definition_on_another_module_is_refused():
    lib = ctypes.PyDLL(derozozad.__file__)
    lib.PyInit_derozozad.restype = ctypes.c_void_p
    definition = lib.PyInit_derozozad()
    exec_def = ctypes.pythonapi.PyModule_ExecDef
    exec_def.argtypes = [ctypes.py_object, ctypes.c_void_p]
    exec_def.restype = ctypes.c_int
    other = types.ModuleType("derozozad")
    before = dict(vars(derozozad))
    with pytest.raises(RuntimeError) as info:
        exec_def(other, definition)
    assert str(info.value) == REINIT_TEXT
    assert not hasattr(other, "QVX")
    assert vars(derozozad) == before


# --- start-up in a fresh interpreter ----------------------------------------------

def test_no_version_warning_on_the_build_interpreter():
    out = run_python("import derozozad; print('imported')", "-W", "error")
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "imported"
    assert out.stderr == ""


def test_failed_start_up_names_init_and_can_be_retried():
    out = run_python("""
        import sys, traceback
        sys.modules['numpy'] = None
        try:
            import derozozad
        except ImportError:
            print(''.join(traceback.format_exc()))
        else:
            print('no error')
        del sys.modules['numpy']
        import derozozad
        print('second', derozozad.QVX.MAXINT, derozozad._np.__name__)
    """)
    assert out.returncode == 0, out.stderr
    assert "init derozozad" in out.stdout
    assert "numpy" in out.stdout
    assert "second 2000000000 numpy" in out.stdout


def test_a_second_interpreter_is_refused():
    out = run_python("""
        import derozozad
        import _xxsubinterpreters as sub
        interp = sub.create()
        try:
            sub.run_string(interp, 'import derozozad')
        except Exception as e:
            print(e)
    """)
    assert out.returncode == 0, out.stderr
    assert ("Interpreter change detected - this module can only be loaded into one "
            "interpreter per process.") in out.stdout
