"""The constants object QVX: numeric constants, error and status codes, and the
attribute, parameter and callback name objects."""
import math
import pydoc
import struct

import pytest

import derozozad
from conftest import ATTRS, PARAMS, WHATS, WHERES, header_error_table
from derozozad import QVX

QVXClass = type(QVX)
ERRORS = [(name, code) for name, code, _ in header_error_table()]
STATUSES = [("UNKNOWN", 0), ("OPTIMAL", 1), ("INFEASIBLE", 2), ("UNBOUNDED", 3),
            ("INF_OR_UBD", 4), ("SUB_OPTIMAL", 5)]
CONSTANTS = [
    ("UNDEFINED", float, -1.23457e+88), ("INFINITY", float, 1e20),
    ("GENCONSTR_INDICATOR", int, 6), ("CONTINUOUS", str, "C"), ("BINARY", str, "B"),
    ("INTEGER", str, "I"), ("SEMICONT", str, "S"), ("SEMIINT", str, "N"), ("EQUAL", str, "="),
    ("LESS_EQUAL", str, "<"), ("GREATER_EQUAL", str, ">"), ("MINIMIZE", int, 1),
    ("MAXIMIZE", int, -1), ("SOS_TYPE1", int, 1), ("SOS_TYPE2", int, 2),
    ("MAXINT", int, 2000000000), ("MAX_NAMELEN", int, 255), ("MAX_STRLEN", int, 512),
]
ACCESSORS = ["Attr", "attr", "Param", "param", "Callback", "callback"]
READ_ONLY = ["Attr", "attr", "Param", "param", "Callback"]


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def public_names(cls):
    return {k for k in vars(cls) if not k.startswith("__")}


def properties_of(cls):
    return {k: v for k, v in vars(cls).items() if isinstance(v, property)}


# --- numeric and character constants -------------------------------------------------

@pytest.mark.parametrize("name, kind, value", CONSTANTS)
def test_constant_values(name, kind, value):
    got = getattr(QVX, name)
    assert type(got) is kind
    assert got == value
    assert QVXClass.__dict__[name] == value


def test_infinity_and_undefined_are_finite_doubles_with_exact_bits():
    assert bits(QVX.INFINITY) == 0x4415AF1D78B58C40
    assert bits(QVX.UNDEFINED) == 0xD238D3052A12A126
    assert QVX.INFINITY != math.inf and not math.isinf(QVX.INFINITY)
    assert repr(QVX.UNDEFINED) == "-1.23457e+88"
    assert not math.isnan(QVX.UNDEFINED) and QVX.UNDEFINED != -math.inf


def test_type_and_sense_characters_are_one_character_strings():
    for name in ("CONTINUOUS", "BINARY", "INTEGER", "SEMICONT", "SEMIINT", "EQUAL",
                 "LESS_EQUAL", "GREATER_EQUAL"):
        assert len(getattr(QVX, name)) == 1


# --- error and status codes ------------------------------------------------------------

@pytest.mark.parametrize("name, code", ERRORS, ids=[n for n, _ in ERRORS])
def test_error_codes(name, code):
    for holder in (QVX, QVX.Error, QVX.error, derozozad.ErrorConstClass):
        value = getattr(holder, name)
        assert type(value) is int and value == code


@pytest.mark.parametrize("name, code", STATUSES)
def test_status_codes(name, code):
    for holder in (QVX, QVX.Status, QVX.status, derozozad.StatusConstClass):
        value = getattr(holder, name)
        assert type(value) is int and value == code


def test_code_tables_have_exactly_their_rows():
    assert len(ERRORS) == 57
    assert public_names(derozozad.ErrorConstClass) == {n for n, _ in ERRORS}
    assert public_names(derozozad.StatusConstClass) == {n for n, _ in STATUSES}
    assert vars(QVX.Error) == {} and vars(QVX.Status) == {}
    fresh = derozozad.ErrorConstClass()
    assert fresh.NOMEMORY == -2 and fresh.CB_INVALID_WHAT == -5001
    assert derozozad.StatusConstClass().OPTIMAL == 1


