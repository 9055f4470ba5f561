"""The entity handles PsdVar, Constr, SOS, GenConstr and PsdConstr: one table
over the five classes for what they share (text, hash, identity, sameAs,
index, attribute access by name, pickling refusal, handles that can no
longer reach their entity), and the PsdVar product's refusals."""
import copy
import pickle

import numpy as np
import pytest

import derozozad
from conftest import LIB, add_indicator, add_psd_var, handle_of, new_handle, new_model
from derozozad import QVX, Constr, GenConstr, PsdConstr, PsdVar, QuorvexError, SOS

REMOVED = "The object has been removed from its model"


@pytest.fixture
def model():
    """Columns x0..x2, rows r0 and r1, PSD variable X, one SOS, indicator ind0."""
    m = new_model(3, rows=[([0, 1], [1.0, 1.0], 0.0, 4.0), ([1, 2], [1.0, -1.0], -1.0, 1.0)],
                  psd_dims=[2], sos=[(1, [0, 1])])
    m.setAttr("ConstrName", m.getConstrs(), ["r0", "r1"])
    m.setAttr("PsdVarName", m.getPsdVars(), ["X"])
    add_indicator(m, 0, [1], [1.0], b"<", 3.0, b"ind0")
    return m


# class, text of entity 0, sameAs argument, index doc, an attribute of the kind and its value
HANDLES = [
    (PsdVar, "<PsdVar X>", "var", "The index position of the psd variable.", "Dim", 2),
    (Constr, "<Constr r0>", "constr", "The index of the constraint.", "RHS", 4.0),
    (SOS, "<SOS 0>", "sos", "The index position of the SOS constraint.", None, None),
    (GenConstr, "<GenConstr ind0>", "genconstr", "The index position of the general constraint.",
     "GenConstrType", 6),
    (PsdConstr, "<PsdConstr r0>", "constr", "Index position of PsdConstr", "PsdCRHS", 4.0),
]
CLASSES = [row[0] for row in HANDLES]


@pytest.mark.parametrize("cls, text, argument, doc, attr, value", HANDLES)
def test_shared_behaviour(model, cls, text, argument, doc, attr, value):
    h = new_handle(cls, model, 0)
    assert str(h) == repr(h) == text
    assert (h.index, hash(new_handle(cls, model, 3)), hash(new_handle(cls, model, -1))) == (0, 3, -2)
    twin = new_handle(cls, model, 0)
    assert h == h and h != twin and not (h == twin) and len({h, twin}) == 2
    with pytest.raises(TypeError):
        h < twin
    assert h.sameAs(twin) and h.sameAs(**{argument: twin})
    assert not h.sameAs(new_handle(cls, model, 1))
    assert not h.sameAs(new_handle(cls, new_model(1), 0))
    assert type(cls.__dict__["index"]) is property and cls.index.__doc__ == doc
    assert sorted(dir(cls)) == ["getAttr", "index", "sameAs", "setAttr"]
    assert "SIGNATURE:\n    sameAs(%s)" % argument in cls.sameAs.__doc__
    if attr is not None:
        assert getattr(h, attr) == h.getAttr(attr.lower()) == value


@pytest.mark.parametrize("cls, argument", [(row[0], row[2]) for row in HANDLES])
def test_same_as_takes_only_its_own_class(model, cls, argument):
    h = new_handle(cls, model, 0)
    other_class = PsdConstr if cls is Constr else Constr
    for other, shown in ((None, "NoneType"), (new_handle(other_class, model, 0), other_class.__module__
                                              + "." + other_class.__name__)):
        with pytest.raises(TypeError) as info:
            h.sameAs(other)
        assert str(info.value) == "Argument '%s' has incorrect type (expected derozozad.%s, got %s)" % (
            argument, cls.__name__, shown)


@pytest.mark.parametrize("cls", CLASSES)
def test_attribute_names_and_assignment(model, cls):
    h = new_handle(cls, model, 0)
    for name in ("LB", "Index", "__deepcopy__", "__array_interface__"):
        with pytest.raises(AttributeError) as info:
            getattr(h, name)
        assert str(info.value) == "Attribute `%s` does not exist" % name
    for name in ("index", "sameAs", "__array_priority__"):
        with pytest.raises(AttributeError) as info:
            setattr(h, name, 1)
        assert str(info.value) == "Attribute `%s` does not exist" % name
    assert h.index == 0


