// Model: construction, copying, disposal and finalisation, attribute routing,
// the handle lists and the class's member table.
#include "model/model.hpp"

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "environment/env.hpp"
#include "environment/params.hpp"
#include "foundation/args.hpp"
#include "foundation/classes.hpp"
#include "foundation/error.hpp"
#include "foundation/module_state.hpp"
#include "foundation/strings.hpp"
#include "model/methods.hpp"

namespace zdd {

// Documents only name and env, but model_init also accepts a third keyword, empty; new_empty_model
// uses it to make a Model with no library model, empty handle lists and Params set to None.
const char* const kModelInitDoc =
    "\nSIGNATURE:\n    __init__(name='', env=None)\n\n"
    "PURPOSE:\n    Create an empty optimization model.\n\n"
    "ARGUMENTS:\n"
    "    name: the model's name.\n"
    "    env: the environment whose parameters the model starts with; None for the default"
    " environment, which is created when there is none.\n\n"
    "EXAMPLE:\n    model = Model('diet')\n    model = Model('diet', Env('diet.log'))\n\n"
    "NOTE:\n    The model has parameters of its own (model.Params), copied from the"
    " environment's.\n";

namespace {

const char* const kClassDoc = "\n    Represents a mathematical optimization model.\n    ";

// The fields that hold Python objects, each None when nothing else.
PyObject* ModelObject::*const kObjectFields[] = {
    &ModelObject::Params,      &ModelObject::params,         &ModelObject::privdict_,
    &ModelObject::callback_,   &ModelObject::cbsol_,         &ModelObject::varlist_,
    &ModelObject::constrlist_, &ModelObject::soslist_,       &ModelObject::genconstrlist_,
    &ModelObject::psdvarlist_, &ModelObject::psdconstrlist_,
};

// The new reference is taken before Py_XSETREF drops the old one, so storing the object the field
// already holds (None over None, say) never frees it in between.
void set_field(PyObject*& field, PyObject* value) {
  Py_INCREF(value);
  Py_XSETREF(field, value);
}

// Leaves the object in a state that model_traverse, model_clear and model_dealloc can handle even
// if __init__ never runs: no library model, owned_ 0 so release_model does nothing, and each
// object field holding None.
PyObject* model_new(PyTypeObject* type, PyObject*, PyObject*) {
  PyObject* self = type->tp_alloc(type, 0);
  if (!self) return nullptr;
  ModelObject* m = as_model(self);
  m->mdl_ = nullptr;
  m->cbdata_ = nullptr;
  m->where_ = 0;
  m->terminate_ = 0;
  m->cbsolmode_ = 0;
  m->owned_ = 0;
  m->solving_ = 0;
  m->psd_rows_owed_ = 0;
  m->cb_exception_ = nullptr;
  // Each field gets its own reference to None, so each later set_field or Py_CLEAR on it releases
  // exactly one reference.
  for (PyObject* ModelObject::*field : kObjectFields) {
    Py_INCREF(Py_None);
    m->*field = Py_None;
  }
  return self;
}

// Frees the library model this object owns, once. The handles keep the raw
// pointer; the library refuses it from now on.
void release_model(ModelObject* m) {
  // owned_ becomes 1 only after QVXnewmodel succeeds in model_init or in adopt; clearing it before
  // the free makes a second call (dispose, then dealloc) return here.
  if (m->owned_ != 1) return;
  m->owned_ = 0;
  QVXfreemodel(m->mdl_);  // its status says nothing the caller can act on
  // live_model tests mdl_ for null, so from now on every method that goes through it raises.
  m->mdl_ = nullptr;
}

// Params and params get the same object, built from the model's environment, so both spellings
// read and write one set of parameters; it runs only once mdl_ is set.
void bind_params(PyObject* self) {
  Ref params = new_param_class(model_env(self));
  set_field(as_model(self)->Params, params.get());
  set_field(as_model(self)->params, params.get());
}

// Arguments are checked and the name converted before the object is touched, so a bad argument
// leaves a model already in place intact.
int model_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  return entry_int([&] {
    PyObject* values[3];
    // A slot of values is null when its argument was not given, hence the defaults below.
    parse_tuple_arguments({"__init__", {"name", "env", "empty"}, 0}, args, kwargs, values);
    PyObject* name = values[0] ? values[0] : ZDD_NAME("");
    PyObject* env = values[1] ? values[1] : Py_None;
    require_type(name, &PyUnicode_Type, "name", true, true);
    require_type(env, &EnvType, "env", true, false);
    // Any true value counts, so empty=1 works like empty=True.
    const bool empty = values[2] && check(PyObject_IsTrue(values[2]));
    // An empty Model makes no library call, so its name is never converted.
    Ref name_bytes = empty ? Ref() : str2chars(name);

    ModelObject* m = as_model(self);
    // Initialising again starts a new model: the one in place is released
    // first, with the parameters bound to it.
    release_model(m);
    set_field(m->Params, Py_None);
    set_field(m->params, Py_None);
    // Underscore attributes set before a re-initialisation are dropped with the old dictionary.
    Ref privdict = Ref::check(PyDict_New());
    set_field(m->privdict_, privdict.get());
    // Only the six handle lists are replaced; callback_ and cbsol_ keep what they held.
    for (PyObject* ModelObject::*list :
         {&ModelObject::varlist_, &ModelObject::constrlist_, &ModelObject::soslist_,
          &ModelObject::genconstrlist_, &ModelObject::psdvarlist_, &ModelObject::psdconstrlist_}) {
      Ref empty_list = Ref::check(PyList_New(0));
      set_field(m->*list, empty_list.get());
    }
    // Zeroed so that psd_constr_list does not append handles for rows of the released model.
    m->psd_rows_owed_ = 0;
    // An empty Model keeps mdl_ null and both parameter fields None until adopt gives it a library
    // model.
    if (empty) return 0;

    // Holding owner as a Ref keeps the environment alive across QVXnewmodel.
    Ref owner = env == Py_None ? default_env(true) : Ref::borrow(env);
    check_status(QVXnewmodel(live_env(owner.get()), &m->mdl_, chars_of(name_bytes), 0, nullptr,
                             nullptr, nullptr, nullptr, nullptr));
    // Set only after the status check, so a failed creation leaves owned_ 0 and release_model
    // skips it.
    m->owned_ = 1;
    bind_params(self);
    return 0;
  });
}

// cb_exception_ is visited apart from kObjectFields because it may be NULL, which Py_VISIT skips.
int model_traverse(PyObject* self, visitproc visit, void* arg) {
  for (PyObject* ModelObject::*field : kObjectFields) Py_VISIT(as_model(self)->*field);
  Py_VISIT(as_model(self)->cb_exception_);
  return 0;
}

// Cleared fields hold None, never NULL: the getters hand them out as they are.
int model_clear(PyObject* self) {
  for (PyObject* ModelObject::*field : kObjectFields) set_field(as_model(self)->*field, Py_None);
  // The PSD constraint list that psd_rows_owed_ would extend is None now, so nothing stays owed.
  as_model(self)->psd_rows_owed_ = 0;
  Py_CLEAR(as_model(self)->cb_exception_);
  return 0;
}

// Delegates to dispose_from_finalizer with the name to report under; unlike model_dealloc, a
// finaliser may still run Python code.
void model_finalize(PyObject* self) { dispose_from_finalizer(self, "derozozad.Model.__del__"); }

void model_dealloc(PyObject* self) {
  if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // brought back to life
  // Untracked before any field is cleared, so the collector never traverses a half-emptied object.
  PyObject_GC_UnTrack(self);
  // No Python code from here on (a dispose() that kept a reference would be
  // left holding freed memory); what the finaliser left is released in C.
  ModelObject* m = as_model(self);
  // Frees the library model only if the finaliser left it owned; owned_ keeps this from freeing it
  // twice.
  release_model(m);
  for (PyObject* ModelObject::*field : kObjectFields) Py_CLEAR(m->*field);
  Py_CLEAR(m->cb_exception_);
  Py_TYPE(self)->tp_free(self);
}

// --- Attribute routing

bool starts_with(PyObject* name, PyObject* prefix) {
  // A direction of -1 tests the start of name; PyUnicode_Tailmatch gives 1 on a match, 0 on none
  // and -1 on error, and only 1 counts.
  return check(static_cast<int>(PyUnicode_Tailmatch(name, prefix, 0, PY_SSIZE_T_MAX, -1))) == 1;
}

// What __getattr__ gives once the ordinary lookup has failed.
Ref fallback_attribute(PyObject* self, PyObject* name) {
  // The tests run in this order because '__x' also starts with '_': dunder names return to generic
  // lookup and raise its AttributeError, underscore names are looked up in privdict_ (a missing
  // key raises KeyError), and any other name, such as 'ObjVal', becomes model.getAttr('ObjVal').
  require_type(name, &PyUnicode_Type, "name", false, true);
  if (starts_with(name, ZDD_NAME("__"))) return Ref::check(PyObject_GenericGetAttr(self, name));
  if (starts_with(name, ZDD_NAME("_")))
    return Ref::check(PyObject_GetItem(as_model(self)->privdict_, name));
  return Ref::check(PyObject_CallMethodOneArg(self, ZDD_NAME("getAttr"), name));
}

// Generic lookup runs first, so methods and the Params getters win over solver attributes; only an
// AttributeError falls through, and any other error propagates unchanged.
PyObject* model_getattro(PyObject* self, PyObject* name) {
  PyObject* found = PyObject_GenericGetAttr(self, name);
  if (found || !PyErr_ExceptionMatches(PyExc_AttributeError)) return found;
  PyErr_Clear();
  return entry([&] { return fallback_attribute(self, name).release(); });
}

int model_setattro(PyObject* self, PyObject* name, PyObject* value) {
  // Deletion takes the generic path, so 'del model._x' never reaches privdict_ and no deletion
  // reaches setAttr.
  if (!value) return PyObject_GenericSetAttr(self, name, nullptr);
  return entry_int([&] {
    require_type(name, &PyUnicode_Type, "name", false, true);
    if (starts_with(name, ZDD_NAME("__"))) return check(PyObject_GenericSetAttr(self, name, value));
    if (starts_with(name, ZDD_NAME("_")))
      return check(PyObject_SetItem(as_model(self)->privdict_, name, value));
    // Mirrors fallback_attribute for assignment: other names go to setAttr(name, value), whose
    // result is discarded.
    Ref result = Ref::check(
        PyObject_CallMethodObjArgs(self, ZDD_NAME("setAttr"), name, value, nullptr));
    return 0;
  });
}

// Backs the explicit __getattr__ in kMethods; it skips the generic lookup and goes straight to the
// fallback.
PyObject* getattr_method(PyObject* self, PyObject* name) {
  return entry([&] { return fallback_attribute(self, name).release(); });
}

// --- Params and params: a ParamClass or None

template <PyObject* ModelObject::*Field>
PyObject* get_params(PyObject* self, void*) {
  // The field is never NULL, since model_new, model_init and model_clear all store None there, so
  // it is returned as a new reference without a test.
  PyObject* value = as_model(self)->*Field;
  Py_INCREF(value);
  return value;
}

template <PyObject* ModelObject::*Field>
int set_params(PyObject* self, PyObject* value, void*) {
  // Deleting the attribute stores None, so the field never becomes NULL.
  if (value == nullptr) value = Py_None;
  // PyObject_TypeCheck also accepts subclasses of ParamClass.
  if (value != Py_None && !PyObject_TypeCheck(value, &ParamClassType)) {
    PyErr_Format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(value)->tp_name,
                 ParamClassType.tp_name);
    return -1;
  }
  set_field(as_model(self)->*Field, value);
  return 0;
}

