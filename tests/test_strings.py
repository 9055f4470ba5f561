"""Strings handed to the solver library: embedded NUL characters are refused,
and file names are encoded as open() encodes them."""
import os

import pytest

import derozozad
from derozozad import Env, Model
from conftest import new_model, new_var

NUL_TEXT = "embedded null character"


@pytest.mark.parametrize("call", [
    lambda tmp, m: Env(str(tmp / "log\x00junk")),
    lambda tmp, m: Env(empty=True).writeParams(str(tmp / "a.prm\x00.x")),
    lambda tmp, m: derozozad.readParams(str(tmp / "a.prm\x00.x")),
    lambda tmp, m: m.setAttr("ModelName", "abc\x00def"),
    lambda tmp, m: m.setAttr("VarName", [new_var(m, 0)], ["abc\x00def"]),
    lambda tmp, m: Model("abc\x00def"),
    lambda tmp, m: m.message("abc\x00def"),
    lambda tmp, m: m.write(str(tmp / "a.lp\x00.x")),
    lambda tmp, m: m.read(str(tmp / "a.prm\x00.x")),
    lambda tmp, m: derozozad.read(str(tmp / "a.lp\x00.x")),
    lambda tmp, m: (Model(), derozozad.writeParams(str(tmp / "a.prm\x00.x"))),
], ids=["log-file", "env-writeparams", "readparams", "model-attribute", "object-attribute",
        "model-name", "message", "write", "model-read", "module-read", "module-writeparams"])
def test_embedded_null_characters_are_refused(call, tmp_path, capfd):
    model = new_model(1)
    with pytest.raises(ValueError) as info:
        call(tmp_path, model)
    assert str(info.value) == NUL_TEXT
    assert os.listdir(tmp_path) == []
    assert model.getAttr("ModelName") == "m"
    assert model.getAttr("VarName", [new_var(model, 0)]) == [""]


# A name that is not valid UTF-8 (here the byte 0xff), as os.fsdecode gives it.
RAW_NAME = os.fsdecode(b"r\xffw")


def test_file_names_that_are_not_utf8_work_as_in_open(tmp_path, capsys):
    log = tmp_path / (RAW_NAME + ".log")
    env = Env(str(log))
    assert os.listdir(os.fsencode(tmp_path)) == [b"r\xffw.log"]
    env.setParam("MaxTime", 7)
    prm = tmp_path / (RAW_NAME + ".prm")
    env.writeParams(str(prm))
    with open(prm) as f:
        assert "MaxTime 7" in f.read()
    env.dispose()


def test_model_files_with_names_that_are_not_utf8(tmp_path, capsys):
    model = new_model(2)
    model.setParam("MaxTime", 9)
    lp, prm = tmp_path / (RAW_NAME + ".lp"), tmp_path / (RAW_NAME + ".prm")
    model.write(str(lp))
    model.write(str(prm))
    assert sorted(os.listdir(os.fsencode(tmp_path))) == [b"r\xffw.lp", b"r\xffw.prm"]
    again = derozozad.read(str(lp))
    assert again.NumVars == 2
    again.read(str(prm))
    assert again.Params.MaxTime == 9.0
