"""Members installed on the classes at start-up: the module's function objects,
their binding and introspection, the per-class metaclasses and the documented
listing that dir() gives for a class."""
import pytest

import derozozad
from conftest import new_model

DOCUMENTED = ["QuorvexError", "tuplelist", "tupledict", "Var", "MVar", "PsdVar", "Constr",
              "MConstr", "SOS", "GenConstr", "PsdConstr", "LinExpr", "QuadExpr", "MLinExpr",
              "MQuadExpr", "PsdExpr", "TempConstr", "Column", "Env", "Model"]
UNDOCUMENTED = ["Operand", "List", "ParamClass"]
FunctionType = type(derozozad.Env.__dict__["start"])

METHODS = [
    ("Env", "start"), ("Env", "resetParam"), ("Env", "setParam"), ("Env", "writeParams"),
    ("Env", "dispose"), ("Model", "setParam"), ("Model", "resetParams"),
    ("Model", "getParamInfo"),
]
# The documented members of Model so far, in their order of installation.
MODEL_MEMBERS = ["copy", "dispose", "addVar", "addMVar", "addVars", "addPsdVar", "addConstr",
                 "addConstrs", "addLConstr", "addMConstr", "addSOS",
                 "addGenConstrIndicator", "addRange", "getVars", "getConstrs",
                 "getGenConstrs", "getSOSs", "getPsdVars", "getPsdConstrs", "getCol", "getRow",
                 "getSOS", "getGenConstrIndicator", "getA", "getConstrByName", "getVarByName",
                 "chgCoeff", "getCoeff", "remove", "setObjective", "getObjective", "setAttr",
                 "getAttr", "setParam", "resetParams", "getParamInfo", "optimize", "computeIIS",
                 "cbCut", "cbBranch",
                 "cbGet", "cbGetNodeRel", "cbGetSolution", "cbSetSolution", "cbUseSolution",
                 "terminate", "reset", "message", "read", "write"]
DIR_OF_CLASS = [
    ("QuorvexError", ["errno", "message"]),
    ("Env", ["dispose", "resetParam", "setParam", "start", "writeParams"]),
    ("Model", sorted(MODEL_MEMBERS)),
]


def cls(name):
    return getattr(derozozad, name)


@pytest.fixture
def restore_function_attributes():
    """Undoes assignments to attributes of installed function objects."""
    saved = []

    def remember(f, *names):
        for name in names:
            saved.append((f, name, f.__dict__.get(name, AttributeError) if name not in (
                "__doc__", "__defaults__", "__kwdefaults__") else getattr(f, name)))

    yield remember
    for f, name, value in reversed(saved):
        if value is AttributeError:
            f.__dict__.pop(name, None)
        else:
            setattr(f, name, value)


# --- function objects ------------------------------------------------------------------

@pytest.mark.parametrize("owner, name", METHODS)
def test_installed_methods_are_module_functions(owner, name):
    f = cls(owner).__dict__[name]
    assert type(f) is FunctionType
    assert getattr(cls(owner), name) is f
    assert f.__name__ == name
    assert f.__qualname__ == "%s.%s" % (owner, name)
    assert f.__module__ == "derozozad"
    assert f.__defaults__ is None and f.__kwdefaults__ is None
    for section in ("SIGNATURE:", "PURPOSE:", "ARGUMENTS:", "EXAMPLE:"):
        assert section in f.__doc__


@pytest.mark.parametrize("owner, name", METHODS + [("Var", "__getmetaclass__"),
                                                   ("QuorvexError", "__getmetaclass__"),
                                                   ("Env", "__getmetaclass__")])
def test_calling_through_the_class_without_a_receiver(owner, name):
    with pytest.raises(TypeError) as info:
        getattr(cls(owner), name)()
    assert str(info.value) == "%s() needs an argument" % name