PyGetSetDef kGetSet[] = {
    {"Params", get_params<&ModelObject::Params>, set_params<&ModelObject::Params>, nullptr, nullptr},
    {"params", get_params<&ModelObject::params>, set_params<&ModelObject::params>, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// --- Building the handle lists

Ref handle_list(PyTypeObject* type, QVXmodel mdl, int count) {
  // PyList_New leaves every slot NULL, and PyList_SET_ITEM steals each handle's reference; handle
  // i refers to index i of mdl.
  Ref list = Ref::check(PyList_New(count));
  for (int i = 0; i < count; ++i) PyList_SET_ITEM(list.get(), i, new_handle(type, mdl, i).release());
  return list;
}

// _populate(): new lists of new handles, from the library's counts. A failure
// leaves the lists stored before it.
void populate(PyObject* self) {
  // All counts are read through getAttr before any list is replaced, so a failing count changes
  // nothing.
  const int rows = model_count(self, "NumConstrs");
  const int columns = model_count(self, "NumVars");
  const int psd_vars = model_count(self, "NumPsdVars");
  const int sos = model_count(self, "NumSOS");
  const int gen_constrs = model_count(self, "NumGenConstrs");
  ModelObject* m = as_model(self);
  set_field(m->constrlist_, handle_list(&ConstrType, m->mdl_, rows).get());
  set_field(m->psdconstrlist_, handle_list(&PsdConstrType, m->mdl_, rows).get());
  // The PSD constraint list has just been rebuilt at its full length, so no handles are owed.
  m->psd_rows_owed_ = 0;
  set_field(m->soslist_, handle_list(&SOSType, m->mdl_, sos).get());
  set_field(m->genconstrlist_, handle_list(&GenConstrType, m->mdl_, gen_constrs).get());
  set_field(m->varlist_, handle_list(&VarType, m->mdl_, columns).get());
  set_field(m->psdvarlist_, handle_list(&PsdVarType, m->mdl_, psd_vars).get());
}

// Model(empty=True), always of class Model.
Ref new_empty_model() {
  // ModelType is called directly rather than the caller's type, and state.empty_tuple supplies no
  // positional arguments.
  Ref kwargs = Ref::check(Py_BuildValue("{s:O}", "empty", Py_True));
  return Ref::check(
      PyObject_Call(reinterpret_cast<PyObject*>(&ModelType), state.empty_tuple, kwargs.get()));
}

// Gives `model` the library model `handle` to own, then builds its lists and
// binds its parameters.
void adopt(PyObject* model, QVXmodel handle) {
  // owned_ is set before populate, so if populate or bind_params fails, deallocating the model
  // still frees handle.
  as_model(model)->mdl_ = handle;
  as_model(model)->owned_ = 1;
  populate(model);
  bind_params(model);
}

// --- Methods

PyObject* copy(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("copy", nargs, kw);
    // live_model runs first, so a disposed model raises before any new Model is made.
    QVXmodel mdl = live_model(self);
    Ref result = new_empty_model();
    QVXmodel copied = QVXcopymodel(mdl);
    // A null copy is reported as out of memory, and the empty result is dropped with its Ref.
    if (!copied) raise_code(QVX_ERR_NOMEMORY);
    adopt(result.get(), copied);
    return result.release();
  });
}

