"""Var: the handle of one variable: attribute access by solver name, text,
identity, hashing, pickling refusal, and handles that can no longer reach
their variable (disposed model, removed variable, unbound shell)."""
import copy
import pickle

import pytest

import derozozad
from conftest import LIB, handle_of, name_vars, new_model, new_var
from derozozad import QVX, QuorvexError, Var

REMOVED = "The object has been removed from its model"


@pytest.fixture
def model():
    """Three named columns x, y, z with bounds [0, 10], [1, 20], [2, 30]."""
    m = new_model(3, lb=[0.0, 1.0, 2.0], ub=[10.0, 20.0, 30.0])
    name_vars(m, ["x", "y", "z"])
    return m


@pytest.fixture
def xyz(model):
    return [new_var(model, i) for i in range(3)]


def missing(name):
    return "Attribute `%s` does not exist" % name


def test_text_index_and_hash(xyz):
    x, y, z = xyz
    assert (str(x), repr(y)) == ("<Var x>", "<Var y>")
    assert [v.index for v in xyz] == [0, 1, 2]
    assert [hash(v) for v in xyz] == [0, 1, 2]
    assert type(Var.__dict__["index"]) is property


@pytest.mark.parametrize("read", [
    lambda v: v.lb, lambda v: v.LB, lambda v: v.Lb, lambda v: v.getAttr("LB"),
    lambda v: v.getAttr(attrname="lb"), lambda v: Var.getAttr(v, "LB"),
])
def test_attribute_names_in_any_case(xyz, read):
    assert read(xyz[1]) == 1.0


def test_writes_go_through_set_attr(xyz):
    x = xyz[0]
    assert x.setAttr("UB", 5.0) is None
    x.ub = 6.0
    x.setAttr(attrname="Obj", attrvalue=2.5)
    assert (x.UB, x.getAttr(QVX.Attr.Obj)) == (6.0, 2.5)


@pytest.mark.parametrize("name", ["Index", "X2", "__deepcopy__", "__array_interface__", "__dict__"])
def test_names_that_are_no_attributes(xyz, name):
    with pytest.raises(AttributeError) as info:
        getattr(xyz[0], name)
    assert str(info.value) == missing(name)
    assert not hasattr(xyz[0], name)


@pytest.mark.parametrize("name", ["index", "sameAs", "__array_priority__", "foo"])
def test_every_assignment_is_an_attribute_write(xyz, name):
    x = xyz[0]
    with pytest.raises(AttributeError) as info:
        setattr(x, name, 3)
    assert str(info.value) == missing(name)
    assert x.index == 0 and callable(x.sameAs)


def test_deletion_is_the_generic_one(xyz):
    with pytest.raises(AttributeError):
        del xyz[0].index
    with pytest.raises(AttributeError):
        del xyz[0].LB


@pytest.mark.parametrize("call, argument", [
    (lambda v: v.getAttr(5), "attrname"),
    (lambda v: v.setAttr(b"LB", 1.0), "attrname"),
    (lambda v: v.sameAs(None), "var"),
    (lambda v: v.sameAs(derozozad.LinExpr()), "var"),
])
def test_argument_types(xyz, call, argument):
    with pytest.raises(TypeError) as info:
        call(xyz[0])
    assert str(info.value).startswith("Argument '%s' has incorrect type" % argument)


def test_same_as_compares_model_and_index(model, xyz):
    x = xyz[0]
    other = new_model(1)
    assert x.sameAs(new_var(model, 0)) and x.sameAs(var=x)
    assert not x.sameAs(xyz[1])
    assert not x.sameAs(new_var(other, 0))


@pytest.mark.parametrize("operation", [pickle.dumps, copy.copy, copy.deepcopy])
def test_pickling_and_copying_refused(xyz, operation):
    with pytest.raises(TypeError) as info:
        operation(xyz[0])
    assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"


def test_documented_listing():
    assert sorted(dir(Var)) == ["getAttr", "index", "sameAs", "setAttr"]
    assert Var.index.__doc__ == "The index position of the variable."
    assert "SIGNATURE:\n    sameAs(var)" in Var.sameAs.__doc__


# --- handles that cannot reach their variable ------------------------------------------------

@pytest.mark.parametrize("use", [
    lambda v: v.LB, lambda v: v.getAttr("LB"), lambda v: v.setAttr("LB", 1.0),
    lambda v: setattr(v, "LB", 1.0), lambda v: str(v), lambda v: repr(v),
])
def test_removed_handles_are_refused_before_the_library(model, use):
    for removed in (new_var(model, -1), new_var(model, -6)):
        with pytest.raises(QuorvexError) as info:
            use(removed)
        assert (info.value.errno, info.value.message) == (-1, REMOVED)
    assert new_var(model, 0).LB == 0.0


def test_dunder_probes_need_no_library(model):
    """A removed handle and a shell still answer probes with AttributeError."""
    for handle in (new_var(model, -1), Var()):
        assert not hasattr(handle, "__array_interface__")
        assert not hasattr(handle, "__deepcopy__")


def test_disposed_model_handles_raise(capfd):
    old = new_model(2)
    x = new_var(old, 1)
    assert x.LB == 0.0
    LIB.QVXfreemodel(handle_of(old))
    newer = new_model(2)
    assert handle_of(newer).value != handle_of(old).value
    for use in (lambda: x.LB, lambda: x.setAttr("UB", 1.0), lambda: str(x)):
        with pytest.raises(QuorvexError) as info:
            use()
        assert info.value.errno == QVX.Error.INVALID_ARGUMENT
    assert new_var(newer, 1).UB == 1e20


@pytest.mark.parametrize("args", [(), (1, 2), ("a",)])
def test_shells_refuse_attribute_use(args):
    shell = Var(*args)
    assert shell.index == 0
    with pytest.raises(QuorvexError) as info:
        shell.LB
    assert info.value.errno == QVX.Error.INVALID_ARGUMENT
    with pytest.raises(QuorvexError):
        str(shell)


def test_subclass_redefinitions_are_used(model):
    class Named(Var):
        def getAttr(self, attrname):
            return "from getAttr: " + attrname

    shell = Named()
    assert shell.VarName == "from getAttr: VarName"
    assert str(shell) == "<Var from getAttr: VarName>"
