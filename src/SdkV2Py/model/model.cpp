#include "model/model.hpp"

#include <iterator>

#include "environment/params.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"

namespace zdd {

namespace {

const char* const kClassDoc =
    "\n    Quorvex model: the variables, constraints and objective of one optimisation"
    " problem.\n    ";

PyObject* model_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (self) {
    ModelObject* m = as_model(self);
    m->mdl_ = nullptr;
    m->cbdata_ = nullptr;
    m->where_ = 0;
    Py_INCREF(Py_None);
    m->Params = Py_None;
    Py_INCREF(Py_None);
    m->params = Py_None;
  }
  return self;
}

int model_traverse(PyObject* self, visitproc visit, void* arg) {
  Py_VISIT(as_model(self)->Params);
  Py_VISIT(as_model(self)->params);
  return 0;
}

// Cleared fields hold None, never NULL: the getters hand them out as they are.
int model_clear(PyObject* self) {
  Py_INCREF(Py_None);
  Py_XSETREF(as_model(self)->Params, Py_None);
  Py_INCREF(Py_None);
  Py_XSETREF(as_model(self)->params, Py_None);
  return 0;
}

void model_dealloc(PyObject* self) {
  PyObject_GC_UnTrack(self);
  ModelObject* m = as_model(self);
  if (m->mdl_) {
    QVXfreemodel(m->mdl_);  // releasing a live handle cannot fail
    m->mdl_ = nullptr;
  }
  Py_CLEAR(m->Params);
  Py_CLEAR(m->params);
  Py_TYPE(self)->tp_free(self);
}

// Params and params: a ParamClass or None.
template <PyObject* ModelObject::*Field>
PyObject* get_params(PyObject* self, void*) {
  PyObject* value = as_model(self)->*Field;
  Py_INCREF(value);
  return value;
}

template <PyObject* ModelObject::*Field>
int set_params(PyObject* self, PyObject* value, void*) {
  if (value == nullptr) value = Py_None;
  if (value != Py_None && !PyObject_TypeCheck(value, &ParamClassType)) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(value)->tp_name,
                 ParamClassType.tp_name);
    return -1;
  }
  Py_INCREF(value);
  Py_XSETREF(as_model(self)->*Field, value);
  return 0;
}

PyGetSetDef kGetSet[] = {
    {"Params", get_params<&ModelObject::Params>, set_params<&ModelObject::Params>, nullptr, nullptr},
    {"params", get_params<&ModelObject::params>, set_params<&ModelObject::params>, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef kMethods[] = {
    metaclass_method<&ModelType>(),
    ZDD_REFUSE_PICKLING(kModelField),
    {nullptr, nullptr, 0, nullptr},
};

const MemberDef kMembers[] = {
    metaclass_member<&ModelType>(),
    {{"setParam", model_set_param,
      "\nSIGNATURE:\n    setParam(paramname, paramvalue)\n\nPURPOSE:\n    Set a solver parameter"
      " of the model.\n\nARGUMENTS:\n    paramname: the parameter's name, in any letter case,"
      " with '_' for '/', or a pattern ('*', '?') matching one parameter.\n    paramvalue: the"
      " new value, or 'default' for the parameter's default.\n\nEXAMPLE:\n"
      "    m.setParam('MaxTime', 60)\n    m.setParam('MIP/GapRel', 'default')\n\nNOTE:\n"
      "    The model's parameters are its own: other models and environments keep theirs.\n"}},
    {{"resetParams", model_reset_params,
      "\nSIGNATURE:\n    resetParams()\n\nPURPOSE:\n    Reset every solver parameter of the model"
      " to its default value.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    m.resetParams()\n"}},
    {{"getParamInfo", model_get_param_info,
      "\nSIGNATURE:\n    getParamInfo(paramname)\n\nPURPOSE:\n    Get the name, type, current"
      " value, minimum, maximum and default of a parameter.\n\nARGUMENTS:\n    paramname: the"
      " parameter's name, or a pattern matching one parameter.\n\nEXAMPLE:\n"
      "    name, type, value, lo, hi, default = m.getParamInfo('MaxTime')\n\nNOTE:\n"
      "    Returns None when no single parameter matches.\n"}},
};

}  // namespace

PyTypeObject ModelType = {PyVarObject_HEAD_INIT(nullptr, 0)};

void prepare_model_type() {
  declare_class(ModelType, {"derozozad.Model", sizeof(ModelObject), nullptr, kMethods, kGetSet,
                            kClassDoc, true, false});
  ModelType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  ModelType.tp_new = model_new;
  ModelType.tp_dealloc = model_dealloc;
  ModelType.tp_traverse = model_traverse;
  ModelType.tp_clear = model_clear;
}

void install_model_members() {
  install_members(&ModelType, "Model", kMembers, std::size(kMembers));
}

}  // namespace zdd

// Until models can be made from Python, tests adopt a library model made
// through the library itself: the new Model owns the handle and binds its
// parameters, as model creation will. Not part of the Python interface.
extern "C" __attribute__((visibility("default"))) PyObject* derozozad_testing_adopt_model(
    void* handle) {
  using namespace zdd;
  return entry([&] {
    // tp_alloc directly: the class does not offer construction yet.
    Ref model = Ref::check(model_new(&ModelType, nullptr, nullptr));
    ModelObject* m = as_model(model.get());
    m->mdl_ = static_cast<QVXmodel>(handle);
    Ref params = new_param_class(QVXgetenv(m->mdl_));
    Py_INCREF(params.get());
    Py_XSETREF(m->Params, params.get());
    Py_XSETREF(m->params, params.release());
    return model.release();
  });
}