PyObject* dispose(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments("dispose", nargs, kw);
    // Only the library model is released; the handle lists, parameters and privdict_ stay as they
    // are.
    release_model(as_model(self));
    return new_none();
  });
}

// Returns the stored list itself, not a copy, so later additions show up in it; the PSD constraint
// list goes through psd_constr_list so that owed handles are appended first. Name serves only the
// error message for unexpected arguments.
template <PyObject* ModelObject::*List, const char* Name>
PyObject* get_list(PyObject* self, PyObject*, PyObject* const*, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    parse_no_arguments(Name, nargs, kw);
    PyObject* list = List == &ModelObject::psdconstrlist_ ? psd_constr_list(self)
                                                          : as_model(self)->*List;
    Py_INCREF(list);
    return list;
  });
}

// A string literal cannot be a template argument, so each list getter's name is a named constexpr
// array.
constexpr char kGetVars[] = "getVars";
constexpr char kGetConstrs[] = "getConstrs";
constexpr char kGetGenConstrs[] = "getGenConstrs";
constexpr char kGetSOSs[] = "getSOSs";
constexpr char kGetPsdVars[] = "getPsdVars";
constexpr char kGetPsdConstrs[] = "getPsdConstrs";

// The documentation of the six list getters: what they return, and the
// one way to use it.
#define ZDD_LIST_DOC(method, what, example)                                                  \
  "\nSIGNATURE:\n    " method "()\n\nPURPOSE:\n    Get the " what " of the model, in their" \
  " library order.\n\nARGUMENTS:\n    None.\n\nEXAMPLE:\n    " example "\n\nNOTE:\n"          \
  "    The list is the model's own: it changes as objects are added or removed.\n"