def test_binding_on_an_instance():
    env = derozozad.Env(empty=True)
    bound = env.dispose
    assert bound.__self__ is env
    assert bound.__func__ is derozozad.Env.dispose
    assert derozozad.Env.setParam(env, "MaxTime", 7) is True
    assert derozozad.Env.dispose(env) is None


def test_model_methods_bind_too(capsys):
    m = new_model()
    assert derozozad.Model.getParamInfo(m, "MaxTime")[0] == "MaxTime"
    assert m.getParamInfo.__self__ is m


@pytest.mark.parametrize("name", DOCUMENTED)
def test_getmetaclass_is_installed_without_documentation(name):
    f = cls(name).__dict__["__getmetaclass__"]
    assert type(f) is FunctionType
    assert f.__doc__ is None
    assert f.__qualname__ == "%s.__getmetaclass__" % name
    assert f.__module__ == "derozozad"


@pytest.mark.parametrize("name", DOCUMENTED)
def test_getmetaclass_called_with_a_receiver_makes_a_new_metaclass(name):
    first = cls(name).__getmetaclass__(None)
    second = cls(name).__getmetaclass__(object())
    for meta in (first, second):
        assert isinstance(meta, type) and issubclass(meta, type)
        assert meta.__bases__ == (type,)
        assert type(meta) is type
        assert meta.__name__ == "MetaClass"
        assert meta.__qualname__ == "__getmetaclass__.<locals>.MetaClass"
        assert meta.__module__ == "derozozad"
        assert meta.__dict__["__dir__"].__qualname__ == (
            "__getmetaclass__.<locals>.MetaClass.__dir__")
        assert sorted(meta.__dir__(None)) == sorted(type(cls(name)).__dir__(cls(name)))
    assert first is not second
    assert first is not type(cls(name))


def test_getmetaclass_on_an_instance():
    env = derozozad.Env(empty=True)
    meta = env.__getmetaclass__()
    assert meta.__name__ == "MetaClass" and meta is not type(derozozad.Env)
    assert sorted(meta.__dir__(None)) == dir(derozozad.Env)
    error = derozozad.QuorvexError(-2)
    assert error.__getmetaclass__().__dir__(object) == ["errno", "message"]


@pytest.mark.parametrize("call", [
    lambda: derozozad.Env(empty=True).__getmetaclass__(1),
    lambda: derozozad.Env(empty=True).__getmetaclass__(x=1),
    lambda: derozozad.Var.__getmetaclass__(None, 1),
], ids=["extra-positional", "keyword", "extra-through-class"])
def test_getmetaclass_takes_no_argument(call):
    with pytest.raises(TypeError):
        call()


# --- assignable attributes that leave behaviour alone --------------------------------------

def test_function_attributes_are_assignable(restore_function_attributes):
    f = derozozad.Env.__dict__["setParam"]
    restore_function_attributes(f, "__text_signature__", "__doc__", "__defaults__", "custom")
    f.__text_signature__ = "setParam(self, name, value)"
    f.__doc__ = "replaced"
    f.__defaults__ = ("MaxTime", 3)
    f.custom = 1
    assert (f.__text_signature__, f.__doc__, f.__defaults__, f.custom) == (
        "setParam(self, name, value)", "replaced", ("MaxTime", 3), 1)
    env = derozozad.Env(empty=True)
    with pytest.raises(TypeError):
        env.setParam()


def test_assigned_defaults_do_not_change_calls(restore_function_attributes, capsys):
    f = derozozad.paramHelp
    restore_function_attributes(f, "__defaults__")
    f.__defaults__ = ("MaxTime",)
    assert f() is None
    assert len(capsys.readouterr().out.splitlines()) == 2 * 33


# --- metaclasses ---------------------------------------------------------------------------

@pytest.mark.parametrize("name", DOCUMENTED)
def test_documented_classes_have_their_own_metaclass(name):
    meta = type(cls(name))
    assert meta.__name__ == "MetaClass"
    assert issubclass(meta, type) and meta is not type
    others = [type(cls(n)) for n in DOCUMENTED if n != name]
    assert all(meta is not other for other in others)