def test_spot_codes():
    assert QVX.NOMEMORY == QVX.Error.NOMEMORY == derozozad.ErrorConstClass.NOMEMORY == -2
    assert QVX.OKAY == 0
    assert QVX.Status.OPTIMAL == QVX.OPTIMAL == 1
    assert QVX.Error.CB_INVALID_WHAT == -5001


@pytest.mark.parametrize("name", ["NO_SUCH_CODE", "Optimal", "nomemory"])
def test_unknown_names_raise_attribute_error(name):
    for holder in (QVX, QVX.Error, QVX.Status):
        with pytest.raises(AttributeError):
            getattr(holder, name)


# --- the QVX class and its accessors -------------------------------------------------------

def test_qvx_is_the_one_instance_of_a_plain_class():
    assert QVXClass.__name__ == QVXClass.__qualname__ == "QVX"
    assert QVXClass.__module__ == "derozozad"
    assert QVXClass.__bases__ == (object,)
    assert QVXClass.__doc__ is None
    assert type(QVXClass) is type
    assert vars(QVX) == {}
    assert derozozad.QVX is QVX


def test_qvx_class_holds_exactly_its_91_names():
    expected = (set(ACCESSORS) | {n for n, _, _ in CONSTANTS} | {n for n, _ in ERRORS}
                | {n for n, _ in STATUSES} | {"Error", "error", "Status", "status"})
    assert len(expected) == 91
    assert public_names(QVXClass) == expected


def test_dir_of_qvx_is_the_ordinary_listing():
    listing = dir(QVX)
    assert "__class__" in listing and "INFINITY" in listing and "Attr" in listing


def test_aliases_are_the_same_objects():
    assert QVX.error is QVX.Error
    assert QVX.status is QVX.Status
    assert QVX.attr is QVX.Attr is derozozad.attr
    assert QVX.param is QVX.Param is derozozad.param
    assert QVX.callback() is QVX.Callback is derozozad.callback
    assert QVX.callback is not QVX.Callback
    assert QVX.callback.__self__ is QVX
    assert isinstance(QVX.Error, derozozad.ErrorConstClass)
    assert isinstance(QVX.Status, derozozad.StatusConstClass)
    assert isinstance(QVX.Attr, derozozad.AttrConstClass)
    assert isinstance(QVX.Param, derozozad.ParamConstClass)
    assert isinstance(QVX.Callback, derozozad.CallbackClass)


@pytest.mark.parametrize("accessor, global_name", [
    ("Attr", "attr"), ("attr", "attr"), ("Param", "param"), ("param", "param"),
    ("Callback", "callback"),
])
def test_accessors_read_the_module_global_at_each_access(monkeypatch, accessor, global_name):
    sentinel = object()
    monkeypatch.setattr(derozozad, global_name, sentinel)
    assert getattr(QVX, accessor) is sentinel


def test_callback_method_takes_no_argument():
    assert QVXClass.callback.__qualname__ == "QVX.callback"
    assert QVXClass.callback.__doc__ is None
    with pytest.raises(TypeError):
        QVX.callback(1)


@pytest.mark.parametrize("name, rendered", [
    ("Attr", "AttrConstClass"), ("Param", "ParamConstClass"), ("Callback", "CallbackClass"),
])
def test_documented_accessors(name, rendered):
    prop = QVXClass.__dict__[name]
    assert isinstance(prop, property)
    assert prop.__doc__ == pydoc.render_doc(getattr(derozozad, rendered))
    assert prop.fget.__qualname__ == "documented_constant.<locals>.constant.<locals>.fget"
    assert prop.fset.__qualname__ == "documented_constant.<locals>.constant.<locals>.fset"


@pytest.mark.parametrize("name", ["attr", "param"])
def test_plain_read_only_accessors_have_no_documentation(name):
    prop = QVXClass.__dict__[name]
    assert isinstance(prop, property)
    assert prop.__doc__ is None
    assert prop.fget.__qualname__ == "constant.<locals>.fget"