// Default provider for setAttr and getAttr: a new reference to a defaults object shared through
// the module state.
PyObject* none_default() { return Py_NewRef(state.none_defaults); }
// Builds the tuple (0,), the default for reset's clearall.
PyObject* zero_default() { return Py_BuildValue("(i)", 0); }

// Entries reach install_members in this order; the external members follow the order listed in
// model/methods.hpp.
const MemberDef kMembers[] = {
    metaclass_member<&ModelType>(),
    {{"copy", copy,
      "\nSIGNATURE:\n    copy()\n\nPURPOSE:\n    Copy the model.\n\nARGUMENTS:\n    None.\n\n"
      "EXAMPLE:\n    other = model.copy()\n\nNOTE:\n    The copy has its own variables,"
      " constraints and parameters; no solution and no callback are copied.\n"}},
    {{"dispose", dispose,
      "\nSIGNATURE:\n    dispose()\n\nPURPOSE:\n    Release the model's solver data. Using the"
      " model or its objects afterwards raises QuorvexError.\n\nARGUMENTS:\n    None.\n\n"
      "EXAMPLE:\n    model.dispose()\n"}},
    add_var_member(),
    add_mvar_member(),
    add_vars_member(),
    add_psd_var_member(),
    add_constr_member(),
    add_constrs_member(),
    add_l_constr_member(),
    add_m_constr_member(),
    add_sos_member(),
    add_gen_constr_indicator_member(),
    add_range_member(),
    {{"getVars", get_list<&ModelObject::varlist_, kGetVars>,
      ZDD_LIST_DOC("getVars", "variables", "for v in model.getVars(): print(v.index)")}},
    {{"getConstrs", get_list<&ModelObject::constrlist_, kGetConstrs>,
      ZDD_LIST_DOC("getConstrs", "constraints", "rows = model.getConstrs()")}},
    {{"getGenConstrs", get_list<&ModelObject::genconstrlist_, kGetGenConstrs>,
      ZDD_LIST_DOC("getGenConstrs", "general constraints", "gens = model.getGenConstrs()")}},
    {{"getSOSs", get_list<&ModelObject::soslist_, kGetSOSs>,
      ZDD_LIST_DOC("getSOSs", "SOS constraints", "soss = model.getSOSs()")}},
    {{"getPsdVars", get_list<&ModelObject::psdvarlist_, kGetPsdVars>,
      ZDD_LIST_DOC("getPsdVars", "PSD variables", "psdvars = model.getPsdVars()")}},
    {{"getPsdConstrs", get_list<&ModelObject::psdconstrlist_, kGetPsdConstrs>,
      ZDD_LIST_DOC("getPsdConstrs", "PSD constraints", "psdconstrs = model.getPsdConstrs()")}},
    get_col_member(),
    get_row_member(),
    get_sos_member(),
    get_gen_constr_indicator_member(),
    get_a_member(),
    get_constr_by_name_member(),
    get_var_by_name_member(),
    chg_coeff_member(),
    get_coeff_member(),
    remove_member(),
    set_objective_member(),
    get_objective_member(),
    {{"setAttr", model_set_attr,
      "\nSIGNATURE:\n    setAttr(attrname, objs, newvalues=None)\n\nPURPOSE:\n    Set a solver"
      " attribute of the model, or of some of its variables or constraints.\n\nARGUMENTS:\n"
      "    attrname: the attribute's name, in any letter case, with '_' for '/'.\n"
      "    objs: without newvalues, the model attribute's new value; else a Var, Constr, PsdVar"
      " or PsdConstr, or a list of them (all of one kind).\n    newvalues: the new value for"
      " one object, or one value per object of the list.\n\nEXAMPLE:\n"
      "    model.setAttr('ModelName', 'diet')\n    model.setAttr('LB', [x, y], [0.0, 1.0])\n"},
     Decoration::kNone, nullptr, none_default},
    {{"getAttr", model_get_attr,
      "\nSIGNATURE:\n    getAttr(attrname, objs=None)\n\nPURPOSE:\n    Get a solver attribute of"
      " the model, or of some of its variables or constraints.\n\nARGUMENTS:\n    attrname: the"
      " attribute's name, in any letter case, with '_' for '/'.\n    objs: None for a model"
      " attribute; a Var, Constr, PsdVar or PsdConstr for one value; a list of them (all of one"
      " kind) for a list of values.\n\nEXAMPLE:\n    n = model.getAttr('NumVars')\n"
      "    values = model.getAttr('X', [x, y])\n"},
     Decoration::kNone, nullptr, none_default},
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
    optimize_member(),
    compute_iis_member(),
    cleanup_milp_member(),
    cb_cut_p_member(),
    cb_cut_member(),
    cb_branch_member(),
    cb_get_member(),
    cb_get_node_rel_member(),
    cb_get_solution_member(),
    cb_set_solution_member(),
    cb_use_solution_member(),
    terminate_member(),
    {{"reset", model_reset,
      "\nSIGNATURE:\n    reset(clearall=0)\n\nPURPOSE:\n    Discard the model's solution.\n\n"
      "ARGUMENTS:\n    clearall: 0 clears the solution only; 1 clears all data related to the"
      " solution, the MIP start included.\n\nEXAMPLE:\n    model.reset()\n    model.reset(1)\n"},
     Decoration::kNone, nullptr, zero_default},
    {{"message", model_message,
      "\nSIGNATURE:\n    message(message)\n\nPURPOSE:\n    Write a line to the model's log.\n\n"
      "ARGUMENTS:\n    message: the text.\n\nEXAMPLE:\n    model.message('building done')\n"}},
    {{"read", model_read,
      "\nSIGNATURE:\n    read(filename)\n\nPURPOSE:\n    Read parameter settings or a MIP start"
      " into the model.\n\nARGUMENTS:\n    filename: the file's name; its suffix says what it"
      " holds: '.prm' (parameters) or '.mst' (MIP start).\n\nEXAMPLE:\n"
      "    model.read('settings.prm')\n    model.read('start.mst')\n\nNOTE:\n"
      "    The model's variables and constraints stay as they are.\n"}},
    {{"write", model_write,
      "\nSIGNATURE:\n    write(filename)\n\nPURPOSE:\n    Write the model, its solution, basis,"
      " parameters or MIP start to a file.\n\nARGUMENTS:\n    filename: the file's name; its"
      " suffix says what is written: '.lp', '.mps', '.qps' (the model), '.sol' (solution),"
      " '.bas' (basis), '.prm' (parameters), '.mst' (MIP start), each optionally followed by"
      " '.gz' or '.bz2'.\n\nEXAMPLE:\n    model.write('diet.lp')\n    model.write('diet.sol')\n"}},
};

