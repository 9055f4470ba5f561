/*
 * Builds the module's constants from the solver's macro tables: the name tables kept in module
 * state, the constant classes whose properties return each row's value, and the QVX object. The
 * calls must come in order: create_constant_classes makes the empty classes; build_name_tables and
 * build_callback_tables fill their tables and properties and bind the attr, param and callback
 * instances; then build_constants_object renders those classes' docs into the QVX class, adds the
 * plain constants and the error and status codes, and finally rebinds the QVX global to an
 * instance of that class. qvx_constant and the accessors read these globals when called, so a
 * rebinding is seen.
 */
#include "foundation/constants.hpp"

#include <cctype>
#include <iterator>
#include <string>

#include "foundation/args.hpp"
#include "foundation/members.hpp"
#include "foundation/module_state.hpp"
#include "solve/callback_readers.hpp"
#include "solver_api/solver_api.hpp"

namespace zdd {

namespace {

// Looks a module global up, then the builtins: NameError when absent.
Ref module_global(const char* name) {
  PyObject* value = PyDict_GetItemString(state.dict, name);
  if (!value) value = PyDict_GetItemString(PyModule_GetDict(state.builtins), name);
  if (!value) raise_format(PyExc_NameError, "name '%s' is not defined", name);
  return Ref::borrow(value);
}

void set_global(const char* name, PyObject* value) {
  check(PyDict_SetItemString(state.dict, name, value));
}

Ref new_presized_dict(Py_ssize_t size) { return Ref::check(_PyDict_NewPresized(size)); }

Ref list_of(std::initializer_list<PyObject*> items) {
  Ref list = Ref::check(PyList_New(static_cast<Py_ssize_t>(items.size())));
  Py_ssize_t i = 0;
  for (PyObject* item : items) {
    Py_INCREF(item);
    PyList_SET_ITEM(list.get(), i++, item);
  }
  return list;
}

Ref text(const char* s) { return Ref::check(PyUnicode_FromString(s)); }

// Canonical name -> table key: "/" written "_", lower case.
Ref key_of(const char* canonical) {
  // For example "Iter/Limit" becomes the key "iter_limit".
  std::string key(canonical);
  for (char& c : key) c = c == '/' ? '_' : char(std::tolower(static_cast<unsigned char>(c)));
  return text(key.c_str());
}

// Canonical name -> attribute name of a constant class: "/" written "_".
std::string member_name(const char* canonical) {
  std::string name(canonical);
  for (char& c : name)
    if (c == '/') c = '_';
  return name;
}

// Every getter of a constant class is its own `lambda self, ctx=...: ctx`,
// so each property keeps its own row's value.
Ref lambda_getter(PyObject* ctx) {
  // The code object and globals are compiled once and kept for the process; each call evaluates
  // the lambda again, giving a new function, so setting __defaults__ affects only this property.
  static PyObject* code = nullptr;
  static PyObject* globals = nullptr;
  if (!code) {
    code = Py_CompileString("lambda self, ctx=None: ctx", "derozozad", Py_eval_input);
    if (!code) throw PyError{};
    globals = PyDict_New();
    if (!globals) throw PyError{};
    check(PyDict_SetItemString(globals, "__name__", ZDD_NAME("derozozad")));
    check(PyDict_SetItemString(globals, "__builtins__", state.builtins));
  }
  Ref function = Ref::check(PyEval_EvalCode(code, globals, globals));
  Ref defaults = Ref::check(PyTuple_Pack(1, ctx));
  check(PyObject_SetAttrString(function.get(), "__defaults__", defaults.get()));
  return function;
}

// The property has only a getter, which returns ctx, and carries doc as its docstring.
void add_constant_property(const char* cls_name, const std::string& member, PyObject* ctx,
                           PyObject* doc) {
  Ref cls = module_global(cls_name);
  Ref getter = lambda_getter(ctx);
  Ref property = Ref::check(
      PyObject_CallFunctionObjArgs(state.property, getter.get(), Py_None, Py_None, doc, nullptr));
  check(PyObject_SetAttrString(cls.get(), member.c_str(), property.get()));
}

// Any type code other than the four listed gives "matrix".
const char* attribute_type_word(int type) {
  switch (type) {
    case QVX_TYPE_CHAR: return "char";
    case QVX_TYPE_INT: return "int";
    case QVX_TYPE_DOUBLE: return "double";
    case QVX_TYPE_STRING: return "string";
    default: return "matrix";
  }
}

struct ParameterRow {
  const char* name;
  bool is_int;
  const char* description;
};
// These let token pasting turn the table's INT or DOUBLE type word into the is_int flag.
#define ZDD_IS_INT_INT true
#define ZDD_IS_INT_DOUBLE false
const ParameterRow kParameterRows[] = {
#define ZDD_PARAMETER(name, type, def, min, max, desc) {name, ZDD_IS_INT_##type, desc},
    QVX_PARAMETER_TABLE(ZDD_PARAMETER)
#undef ZDD_PARAMETER
};

struct WhereRow {
  const char* name;
  int code;
  const char* description;
};
const WhereRow kWhereRows[] = {
#define ZDD_WHERE(name, code, desc) {#name, code, desc},
    QVX_WHERE_TABLE(ZDD_WHERE)
#undef ZDD_WHERE
};

struct WhatRow {
  const char* name;
  int code;
  CallbackReader reader;
  const char* dim;
  bool exposed;
  const char* description;
};
// These map the table's reader and dimension words onto fields by token pasting; the table's mask
// column is not kept.
#define ZDD_READER_INT CallbackReader::kInt
#define ZDD_READER_DBL CallbackReader::kDouble
#define ZDD_READER_INTAT CallbackReader::kIntArray
#define ZDD_READER_DBLAT CallbackReader::kDoubleArray
#define ZDD_DIM_MD "md"
#define ZDD_DIM_VD "vd"
#define ZDD_DIM_CD "cd"
const WhatRow kWhatRows[] = {
#define ZDD_WHAT(name, code, reader, dim, exposed, mask, desc) \
  {#name, code, ZDD_READER_##reader, ZDD_DIM_##dim, (exposed) != 0, desc},
    QVX_WHAT_TABLE(ZDD_WHAT)
#undef ZDD_WHAT
};

struct CodeRow {
  const char* name;
  int code;
};
const CodeRow kErrorRows[] = {
#define ZDD_ERROR(name, value, text) {#name, value},
    QVX_ERROR_TABLE(ZDD_ERROR)
#undef ZDD_ERROR
};
const CodeRow kStatusRows[] = {
#define ZDD_STATUS(name, value) {#name, value},
    QVX_STATUS_TABLE(ZDD_STATUS)
#undef ZDD_STATUS
};

// --- The accessor members of QVX: each reads its module global at access.

PyObject* read_global_body(PyObject*, PyObject* name, PyObject* const*, Py_ssize_t nargs,
                           PyObject* kw) {
  // One body serves all six accessors: the global's name, bound as the function's data, names the
  // function in argument errors and is looked up on each call.
  return entry([&] {
    parse_no_arguments(PyUnicode_AsUTF8(name), nargs, kw);
    return module_global(PyUnicode_AsUTF8(name)).release();
  });
}

const FunctionDef kAttrAccessor{"Attr", read_global_body, nullptr};
const FunctionDef kAttrLowerAccessor{"attr", read_global_body, nullptr};
const FunctionDef kParamAccessor{"Param", read_global_body, nullptr};
const FunctionDef kParamLowerAccessor{"param", read_global_body, nullptr};
const FunctionDef kCallbackAccessor{"Callback", read_global_body, nullptr};
const FunctionDef kCallbackLowerAccessor{"callback", read_global_body, nullptr};

// The qualified name is "QVX." plus the accessor's name, such as "QVX.Attr".
Ref accessor(const FunctionDef& def, const char* global) {
  std::string qualname = std::string("QVX.") + def.name;
  return make_function(def, FunctionKind::kMethod, qualname.c_str(), text(global).get());
}

// Uses pydoc.render_doc on the class, so it must run after the class's properties are added.
Ref rendered_doc(const char* cls_name) {
  Ref render = Ref::check(PyObject_GetAttrString(state.pydoc, "render_doc"));
  return Ref::check(PyObject_CallOneArg(render.get(), module_global(cls_name).get()));
}

// Builds a dict from each row's name to a one-item list holding its code, stores it in
// *table_variable, and sets each code as an attribute of both cls_name's class and the QVX class.
void fill_code_class(const char* cls_name, const CodeRow* rows, size_t count,
                     PyObject** table_variable, PyObject* qvx_class, const char* upper,
                     const char* lower) {
  Ref table = new_presized_dict(static_cast<Py_ssize_t>(count));
  for (size_t k = 0; k < count; ++k) {
    Ref code = Ref::check(PyLong_FromLong(rows[k].code));
    Ref row = list_of({code.get()});
    check(PyDict_SetItemString(table.get(), rows[k].name, row.get()));
  }
  // The table is stored before the class attributes are set; Py_XSETREF drops any earlier table.
  Py_XSETREF(*table_variable, Ref(table).release());
  Ref cls = module_global(cls_name);
  PyObject *key, *row;
  Py_ssize_t pos = 0;
  while (PyDict_Next(table.get(), &pos, &key, &row)) {
    std::string name = member_name(PyUnicode_AsUTF8(key));
    check(PyObject_SetAttrString(cls.get(), name.c_str(), PyList_GET_ITEM(row, 0)));
    std::string again = member_name(PyUnicode_AsUTF8(key));
    check(PyObject_SetAttrString(qvx_class, again.c_str(), PyList_GET_ITEM(row, 0)));
  }
  // An instance of the code class becomes QVX's upper attribute, and the lower name is set from
  // reading that attribute back.
  Ref instance = Ref::check(PyObject_CallNoArgs(cls.get()));
  check(PyObject_SetAttrString(qvx_class, upper, instance.get()));
  Ref back = Ref::check(PyObject_GetAttrString(qvx_class, upper));
  check(PyObject_SetAttrString(qvx_class, lower, back.get()));
}

}  // namespace

const AttributeRow kAttributeRows[kNumAttributeRows] = {
#define ZDD_ATTRIBUTE(name, type, kind, writable, data, desc) \
  {name, QVX_TYPE_##type, QVX_KIND_##kind, desc},
    QVX_ATTRIBUTE_TABLE(ZDD_ATTRIBUTE)
#undef ZDD_ATTRIBUTE
};

// Returns the first row matching code; when none matches it returns false and leaves *reader
// unchanged.
bool what_reader(int code, CallbackReader* reader) {
  for (const WhatRow& row : kWhatRows) {
    if (row.code != code) continue;
    *reader = row.reader;
    return true;
  }
  return false;
}

Ref qvx_constant(const char* name) {
  Ref qvx = module_global("QVX");
  return Ref::check(PyObject_GetAttrString(qvx.get(), name));
}

// A missing QVX global falls back to the text version, which raises NameError; a lookup error is
// thrown as it is.
Ref qvx_constant(PyObject* name) {
  PyObject* qvx = PyDict_GetItemWithError(state.dict, ZDD_NAME("QVX"));
  if (!qvx) {
    if (PyErr_Occurred()) throw PyError{};
    return qvx_constant(PyUnicode_AsUTF8(name));
  }
  return Ref::check(PyObject_GetAttr(qvx, name));
}

// Each class is made by calling type(name, (), namespace) with __module__ and __qualname__ set;
// its properties are added by the build functions.
void create_constant_classes() {
  for (const char* name :
       {"AttrConstClass", "ParamConstClass", "ErrorConstClass", "StatusConstClass", "CallbackClass"}) {
    Ref ns = Ref::check(PyDict_New());
    check(PyDict_SetItemString(ns.get(), "__module__", ZDD_NAME("derozozad")));
    check(PyDict_SetItemString(ns.get(), "__qualname__", text(name).get()));
    Ref bases = Ref::check(PyTuple_New(0));
    Ref cls = Ref::check(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "sOO",
                                               name, bases.get(), ns.get()));
    set_global(name, cls.get());
  }
}

void build_name_tables() {
  Ref attrs = new_presized_dict(62);
  for (const AttributeRow& row : kAttributeRows) {
    Ref entry = list_of({text(row.name).get(), text(attribute_type_word(row.type)).get(),
                         text(row.description).get()});
    // The table maps the lower-case key to [canonical name, type word, description].
    check(PyDict_SetItem(attrs.get(), key_of(row.name).get(), entry.get()));
  }
  Py_XSETREF(state.attrs, Ref(attrs).release());
  for (const AttributeRow& row : kAttributeRows) {
    Ref doc = Ref::check(PyUnicode_FromFormat("Type: %s\nDesc: %s", attribute_type_word(row.type),
                                              row.description));
    // The property keeps the canonical name's case, with "/" written "_", and returns the
    // canonical name itself.
    add_constant_property("AttrConstClass", member_name(row.name), text(row.name).get(), doc.get());
  }
  // Called after every property is set, so the bound attr instance exposes them all.
  Ref attr = Ref::check(PyObject_CallNoArgs(module_global("AttrConstClass").get()));
  set_global("attr", attr.get());

  Ref params = new_presized_dict(33);
  for (const ParameterRow& row : kParameterRows) {
    // Parameter rows hold the int or float type object itself; the doc below shows it through
    // str().
    PyObject* type = reinterpret_cast<PyObject*>(row.is_int ? &PyLong_Type : &PyFloat_Type);
    Ref entry = list_of({text(row.name).get(), type, text(row.description).get()});
    check(PyDict_SetItem(params.get(), key_of(row.name).get(), entry.get()));
  }
  Py_XSETREF(state.params, Ref(params).release());
  for (const ParameterRow& row : kParameterRows) {
    PyObject* type = reinterpret_cast<PyObject*>(row.is_int ? &PyLong_Type : &PyFloat_Type);
    Ref doc = Ref::check(PyUnicode_FromFormat("Type: %S\nDesc: %s", type, row.description));
    add_constant_property("ParamConstClass", member_name(row.name), text(row.name).get(), doc.get());
  }
  Ref param = Ref::check(PyObject_CallNoArgs(module_global("ParamConstClass").get()));
  set_global("param", param.get());
}

// wheres maps each row's name to [code, description]; whats maps each integer code to [name,
// reader function, dimension word, exposed flag, description].
void build_callback_tables() {
  Ref wheres = new_presized_dict(3);
  for (const WhereRow& row : kWhereRows) {
    Ref code = Ref::check(PyLong_FromLong(row.code));
    Ref entry = list_of({code.get(), text(row.description).get()});
    check(PyDict_SetItemString(wheres.get(), row.name, entry.get()));
  }
  Py_XSETREF(state.wheres, Ref(wheres).release());

  Ref whats = new_presized_dict(30);
  for (const WhatRow& row : kWhatRows) {
    Ref getter = make_callback_reader(row.reader);
    Ref code = Ref::check(PyLong_FromLong(row.code));
    Ref entry = list_of({text(row.name).get(), getter.get(), text(row.dim).get(),
                         row.exposed ? Py_True : Py_False, text(row.description).get()});
    check(PyDict_SetItem(whats.get(), code.get(), entry.get()));
  }
  Py_XSETREF(state.whats, Ref(whats).release());

  // Where properties return the row's name text, while the exposed what properties below return
  // the integer code.
  for (const WhereRow& row : kWhereRows) {
    Ref doc = Ref::check(PyUnicode_FromFormat("Code = %d\nDesc: %s", row.code, row.description));
    add_constant_property("CallbackClass", row.name, text(row.name).get(), doc.get());
  }
  // Rows not exposed stay in the whats table but get no property.
  for (const WhatRow& row : kWhatRows) {
    if (!row.exposed) continue;
    Ref code = Ref::check(PyLong_FromLong(row.code));
    Ref doc = Ref::check(PyUnicode_FromFormat("Code = %d\nDesc: %s", row.code, row.description));
    add_constant_property("CallbackClass", row.name, code.get(), doc.get());
  }
  Ref callback = Ref::check(PyObject_CallNoArgs(module_global("CallbackClass").get()));
  set_global("callback", callback.get());
}

void build_constants_object() {
  Ref ns = Ref::check(PyDict_New());
  check(PyDict_SetItemString(ns.get(), "__module__", ZDD_NAME("derozozad")));
  check(PyDict_SetItemString(ns.get(), "__qualname__", text("QVX").get()));
  Ref attr_doc = rendered_doc("AttrConstClass");
  // Attr, Param and Callback carry the rendered documentation of their classes; attr and param are
  // wrapped by constant alone, and callback is stored as the bare accessor.
  check(PyDict_SetItemString(
      ns.get(), "Attr", documented_constant(attr_doc.get(), accessor(kAttrAccessor, "attr").get()).get()));
  check(PyDict_SetItemString(ns.get(), "attr", constant(accessor(kAttrLowerAccessor, "attr").get()).get()));
  Ref param_doc = rendered_doc("ParamConstClass");
  check(PyDict_SetItemString(
      ns.get(), "Param",
      documented_constant(param_doc.get(), accessor(kParamAccessor, "param").get()).get()));
  check(PyDict_SetItemString(ns.get(), "param", constant(accessor(kParamLowerAccessor, "param").get()).get()));
  Ref callback_doc = rendered_doc("CallbackClass");
  check(PyDict_SetItemString(
      ns.get(), "Callback",
      documented_constant(callback_doc.get(), accessor(kCallbackAccessor, "callback").get()).get()));
  check(PyDict_SetItemString(ns.get(), "callback", accessor(kCallbackLowerAccessor, "callback").get()));
  Ref bases = Ref::check(PyTuple_New(0));
  Ref cls = Ref::check(PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "sOO", "QVX",
                                             bases.get(), ns.get()));
  set_global("QVX", cls.get());