def test_rendered_documentation_shows_each_member_text():
    attr_doc = pydoc.plain(QVXClass.Attr.__doc__)
    assert "Type: double" in attr_doc and "Desc: The lower bound of a variable" in attr_doc
    assert "SPX_NumIters" in attr_doc
    assert "Type: <class 'float'>" in QVXClass.Param.__doc__
    assert "Desc: Set the maximum solve time" in QVXClass.Param.__doc__
    assert "Code = 4" in QVXClass.Callback.__doc__
    assert "Desc: MIP Optimizer just found a new incumbent solution." in QVXClass.Callback.__doc__


@pytest.mark.parametrize("name", READ_ONLY)
def test_accessors_are_read_only(name):
    before = getattr(QVX, name)
    with pytest.raises(TypeError, match="^Value is readonly$"):
        setattr(QVX, name, 1)
    with pytest.raises(AttributeError):
        delattr(QVX, name)
    assert getattr(QVX, name) is before


def test_assigning_a_constant_on_the_instance_shadows_it():
    try:
        QVX.INFINITY = 5.0
        assert derozozad.QVX.INFINITY == 5.0
        assert QVXClass.INFINITY == 1e20
    finally:
        del QVX.INFINITY
    assert QVX.INFINITY == 1e20
    assert vars(QVX) == {}


@pytest.mark.parametrize("name", ["Error", "error", "Status", "status", "callback"])
def test_ordinary_members_accept_assignment_on_the_instance(name):
    before = getattr(QVXClass, name)
    try:
        setattr(QVX, name, "shadow")
        assert getattr(QVX, name) == "shadow"
    finally:
        delattr(QVX, name)
    assert getattr(QVXClass, name) is before


# --- attribute and parameter names ----------------------------------------------------------

@pytest.mark.parametrize("cls, table", [
    (derozozad.AttrConstClass, ATTRS), (derozozad.ParamConstClass, PARAMS),
], ids=["Attr", "Param"])
def test_name_classes_have_one_property_per_row(cls, table):
    assert len(table) in (62, 33)
    props = properties_of(cls)
    assert list(props) == [name.replace("/", "_") for name, _, _ in table]
    assert public_names(cls) == set(props)


@pytest.mark.parametrize("name, word, desc", ATTRS, ids=[r[0] for r in ATTRS])
def test_attribute_name_properties(name, word, desc):
    pname = name.replace("/", "_")
    assert getattr(QVX.Attr, pname) == name
    assert type(getattr(QVX.Attr, pname)) is str
    prop = derozozad.AttrConstClass.__dict__[pname]
    assert getattr(derozozad.AttrConstClass, pname) is prop
    assert prop.__doc__ == "Type: {}\nDesc: {}".format(word, desc)
    assert prop.fset is None and prop.fdel is None
    assert prop.fget.__name__ == "<lambda>"
    assert prop.fget.__code__.co_varnames[:2] == ("self", "ctx")
    assert prop.fget.__defaults__ == (name,)


@pytest.mark.parametrize("name, kind, desc", PARAMS, ids=[r[0] for r in PARAMS])
def test_parameter_name_properties(name, kind, desc):
    pname = name.replace("/", "_")
    assert getattr(QVX.Param, pname) == name
    prop = derozozad.ParamConstClass.__dict__[pname]
    assert prop.__doc__ == "Type: {}\nDesc: {}".format(kind, desc)
    assert prop.fset is None and prop.fdel is None
    assert prop.fget.__defaults__ == (name,)


def test_attribute_type_counts():
    words = [w for _, w, _ in ATTRS]
    assert [words.count(w) for w in ("int", "double", "string", "char", "matrix")] == \
        [26, 24, 9, 1, 2]
    assert [k for _, k, _ in PARAMS].count(int) == 21