// A separate PyMethodDef table for declare_class; the explicit __getattr__ lets Python code call
// model.__getattr__(name) and reach the fallback directly.
PyMethodDef kMethods[] = {
    metaclass_method<&ModelType>(),
    {"__getattr__", getattr_method, METH_O, nullptr},
    ZDD_REFUSE_PICKLING(kModelFields),
    {nullptr, nullptr, 0, nullptr},
};

// --- The module function read

PyObject* read(PyObject*, PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kw) {
  return entry([&] {
    PyObject* values[2];
    parse_arguments({"read", {"filename", "env"}, 1}, args, nargs, kw, values);
    PyObject* env = values[1] ? values[1] : Py_None;
    // Checked by hand because, unlike model_init, this path does not go through require_type;
    // subclasses of Env pass.
    if (env != Py_None && !PyObject_TypeCheck(env, &EnvType))
      raise_format(PyExc_TypeError, "Cannot convert %.200s to %.200s", Py_TYPE(env)->tp_name,
                   EnvType.tp_name);
    // The default environment is made first, and stays if the reading fails.
    Ref owner = env == Py_None ? default_env(true) : Ref::borrow(env);
    Ref name = filename2chars(values[0]);
    QVXmodel handle = nullptr;
    // handle starts null, and a failing status raises before wrap_model, so no Model is made.
    check_status(QVXreadmodel(live_env(owner.get()), chars_of(name), &handle));
    // wrap_model takes ownership of handle and frees it itself if the empty Model cannot be made.
    return wrap_model(handle).release();
  });
}

}  // namespace

