"""The installed package: module, library beside it, HiGHS found, examples run."""
import os
import pathlib
import subprocess
import sys

import pytest

import derozozad

ROOT = pathlib.Path(__file__).resolve().parent.parent


def clean_env():
    env = dict(os.environ)
    env.pop("LD_LIBRARY_PATH", None)
    env.pop("LD_PRELOAD", None)
    return env


def test_library_sits_beside_the_module_and_finds_highs_by_itself():
    here = pathlib.Path(derozozad.__file__).parent
    assert (here / "libzoduridado.so").exists()
    code = (
        "import ctypes, os, derozozad\n"
        "lib = ctypes.CDLL(os.path.join(os.path.dirname(derozozad.__file__), 'libzoduridado.so'))\n"
        "lib.QVXexplainerror.restype = ctypes.c_char_p\n"
        "print(lib.QVXexplainerror(-2).decode())\n"
    )
    out = subprocess.run([sys.executable, "-c", code], env=clean_env(), cwd="/",
                         capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "Out of memory."


@pytest.mark.parametrize("script", sorted(p.name for p in (ROOT / "examples").glob("*.py")))
def test_example_runs(script):
    subprocess.run([sys.executable, str(ROOT / "examples" / script)], env=clean_env(),
                   cwd="/", check=True, capture_output=True, text=True, timeout=600)