def test_name_examples():
    assert QVX.Attr.X == "X"
    assert QVX.Attr.SPX_NumIters == "SPX/NumIters"
    assert QVX.Attr.NumVars == "NumVars"
    assert QVX.Param.MIP_Cutoff == "MIP/Cutoff"
    assert QVX.Param.MaxTime == "MaxTime"
    assert QVX.Attr.MIP_GapRel == QVX.Param.MIP_GapRel == "MIP/GapRel"
    assert derozozad.AttrConstClass.__dict__["X"].__doc__ == (
        "Type: double\nDesc: Alias for PrimalSoln. The solution of primal problem")
    assert derozozad.ParamConstClass.__dict__["Method"].__doc__.split("\n")[0] == (
        "Type: <class 'int'>")


@pytest.mark.parametrize("holder, name", [
    (QVX.Attr, "SPX/NumIters"), (QVX.Attr, "numvars"), (QVX.Attr, "Nope"),
    (QVX.Param, "MIP/Cutoff"), (QVX.Param, "maxtime"),
    (QVX.Callback, "PRE_LB"), (QVX.Callback, "MIPsol"),
])
def test_names_no_row_supplies_are_absent(holder, name):
    with pytest.raises(AttributeError):
        getattr(holder, name)


@pytest.mark.parametrize("holder, name", [
    (QVX.Attr, "X"), (QVX.Param, "MaxTime"), (QVX.Callback, "MIPSOL"),
    (QVX.Callback, "MIP_REL"),
])
def test_name_properties_cannot_be_assigned_or_deleted(holder, name):
    before = getattr(holder, name)
    with pytest.raises(AttributeError):
        setattr(holder, name, "other")
    with pytest.raises(AttributeError):
        delattr(holder, name)
    assert getattr(holder, name) == before


# --- callback codes ---------------------------------------------------------------------------

EXPOSED = [(n, c, d) for n, c, e, d in WHATS if e]
HIDDEN = [(n, c) for n, c, e, _ in WHATS if not e]


def test_callback_class_has_18_properties_in_order():
    props = properties_of(derozozad.CallbackClass)
    assert list(props) == [n for n, _, _ in WHERES] + [n for n, _, _ in EXPOSED]
    assert len(props) == 18
    assert public_names(derozozad.CallbackClass) == set(props)


@pytest.mark.parametrize("name, code, desc", WHERES)
def test_where_properties_give_their_names(name, code, desc):
    assert getattr(QVX.Callback, name) == name
    prop = derozozad.CallbackClass.__dict__[name]
    assert prop.__doc__ == "Code = {}\nDesc: {}".format(code, desc)
    assert prop.fget.__defaults__ == (name,)
    assert prop.fset is None and prop.fdel is None


@pytest.mark.parametrize("name, code, desc", EXPOSED, ids=[r[0] for r in EXPOSED])
def test_exposed_what_properties_give_their_codes(name, code, desc):
    value = getattr(QVX.Callback, name)
    assert type(value) is int and value == code
    prop = derozozad.CallbackClass.__dict__[name]
    assert prop.__doc__ == "Code = {}\nDesc: {}".format(code, desc)
    assert prop.fget.__name__ == "<lambda>"
    assert prop.fget.__defaults__ == (code,)


@pytest.mark.parametrize("name, code", HIDDEN, ids=[r[0] for r in HIDDEN])
def test_unexposed_what_codes_are_absent(name, code):
    with pytest.raises(AttributeError):
        getattr(QVX.Callback, name)


def test_callback_examples():
    assert QVX.Callback.MIPSTART == "MIPSTART"
    assert QVX.Callback.PRE_NUMVARS == 200
    assert QVX.Callback.MIP_NODCNT == 306
    assert (QVX.Callback.MIP_SOL, QVX.Callback.MIP_REL) == (316, 317)
    assert derozozad.CallbackClass.__dict__["MIP_OBJBST"].__doc__ == (
        "Code = 300\nDesc: Current best objective (global primal bound). ")