const FunctionDef kReadDef{
    "read", read,
    "\nSIGNATURE:\n    read(filename, env=None)\n\nPURPOSE:\n    Read a model from a file.\n\n"
    "ARGUMENTS:\n    filename: the file's name; its suffix gives the format: '.mps', '.lp',"
    " '.qps' or '.dat-s', optionally followed by '.gz' or '.bz2'.\n    env: the environment"
    " whose parameters the model starts with; None for the default environment, which is"
    " created when there is none.\n\nEXAMPLE:\n    model = read('diet.mps')\n"
    "    model = read('diet.lp.gz', Env('diet.log'))\n"};

// Only the object header is set here; prepare_model_type fills in the rest.
PyTypeObject ModelType = {PyVarObject_HEAD_INIT(nullptr, 0)};

// mdl_ is null before initialisation, in a Model made empty and after dispose, and each of those
// cases raises here.
QVXmodel live_model(PyObject* model) {
  QVXmodel mdl = as_model(model)->mdl_;
  if (!mdl) raise_error("The model has been disposed or was never created");
  return mdl;
}

void raise_foreign_handle(const char* argument) {
  char text[256];
  // %.200s caps the argument's name so the message fits the 256-byte buffer.
  std::snprintf(text, sizeof text, "Argument '%.200s' holds an object of another model", argument);
  raise_error(text);
}