  struct Constant {
    const char* name;
    Ref value;
  };
  // Each Ref owns or borrows its value until the loop below sets it as a class attribute.
  const Constant constants[] = {
      {"UNDEFINED", Ref::borrow(state.undefined)},
      {"INFINITY", Ref::borrow(state.infinity)},
      {"GENCONSTR_INDICATOR", Ref::check(PyLong_FromLong(QVX_GENCONSTR_INDICATOR))},
      {"CONTINUOUS", text("C")},
      {"BINARY", text("B")},
      {"INTEGER", text("I")},
      {"SEMICONT", text("S")},
      {"SEMIINT", text("N")},
      {"EQUAL", text("=")},
      {"LESS_EQUAL", text("<")},
      {"GREATER_EQUAL", text(">")},
      {"MINIMIZE", Ref::check(PyLong_FromLong(1))},
      {"MAXIMIZE", Ref::check(PyLong_FromLong(-1))},
      {"SOS_TYPE1", Ref::check(PyLong_FromLong(1))},
      {"SOS_TYPE2", Ref::check(PyLong_FromLong(2))},
      {"MAXINT", Ref::check(PyLong_FromLong(2000000000))},
      {"MAX_NAMELEN", Ref::check(PyLong_FromLong(QVX_MAX_NAMELEN))},
      {"MAX_STRLEN", Ref::check(PyLong_FromLong(QVX_MAX_STRLEN))},
  };
  for (const Constant& c : constants) check(PyObject_SetAttrString(cls.get(), c.name, c.value.get()));

  fill_code_class("ErrorConstClass", kErrorRows, std::size(kErrorRows), &state.errors,
                  cls.get(), "Error", "error");
  fill_code_class("StatusConstClass", kStatusRows, std::size(kStatusRows), &state.status,
                  cls.get(), "Status", "status");
  // From here the QVX global is an instance, so qvx_constant reads the class attributes through
  // it.
  Ref instance = Ref::check(PyObject_CallNoArgs(cls.get()));
  set_global("QVX", instance.get());
}

}  // namespace zdd