@pytest.mark.parametrize("name", UNDOCUMENTED)
def test_other_classes_keep_type_as_metaclass(name):
    assert type(cls(name)) is type
    assert "__getmetaclass__" not in cls(name).__dict__


def test_metaclass_examples():
    assert type(derozozad.Var).__name__ == "MetaClass"
    assert type(derozozad.Var) is not type(derozozad.Constr)
    assert type(derozozad.Operand) is type
    assert type(derozozad.List) is type
    assert type(derozozad.ParamClass) is type


def test_param_class_dictionary_holds_no_installed_functions():
    assert not any(type(v) is FunctionType for v in vars(derozozad.ParamClass).values())
    assert type(derozozad.Model.__dict__["Params"]) is not FunctionType
    assert type(derozozad.Model.__dict__["params"]) is not FunctionType


# --- the documented listing -------------------------------------------------------------------

@pytest.mark.parametrize("name, expected", DIR_OF_CLASS)
def test_dir_of_a_documented_class(name, expected):
    assert dir(cls(name)) == expected


@pytest.mark.parametrize("name, expected", [
    ("Env", ["start", "resetParam", "setParam", "writeParams", "dispose"]),
    ("Model", MODEL_MEMBERS),
])
def test_metaclass_dir_keeps_dictionary_order(name, expected):
    assert type(cls(name)).__dir__(cls(name)) == expected
    assert type(cls(name)).__dir__(None) == expected


def test_metaclass_dir_takes_exactly_the_listed_class():
    meta = type(derozozad.Env)
    with pytest.raises(TypeError):
        meta.__dir__()
    with pytest.raises(TypeError):
        meta.__dir__(derozozad.Env, 1)


def test_dir_of_an_instance_is_the_ordinary_listing():
    listing = dir(derozozad.Env(empty=True))
    for name in ("__getmetaclass__", "__class__", "__init__", "start", "dispose"):
        assert name in listing
    listing = dir(new_model())
    for name in ("Params", "params", "setParam", "__getmetaclass__"):
        assert name in listing


class SubEnv(derozozad.Env):
    def extra(self):
        """Documented, but the listing is that of the base."""

    def setParam(self, paramname, newvalue):
        """Override."""
        return derozozad.Env.setParam(self, paramname, newvalue)


def test_dir_of_a_python_subclass_is_the_listing_of_its_base():
    assert type(SubEnv) is type(derozozad.Env)
    assert dir(SubEnv) == dir(derozozad.Env)
    assert "extra" not in dir(SubEnv)

    class SubError(derozozad.QuorvexError):
        def documented(self):
            """text"""

    assert dir(SubError) == ["errno", "message"]


@pytest.mark.parametrize("doc, listed", [
    ("", False), (None, False), (" ", True), ("text", True),
])
def test_listing_follows_the_documentation_text(restore_function_attributes, doc, listed):
    f = derozozad.Env.__dict__["writeParams"]
    restore_function_attributes(f, "__doc__")
    f.__doc__ = doc
    assert ("writeParams" in dir(derozozad.Env)) is listed
    assert "start" in dir(derozozad.Env)


def test_internal_marking_hides_a_member(restore_function_attributes):
    f = derozozad.Env.__dict__["start"]
    restore_function_attributes(f, "__text_signature__")
    f.__text_signature__ = "__internal__"
    assert "start" not in dir(derozozad.Env)
    f.__text_signature__ = "start(self)"
    assert "start" in dir(derozozad.Env)


def test_listing_skips_what_the_super_object_answers_and_undocumented_members():
    names = type(derozozad.QuorvexError).__dir__(derozozad.QuorvexError)
    for hidden in ("__init__", "__new__", "__reduce__", "__doc__", "__getmetaclass__",
                   "__setstate__", "args", "with_traceback"):
        assert hidden not in names
    assert "__init__" not in dir(derozozad.Env)
    assert derozozad.Env.__init__.__doc__
