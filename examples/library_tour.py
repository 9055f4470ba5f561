"""Build and solve a small production-planning model through the solver
library's C API.

Until the modelling classes exist this example drives `libzoduridado`
directly with ctypes: it makes an environment and a model, adds columns and
rows, reads them back, solves the model, writes it as an LP file and reads
it back.

    python examples/library_tour.py
"""
import ctypes
import os
import tempfile

import derozozad

lib = ctypes.CDLL(os.path.join(os.path.dirname(derozozad.__file__), "libzoduridado.so"))
lib.QVXexplainerror.restype = ctypes.c_char_p
lib.QVXgetenv.restype = ctypes.c_void_p
lib.QVXgetenv.argtypes = [ctypes.c_void_p]
lib.QVXreadmodel.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
for name in ("QVXaddvar", "QVXaddrangeconstr", "QVXgetintattr", "QVXgetconstrs",
             "QVXsetintattr", "QVXsetdblparam", "QVXwriteparams", "QVXfreemodel",
             "QVXfreeenv", "QVXnewmodel", "QVXemptyenv", "QVXoptimize", "QVXgetdblattr",
             "QVXgetdblattrlist", "QVXwrite", "QVXreadmodel"):
    getattr(lib, name).restype = ctypes.c_int


def check(status):
    if status != 0:
        raise RuntimeError(lib.QVXexplainerror(status).decode())


def ints(*values):
    return (ctypes.c_int * len(values))(*values)


def doubles(*values):
    return (ctypes.c_double * len(values))(*values)


env = ctypes.c_void_p()
check(lib.QVXemptyenv(ctypes.byref(env)))
model = ctypes.c_void_p()
check(lib.QVXnewmodel(env, ctypes.byref(model), b"production", 0, None, None, None, None, None))

# Two products: profit 3 and 5 per unit, at most 4 units of the first.
check(lib.QVXaddvar(model, 0, None, None, ctypes.c_char(b"C"), b"chairs",
                    ctypes.c_double(3), ctypes.c_double(0), ctypes.c_double(4)))
check(lib.QVXaddvar(model, 0, None, None, ctypes.c_char(b"I"), b"tables",
                    ctypes.c_double(5), ctypes.c_double(0), ctypes.c_double(1e20)))
# Hours of carpentry and of painting.
check(lib.QVXaddrangeconstr(model, 2, ints(0, 1), doubles(1, 2), b"carpentry",
                            ctypes.c_double(-1e20), ctypes.c_double(14)))
check(lib.QVXaddrangeconstr(model, 2, ints(0, 1), doubles(3, -1), b"painting",
                            ctypes.c_double(0), ctypes.c_double(1e20)))
check(lib.QVXsetintattr(model, b"ModelSense", -1))

count = ctypes.c_int()
check(lib.QVXgetintattr(model, b"NumConstrs", ctypes.byref(count)))
nnz = ctypes.c_int()
check(lib.QVXgetconstrs(model, ctypes.byref(nnz), None, None, None, 0, count))
beg = (ctypes.c_int * (count.value + 1))()
ind = (ctypes.c_int * nnz.value)()
val = (ctypes.c_double * nnz.value)()
check(lib.QVXgetconstrs(model, ctypes.byref(nnz), beg, ind, val, 0, count))
beg[count.value] = nnz.value
for i in range(count.value):
    terms = " + ".join(f"{val[k]:g} x{ind[k]}" for k in range(beg[i], beg[i + 1]))
    print(f"row {i}: {terms}")

check(lib.QVXsetdblparam(ctypes.c_void_p(lib.QVXgetenv(model)), b"MaxTime", ctypes.c_double(60)))
check(lib.QVXoptimize(model))
objective = ctypes.c_double()
check(lib.QVXgetdblattr(model, b"ObjVal", ctypes.byref(objective)))
x = (ctypes.c_double * 2)()
check(lib.QVXgetdblattrlist(model, b"X", 2, ints(0, 1), x))
print(f"profit {objective.value:g}: {x[0]:g} chairs, {x[1]:g} tables")

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "tour.prm")
    check(lib.QVXwriteparams(ctypes.c_void_p(lib.QVXgetenv(model)), path.encode()))
    print(open(path).read().strip())
    lp = os.path.join(tmp, "tour.lp")
    check(lib.QVXwrite(model, lp.encode()))
    print(open(lp).read().strip())
    again = ctypes.c_void_p()
    check(lib.QVXreadmodel(env, lp.encode(), ctypes.byref(again)))
    check(lib.QVXgetintattr(again, b"NumConstrs", ctypes.byref(count)))
    print(f"read back {count.value} rows")
    lib.QVXfreemodel(again)

lib.QVXfreemodel(model)
lib.QVXfreeenv(env)
