// The extension module derozozad: its definition and start-up.
//
// Importing the module readies its classes in a fixed order, imports the
// Python modules the rest of the code uses, sets the module's own variables,
// publishes __all__ and the module functions, and builds the constant tables,
// the constants object QVX and the classes' members. Start-up runs once per
// process: the module object is held for good, and a later import gets the
// same object back.
#define ZDD_NUMPY_IMPORT
#include <cstring>
#include <iterator>

#include "containers/containers.hpp"
#include "environment/env.hpp"
#include "environment/module_functions.hpp"
#include "environment/params.hpp"
#include "expressions/expressions.hpp"
#include "foundation/classes.hpp"
#include "foundation/constants.hpp"
#include "foundation/error.hpp"
#include "foundation/function.hpp"
#include "foundation/members.hpp"
#include "foundation/module_state.hpp"
#include "foundation/numpy.hpp"
#include "foundation/pickling.hpp"
#include "foundation/strings.hpp"
#include "model/model.hpp"
#include "objects/objects.hpp"
#include "operators/operand.hpp"

namespace zdd {

ModuleState state;

const char* const MIXED_TYPE_MSG = "Cannot mix scalar and tuple values in a tuplelist";
const char* const BAD_LENGTH_MSG = "All tuples in a tuplelist must be the same length";
// Printed by models(): the first before the list of found models, the second when none is found.
const char* const MODEL_LIST_PROMPT = "Currently loaded models:";
const char* const NO_MODELS_PROMPT = "No models currently loaded";

// Calls the builtin print kept in state.print with one argument and drops its result. A failing
// call throws through Ref::check. This needs start-up step 7, which stores print.
void print_line(PyObject* text) {
  Ref result = Ref::check(PyObject_CallOneArg(state.print, text));
}

// The temporary str lives until the end of the full expression, so it outlives the call to print.
void print_line(const char* text) { print_line(Ref::check(PyUnicode_FromString(text)).get()); }

// The numpy C-API import returns a negative value, with a Python error set, on failure.
// import_modules calls it only after the numpy module itself has been imported.
int import_numpy_api() { return _import_array(); }

namespace {

// Two levels, so that PY_MAJOR_VERSION and PY_MINOR_VERSION expand to their numbers before being
// turned into text: for example 3 and 11 become "3" "." "11", which join into "3.11".
#define ZDD_STRINGIFY2(x) #x
#define ZDD_STRINGIFY(x) ZDD_STRINGIFY2(x)
// The interpreter version the module is built for.
const char* const kBuiltForVersion = ZDD_STRINGIFY(PY_MAJOR_VERSION) "." ZDD_STRINGIFY(PY_MINOR_VERSION);

// Holds the one reference start-up takes. module_create hands it back and module_exec compares
// against it. It is dropped only when start-up fails.
PyObject* held_module = nullptr;  // the module object, once start-up has begun
// ID of the first interpreter that created the module; -1 until module_create first runs.
int64_t first_interpreter = -1;

// --- The 23 classes, in the order start-up readies them.

struct ClassEntry {
  const char* name;
  PyTypeObject* type;
  // Fills the static type's slots. It runs only while the type is not yet readied.
  void (*prepare)();
  PyTypeObject* base;       // set before readying when not object
  const char* const* init;  // the constructor text for __init__, where the class has one
};

// Operand precedes every entry that names it as base, and ready_classes walks this table in order,
// so a base is readied through its own entry before any class built on it.
const ClassEntry kClasses[] = {
    {"QuorvexError", &QuorvexErrorType, prepare_quorvex_error_type, nullptr, nullptr},
    {"Operand", &OperandType, prepare_operand_type, nullptr, nullptr},
    {"tuplelist", &tuplelistType, prepare_tuplelist_type, &PyList_Type, &kTuplelistInitDoc},
    {"tupledict", &tupledictType, prepare_tupledict_type, &PyDict_Type, &kTupledictInitDoc},
    {"Var", &VarType, prepare_var_type, &OperandType, nullptr},
    {"MVar", &MVarType, prepare_mvar_type, &OperandType, nullptr},
    {"PsdVar", &PsdVarType, prepare_psd_var_type, nullptr, nullptr},
    {"Constr", &ConstrType, prepare_constr_type, nullptr, nullptr},
    {"MConstr", &MConstrType, prepare_mconstr_type, nullptr, nullptr},
    {"SOS", &SOSType, prepare_sos_type, nullptr, nullptr},
    {"GenConstr", &GenConstrType, prepare_gen_constr_type, nullptr, nullptr},
    {"PsdConstr", &PsdConstrType, prepare_psd_constr_type, nullptr, nullptr},
    {"List", &ListType, prepare_list_type, nullptr, nullptr},
    {"LinExpr", &LinExprType, prepare_lin_expr_type, &OperandType, &kLinExprInitDoc},
    {"QuadExpr", &QuadExprType, prepare_quad_expr_type, &OperandType, &kQuadExprInitDoc},
    {"MLinExpr", &MLinExprType, prepare_mlin_expr_type, &OperandType, nullptr},
    {"MQuadExpr", &MQuadExprType, prepare_mquad_expr_type, &OperandType, nullptr},
    {"PsdExpr", &PsdExprType, prepare_psd_expr_type, nullptr, &kPsdExprInitDoc},
    {"TempConstr", &TempConstrType, prepare_temp_constr_type, nullptr, nullptr},
    {"Column", &ColumnType, prepare_column_type, nullptr, &kColumnInitDoc},
    {"Env", &EnvType, prepare_env_type, nullptr, &kEnvInitDoc},
    {"ParamClass", &ParamClassType, prepare_param_class_type, nullptr, nullptr},
    {"Model", &ModelType, prepare_model_type, nullptr, &kModelInitDoc},
};

// The members of every class, installed in the order the classes were
// readied (QuorvexError's come earlier, with the module functions).
void (*const kMemberInstallers[])() = {
    install_tuplelist_members,  install_tupledict_members, install_var_members,
    install_mvar_members,       install_psd_var_members,   install_constr_members,
    install_mconstr_members,    install_sos_members,       install_gen_constr_members,
    install_psd_constr_members, install_list_members,      install_lin_expr_members,
    install_quad_expr_members,
    install_mlin_expr_members,  install_mquad_expr_members, install_psd_expr_members,
    install_temp_constr_members, install_column_members,   install_env_members,
    install_model_members,
};

// The names a star import binds. Operand, List and ParamClass are published as globals by
// ready_classes but are left out here.
const char* const kAll[] = {
    "QVX",      "models",     "disposeDefaultEnv", "multidict", "paramHelp", "quicksum",
    "read",     "readParams", "resetParams",       "setParam",  "system",    "writeParams",
    "version",  "QuorvexError", "tuplelist",       "tupledict", "Var",       "MVar",
    "Constr",   "SOS",        "GenConstr",         "MConstr",   "PsdVar",    "PsdConstr",
    "LinExpr",  "QuadExpr",   "MLinExpr",          "MQuadExpr", "PsdExpr",   "TempConstr",
    "Column",   "Env",        "Model",
};

// The unpickle functions of the classes whose objects pickle their fields,
// added after the last class's members.
struct UnpickleFunction {
  const FunctionDef* def;
  PyTypeObject* type;
};
// Ten classes, all readied through kClasses. Each pair goes to install_unpickle_function at the
// very end of start-up.
const UnpickleFunction kUnpickleFunctions[] = {
    {&kMVarUnpickleDef, &MVarType},
    {&kMConstrUnpickleDef, &MConstrType},
    {&kListUnpickleDef, &ListType},
    {&kLinExprUnpickleDef, &LinExprType},
    {&kQuadExprUnpickleDef, &QuadExprType},
    {&kMLinExprUnpickleDef, &MLinExprType},
    {&kMQuadExprUnpickleDef, &MQuadExprType},
    {&kPsdExprUnpickleDef, &PsdExprType},
    {&kTempConstrUnpickleDef, &TempConstrType},
    {&kColumnUnpickleDef, &ColumnType},
};

struct ModuleFunction {
  const FunctionDef* def;
  // True for paramHelp and read only. The (None,) tuple is made at step 8, so installing the
  // functions at step 17 must come after it.
  bool none_default;  // __defaults__ (None,)
};

// The module functions, in their order of installation.
const ModuleFunction kModuleFunctions[] = {
    {&kModelsDef, false},    {&kDisposeDefaultEnvDef, false}, {&kMultidictDef, false},
    {&kParamHelpDef, true},  {&kQuicksumDef, false},          {&kReadDef, true},               {&kVersionDef, false},
    {&kReadParamsDef, false}, {&kResetParamsDef, false},      {&kSetParamDef, false},
    {&kSystemDef, false},    {&kWriteParamsDef, false},
};

// Binds a module global in state.dict; a failed store throws through check.
void set_global(const char* name, PyObject* value) {
  check(PyDict_SetItemString(state.dict, name, value));
}

// The runtime version as at most four characters of digits and one dot.
std::string runtime_version_prefix(const char* runtime) {
  std::string prefix;
  bool dot = false;
  // Stops at four characters, at a second dot, or at any other non-digit. "3.11.4 (main...)" gives
  // "3.11" by the length limit, and "3.9.18" gives "3.9" at the second dot.
  for (const char* c = runtime; *c && prefix.size() < 4; ++c) {
    if (*c == '.' && !dot) {
      dot = true;
    } else if (*c < '0' || *c > '9') {
      break;
    }
    prefix += *c;
  }
  return prefix;
}

void check_version() {
  const char* runtime = Py_GetVersion();
  // Only the first n characters of the runtime's version text are compared with the built-for
  // version.
  const size_t n = std::strlen(kBuiltForVersion);
  bool same = std::strncmp(kBuiltForVersion, runtime, n) == 0;
  // With a one-digit minor, the prefix could match a longer minor. Built "3.1" against runtime
  // "3.10" matches in three characters, but the next character '0' is a digit, so the versions
  // count as different.
  if (same && n < 4) same = !(runtime[n] >= '0' && runtime[n] <= '9');
  if (same) return;
  char message[200];
  // %.100s bounds the module name, and snprintf truncates the whole message to the 200-byte
  // buffer.
  std::snprintf(message, sizeof message,
                "compile time version %s of module '%.100s' does not match runtime version %s",
                kBuiltForVersion, "derozozad", runtime_version_prefix(runtime).c_str());
  // A mismatch only warns. When warnings are turned into errors, PyErr_WarnEx fails and check
  // throws, which stops start-up.
  check(PyErr_WarnEx(PyExc_RuntimeWarning, message, 1));
}

PyObject* builtin(const char* name) {
  // The lookup goes straight to the builtins module's dict, so only real builtins are found. The
  // dict gives a borrowed reference; the increment below makes the result a new reference that the
  // caller owns.
  PyObject* value = PyDict_GetItemString(PyModule_GetDict(state.builtins), name);
  if (!value) {
    Ref text = Ref::check(PyUnicode_FromString(name));
    raise_format(PyExc_NameError, "name '%U' is not defined", text.get());
  }
  Py_INCREF(value);
  return value;
}

// Imports a module absolutely, taking it from sys.modules when it is there
// and initialised.
Ref import_module(const char* name, PyObject* fromlist = nullptr) {
  Ref text = Ref::check(PyUnicode_FromString(name));
  // Level 0 with the module's globals gives an absolute import. The fromlist is passed on so that
  // submodules such as scipy.sparse get loaded.
  return Ref::check(PyImport_ImportModuleLevelObject(text.get(), state.dict, nullptr, fromlist, 0));
}

void import_modules() {
  struct Import {
    const char* module;
    const char* global;
    PyObject** keep;
  };
  // numpy comes before the C-API import, which needs the module. Entries with a keep pointer hand
  // their reference to the state; the others live only as module globals.
  const Import imports[] = {
      {"os", "os", &state.os},           {"inspect", "inspect", nullptr},
      {"itertools", "itertools", nullptr}, {"ctypes", "ctypes", nullptr},
      {"fnmatch", "fnmatch", &state.fnmatch}, {"numpy", "_np", &state.numpy},
  };
  for (const Import& i : imports) {
    Ref module = import_module(i.module);
    set_global(i.global, module.get());
    // release moves the reference into state, so this Ref does not drop it.
    if (i.keep) *i.keep = module.release();
  }
  if (import_numpy_api() < 0) throw PyError{};
  // Naming sparse in the fromlist makes the import load scipy.sparse, which is then normally an
  // attribute of scipy.
  Ref fromlist = Ref::check(Py_BuildValue("[s]", "sparse"));
  Ref scipy = import_module("scipy", fromlist.get());
  Ref sparse = Ref::steal(PyObject_GetAttrString(scipy.get(), "sparse"));
  // If scipy has no sparse attribute, the submodule is taken from sys.modules. If it is not there
  // either, an ImportError is raised in the form of a failed from-import.
  if (!sparse) {
    PyErr_Clear();
    PyObject* found = PyDict_GetItemString(PyImport_GetModuleDict(), "scipy.sparse");
    if (!found) raise_format(PyExc_ImportError, "cannot import name %S", ZDD_NAME("sparse"));
    // The reference borrowed from sys.modules is taken by the Ref, so the release below hands an
    // owned reference to state.
    sparse = Ref::borrow(found);
  }
  set_global("_sp", sparse.get());
  state.sparse = sparse.release();
  // Receives the numbers module only long enough to read Number from it.
  PyObject* numbers = nullptr;
  const Import rest[] = {
      {"time", "time", nullptr},
      {"pydoc", "pydoc", &state.pydoc},
      {"threading", "threading", &state.threading},
      {"numbers", "numbers", &numbers},
  };
  for (const Import& i : rest) {
    Ref module = import_module(i.module);
    set_global(i.global, module.get());
    if (i.keep) *i.keep = module.release();
  }
  // The operators test every operand against these: taken once.
  Ref keep_numbers = Ref::steal(numbers);
  // keep_numbers owns the numbers module and drops it when import_modules returns. Number,
  // isscalar and issparse stay in state for good.
  state.number_type = Ref::check(PyObject_GetAttrString(numbers, "Number")).release();
  state.isscalar = Ref::check(PyObject_GetAttrString(state.numpy, "isscalar")).release();
  state.issparse = Ref::check(PyObject_GetAttrString(state.sparse, "issparse")).release();
}

void ready_classes() {
  // The function type is readied ahead of all classes, with the same guard against preparing it
  // twice.
  if (!(FunctionType.tp_flags & Py_TPFLAGS_READY)) prepare_function_type();
  check(Quorvex_PyType_Ready(&FunctionType));
  for (const ClassEntry& c : kClasses) {
    // A start-up that failed earlier in the process may have readied it.
    if (!(c.type->tp_flags & Py_TPFLAGS_READY)) {
      c.prepare();
      // The base must be set before readying, because readying inherits slots from tp_base.
      if (c.base) c.type->tp_base = c.base;
      // With this flag, Python code cannot set or delete attributes on the class.
      c.type->tp_flags |= Py_TPFLAGS_IMMUTABLETYPE;
    }
    check(Quorvex_PyType_Ready(c.type));
    // The __init__ text is attached only once the type is readied.
    if (c.init) set_init_doc(c.type, *c.init);
    // Each class becomes a module global under its short name; the dict takes its own reference to
    // the static type.
    set_global(c.name, reinterpret_cast<PyObject*>(c.type));
  }
}

void install_module_functions() {
  for (const ModuleFunction& f : kModuleFunctions) {
    // Each function is made static and bound as a module global under its FunctionDef name. The
    // Ref drops its reference once the dict holds one.
    Ref function = make_function(*f.def, FunctionKind::kStatic);
    if (f.none_default) set_defaults(function.get(), state.none_defaults);
    set_global(f.def->name, function.get());
  }
}

void run_start_up(PyObject* module, int& step) {
  // Records how far start-up got, for module_exec's error handling. The value only rises.
  step = 2;
  // The module is held for the rest of the process unless start-up fails.
  Py_INCREF(module);
  held_module = module;
  state.module = module;
  state.dict = PyModule_GetDict(module);
  state.builtins = PyImport_AddModule("builtins");  // borrowed, lives for the process
  if (!state.builtins) throw PyError{};
  // The increment makes state own a reference to builtins, on top of the borrowed one.
  Py_INCREF(state.builtins);
  set_global("__builtins__", state.builtins);

  step = 3;
  check_version();

  step = 5;
  // Shared float objects kept in state for the rest of the process; checked throws on a failed
  // allocation.
  state.zero_float = checked(PyFloat_FromDouble(0.0));
  state.one_float = checked(PyFloat_FromDouble(1.0));
  state.thousand_float = checked(PyFloat_FromDouble(1000.0));
  state.infinity = checked(PyFloat_FromDouble(QVX_INFINITY));
  state.undefined = checked(PyFloat_FromDouble(QVX_UNDEFINED));

  step = 6;
  // Registers the module in sys.modules when the import machinery has not, so an import of
  // derozozad during the rest of start-up gets this object.
  PyObject* modules = PyImport_GetModuleDict();
  if (!PyDict_GetItemString(modules, "derozozad"))
    check(PyDict_SetItemString(modules, "derozozad", module));

  step = 7;
  // Each lookup raises NameError if the builtin is missing. Only property, staticmethod and print
  // are kept, as new references owned by state.
  for (const char* name : {"property", "staticmethod", "TypeError", "super", "range", "print", "map",
                           "AttributeError", "ValueError", "object", "max", "sorted", "IndexError",
                           "StopIteration", "chr", "RuntimeError"}) {
    PyObject* value = builtin(name);
    if (std::strcmp(name, "property") == 0) state.property = value;
    else if (std::strcmp(name, "staticmethod") == 0) state.staticmethod = value;
    else if (std::strcmp(name, "print") == 0) state.print = value;
    else Py_DECREF(value);  // looked up to fail early; the module uses the C API's own
  }

  step = 8;
  state.empty_tuple = checked(PyTuple_New(0));
  state.none_defaults = checked(PyTuple_Pack(1, Py_None));

  step = 9;
  // Every module variable starts as None. Py_XSETREF drops any value left by an earlier, failed
  // start-up in this process.
  for (PyObject** variable : {&state.default_env, &state.callback_lock, &state.attrs, &state.params,
                              &state.wheres, &state.whats, &state.errors, &state.status}) {
    Py_INCREF(Py_None);
    Py_XSETREF(*variable, Py_None);
  }

  step = 10;
  ready_classes();
  step = 11;
  import_modules();

  step = 13;
  // Names are interned, as attribute names are. A failed append throws, and the list's Ref frees
  // it.
  Ref all = Ref::check(PyList_New(0));
  for (const char* name : kAll)
    check(PyList_Append(all.get(), Ref::check(PyUnicode_InternFromString(name)).get()));
  set_global("__all__", all.get());

  step = 14;
  // The default environment stays None until default_env(true) makes one on demand.
  Py_INCREF(Py_None);
  Py_XSETREF(state.default_env, Py_None);

  step = 15;
  {
    // This is borrowed from the global that import_modules set. Without that global, the name is
    // looked up among the builtins, where a missing name raises NameError.
    Ref threading = Ref::borrow(PyDict_GetItemString(state.dict, "threading"));
    if (!threading) threading = Ref::borrow(builtin("threading"));
    Ref lock_type = Ref::check(PyObject_GetAttrString(threading.get(), "Lock"));
    // A single threading.Lock instance replaces the None set at step 9.
    Py_XSETREF(state.callback_lock, Ref::check(PyObject_CallNoArgs(lock_type.get())).release());
  }

  step = 16;
  install_quorvex_error_members();
  step = 17;
  install_module_functions();
  step = 18;
  Ref priority = Ref::check(PyLong_FromLong(1000));
  // numpy compares __array_priority__ values to decide whose operator runs in mixed expressions
  // with arrays. Setting it on Operand covers its subclasses through inheritance.
  set_class_attribute(&OperandType, "__array_priority__", priority.get());
  step = 19;
  // The constant classes, the tables and QVX are built before any member installer runs.
  create_constant_classes();
  step = 20;
  build_name_tables();
  build_callback_tables();
  build_constants_object();
  // Installers run in kMemberInstallers order; the unpickle functions follow the last of them.
  for (void (*install)() : kMemberInstallers) install();
  for (const UnpickleFunction& u : kUnpickleFunctions) install_unpickle_function(*u.def, u.type);
}

PyObject* module_create(PyObject* spec, PyModuleDef*) {
  // Only one interpreter may load the module. The first call stores its ID, and a call from any
  // other interpreter gets ImportError. An ID of -1 means the lookup failed and its error is
  // already set.
  const int64_t id = PyInterpreterState_GetID(PyInterpreterState_Get());
  if (first_interpreter == -1) {
    if (id == -1) return nullptr;
    first_interpreter = id;
  } else if (first_interpreter != id) {
    PyErr_SetString(PyExc_ImportError,
                    "Interpreter change detected - this module can only be loaded into one "
                    "interpreter per process.");
    return nullptr;
  }
  // Once start-up has begun, each create returns the held module with a new reference, so a
  // re-import after removal from sys.modules gets the same object.
  if (held_module) {
    Py_INCREF(held_module);
    return held_module;
  }
  return entry([&]() -> PyObject* {
    // The module is named from the spec. The spec's loader, origin, parent and search locations
    // become __loader__, __file__, __package__ and __path__.
    Ref name = Ref::check(PyObject_GetAttrString(spec, "name"));
    Ref module = Ref::check(PyModule_NewObject(name.get()));
    PyObject* dict = PyModule_GetDict(module.get());
    if (!dict) throw PyError{};
    struct Copy {
      const char* from;
      const char* to;
    };
    for (const Copy& c : {Copy{"loader", "__loader__"}, Copy{"origin", "__file__"},
                          Copy{"parent", "__package__"},
                          Copy{"submodule_search_locations", "__path__"}}) {
      PyObject* value = PyObject_GetAttrString(spec, c.from);
      if (!value) {
        // A missing spec attribute is skipped; any other error ends creation.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw PyError{};
        PyErr_Clear();
        continue;
      }
      Ref keep = Ref::steal(value);
      // A non-package spec has None search locations, and such a module gets no __path__.
      if (std::strcmp(c.to, "__path__") == 0 && value == Py_None) continue;
      check(PyDict_SetItemString(dict, c.to, value));
    }
    // Ownership passes to the import machinery, which then calls module_exec with this object.
    return module.release();
  });
}

int module_exec(PyObject* module) {
  // A second exec on the held module does nothing; exec on any other module object is refused.
  if (held_module) {
    if (held_module == module) return 0;
    PyErr_SetString(PyExc_RuntimeError,
                    "Module 'derozozad' has already been imported. Re-initialisation is not "
                    "supported.");
    return -1;
  }
  int step = 1;
  // PyError means a Python error is already set. bad_alloc becomes MemoryError. Other C++
  // exceptions are not caught here.
  try {
    run_start_up(module, step);
    return 0;
  } catch (const PyError&) {
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  }
  // Past step 5, an "init derozozad" frame is added to the error's traceback.
  if (step > 5) _PyTraceback_Add("init derozozad", __FILE__, __LINE__);
  if (held_module) {
    // Dropping the held module lets a later import run start-up again from module_create.
    // ready_classes then skips preparing the types that are already readied.
    Py_CLEAR(held_module);
  } else if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_ImportError, "init derozozad");
  }
  return -1;
}

// Multi-phase initialisation: module_create builds or returns the module object, then module_exec
// runs start-up on it.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_create, reinterpret_cast<void*>(module_create)},
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

// With m_size 0 there is no per-module storage; all state lives in the global state object.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "derozozad", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace zdd

// Returns only the definition; the import machinery then calls the create and exec slots.
PyMODINIT_FUNC PyInit_derozozad(void) { return PyModuleDef_Init(&zdd::kModule); }
