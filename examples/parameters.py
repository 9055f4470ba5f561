"""Solver environments and parameters from Python.

    python examples/parameters.py

Makes an environment with a few parameters, asks for help on parameter
names, writes the parameters that differ from their defaults, and shows the
constants and the error the module raises for a library failure.
"""
import os
import tempfile

import derozozad
from derozozad import QVX, Env, QuorvexError

derozozad.paramHelp("MIP/GapRel")
derozozad.paramHelp("IPM*")  # a pattern lists the parameters it matches

env = Env(params={"MaxTime": 60, "mip_gaprel": 1e-3})
env.setParam("Method", 1)  # dual simplex
env.setParam("MaxTime", "default")

with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, "settings.prm")
    env.writeParams(path)
    print(open(path).read().strip())
    try:
        env.writeParams(os.path.join(folder, "no", "such", "dir.prm"))
    except QuorvexError as error:
        print(f"error {error.errno} ({error.errno == QVX.Error.DIRECTORY_ERROR}): {error.message}")

print("infinity", QVX.INFINITY, "| status OPTIMAL =", QVX.Status.OPTIMAL,
      "| attribute", QVX.Attr.SPX_NumIters, "| library version", derozozad.version())
env.dispose()