// Reads the count through the Python-level getAttr, so an override in a subclass is used; for a
// model with 3 columns, 'NumVars' gives 3.
int model_count(PyObject* model, const char* attribute) {
  Ref name = Ref::check(PyUnicode_FromString(attribute));
  Ref value = Ref::check(PyObject_CallMethodOneArg(model, ZDD_NAME("getAttr"), name.get()));
  return to_c_int(value.get());
}

// psd_rows_owed_ counts PSD constraint handles not yet created; each pass appends one whose index
// is the list's current length. A list of 2 with 3 owed gets handles 2, 3 and 4 and ends with 0
// owed; decrementing after each append keeps the count right if an append fails.
PyObject* psd_constr_list(PyObject* model) {
  ModelObject* m = as_model(model);
  PyObject* handles = m->psdconstrlist_;
  while (m->psd_rows_owed_ > 0) {
    // The list is None after model_clear.
    if (!PyList_Check(handles)) raise(PyExc_TypeError, "The model's handle lists are gone");
    Ref handle =
        new_handle(&PsdConstrType, m->mdl_, static_cast<int>(PyList_GET_SIZE(handles)));
    check(PyList_Append(handles, handle.get()));
    --m->psd_rows_owed_;
  }
  return handles;
}

// The index is the list's length before the append, so list position and library index agree: a
// third variable gets index 2.
Ref append_handle(PyObject* model, PyObject* ModelObject::*list, PyTypeObject* type) {
  ModelObject* m = as_model(model);
  PyObject* handles = m->*list;
  if (!PyList_Check(handles)) raise(PyExc_TypeError, "The model's handle lists are gone");
  Ref handle = new_handle(type, m->mdl_, static_cast<int>(PyList_GET_SIZE(handles)));
  check(PyList_Append(handles, handle.get()));
  return handle;
}

void require_room(PyObject* model, PyObject* ModelObject::*list, size_t count, const char* what) {
  PyObject* handles = as_model(model)->*list;
  const size_t held = PyList_Check(handles) ? size_t(PyList_GET_SIZE(handles)) : 0;
  // Testing held > INT_MAX - count means the sum is never formed and cannot wrap; held 10 with
  // count INT_MAX - 5 raises, and a field that is not a list counts as empty.
  if (count > size_t(INT_MAX) || held > size_t(INT_MAX) - count)
    raise_format(PyExc_OverflowError, "Cannot add %zu %s: a model holds at most %d", count, what,
                 INT_MAX);
}

// None, numbers, strings and handles are scalars; lists and tuples count as having dimensions even
// when empty; anything else goes to numpy.ndim, so a 0-d array counts as a scalar.
bool has_dimensions(PyObject* x) {
  if (x == Py_None || PyLong_Check(x) || PyFloat_Check(x) || PyUnicode_Check(x) || is_handle(x))
    return false;
  if (PyList_Check(x) || PyTuple_Check(x)) return true;
  Ref ndim_function = Ref::check(PyObject_GetAttrString(state.numpy, "ndim"));
  Ref ndim = Ref::check(PyObject_CallOneArg(ndim_function.get(), x));
  return to_c_int(ndim.get()) != 0;
}

// If no item supports garbage collection, the tuple cannot be part of a reference cycle, so the
// collector is spared from scanning it.
void untrack_if_plain(PyObject* tuple) {
  for (Py_ssize_t k = 0; k < PyTuple_GET_SIZE(tuple); ++k)
    if (PyObject_IS_GC(PyTuple_GET_ITEM(tuple, k))) return;
  PyObject_GC_UnTrack(tuple);
}

