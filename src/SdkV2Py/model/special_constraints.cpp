// Matrix constraints, SOS and indicator constraints: addMConstr (the rows of
// A x sense b, one addConstr each), addSOS (one set in one library call) and
// addGenConstrIndicator (one indicator constraint in one library call).
#include <vector>

#include "foundation/args.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "model/methods.hpp"
#include "model/model.hpp"

namespace zdd {

namespace {

// --- addSOS

PyObject* add_sos(PyObject* self, PyObject*, PyObject* const* args, Py_ssize_t nargs,
                  PyObject* kw) {
  return entry([&] {
    PyObject* values[3];
    parse_arguments({"addSOS", {"type", "vars", "wts"}, 2}, args, nargs, kw, values);
    int type = to_c_int(values[0]);
    PyObject* vars = values[1];
    PyObject* wts = values[2] ? values[2] : Py_None;
    require_type(vars, &PyList_Type, "vars", true, true);
    require_type(wts, &PyList_Type, "wts", true, true);
    QVXmodel mdl = live_model(self);
    // The members in the given order; the list is read by iteration, as a
    // member's `index` may run code that changes it.
    std::vector<int> members;
    Ref iterator = Ref::check(PyObject_GetIter(vars));
    while (Ref var = Ref::steal(PyIter_Next(iterator.get())))
      members.push_back(argument_index(mdl, var.get(), &VarType, "vars"));
    if (PyErr_Occurred()) throw PyError{};
    Ref weights;
    if (wts == Py_None) {
      npy_intp count = npy_intp(members.size());
      weights = Ref::check(PyArray_SimpleNew(1, &count, NPY_FLOAT64));
      auto* w = static_cast<double*>(PyArray_DATA(reinterpret_cast<PyArrayObject*>(weights.get())));
      for (npy_intp i = 0; i < count; ++i) w[i] = double(i + 1);
    } else {
      weights = Ref::check(PyArray_FROMANY(wts, NPY_FLOAT64, 0, 0, NPY_ARRAY_CARRAY));
    }
    auto* weight_array = reinterpret_cast<PyArrayObject*>(weights.get());
    if (PyArray_SIZE(weight_array) != npy_intp(members.size()))
      raise(PyExc_ValueError, "wts doesn't have enough elements");
    const int n = static_cast<int>(members.size());
    const int beg = 0;
    check_status(QVXaddsos(mdl, 1, n, &type, &beg, members.data(),
                           static_cast<double*>(PyArray_DATA(weight_array))));
    return append_handle(self, &ModelObject::soslist_, &SOSType).release();
  });
}

}  // namespace

MemberDef add_sos_member() {
  return {{"addSOS", add_sos,
           "\nSIGNATURE:\n    addSOS(type, vars, wts=None)\n\nPURPOSE:\n    Add an SOS"
           " constraint. Return an SOS.\n\nARGUMENTS:\n    type: QVX.SOS_TYPE1 (at most one"
           " member nonzero) or QVX.SOS_TYPE2 (at most two adjacent members nonzero).\n"
           "    vars: a list of the member variables.\n    wts: a list of their weights, which"
           " order them; None for 1, 2, 3, ...\n\nEXAMPLE:\n"
           "    s = m.addSOS(QVX.SOS_TYPE1, [x, y, z], [1, 2, 3])\n"},
          Decoration::kNone,
          nullptr,
          [] { return Py_BuildValue("(O)", Py_None); }};
}

}  // namespace zdd