def test_names_are_written_through_assignment(model):
    c, pc, g, pv = (new_handle(cls, model, 1 if cls in (Constr, PsdConstr) else 0)
                    for cls in (Constr, PsdConstr, GenConstr, PsdVar))
    c.ConstrName = "first"
    g.setAttr("GenConstrName", "second")
    pv.psdvarname = "third"
    assert (str(c), str(g), str(pv)) == ("<Constr first>", "<GenConstr second>", "<PsdVar third>")
    pc.setAttr(attrname="PsdCRHS", attrvalue=2.5)
    assert c.RHS == 2.5


@pytest.mark.parametrize("cls", CLASSES)
@pytest.mark.parametrize("operation", [pickle.dumps, copy.copy, copy.deepcopy])
def test_pickling_and_copying_refused(model, cls, operation):
    with pytest.raises(TypeError) as info:
        operation(new_handle(cls, model, 0))
    assert str(info.value) == "self.mdl_ cannot be converted to a Python object for pickling"


@pytest.mark.parametrize("cls, attr", [(row[0], row[4]) for row in HANDLES if row[4]])
def test_handles_that_cannot_reach_their_entity(model, cls, attr):
    removed = new_handle(cls, model, -1)
    for use in (lambda: getattr(removed, attr), lambda: removed.setAttr(attr, 1), lambda: str(removed)):
        with pytest.raises(QuorvexError) as info:
            use()
        assert (info.value.errno, info.value.message) == (-1, REMOVED)
    shell = cls()
    assert shell.index == 0
    with pytest.raises(QuorvexError) as info:
        getattr(shell, attr)
    assert info.value.errno == QVX.Error.INVALID_ARGUMENT
    gone = new_model(3, rows=[([0], [1.0], 0.0, 1.0)])
    add_psd_var(gone, 2)
    add_indicator(gone, 0, [1], [1.0], b"<", 3.0)
    h = new_handle(cls, gone, 0)
    LIB.QVXfreemodel(handle_of(gone))
    with pytest.raises(QuorvexError) as info:
        getattr(h, attr)
    assert info.value.errno == QVX.Error.INVALID_ARGUMENT


def test_sos_prints_without_the_library(model):
    assert (str(new_handle(SOS, model, -3)), str(SOS()), repr(SOS(1, 2))) == ("<SOS -3>", "<SOS 0>", "<SOS 0>")


def test_model_lists_hold_one_constr_and_one_psd_constr_per_row(model):
    constrs, psd_constrs = model.getConstrs(), model.getPsdConstrs()
    assert [c.index for c in constrs] == [pc.index for pc in psd_constrs] == [0, 1]
    assert constrs[0] is model.getConstrs()[0] and constrs[0] != psd_constrs[0]
    assert {constrs[0]: "r0"}[model.getConstrs()[0]] == "r0"
    assert [str(c) for c in constrs] == ["<Constr r0>", "<Constr r1>"]


# --- PsdVar --------------------------------------------------------------------------------------

def test_psd_var_array_priority(model):
    pv = new_handle(PsdVar, model, 0)
    assert pv.__array_priority__ == 1000.0 and type(pv.__array_priority__) is float
    assert type(PsdVar.__dict__["__array_priority__"]) is property


@pytest.mark.parametrize("product, other", [
    (lambda pv, x: pv * 2, "int"), (lambda pv, x: 2.5 * pv, "float"), (lambda pv, x: pv * pv, "PsdVar"),
    (lambda pv, x: pv * x, "Var"), (lambda pv, x: pv.__rmul__(None), "NoneType"),
])
def test_psd_var_refuses_what_is_no_coefficient_matrix(model, product, other):
    pv = new_handle(PsdVar, model, 0)
    x = new_handle(derozozad.Var, model, 0)
    with pytest.raises(TypeError) as info:
        product(pv, x)
    assert str(info.value) == "unsupported operand type(s) for *: `PsdVar` and `%s`" % other


@pytest.mark.parametrize("cls", [Constr, SOS, GenConstr, PsdConstr])
def test_other_handles_have_no_operators(model, cls):
    h = new_handle(cls, model, 0)
    for operation in (lambda: h + 1, lambda: h * 2, lambda: -h, lambda: np.float64(2) * h):
        with pytest.raises(TypeError):
            operation()