// The str of the values as a list with the spaces removed: (1, 'a') gives "[1,'a']".
Ref name_suffix(PyObject* values) {
  Ref list = Ref::check(PySequence_List(values));
  Ref text = Ref::check(PyObject_Str(list.get()));
  return Ref::check(PyUnicode_Replace(text.get(), ZDD_NAME(" "), ZDD_NAME(""), -1));
}

// Row-major: with dims {2, 3} and flat 4, the last index is 4 % 3 = 1 and flat becomes 1, then the
// first is 1 % 2 = 1, giving "[1,1]". Each index gets 21 bytes, enough for the longest Py_ssize_t
// plus a comma, and 2 more go to the brackets; ndim 0 gives "[]".
void append_index_suffix(std::string& out, const Py_ssize_t* dims, int ndim, Py_ssize_t flat) {
  // Written backwards from the last index, at the end of room for the
  // longest text, then moved to its place.
  const size_t start = out.size(), room = size_t(ndim > 0 ? ndim : 1) * 21 + 2;
  out.resize(start + room);
  char* text = &out[start];
  size_t at = room;
  text[--at] = ']';
  // k counts down because the last dimension varies fastest and is peeled off first.
  for (int k = ndim; k-- > 0;) {
    Py_ssize_t index = flat % dims[k];
    flat /= dims[k];
    // A do-while, so an index of 0 still writes one digit.
    do {
      text[--at] = char('0' + index % 10);
      index /= 10;
    } while (index > 0);
    if (k > 0) text[--at] = ',';
  }
  text[--at] = '[';
  // memmove, because the text and its new place can overlap.
  std::memmove(text, text + at, room - at);
  out.resize(start + room - at);
}

Ref index_suffix(const Py_ssize_t* dims, int ndim, Py_ssize_t flat) {
  std::string text;
  append_index_suffix(text, dims, ndim, flat);
  return Ref::check(PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size())));
}

Ref with_suffix(PyObject* name, PyObject* suffix) {
  // A str name is concatenated; any other type decides through its own +.
  if (PyUnicode_Check(name)) return Ref::check(PyUnicode_Concat(name, suffix));
  return Ref::check(PyNumber_Add(name, suffix));
}

void* callback_context(PyObject* model) {
  void* cbdata = as_model(model)->cbdata_;
  // A null cbdata_ means there is no callback context, so the callback methods refuse.
  if (!cbdata) raise(PyExc_RuntimeError, "method can only be called in callback function");
  return cbdata;
}

bool is_handle(PyObject* o) {
  // Subclasses of the six handle types count too.
  for (PyTypeObject* type :
       {&VarType, &ConstrType, &PsdVarType, &PsdConstrType, &SOSType, &GenConstrType})
    if (PyObject_TypeCheck(o, type)) return true;
  return false;
}

Ref wrap_model(QVXmodel handle) {
  Ref model;
  try {
    // If the empty Model cannot be made, handle is freed here and the error rethrown, so handle
    // never outlives a failure.
    model = new_empty_model();
  } catch (...) {
    QVXfreemodel(handle);
    throw;
  }
  // From here the Model owns the handle and frees it if the rest fails.
  adopt(model.get(), handle);
  return model;
}

void prepare_model_type() {
  declare_class(ModelType, {"derozozad.Model", sizeof(ModelObject), nullptr, kMethods, kGetSet,
                            kClassDoc});
  // The object holds Python references that may form cycles, so it takes part in garbage
  // collection through tp_traverse and tp_clear.
  ModelType.tp_flags |= Py_TPFLAGS_HAVE_GC;
  ModelType.tp_new = model_new;
  ModelType.tp_init = model_init;
  ModelType.tp_traverse = model_traverse;
  ModelType.tp_clear = model_clear;
  ModelType.tp_finalize = model_finalize;
  ModelType.tp_dealloc = model_dealloc;
  ModelType.tp_getattro = model_getattro;
  ModelType.tp_setattro = model_setattro;
}

void install_model_members() {
  // The count comes from the array, so adding an entry to kMembers needs no other change.
  install_members(&ModelType, "Model", kMembers, std::size(kMembers));
}

}  // namespace zdd
